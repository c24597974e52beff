#!/usr/bin/env bash
# tavrin-matrix-mpi --top on 1 against 2 processes (one thread each): wall
# time, processor time (every process of the run, mpirun included) and the
# busiest process's processor time, medians of RUNS runs, with the
# machine's load before and after. By default 200,000
# persons by 20 items of answers 1 to 5, value similarity, --top 10; the
# table is made once under bench/data/ (bench/batch/make_data.py).
#
#   bash bench/mpi/run.sh [BUILD_DIR]          (default: build, configured with -DTAVRIN_MPI=ON)
#   PERSONS=50000 RUNS=5 PROCS="1 2" MEASURE=tendency CHECK=1 bash bench/mpi/run.sh build
#
# CHECK=1 also runs tavrin-matrix once and compares the bytes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
tool="$build/tavrin-matrix-mpi"
persons="${PERSONS:-200000}"
items="${ITEMS:-20}"
top="${TOP:-10}"
runs="${RUNS:-3}"
procs_list="${PROCS:-1 2}"
measure="${MEASURE:-value}"
[ -x "$tool" ] || { echo "no $tool: configure with -DTAVRIN_MPI=ON and build tavrin-matrix-mpi" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }
data="$root/bench/data"
mkdir -p "$data"
input="$data/top-$persons-$items-answers.csv"
[ -f "$input" ] || /usr/bin/python3 "$root/bench/batch/make_data.py" "$persons" "$items" "$input" answers
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
launcher=(mpirun --oversubscribe --mca btl self,vader --mca btl_vader_single_copy_mechanism none)
[ "$(id -u)" -eq 0 ] && launcher+=(--allow-run-as-root)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((run = 1; run <= runs; ++run)); do
    for procs in $procs_list; do
        rm -f "$scratch"/rank.*
        # Each process timed on its own too: on a shared machine the busiest
        # process's processor time is what the run would take on free cores.
        /usr/bin/time -f "%e %U %S" -o "$scratch/time" \
            "${launcher[@]}" -n "$procs" sh -c 'exec /usr/bin/time -f "%U %S" -o "$0.$OMPI_COMM_WORLD_RANK" "$@"' \
            "$scratch/rank" "$tool" -j 1 --top "$top" -m "$measure" -o "$scratch/top-$procs.csv" "$input"
        read -r wall user sys < "$scratch/time"
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", u + s }')
        busiest=$(cat "$scratch"/rank.* | awk '{ t = $1 + $2; if (t > m) m = t } END { printf "%.1f", m }')
        echo "run $run, $procs process(es): wall $wall s, processor $cpu s, busiest process $busiest s"
        echo "$wall" >> "$scratch/wall-$procs"
        echo "$cpu" >> "$scratch/cpu-$procs"
        echo "$busiest" >> "$scratch/busiest-$procs"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
pairs=$(awk -v n="$persons" 'BEGIN { printf "%.0f", n * (n - 1) / 2 }')
first=""
for procs in $procs_list; do
    wall=$(median < "$scratch/wall-$procs")
    cpu=$(median < "$scratch/cpu-$procs")
    busiest=$(median < "$scratch/busiest-$procs")
    [ -n "$first" ] || first=$busiest
    printf '%s persons x %s items, %s, --top %s, %s process(es): median wall %s s, processor %s s in all (%.1f ns a pair), busiest process %s s, speed-up on free cores %.2f\n' \
        "$persons" "$items" "$measure" "$top" "$procs" "$wall" "$cpu" \
        "$(awk -v c="$cpu" -v p="$pairs" 'BEGIN { print c * 1e9 / p }')" "$busiest" \
        "$(awk -v a="$first" -v b="$busiest" 'BEGIN { print a / b }')"
done
if [ "${CHECK:-0}" = 1 ]; then
    "$build/tavrin-matrix" -j 1 --top "$top" -m "$measure" -o "$scratch/one.csv" "$input"
    for procs in $procs_list; do
        cmp "$scratch/one.csv" "$scratch/top-$procs.csv" && echo "$procs process(es): the bytes of tavrin-matrix"
    done
fi
