#!/usr/bin/env bash
# Builds the CSV reader's libFuzzer target with clang and runs it for a
# bounded time.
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
"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src/core" "$here/CsvReaderFuzzer.cpp" "$root/src/core/data/TCsv.cpp" "$root/src/core/sys/HugePages.cpp" \
    -o "$out/csv_reader_fuzzer"

cd "$out"
args=(-max_total_time="$seconds" -max_len=4096 -len_control=0 -rss_limit_mb=2048 -dict="$here/csv.dict"
      -print_final_stats=1 -artifact_prefix="$out/artifacts/")
if [ "$jobs" -gt 1 ]; then
    args+=(-jobs="$jobs" -workers="$jobs")
fi
exec ./csv_reader_fuzzer "${args[@]}" corpus "$here/seeds"
