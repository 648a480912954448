#!/usr/bin/env bash
# scripts/slurm/vellasto-array.sh without Slurm: the environment of an array task is set by
# hand and vellasto-cli is a stand-in that records its arguments. Checks the index convention
# (array index = shard number, N from --shards only), the refusals, and that a task run again
# appends to its results file.
# Usage: array_script_test.sh SOURCE_DIR
set -euo pipefail

script=$(realpath "$1")/scripts/slurm/vellasto-array.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/vellasto-array-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

cat >"$work/fake-cli" <<'EOF'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$FAKE_ARGS"
echo "{\"result\": \"Done\"}"
EOF
chmod +x "$work/fake-cli"
printf '%s\n' a.rm b.rm >"$work/list"

# run ENV... -- SCRIPT-ARGS...: runs the script with only the given task environment.
run() {
    local env=()
    while [ "$1" != -- ]; do
        env+=("$1")
        shift
    done
    shift
    rm -f "$work/args"
    (cd "$work" && env -u SLURM_ARRAY_TASK_ID -u SLURM_CPUS_PER_TASK -u SLURM_ARRAY_TASK_COUNT \
        VELLASTO_CLI="$work/fake-cli" FAKE_ARGS="$work/args" "${env[@]}" \
        bash "$script" "$@" >"$work/stdout" 2>"$work/stderr")
}

check() { # check NAME CONDITION-COMMAND...
    local name=$1
    shift
    if ! "$@"; then
        echo "FAIL: $name" >&2
        echo "  stderr: $(cat "$work/stderr" 2>/dev/null)" >&2
        echo "  args: $(tr '\n' ' ' <"$work/args" 2>/dev/null)" >&2
        failures=$((failures + 1))
    fi
}

args_hold() { # args_hold WORD... : the recorded arguments hold these words in this order
    [ -f "$work/args" ] || return 1
    local recorded wanted
    recorded=$'\n'$(cat "$work/args")$'\n'
    wanted=$'\n'$(printf '%s\n' "$@")
    [[ $recorded == *"$wanted"$'\n'* ]]
}

# Accepted tasks: index, --shards, CPUs (empty: unset), array count Slurm reports, expected
# --shard and --jobs.
while read -r index shards cpus count shard jobs; do
    env=(SLURM_ARRAY_TASK_ID="$index" SLURM_ARRAY_TASK_COUNT="$count")
    [ "$cpus" = - ] || env+=(SLURM_CPUS_PER_TASK="$cpus")
    rm -rf "$work/results"
    run "${env[@]}" -- --shards "$shards" --list list --results results -- -f ipod -o out
    check "task $index of $shards runs" test -f "$work/args"
    check "task $index of $shards takes --shard $shard" args_hold --shard "$shard"
    check "task $index of $shards takes --jobs $jobs" args_hold --jobs "$jobs"
    check "task $index of $shards reads the list" args_hold --files-from list
    check "task $index of $shards passes the options on" args_hold -f ipod -o out
    check "task $index of $shards resumes" args_hold --skip-existing
    check "task $index of $shards writes JSON lines" args_hold --json
    check "task $index of $shards fills its results file" \
        test "$(cat "$work/results/shard-$index-of-$shards.jsonl" 2>/dev/null)" = '{"result": "Done"}'
done <<'EOF'
1 4 - 4 1/4 1
4 4 2 4 4/4 2
3 4 1 1 3/4 1
1 1 - 1 1/1 1
7 12 - 12 7/12 1
EOF

# A task run again appends to the same results file.
rm -rf "$work/results"
for _ in 1 2; do run SLURM_ARRAY_TASK_ID=2 -- --shards 3 --list list --results results; done
check "a second attempt appends" test "$(wc -l <"$work/results/shard-2-of-3.jsonl")" -eq 2

# Refused before anything runs: exit 2, a message saying what to do, nothing recorded.
while IFS='|' read -r env args message; do
    read -r -a env_words <<<"$env"
    read -r -a arg_words <<<"$args"
    status=0
    run "${env_words[@]}" -- "${arg_words[@]}" || status=$?
    check "refused: $env $args (status $status)" test "$status" -eq 2
    check "refused: $env $args says '$message'" grep -qF -- "$message" "$work/stderr"
    check "refused: $env $args runs nothing" test ! -f "$work/args"
done <<'EOF'
SLURM_ARRAY_TASK_ID=0|--shards 4 --list list --results r|--array=1-4
SLURM_ARRAY_TASK_ID=5|--shards 4 --list list --results r|array index 5 is not a shard number 1..4
SLURM_ARRAY_TASK_COUNT=4|--shards 4 --list list --results r|SLURM_ARRAY_TASK_ID is not set
SLURM_ARRAY_TASK_ID=1|--list list --results r|--shards N is required
SLURM_ARRAY_TASK_ID=1|--shards 0 --list list --results r|--shards N is required
SLURM_ARRAY_TASK_ID=1|--shards 4 --results r|--list FILE is required
SLURM_ARRAY_TASK_ID=1|--shards 4 --list nothere --results r|cannot read the file list nothere
SLURM_ARRAY_TASK_ID=1|--shards 4 --list list|--results DIR is required
SLURM_ARRAY_TASK_ID=1|--shards 4 --list list --results r -f ipod|unknown argument '-f'
EOF

[ "$failures" -eq 0 ] || exit 1
echo "array_script_test: passed"
