#!/usr/bin/env bash
# Times tavrin-matrix end to end against the same job scripted with pandas and
# SciPy, on 2,000 and 4,000 persons by 50 items, both measures, two decimals,
# the result written to a file. Prints the median wall time of each and the
# ratio of the medians.
#
#   bash bench/batch/run.sh [BUILD_DIR]      (default: build)
#   RUNS=7 bash bench/batch/run.sh build     (timed runs of each, default 5)
#   SIZES=4000 bash bench/batch/run.sh build (persons; default "2000 4000")
#
# The data sets are made once under bench/data/ and reused.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
tool="$build/tavrin-matrix"
python=/usr/bin/python3
runs="${RUNS:-5}"
data="$root/bench/data"
here="$root/bench/batch"
[ -x "$tool" ] || { echo "no $tool: build the tavrin-matrix target first" >&2; exit 1; }
mkdir -p "$data"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Wall seconds of one run of the command, its output thrown away.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 ))" | awk '{ printf "%.3f\n", $1 / 1000 }'
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-7s %-9s %12s %12s %8s\n' persons measure tavrin-matrix pandas ratio
for persons in ${SIZES:-2000 4000}; do
  input="$data/batch-$persons-50.csv"
  [ -f "$input" ] || "$python" "$here/make_data.py" "$persons" 50 "$input"
  for measure in value tendency; do
    ours=(env "$tool" -m "$measure" -d 2 -o "$scratch/ours.csv" "$input")
    theirs=("$python" "$here/pandas_matrix.py" "$measure" "$input" "$scratch/theirs.csv")
    # One run of each that is not counted, then both in turn.
    "${ours[@]}" && "${theirs[@]}"
    "$python" "$here/compare.py" "$scratch/ours.csv" "$scratch/theirs.csv" >"$scratch/check" ||
      { cat "$scratch/check"; echo "the two results differ" >&2; exit 1; }
    : >"$scratch/a"; : >"$scratch/b"
    for _ in $(seq "$runs"); do
      seconds "${ours[@]}" >>"$scratch/a"
      seconds "${theirs[@]}" >>"$scratch/b"
    done
    a=$(median <"$scratch/a"); b=$(median <"$scratch/b")
    printf '%-7s %-9s %11.3fs %11.3fs %7.1fx\n' "$persons" "$measure" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print b / a }')"
  done
done
echo "medians of $runs runs each on $(nproc) cores; ratio = pandas / tavrin-matrix"
