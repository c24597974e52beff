#!/usr/bin/env bash
# Load benchmark: the 100 MB table (200,000 persons x 50 items, CP932, CR LF),
# read by TCsv::Load alone and with BuildDataSet, against pandas.read_csv on
# the same file. Medians of RUNS runs, each in a process of its own.
#   bench/load/run.sh [BUILD_DIR] [RUNS]     (default: build, 5)
# The table is generated once into bench/data/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
python=/usr/bin/python3
table=$root/bench/data/persons-200000x50.csv

if [ ! -f "$table" ]; then
    mkdir -p "$(dirname "$table")"
    echo "generating $table ..."
    "$python" "$here/make_table.py" "$table.part"
    mv "$table.part" "$table"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON >/dev/null
cmake --build "$build" --target bench_load -j2 >/dev/null

ours=$("$build/bench/load/bench_load" "$table" "$runs")
echo "$ours"
theirs=$("$python" "$here/pandas_load.py" "$table" "$runs")
echo "$theirs"
awk -v ours="$ours" -v theirs="$theirs" 'BEGIN {
    n = split(ours, lines, "\n")
    for (i = 1; i <= n; ++i)
        if (lines[i] ~ /^Load \+ BuildDataSet/) { split(lines[i], f, " +"); whole = f[4] }
    split(theirs, g, " +")
    printf "pandas.read_csv / (Load + BuildDataSet) time: %.2f\n", g[2] / whole
}'
