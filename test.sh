#!/usr/bin/env bash
# The same set-up as run.sh (packages, full build, demo tree), then every test
# offscreen; exits with ctest's status.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./run.sh --no-start
export QT_QPA_PLATFORM=offscreen
exec ctest --test-dir build --output-on-failure -j2
