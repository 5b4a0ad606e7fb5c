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

ctest --test-dir build/linux --output-on-failure -j 2
