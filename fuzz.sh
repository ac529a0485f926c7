#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them.
#   ./fuzz.sh [seconds]        each target for that many seconds (default 60),
#                              starting from its seed corpus
#   ./fuzz.sh --corpus-only    each target over its seed corpus once (CI)
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>/; a crashing
# input is written to build-fuzz/findings/ and the script fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

seconds=60
corpus_only=0
for arg in "$@"; do
  case "$arg" in
    --corpus-only) corpus_only=1 ;;
    ''|*[!0-9]*) echo "usage: $0 [seconds] | --corpus-only" >&2; exit 2 ;;
    *) seconds="$arg" ;;
  esac
done

. tools/install-packages.sh
install_missing fuzz.sh qt6-base-dev libsqlite3-dev libarchive-dev zlib1g-dev cmake ninja-build clang libclang-rt-14-dev

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVEL_FUZZ=ON -DKORVEL_TESTS=OFF \
  ${launcher[@]+"${launcher[@]}"} >&2
targets=(fuzz_textfile fuzz_rateline fuzz_include fuzz_filter fuzz_import fuzz_suitlist
         fuzz_script fuzz_journal fuzz_configini fuzz_includetree)
cmake --build build-fuzz --parallel "${KORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
  --target "${targets[@]}" >&2

mkdir -p build-fuzz/findings
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
status=0
for t in "${targets[@]}"; do
  seeds="fuzz/corpus/$t"
  if ((corpus_only)); then
    # Every seed once: the invariants hold on the inputs we know.
    if ! build-fuzz/fuzz/$t -runs=0 -artifact_prefix=build-fuzz/findings/$t- "$seeds" \
         > "build-fuzz/$t.log" 2>&1; then
      echo "$t: FAILED (build-fuzz/$t.log)"; tail -20 "build-fuzz/$t.log"; status=1; continue
    fi
    echo "$t: $(ls "$seeds" | wc -l) seeds, no finding"
    continue
  fi
  work="build-fuzz/corpus/$t"
  mkdir -p "$work"
  if ! build-fuzz/fuzz/$t -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 \
       -artifact_prefix=build-fuzz/findings/$t- "$work" "$seeds" > "build-fuzz/$t.log" 2>&1; then
    echo "$t: FINDING (build-fuzz/$t.log)"; tail -30 "build-fuzz/$t.log"; status=1; continue
  fi
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/$t.log" | grep -o '[0-9]*$' || echo '?')
  cov=$(grep -o 'cov: [0-9]*' "build-fuzz/$t.log" | tail -1 || true)
  echo "$t: ${seconds} s, $execs executions, $cov, corpus $(ls "$work" | wc -l) inputs, no finding"
done
exit $status
