#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each one for a bounded time on its
# seed corpus. Usage: scripts/fuzz.sh [seconds per target, default 10] [extra libFuzzer flags...]
# Findings (crash-*, leak-*, timeout-*) are written to build/fuzz/findings/<target>/; new inputs the
# fuzzer keeps go to build/fuzz/corpus/<target>/, never into the checked-in seeds.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
shift || true

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz.sh: clang++ not found (apt-get install -y clang libclang-rt-14-dev)" >&2
    exit 1
fi

cmake -S . -B build/fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCORVISK_BUILD_FUZZ=ON -DCORVISK_BUILD_TESTS=OFF -DCORVISK_BUILD_BENCH=OFF >/dev/null

# Each target's seeds live in fuzz/corpus/<target minus _fuzz>/.
targets=(field_reader_fuzz field_reader_diff_fuzz dispatch_fuzz)
cmake --build build/fuzz --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
    seeds="fuzz/corpus/${target%_fuzz}"
    work="build/fuzz/corpus/${target}"
    findings="build/fuzz/findings/${target}"
    mkdir -p "$work" "$findings"
    dict=()
    if [[ -f "fuzz/${target%_fuzz}.dict" ]]; then dict=(-dict="fuzz/${target%_fuzz}.dict"); fi
    echo "== ${target}: ${seconds} s"
    if ! "build/fuzz/fuzz/${target}" "$work" "$seeds" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$@"; then
        echo "fuzz.sh: ${target} found a problem; see ${findings}/" >&2
        status=1
    fi
done
exit "$status"
