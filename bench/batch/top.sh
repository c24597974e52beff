#!/usr/bin/env bash
# Times tavrin-matrix --top on a table far too large for its matrix and reads
# its peak resident memory: by default 200,000 persons by 20 items of answers
# 1 to 5, value similarity, the 10 most similar others of each person.
#
#   bash bench/batch/top.sh [BUILD_DIR]                (default: build)
#   PERSONS=50000 ITEMS=20 TOP=10 MEASURE=tendency DATA=answers bash bench/batch/top.sh build
#
# DATA=reals takes two-decimal values instead of answers (the long double
# loops instead of exact sums). The table is made once under bench/data/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
tool="$build/tavrin-matrix"
persons="${PERSONS:-200000}"
items="${ITEMS:-20}"
top="${TOP:-10}"
measure="${MEASURE:-value}"
kind="${DATA:-answers}"
data="$root/bench/data"
[ -x "$tool" ] || { echo "no $tool: build the tavrin-matrix target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
mkdir -p "$data"
input="$data/top-$persons-$items-$kind.csv"
[ -f "$input" ] || /usr/bin/python3 "$root/bench/batch/make_data.py" "$persons" "$items" "$input" \
  "$([ "$kind" = answers ] && echo answers || echo reals)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

/usr/bin/time -f "%e %U %S %M" -o "$scratch/time" \
  "$tool" --top "$top" -m "$measure" -o "$scratch/top.csv" "$input"
read -r wall user sys peak < "$scratch/time"
printf '%s persons x %s items (%s), %s, --top %s: wall %s s, processor %s s (user %s + system %s), peak resident %s MB, %s lines\n' \
  "$persons" "$items" "$kind" "$measure" "$top" "$wall" \
  "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", u + s }')" "$user" "$sys" \
  "$(awk -v k="$peak" 'BEGIN { printf "%.0f", k / 1024 }')" "$(wc -l < "$scratch/top.csv")"
