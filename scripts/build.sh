#!/usr/bin/env bash
# Builds the Linux and the Windows targets and lays out both package folders.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset linux >/dev/null
cmake --build --preset linux
cmake --preset windows >/dev/null
cmake --build --preset windows
