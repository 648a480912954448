#!/usr/bin/env bash
# Merges the JSON result lines of the tasks of a vellasto-array.sh run (or of any vellasto-cli
# --json runs) into one summary.
#
#   merge-results.sh [--list FILE] RESULTS...
#
# RESULTS are .jsonl files, or folders whose *.jsonl files are read. Every attempt of a task is
# in its file, oldest first, so a file's last line is its state, except that a "Skip" after a
# "Done" (a task run again after its file was converted) still counts as converted. With
# --list (the list the tasks were given), files of the list with no line at all are reported
# too: a task that never ran, or was killed before it could write, shows there.
#
# Prints the counts (converted, skipped, failed with each reason, stopped, no result) and exits
# 0 when every file was converted or skipped, 1 when any failed, was stopped or has no result,
# 2 on bad usage. Needs jq.
set -euo pipefail

die() {
    echo "merge-results: $*" >&2
    exit 2
}

list=""
inputs=()
while [ $# -gt 0 ]; do
    case "$1" in
    --list)
        [ $# -ge 2 ] || die "--list needs a file"
        list=$2
        shift 2
        ;;
    -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
    -*) die "unknown option '$1'" ;;
    *)
        inputs+=("$1")
        shift
        ;;
    esac
done
command -v jq >/dev/null || die "jq is needed (Debian package jq)"
[ ${#inputs[@]} -gt 0 ] || die "no result files given"

files=()
for input in "${inputs[@]}"; do
    if [ -d "$input" ]; then
        while IFS= read -r -d '' found; do files+=("$found"); done \
            < <(find "$input" -maxdepth 1 -type f -name '*.jsonl' -print0 | LC_ALL=C sort -z)
    elif [ -r "$input" ]; then
        files+=("$input")
    else
        die "cannot read $input"
    fi
done
[ ${#files[@]} -gt 0 ] || die "no .jsonl files in ${inputs[*]}"

listed='[]'
if [ -n "$list" ]; then
    [ -r "$list" ] || die "cannot read the file list $list"
    listed=$(jq -R -s -c 'split("\n") | map(select(length > 0))' "$list")
fi

# First line: the exit status; the rest: the summary.
report=$(jq -R -n -r --argjson listed "$listed" --arg files "${#files[@]}" '
  def name: .file + (if .file_bytes then " (bytes \(.file_bytes | tostring))" else "" end);
  [inputs | select(length > 0) | {src: input_filename, o: (fromjson? // null)}]
  | (map(select((.o | type) != "object" or (.o.file | type) != "string")) | length) as $unreadable
  | [to_entries[] | select((.value.o | type) == "object" and (.value.o.file | type) == "string")
     | .value.o + {_src: .value.src, _i: .key}]
  | group_by(.file_bytes // .file | tojson)
  | map(sort_by(._i)
        | last as $last
        | {file: $last.file, name: ($last | name), reason: $last.reason, last: $last.result,
           sources: (map(._src) | unique),
           state: (if $last.result == "Done" then "converted"
                   elif $last.result == "Skip" and (map(.result) | index("Done")) != null
                   then "converted"
                   elif $last.result == "Skip" then "skipped"
                   elif $last.result == "Fail" then "failed"
                   else "stopped" end)}) as $rows
  | ($rows | map(.file)) as $seen
  | ($listed - $seen) as $missing
  | (if ($listed | length) > 0 then $seen - $listed else [] end) as $unlisted
  | def count(s): $rows | map(select(.state == s)) | length;
    def names(s): $rows | map(select(.state == s))[]
      | "  \(.name)" + (if (.reason // "") != "" then ": \(.reason)" else "" end);
  ((count("failed") + count("stopped") + ($missing | length)) > 0) as $bad
  | (if $bad then "1" else "0" end),
    "Results: \($rows | length) files in \($files) result files",
    "Converted: \(count("converted"))",
    "Skipped:   \(count("skipped"))",
    "Failed:    \(count("failed"))", names("failed"),
    "Stopped:   \(count("stopped"))", names("stopped"),
    (if ($listed | length) > 0 then "No result: \($missing | length)", ($missing[] | "  \(.)")
     else empty end),
    (if $unreadable > 0 then "Warning: \($unreadable) lines are not result lines" else empty end),
    ($rows | map(select((.sources | length) > 1))[]
     | "Warning: \(.name) has results in \(.sources | join(", ")): were the tasks given one list?"),
    ($unlisted[] | "Warning: \(.) is not in the list")
' "${files[@]}")

status=${report%%$'\n'*}
printf '%s\n' "${report#*$'\n'}"
exit "$status"
