#!/usr/bin/env bash
# Times tavrin-matrix --top 1 on survey answers 1-5 against the double
# precision scripts a user would write (pandas read_csv, then SciPy pdist and
# argmin for value, NumPy corrcoef and argmax for tendency: nearest.py),
# whole processes, on every product loop this processor runs (TAVRIN_KERNEL).
# Prints the median processor time (user + system, all threads) and wall
# time of each, the ratio script / tavrin-matrix in processor time and
# whether it meets its goal: value at least 2x, tendency at least 1x.
#
#   bash bench/batch/nearest.sh [BUILD_DIR]        (default: build)
#   PERSONS=12000 ITEMS=50 RUNS=3 bash bench/batch/nearest.sh build
#
# Needs python3-pandas, python3-scipy, python3-numpy and /usr/bin/time. The
# table is made once under bench/data/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
tool="$build/tavrin-matrix"
persons="${PERSONS:-12000}"
items="${ITEMS:-50}"
runs="${RUNS:-3}"
data="$root/bench/data"
here="$root/bench/batch"
python=/usr/bin/python3
[ -x "$tool" ] || { echo "no $tool: build the tavrin-matrix target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
mkdir -p "$data"
input="$data/nearest-$persons-$items-answers.csv"
[ -f "$input" ] || "$python" "$here/make_data.py" "$persons" "$items" "$input" answers
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# "processor wall" seconds of one run of the command.
times() {
  /usr/bin/time -f "%U %S %e" -o "$scratch/time" "$@" >/dev/null
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$scratch/time"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

kernels=()
for k in avx512 avx2 generic; do
  TAVRIN_KERNEL=$k "$tool" --version >/dev/null 2>&1 && kernels+=("$k")
done

echo "$persons persons x $items items, answers 1-5, --top 1, $runs runs each, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %-8s %14s %10s %14s %10s %8s %s\n' measure kernel "ours cpu s" "wall s" "script cpu s" "wall s" ratio goal
status=0
for measure in value tendency; do
  goal=$([ "$measure" = value ] && echo 2 || echo 1)
  script=("$python" "$here/nearest.py" "$measure" "$input" "$scratch/theirs.csv")
  for kernel in "${kernels[@]}"; do
    ours=(env TAVRIN_KERNEL="$kernel" "$tool" --top 1 -m "$measure" -o "$scratch/ours.csv" "$input")
    : >"$scratch/oc"; : >"$scratch/ow"; : >"$scratch/tc"; : >"$scratch/tw"
    # Each in turn, so that both see much the same load.
    for _ in $(seq "$runs"); do
      read -r c w < <(times "${ours[@]}"); echo "$c" >>"$scratch/oc"; echo "$w" >>"$scratch/ow"
      read -r c w < <(times "${script[@]}"); echo "$c" >>"$scratch/tc"; echo "$w" >>"$scratch/tw"
    done
    oc=$(median <"$scratch/oc"); ow=$(median <"$scratch/ow"); tc=$(median <"$scratch/tc"); tw=$(median <"$scratch/tw")
    ratio=$(awk -v a="$oc" -v b="$tc" 'BEGIN { printf "%.2f", b / a }')
    met=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (r >= g) ? "met" : "MISSED" }')
    [ "$met" = met ] || status=1
    printf '%-9s %-8s %14s %10s %14s %10s %7sx %s (%sx)\n' "$measure" "$kernel" "$oc" "$ow" "$tc" "$tw" "$ratio" "$met" "$goal"
  done
done
echo "ratio = script / tavrin-matrix, processor time (user + system) of the whole process; medians"
exit $status
