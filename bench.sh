#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds the benchmark in release
# mode into build-release/ and runs it: a large server tree is generated in a
# temporary folder and each operation is timed against the bare tool.
#   ./bench.sh                 full size (100,000 items, 20,000 monsters, ...)
#   ./bench.sh --scale 0.1     ten times smaller
# Further options go to korvel-bench as they are (--repeat N, --only load,adjust, --keep).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

packages=(qt6-base-dev qt6-base-dev-tools libsqlite3-dev sqlite3 libarchive-dev zlib1g-dev cmake ninja-build g++)

. tools/install-packages.sh

install_missing bench.sh "${packages[@]}"

# The tree goes into memory (/dev/shm) where there is one: every rewritten file
# is flushed to disk (QSaveFile), and a disk's flush latency would then decide
# the adjustment's time on both sides alike. KORVEL_BENCH_DIR names another folder.
bench_dir="${KORVEL_BENCH_DIR:-}"
if [[ -z "$bench_dir" && -d /dev/shm && -w /dev/shm ]]; then
  bench_dir=/dev/shm
fi
if [[ -n "$bench_dir" ]]; then
  export TMPDIR="$bench_dir"
fi

jobs="${KORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# Build output goes to stderr: stdout carries only the table.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF >&2
cmake --build build-release --parallel "$jobs" --target korvel-bench >&2

exec build-release/bench/korvel-bench "$@"
