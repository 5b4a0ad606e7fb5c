#!/usr/bin/env bash
# Every test: install what is missing, build Linux and Windows, run the unit, integration and
# end-to-end tests (the Windows build under Wine), and the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

# Wine builds its prefix on first use; do it once here instead of inside a timed test.
export WINEDEBUG=-all
timeout 300 wineboot --init >/dev/null 2>&1 || true

# The fuzz targets, briefly: any finding fails the run.
scripts/fuzz.sh 10 >build/fuzz.log 2>&1 || { tail -n 60 build/fuzz.log; echo "fuzzing found a problem" >&2; exit 1; }
grep -E '^== |^Done ' build/fuzz.log

ctest --test-dir build/linux --output-on-failure -j 2
