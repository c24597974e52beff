#!/usr/bin/env bash
# Opens the load benchmark's 100 MB table in the main window, headless, and
# compares with the core load in the same run.
#   bench/open/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
runs="${2:-5}"
data="$root/bench/data/persons-200000x50.csv"
if [ ! -f "$data" ]; then
  mkdir -p "$root/bench/data"
  /usr/bin/python3 "$root/bench/load/make_table.py" "$data"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON >/dev/null
cmake --build "$build" --target bench_open >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench/open/bench_open" "$data" "$runs"
