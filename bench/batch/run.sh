#!/usr/bin/env bash
# Times tavrin-matrix end to end against the same job scripted with pandas and
# SciPy, on 2,000 and 4,000 persons by 50 items, both measures, two decimals,
# the result written to a file. Prints the median processor time (user +
# system, all threads) and wall time of each, the ratios of the medians
# (pandas / tavrin-matrix) and whether each meets the goal of 20x.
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
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
mkdir -p "$data"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# "processor wall" seconds of one run of the command, its output thrown away.
times() {
  /usr/bin/time -f "%U %S %e" -o "$scratch/time" "$@" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$scratch/time"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

goal=20
echo "$runs runs each, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %-9s %10s %8s %10s %8s %10s %10s %s\n' persons measure "ours cpu s" "wall s" "pandas cpu" "wall s" \
  "cpu ratio" "wall ratio" "goal ${goal}x (cpu, wall)"
status=0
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
    : >"$scratch/oc"; : >"$scratch/ow"; : >"$scratch/tc"; : >"$scratch/tw"
    for _ in $(seq "$runs"); do
      read -r c w < <(times "${ours[@]}"); echo "$c" >>"$scratch/oc"; echo "$w" >>"$scratch/ow"
      read -r c w < <(times "${theirs[@]}"); echo "$c" >>"$scratch/tc"; echo "$w" >>"$scratch/tw"
    done
    oc=$(median <"$scratch/oc"); ow=$(median <"$scratch/ow"); tc=$(median <"$scratch/tc"); tw=$(median <"$scratch/tw")
    rc=$(awk -v a="$oc" -v b="$tc" 'BEGIN { printf "%.1f", b / a }')
    rw=$(awk -v a="$ow" -v b="$tw" 'BEGIN { printf "%.1f", b / a }')
    met() { awk -v r="$1" -v g="$goal" 'BEGIN { print (r >= g) ? "met" : "MISSED" }'; }
    mc=$(met "$rc"); mw=$(met "$rw")
    [ "$mc" = met ] && [ "$mw" = met ] || status=1
    printf '%-7s %-9s %10s %8s %10s %8s %9sx %9sx %s, %s\n' "$persons" "$measure" "$oc" "$ow" "$tc" "$tw" "$rc" "$rw" "$mc" "$mw"
  done
done
echo "medians of $runs runs each; ratio = pandas / tavrin-matrix; tavrin-matrix uses every core"
exit $status
