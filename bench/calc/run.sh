#!/usr/bin/env bash
# Benchmarks the similarity calculators against SciPy, NumPy and pandas on
# the same data: bash bench/calc/run.sh [BUILD_DIR] [REPEATS]
# BUILD_DIR defaults to build; bench_calc is built there if missing. Each
# data set is timed in C++ and in Python one right after the other, so both
# see much the same load on a shared machine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
repeats="${2:-5}"
python=/usr/bin/python3

if [ ! -x "$build/bench/calc/bench_calc" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON >/dev/null
  cmake --build "$build" --target bench_calc -j2 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t files < <("$python" "$here/make_data.py" "$work")

for file in "${files[@]}"; do
  echo "$(basename "$file"): load average $(cut -d' ' -f1-3 /proc/loadavg)"
  "$build/bench/calc/bench_calc" "$repeats" "$file" >>"$work/results.txt" 2>/dev/null
  "$python" "$here/compare.py" time "$repeats" "$file" >>"$work/results.txt"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
"$python" "$here/compare.py" table "$repeats" "$work/results.txt"
