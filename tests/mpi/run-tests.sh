#!/usr/bin/env bash
# tavrin-matrix-mpi on 1 to 4 processes against tavrin-matrix: the same
# result bytes, the same lines on standard error (but for the program's
# name) and the same exit status, for the matrix and --top, both measures,
# missing answers left out pair by pair, scaling, other decimals, items and
# encodings; then a failing pair, a killed process and a resumed
# checkpoint. Runs without a network and without a locale, as root too.
#
#   run-tests.sh TAVRIN_MATRIX TAVRIN_MATRIX_MPI FIXTURES WORK
set -uo pipefail
matrix=$1 mpi=$2 fixtures=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
unset LANG LC_ALL LANGUAGE
# Open MPI refuses root unless told; shared memory between the processes of
# this machine, no network transport needed.
launcher=(mpirun --oversubscribe --mca btl self,vader --mca btl_vader_single_copy_mechanism none)
[ "$(id -u)" -eq 0 ] && launcher+=(--allow-run-as-root)
passed=0 failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# Inputs: the command's fixtures and two larger tables of their own, beyond
# one tile of the search (512 persons): answers 1-5 with blanks (exact sums)
# and reals (the long double loops).
awk 'BEGIN { srand(7); print "id,a,b,c,d,e,f,g,h"; for (p = 1; p <= 700; ++p) { line = "p" p;
       for (k = 0; k < 8; ++k) line = line "," (rand() < 0.05 ? "" : int(rand() * 5) + 1); print line } }' \
    > "$work/answers.csv"
awk 'BEGIN { srand(11); print "id,x,y,z,w"; for (p = 1; p <= 600; ++p) { line = "r" p;
       for (k = 0; k < 4; ++k) line = line "," sprintf("%.4f", rand() * 1000 - 300); print line } }' \
    > "$work/reals.csv"

inputs=("$fixtures/value.csv" "$fixtures/tendency.csv" "$fixtures/gaps.csv" "$fixtures/scale.csv"
        "$fixtures/one-person.csv" "$work/answers.csv" "$work/reals.csv")
option_sets=(
    ""
    "-m tendency"
    "--missing pairwise"
    "-m tendency --missing pairwise --min-items 3"
    "--scale z"
    "-m tendency --scale range -d 5"
    "-i 1,2 -d 0 --output-encoding utf-8"
    "--top 2"
    "--top 3 -m tendency"
    "--top 4 -m tendency --missing pairwise"
    "--top 2 --scale z --missing pairwise"
    "--top 1000 -d 4"
)

# Runs both programs with the arguments in a folder of its own; the result
# must be the same. Cases run a few at a time: most of a launch is waiting.
cases=0
compare() {
    local name=$1 procs=$2
    shift 2
    cases=$((cases + 1))
    local dir="$work/case$cases"
    mkdir -p "$dir"
    (
        "$matrix" "$@" > "$dir/want.out" 2> "$dir/want.err"
        want=$?
        "${launcher[@]}" -n "$procs" "$mpi" "$@" > "$dir/got.out" 2> "$dir/got.err"
        got=$?
        sed -i 's/^tavrin-matrix-mpi: /tavrin-matrix: /' "$dir/got.err"
        if [ "$got" -ne "$want" ]; then
            echo "$name -n $procs: status $got, tavrin-matrix $want"; cat "$dir/got.err"
        elif ! cmp -s "$dir/want.out" "$dir/got.out"; then
            echo "$name -n $procs: other bytes than tavrin-matrix"
        elif [ "$want" -eq 0 ] && ! cmp -s "$dir/want.err" "$dir/got.err"; then
            echo "$name -n $procs: other lines on standard error"; diff "$dir/want.err" "$dir/got.err"
        elif [ "$want" -ne 0 ] && ! grep -qxF -f "$dir/want.err" "$dir/got.err"; then
            echo "$name -n $procs: not the error of tavrin-matrix"; cat "$dir/want.err" "$dir/got.err"
        else
            exit 0
        fi > "$dir/failure"
        exit 1
    ) &
    while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
}
# Counts the cases run by compare.
tally() {
    wait
    for ((k = 1; k <= cases; ++k)); do
        if [ -s "$work/case$k/failure" ]; then
            failed=$((failed + 1)); echo "FAIL: $(cat "$work/case$k/failure")"
        else
            passed=$((passed + 1)); rm -rf "$work/case$k"
        fi
    done
    cases=0
}

for input in "${inputs[@]}"; do
    for options in "${option_sets[@]}"; do
        for procs in 1 2 3 4; do
            # One person: the shapes of the matrix and of --top are enough.
            [[ $input == */one-person.csv && $options != "" && $options != "--top 2" ]] && continue
            # shellcheck disable=SC2086
            compare "$(basename "$input") $options" "$procs" $options "$input"
        done
    done
done

# Errors: a missing file, an overflow in a pair, items out of range, a
# folder that is not there.
for procs in 1 3; do
    compare "no such file" "$procs" "$work/none.csv"
    compare "overflow" "$procs" "$fixtures/overflow.csv"
    compare "overflow --top" "$procs" --top 1 "$fixtures/overflow.csv"
    compare "item out of range" "$procs" -i 9 "$fixtures/value.csv"
    compare "no such folder" "$procs" -o "$work/none/result.csv" "$fixtures/value.csv"
    compare "no such folder --top" "$procs" --top 2 -o "$work/none/result.csv" "$fixtures/value.csv"
done
tally

# Into a file: the same bytes, and no temporary beside it.
"$matrix" -m tendency "$work/answers.csv" > "$work/want.csv"
mkdir -p "$work/out"
"${launcher[@]}" -n 3 "$mpi" -m tendency -o "$work/out/result.csv" "$work/answers.csv"
if cmp -s "$work/want.csv" "$work/out/result.csv" && [ "$(ls -A "$work/out")" = result.csv ]; then
    passed=$((passed + 1))
else
    fail "-o: other bytes, or more files than the result"; ls -A "$work/out"
fi

# A process killed half-way: a status that is not 0, the file that was there
# unchanged, no temporary, and word of it: one line of this program, or only
# the launcher's notice where mpirun ends rank 0 with SIGKILL straight away
# (it mostly sends SIGTERM first, but not always).
for case in "1:0 --top 3" "1:lines"; do
    kill=${case%% *} args=${case#"$kill"}
    rm -rf "$work/killed" && mkdir -p "$work/killed" && echo old > "$work/killed/result.csv"
    # shellcheck disable=SC2086
    TAVRIN_MPI_TEST_KILL=$kill "${launcher[@]}" -x TAVRIN_MPI_TEST_KILL -n 3 "$mpi" $args \
        -o "$work/killed/result.csv" "$work/answers.csv" > /dev/null 2> "$work/killed.err"
    status=$?
    own=$(grep '^tavrin-matrix-mpi: ' "$work/killed.err" | grep -v '^tavrin-matrix-mpi: warning: ')
    if [ "$status" -ne 0 ] && [ "$(cat "$work/killed/result.csv")" = old ] &&
       [ "$(ls -A "$work/killed")" = result.csv ] &&
       { [ "$(wc -l <<< "$own")" -eq 1 ] && grep -q 'プロセスのひとつが途中で終了' <<< "$own" ||
         { [ -z "$own" ] && grep -q 'exited on signal 9' "$work/killed.err"; }; }; then
        passed=$((passed + 1))
    else
        fail "killed process ($args): status $status"; ls -A "$work/killed"; cat "$work/killed.err"
    fi
done

# A --top run with a checkpoint, killed after its second step, then run
# again: it goes on from the checkpoint and writes what an uninterrupted
# run writes; the checkpoint's files go once the result is written.
rm -rf "$work/checkpoint"
"$matrix" --top 3 -m tendency --missing pairwise "$work/answers.csv" > "$work/want.csv"
TAVRIN_MPI_TEST_KILL=1:1 "${launcher[@]}" -x TAVRIN_MPI_TEST_KILL -n 4 "$mpi" --top 3 -m tendency \
    --missing pairwise --checkpoint "$work/checkpoint" -o "$work/resumed.csv" "$work/answers.csv" \
    > /dev/null 2>&1 && fail "checkpoint: the killed run ended with status 0"
"${launcher[@]}" -n 4 "$mpi" --top 3 -m tendency --missing pairwise --checkpoint "$work/checkpoint" \
    -o "$work/resumed.csv" "$work/answers.csv" 2> "$work/resumed.err"
status=$?
if [ "$status" -eq 0 ] && cmp -s "$work/want.csv" "$work/resumed.csv" &&
   grep -qF "から再開します (2 / 3 段階が済んでいます)" "$work/resumed.err" && [ -z "$(ls -A "$work/checkpoint")" ]; then
    passed=$((passed + 1))
else
    fail "checkpoint: status $status"; cat "$work/resumed.err"; ls -A "$work/checkpoint"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
