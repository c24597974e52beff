#!/usr/bin/env bash
# Benchmarks the similarity calculators against SciPy, NumPy and pandas on
# the same data: bash bench/calc/run.sh [BUILD_DIR] [REPEATS] [LARGE_REPEATS]
# BUILD_DIR defaults to build; bench_calc is built there if missing.
# REPEATS (5) runs each, LARGE_REPEATS (1) at 20,000 persons, where only
# RunAll is timed. Each data set is timed in C++ and in Python one right
# after the other, so both see much the same load on a shared machine. The
# tools that are not installed (python3-numpy, python3-scipy,
# python3-pandas) are left out of the table. SETS='answers|decimals3' (a
# regular expression) times only the data sets whose names match.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
repeats="${2:-5}"
large_repeats="${3:-1}"
sets="${SETS:-.}"
python=/usr/bin/python3

if [ ! -x "$build/bench/calc/bench_calc" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON >/dev/null
  cmake --build "$build" --target bench_calc -j2 >/dev/null
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if "$python" -c "import numpy" 2>/dev/null; then
  mapfile -t files < <("$python" "$here/make_data.py" "$work")
else
  echo "numpy is not installed: no data sets to time (apt-get install python3-numpy)" >&2
  exit 1
fi

for file in "${files[@]}"; do
  name="$(basename "$file")"
  [[ "$name" =~ $sets ]] || continue
  echo "$name: load average $(cut -d' ' -f1-3 /proc/loadavg)"
  case "$name" in
    data_*)        "$build/bench/calc/bench_calc" "$repeats" "$file" >>"$work/results.txt" 2>/dev/null
                   "$python" "$here/compare.py" time "$repeats" "$file" >>"$work/results.txt" ;;
    *_20000x*)     "$build/bench/calc/bench_calc" --runall "$large_repeats" "$file" >>"$work/results.txt" 2>/dev/null
                   "$python" "$here/compare.py" time "$large_repeats" "$file" >>"$work/results.txt" ;;
    *)             "$build/bench/calc/bench_calc" --runall "$repeats" "$file" >>"$work/results.txt" 2>/dev/null
                   "$python" "$here/compare.py" time "$repeats" "$file" >>"$work/results.txt" ;;
  esac
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
"$python" "$here/compare.py" table "$repeats" "$work/results.txt"
