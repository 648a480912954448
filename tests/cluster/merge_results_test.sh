#!/usr/bin/env bash
# scripts/slurm/merge-results.sh on hand-made result lines: the state of a file over several
# attempts, the counts, the reasons, the files of the list without a result, lines that are
# not results, and the exit status.
# Usage: merge_results_test.sh SOURCE_DIR     (exits 77, skipped, without jq)
set -euo pipefail

merge=$(realpath "$1")/scripts/slurm/merge-results.sh
command -v jq >/dev/null || {
    echo "merge_results_test: jq is not installed" >&2
    exit 77
}
work=$(mktemp -d "${TMPDIR:-/tmp}/vellasto-merge-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

line() { # line FILE RESULT [REASON]
    jq -n -c --arg f "$1" --arg r "$2" --arg why "${3:-}" \
        '{file: $f, result: $r, output: "", reason: $why}'
}

# Shard 1: two attempts, the second appended after the first.
{
    line "in/done.rm" Done
    line "in/fail.rm" Fail "in/fail.rm: Error while parsing header"
    line "in/cut.rm" Abort
    line "in/later.rm" Abort "not started"
    line "in/was-there.rm" Skip
    line "in/fixed.rm" Fail "disk full"
    printf '{"file": "in/half-writ'
    echo
    line "in/done.rm" Skip
    line "in/cut.rm" Done
    line "in/fixed.rm" Done
    line "in/later.rm" Abort "not started"
} >"$work/shard-1-of-2.jsonl"
# Shard 2: one attempt; a name that is not UTF-8 comes with its bytes.
{
    line "in/ok.rm" Done
    echo '{"file": "in/\ufffd.rm", "file_bytes": [105,110,47,233,46,114,109], "result": "Done", "output": "", "reason": ""}'
} >"$work/shard-2-of-2.jsonl"
printf '%s\n' in/done.rm in/fail.rm in/cut.rm in/later.rm in/was-there.rm in/fixed.rm \
    in/ok.rm in/never.rm "" >"$work/list"

check() { # check NAME CONDITION-COMMAND...
    local name=$1
    shift
    if ! "$@"; then
        echo "FAIL: $name" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    fi
}
says() { grep -qxF -- "$1" "$work/out"; }

status=0
"$merge" --list "$work/list" "$work" >"$work/out" 2>&1 || status=$?
check "exit 1 when files failed, stopped or have no result" test "$status" -eq 1
# Done, Skip after Done, Done after Abort or Fail, and the name known by its bytes.
check "converted" says "Converted: 5"
check "skipped only when complete before the run" says "Skipped:   1"
check "failed, with the reason" says "Failed:    1"
check "the reason" says "  in/fail.rm: in/fail.rm: Error while parsing header"
check "stopped, by the last attempt" says "Stopped:   1"
check "the stopped file and why" says "  in/later.rm: not started"
check "listed with no result" says "No result: 1"
check "the file with no result" says "  in/never.rm"
check "a line that is not a result is counted" says "Warning: 1 lines are not result lines"
check "a file outside the list is named" grep -qF "is not in the list" "$work/out"

# Every file converted or complete already: exit 0; no list, no "No result" line.
status=0
"$merge" "$work/shard-2-of-2.jsonl" >"$work/out" 2>&1 || status=$?
check "exit 0 when all converted" test "$status" -eq 0
check "both files of shard 2" says "Converted: 2"
check "no list, no count of missing results" test "$(grep -c '^No result' "$work/out")" -eq 0

# Bad usage: exit 2 with a reason.
while IFS='|' read -r args message; do
    read -r -a words <<<"$args"
    status=0
    (cd "$work" && "$merge" "${words[@]}") >"$work/out" 2>&1 || status=$?
    check "'$args' is bad usage (status $status)" test "$status" -eq 2
    check "'$args' says '$message'" grep -qF -- "$message" "$work/out"
done <<'EOF'
|no result files given
nothere.jsonl|cannot read nothere.jsonl
--list nothere shard-1-of-2.jsonl|cannot read the file list nothere
--bogus shard-1-of-2.jsonl|unknown option '--bogus'
EOF
mkdir "$work/empty"
status=0
"$merge" "$work/empty" >"$work/out" 2>&1 || status=$?
check "a folder without result files is bad usage" test "$status" -eq 2

[ "$failures" -eq 0 ] || exit 1
echo "merge_results_test: passed"
