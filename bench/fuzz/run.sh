#!/usr/bin/env bash
# Builds the CSV reader's libFuzzer target (the csv_reader_fuzzer CMake
# target, with clang) and runs it for a bounded time.
#   bench/fuzz/run.sh [seconds]     (default 300)
# FUZZ_OUT chooses the folder for the program and its growing corpus
# (default build-fuzz at the top of the tree); FUZZ_JOBS runs that many
# fuzzing processes side by side (default 1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${FUZZ_OUT:-$root/build-fuzz}
seconds=${1:-300}
jobs=${FUZZ_JOBS:-1}
cxx=${CXX_FUZZ:-clang++-14}

mkdir -p "$out/corpus" "$out/artifacts"
cmake -S "$root" -B "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DTAVRIN_FUZZ=ON -DTAVRIN_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/build" --target csv_reader_fuzzer -j"$(nproc)" >/dev/null
cp "$out/build/bench/fuzz/csv_reader_fuzzer" "$out/csv_reader_fuzzer"

cd "$out"
args=(-max_total_time="$seconds" -max_len=4096 -len_control=0 -rss_limit_mb=2048 -dict="$here/csv.dict"
      -print_final_stats=1 -artifact_prefix="$out/artifacts/")
if [ "$jobs" -gt 1 ]; then
    args+=(-jobs="$jobs" -workers="$jobs")
fi
exec ./csv_reader_fuzzer "${args[@]}" corpus "$here/seeds"
