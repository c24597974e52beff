#!/usr/bin/env bash
# Peak memory of reading a table (TCsv::Load + BuildDataSet) against the
# size of its file, for the load benchmark's 100 MB table and five shapes
# (see make_shapes.py): the median of RUNS runs, each a process of its own.
#   bench/load/shapes.sh [BUILD_DIR] [RUNS]     (default: build, 3)
# The tables are generated once into bench/data/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
python=/usr/bin/python3
data=$root/bench/data

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BENCH=ON >/dev/null
cmake --build "$build" --target bench_load -j2 >/dev/null
mkdir -p "$data"
table=$data/persons-200000x50.csv
[ -f "$table" ] || { "$python" "$here/make_table.py" "$table.part" && mv "$table.part" "$table"; }

printf '%-8s %10s %10s %8s %10s\n' shape "file MB" "peak MB" "x file" "read s"
for shape in table wide survey square tall empty; do
    file=$table
    if [ "$shape" != table ]; then
        file=$data/shape-$shape.csv
        [ -f "$file" ] || { "$python" "$here/make_shapes.py" "$shape" "$file.part" && mv "$file.part" "$file"; }
    fi
    size=$(stat -L -c %s "$file")
    lines=$(for ((r = 0; r < runs; ++r)); do "$build/bench/load/bench_load" --once build "$file"; done)
    # Medians: the middle line once sorted by the figure.
    middle=$(((runs + 1) / 2))
    peak=$(awk '{ print $5 }' <<<"$lines" | sort -n | sed -n "${middle}p")
    seconds=$(awk '{ print $1 + $2 }' <<<"$lines" | sort -g | sed -n "${middle}p")
    awk -v shape="$shape" -v size="$size" -v peak="$peak" -v seconds="$seconds" 'BEGIN {
        printf "%-8s %10.1f %10.1f %8.2f %10.3f\n", shape, size / 1e6, peak * 1024 / 1e6, peak * 1024 / size, seconds
    }'
done
