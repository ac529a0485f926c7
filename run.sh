#!/usr/bin/env bash
# Installs what the build needs (Debian packages), builds Korvel into build/,
# writes a demo server tree into build/demo/ with build/demo-settings.ini naming
# it as the server root, and starts the editor on it.
#   ./run.sh             set up and start
#   ./run.sh --no-start  set up only (test.sh uses this)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

start=1
for arg in "$@"; do
  case "$arg" in
    --no-start) start=0 ;;
    *) echo "usage: $0 [--no-start]" >&2; exit 2 ;;
  esac
done

packages=(qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libsqlite3-dev sqlite3 cmake
          ninja-build g++ libarchive-dev zlib1g-dev fonts-wqy-zenhei xvfb xauth imagemagick)

. tools/install-packages.sh

install_missing run.sh "${packages[@]}"

jobs="${KORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# The operator gets an optimised program: an unoptimised build runs every
# operation several times slower. KORVEL_BUILD_TYPE=Debug builds for debugging.
build_type="${KORVEL_BUILD_TYPE:-Release}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${launcher[@]+"${launcher[@]}"}

# CMake 3.25 with Ninja does not rerun AUTOMOC for a header added to a target
# after its first build (the header is in no dependency file yet), and the link
# then misses that class's meta-object. Drop the stamp of every target whose
# AUTOMOC input changed since its last run, so the next build reruns it.
while IFS= read -r -d '' info; do
  info_dir="$(dirname "$info")"                 # <dir>/CMakeFiles/<target>_autogen.dir
  stamp="$(dirname "$(dirname "$info_dir")")/$(basename "$info_dir" .dir)/timestamp"
  if [[ -e "$stamp" && "$info" -nt "$stamp" ]]; then
    rm -f "$stamp"
  fi
done < <(find build -path '*/CMakeFiles/*_autogen.dir/AutogenInfo.json' -print0)

cmake --build build --parallel "$jobs"

# The demo is written once: an operator's edits survive the next start.
demo="$PWD/build/demo"
settings="$PWD/build/demo-settings.ini"
if [[ ! -e "$demo/Mud2/DB/DataTable_HeroDB.db" ]]; then
  build/makedemo "$demo" --settings "$settings"
elif [[ ! -e "$settings" ]]; then
  build/makedemo "$demo" --settings "$settings" --settings-only
fi

if ((start == 0)); then
  exit 0
fi

export KORVEL_SETTINGS="$settings"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # No desktop session: run on a virtual screen.
  exec xvfb-run -a -s "-screen 0 1600x1000x24" build/korvel
fi
exec build/korvel
