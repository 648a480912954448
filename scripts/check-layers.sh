#!/usr/bin/env bash
# Fails when a source file includes a header its folder may not use. The rules are the Layout
# table of README.md: a file belongs to the row of the longest folder that holds it, and may
# include headers of its own row's folder and of the folders named in backticks in the row's
# "May include" cell ("anything": the row is not checked; "Qt": Qt's headers are allowed,
# nowhere else). A file under no row fails too, so a new folder gets its row first.
#
#   scripts/check-layers.sh              # checks the tree
#   scripts/check-layers.sh --self-test  # plants forbidden includes in a copy and expects failures
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

# check ROOT: checks the tree at ROOT against ROOT/README.md; prints each fault.
check() {
    local root="$1"
    (
        cd "$root"
        find codecs transcoder probe engine worker profiles app preview cli tests bench fuzz \
            -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) 2>/dev/null | sort |
            xargs awk '
            FNR == 1 { fileCount++ }
            # README.md first: the rows of the Layout table.
            fileCount == 1 {
                if ($0 ~ /^## /) inLayout = ($0 == "## Layout")
                if (!inLayout || $0 !~ /^\| `[^`]+` \|/) next
                n = split($0, cells, "|")
                folder = cells[2]; gsub(/[ `]/, "", folder)
                rows[folder] = 1
                may = cells[4]
                if (may ~ /anything/) unchecked[folder] = 1
                if (may ~ /(^|[^A-Za-z])Qt([^A-Za-z]|$)/) qt[folder] = 1
                while (match(may, /`[^`]+`/)) {
                    allowed[folder, substr(may, RSTART + 1, RLENGTH - 2)] = 1
                    may = substr(may, RSTART + RLENGTH)
                }
                next
            }
            FNR == 1 {
                own = rowOf(FILENAME)
                if (own == "") { printf "%s: no row of the Layout table holds this folder\n", FILENAME; bad++ }
            }
            own == "" || (own in unchecked) { next }
            /^[ \t]*#[ \t]*include[ \t]*</ {
                if ($0 ~ /<Q[A-Za-z]/ && !(own in qt)) fault("Qt", $0)
                next
            }
            /^[ \t]*#[ \t]*include[ \t]*"/ {
                path = $0; sub(/^[^"]*"/, "", path); sub(/".*$/, "", path)
                if (path !~ /\//) next           # beside the including file
                target = rowOf(path)
                if (target == "" || target == own || ((own, target) in allowed)) next
                fault(target, $0)
            }
            function rowOf(path,    best, f) {
                best = ""
                for (f in rows)
                    if (index(path, f) == 1 && length(f) > length(best)) best = f
                return best
            }
            function fault(target, line) {
                printf "%s:%d: %s may not include %s: %s\n", FILENAME, FNR, own, target, line
                bad++
            }
            END { exit bad > 0 }
            ' README.md
    )
}

self_test() {
    local work failures=0
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' RETURN
    cp -r "$repo/README.md" "$repo/codecs" "$repo/transcoder" "$repo/probe" "$repo/engine" \
        "$repo/profiles" "$repo/app" "$repo/preview" "$repo/cli" "$repo/tests" "$repo/bench" \
        "$repo/fuzz" "$repo/worker" "$work/"
    if ! check "$work" >/dev/null; then
        echo "self-test: the unchanged tree fails" >&2
        return 1
    fi
    # Each planted file must make the check fail on its own.
    local plants=(
        'profiles/planted.cpp|#include "transcoder/run/transcode_run.h"'
        'transcoder/audio/planted.cpp|#include "transcoder/run/run_tables.h"'
        'transcoder/video/planted.h|#include "transcoder/run/transcode_run.h"'
        'codecs/planted.h|#include "engine/ffmpeg_engine.h"'
        'engine/planted.cpp|#include <QString>'
        'cli/planted.cpp|#include "app/gui/main_window.h"'
        'app/planted/x.cpp|#include "codecs/codec_libraries.h"'
    )
    local plant file text
    for plant in "${plants[@]}"; do
        file="${plant%%|*}"
        text="${plant#*|}"
        mkdir -p "$work/$(dirname "$file")"
        printf '%s\n' "$text" >"$work/$file"
        if check "$work" >/dev/null; then
            echo "self-test: not caught: $file: $text" >&2
            failures=$((failures + 1))
        fi
        rm -f "$work/$file"
    done
    [ "$failures" -eq 0 ] && echo "Layers self-test: every planted include was caught"
    return "$failures"
}

if [ "${1:-}" = "--self-test" ]; then
    self_test
elif check "$repo"; then
    echo "Layers: every include is one its folder may use"
else
    echo "Forbidden includes: see README.md, Layout" >&2
    exit 1
fi
