#!/usr/bin/env bash
# Load benchmark: the 100 MB table (200,000 persons x 50 items, CP932, CR LF),
# read by TCsv::Load alone and with BuildDataSet, against pandas.read_csv on
# the same file; then the same table saved as UTF-8 and as UTF-16, each with
# a byte-order mark. Medians of RUNS runs, each in a process of its own.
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

for encoding in utf-8-sig utf-16; do
    copy=${table%.csv}.$encoding.csv
    if [ ! -f "$copy" ]; then
        "$python" -c 'import sys; open(sys.argv[3], "wb").write(open(sys.argv[1], "rb").read().decode("cp932").encode(sys.argv[2]))' \
            "$table" "$encoding" "$copy.part"
        mv "$copy.part" "$copy"
    fi
    "$build/bench/load/bench_load" "$copy" "$runs"
done
