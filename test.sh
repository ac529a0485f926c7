#!/usr/bin/env bash
# The same set-up as run.sh (packages, full build, demo tree), then every test
# offscreen; exits with ctest's status.
#   ./test.sh             the suite on the build run.sh makes (build/)
#   ./test.sh --sanitize  the logic tests built with AddressSanitizer,
#                         UndefinedBehaviorSanitizer and LeakSanitizer in
#                         build-asan/ (CI runs both); KORVEL_SANITIZE_TESTS
#                         names other tests (a ctest -R pattern, "." for all)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done

./run.sh --no-start
export QT_QPA_PLATFORM=offscreen
if ((sanitize == 0)); then
  exec ctest --test-dir build --output-on-failure -j2
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_SANITIZE=ON \
  ${launcher[@]+"${launcher[@]}"}
# The tests of the logic libraries: what parses and rewrites files and rows.
tests="${KORVEL_SANITIZE_TESTS:-test_sampletree|test_common|test_settings|test_db|test_backgroundload|test_keywordreplace|test_changepreview|test_dropfile|test_changerate|test_droppreview|test_dropundo|test_runthreads|test_dropmaintenance|test_pickers_core|test_scriptrewrite|test_runjournal|test_renumberplan|test_interchange_core|test_suitfile|test_suitbackups|test_suitini|test_suitedit|test_quickopen_logic}"
targets=()
pattern="$tests"
if [[ "$tests" != "." ]]; then
  IFS='|' read -r -a targets <<< "$tests"
  pattern="^($tests)\$"
fi
cmake --build build-asan --parallel "${KORVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
  ${targets[@]+--target "${targets[@]}"}
# A sanitizer report ends the test with an error, so ctest counts it as failed.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
exec ctest --test-dir build-asan --output-on-failure -j2 --timeout 900 -R "$pattern"
