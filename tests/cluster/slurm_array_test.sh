#!/usr/bin/env bash
# Runs scripts/slurm/vellasto-array.sh on a real single-node Slurm cluster started for the test
# in a temporary folder (its own munge key, munged, slurmctld and slurmd, all stopped by their
# process ids at the end, whatever happens), then:
#   1. the whole array over 30 small RealMedia files and one broken file: every good file is
#      converted exactly once, by the task whose shard holds it, under its own name (no -1);
#      the broken one fails with its reason; the merged summary says so and exits non-zero;
#   2. a second array where one task is cancelled (scancel) while converting, then submitted
#      again on its own: the second attempt converts exactly the files the first left
#      unconverted, skips the rest of its shard, touches no other task's files, and the merged
#      summary of every attempt counts every file converted.
#
# Usage: slurm_array_test.sh VELLASTO_CLI SOURCE_DIR
# Exits 77 (skipped) when Slurm, munge, jq or ffmpeg is missing, unless
# VELLASTO_CLUSTER_REQUIRED=1 (scripts/test-cluster.sh sets it), where that is a failure.
# VELLASTO_KEEP_CLUSTER=1 keeps the temporary folder (logs, results, outputs) for a look.
set -euo pipefail

cli=$(realpath "$1")
source_dir=$(realpath "$2")
array_script=$source_dir/scripts/slurm/vellasto-array.sh
merge_script=$source_dir/scripts/slurm/merge-results.sh

for tool in munged slurmctld slurmd sbatch scancel squeue sinfo jq ffmpeg ffprobe; do
    if ! command -v "$tool" >/dev/null; then
        echo "slurm_array_test: $tool is not installed (scripts/test-cluster.sh installs it)" >&2
        [ "${VELLASTO_CLUSTER_REQUIRED:-0}" = 1 ] && exit 1
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vellasto-cluster.XXXXXX")
# munged refuses a socket in a folder that not everyone can enter.
chmod 755 "$work"
daemon_pids=()
daemon_names=()

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

no_jobs_left() { [ -z "$(squeue -h -o %i 2>/dev/null)" ]; }

process_gone() { ! kill -0 "$1" 2>/dev/null; }

stop_cluster() {
    local status=$?
    trap - EXIT
    if [ ${#daemon_pids[@]} -gt 0 ]; then
        # Jobs first, while slurmd can still end their processes.
        if [ -n "${SLURM_CONF:-}" ] && ! no_jobs_left; then
            scancel --quiet --user "$(id -un)" 2>/dev/null || true
            wait_for 60 no_jobs_left || echo "slurm_array_test: jobs still listed at the end" >&2
        fi
        local i
        for ((i = ${#daemon_pids[@]} - 1; i >= 0; i--)); do
            local pid=${daemon_pids[i]}
            kill "$pid" 2>/dev/null || true
            if ! wait_for 20 process_gone "$pid"; then
                echo "slurm_array_test: ${daemon_names[i]} ($pid) ignored SIGTERM; killed" >&2
                kill -KILL "$pid" 2>/dev/null || true
            fi
            wait "$pid" 2>/dev/null || true
        done
    fi
    if [ "$status" -ne 0 ]; then
        for log in "$work"/log/*; do
            [ -f "$log" ] || continue
            echo "---- ${log#"$work"/} (last lines)" >&2
            tail -n 15 "$log" >&2
        done
    fi
    if [ "${VELLASTO_KEEP_CLUSTER:-0}" = 1 ]; then
        echo "slurm_array_test: kept $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap stop_cluster EXIT
trap 'exit 130' INT TERM HUP

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start_cluster() {
    mkdir -p "$work"/{munge,run,state,spool,log}
    chmod 700 "$work/munge"
    head -c 1024 /dev/urandom >"$work/munge/munge.key"
    chmod 400 "$work/munge/munge.key"
    local socket=$work/run/munge.socket
    munged --foreground --key-file="$work/munge/munge.key" --socket="$socket" \
        --pid-file="$work/run/munged.pid" --seed-file="$work/munge/munged.seed" \
        --log-file="$work/log/munged.log" >>"$work/log/munged.out" 2>&1 &
    daemon_pids+=($!)
    daemon_names+=(munged)
    wait_for 20 test -S "$socket" || fail "munged did not create its socket"

    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 20000))
        port_free "$port" && port_free $((port + 1)) && break
    done
    local node user node_line
    node=$(hostname -s)
    user=$(id -un)
    # The machine as slurmd sees it: real CPU count, sockets, cores and memory.
    node_line=$(slurmd -C | head -n 1 | sed "s/^NodeName=[^ ]*/NodeName=$node NodeAddr=127.0.0.1/")
    cat >"$work/slurm.conf" <<EOF
ClusterName=vellasto-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
$node_line State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF=$work/slurm.conf
    slurmctld -D -i -f "$SLURM_CONF" >>"$work/log/slurmctld.out" 2>&1 &
    daemon_pids+=($!)
    daemon_names+=(slurmctld)
    slurmd -D -N "$node" -f "$SLURM_CONF" >>"$work/log/slurmd.out" 2>&1 &
    daemon_pids+=($!)
    daemon_names+=(slurmd)
    node_idle() { [ "$(sinfo -h -n "$node" -o %T 2>/dev/null)" = idle ]; }
    wait_for 60 node_idle || fail "the node did not become idle: $(sinfo 2>&1)"
    echo "slurm_array_test: cluster up in $work (node $node, ports $port-$((port + 1)))"
}

# ---- fixtures ---------------------------------------------------------------------------------

make_rm() { # make_rm PATH SECONDS
    mkdir -p "$(dirname "$1")"
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=96x64:rate=15:duration=$2" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$2" \
        -c:v rv20 -b:v 100k -c:a ac3 -b:a 64k -ac 2 "$1"
}

stem() {
    local name
    name=$(basename "$1")
    echo "${name%.*}"
}

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

# Every result line of a results folder, fields split by US (0x1f; a tab is blank to read and
# would merge empty fields): file, result, output, reason, source file.
result_table() {
    local f
    for f in "$1"/*.jsonl; do
        jq -r --arg src "$(basename "$f")" \
            '[.file, .result, .output, .reason, $src] | join("\u001f")' "$f"
    done
}

# Checks that OUTPUT is a complete conversion of INPUT (length within 0.3 s).
check_complete() {
    local input=$1 output=$2 a b
    [ -s "$output" ] || fail "$input: output $output is missing or empty"
    a=$(duration "$input")
    b=$(duration "$output")
    awk -v a="$a" -v b="$b" 'BEGIN { d = a - b; exit !(d < 0.3 && d > -0.3) }' ||
        fail "$input ($a s): output $output lasts $b s"
}

submit() { # submit NAME ARRAY LIST RESULTS OUT [sbatch options...]
    local name=$1 range=$2 list=$3 results=$4 out=$5
    shift 5
    # A bound on --wait, so a job that never leaves the queue fails the test instead of
    # holding it; the jobs themselves are cancelled on the way out.
    local status=0
    timeout 300 sbatch --chdir="$work" --array="$range" --cpus-per-task=1 \
        --output="$work/log/$name-%a.out" "$@" \
        "$array_script" --shards 4 --list "$list" --results "$results" -- -f ipod -o "$out" ||
        status=$?
    [ "$status" -ne 124 ] || fail "sbatch $* for $name did not return within 300 s: $(squeue 2>&1)"
    return "$status"
}

start_cluster

mkdir -p "$work/in"
for i in $(seq -w 1 30); do
    # Subfolders and a blank in some names; every stem differs, so every output name does.
    make_rm "$work/in/part $((10#$i % 3))/clip-$i.rm" "$((1 + 10#$i % 2)).$((10#$i % 10))"
done
printf 'not RealMedia at all\n%.0s' $(seq 200) >"$work/in/broken.rm"
long=$work/in/long/lecture.rm
make_rm "$long" 60
export VELLASTO_CLI=$cli

# ---- 1. the whole array --------------------------------------------------------------------
find "$work/in" -type f -name '*.rm' ! -path "$long" | LC_ALL=C sort >"$work/list1"
[ "$(wc -l <"$work/list1")" -eq 31 ] || fail "expected 31 inputs in list1"

status=0
submit run1 1-4 "$work/list1" "$work/res1" "$work/out1" --wait >/dev/null || status=$?
[ "$status" -ne 0 ] || fail "sbatch --wait returned 0 although broken.rm failed"

result_table "$work/res1" >"$work/table1"
count=$(wc -l <"$work/table1")
[ "$count" -eq 31 ] || fail "expected 31 result lines, got $count"
position=0
while IFS= read -r input; do
    shard=$((position % 4 + 1))
    position=$((position + 1))
    lines=$(awk -F '\037' -v f="$input" '$1 == f' "$work/table1")
    [ "$(printf '%s\n' "$lines" | grep -c .)" -eq 1 ] || fail "$input: not exactly one result: $lines"
    IFS=$'\037' read -r _ result output reason source <<<"$lines"
    [ "$source" = "shard-$shard-of-4.jsonl" ] ||
        fail "$input at position $((position - 1)) came from $source, not shard $shard"
    if [ "$input" = "$work/in/broken.rm" ]; then
        if [ "$result" != Fail ] || [ -z "$reason" ]; then fail "broken.rm: $result '$reason'"; fi
        continue
    fi
    [ "$result" = Done ] || fail "$input: $result $reason"
    [ "$output" = "$work/out1/$(stem "$input").mp4" ] || fail "$input: written to $output"
    check_complete "$input" "$output"
done <"$work/list1"
count=$(find "$work/out1" -type f | wc -l)
[ "$count" -eq 30 ] || fail "out1 holds $count files, not 30"

status=0
"$merge_script" --list "$work/list1" "$work/res1" >"$work/merge1" || status=$?
[ "$status" -eq 1 ] || fail "merge of run 1 exited $status, not 1"
summary_says() { # summary_says FILE LINE...: FILE holds each LINE, whole
    local file=$1 line
    shift
    for line in "$@"; do grep -qxF -- "$line" "$file" || fail "summary without '$line': $(cat "$file")"; done
}
summary_says "$work/merge1" 'Converted: 30' 'Skipped:   0' 'Failed:    1' 'Stopped:   0' 'No result: 0'
grep -q "^  $work/in/broken.rm: ." "$work/merge1" || fail "no reason for broken.rm: $(cat "$work/merge1")"
echo "slurm_array_test: run 1: 30 converted once each by their own shard, broken.rm failed"

# ---- 2. one task cancelled mid-run, then submitted again ----------------------------------
# The long lecture is the second file of shard 2, so the task is busy with it when cancelled.
grep -v broken.rm "$work/list1" | awk -v long="$long" 'NR == 6 { print long } { print }' >"$work/list2"
[ "$(sed -n 6p "$work/list2")" = "$long" ] || fail "list2 is not as planned"
mapfile -t shard2 < <(awk 'NR % 4 == 2' "$work/list2")

job=$(submit run2 1-4 "$work/list2" "$work/res2" "$work/out2" --parsable)
job=${job%%;*}
first_done() { [ -s "$work/res2/shard-2-of-4.jsonl" ]; }
wait_for 120 first_done || fail "shard 2 wrote no result line"
scancel "${job}_2"
wait_for 180 no_jobs_left || fail "array $job did not end"

attempt1=$(wc -l <"$work/res2/shard-2-of-4.jsonl")
result_table "$work/res2" >"$work/table2a"
long_result=$(awk -F '\037' -v f="$long" '$1 == f { print $2 }' "$work/table2a")
[ "$long_result" != Done ] || fail "the cancel came too late: $long was converted"
status=0
"$merge_script" --list "$work/list2" "$work/res2" >"$work/merge2a" || status=$?
[ "$status" -eq 1 ] || fail "merge after the cancel exited $status, not 1: $(cat "$work/merge2a")"
# Done before the cancel; everything else of shard 2 is what the second attempt must convert.
done_before=()
missing=()
for input in "${shard2[@]}"; do
    if [ "$(awk -F '\037' -v f="$input" '$1 == f { print $2 }' "$work/table2a")" = Done ]; then
        done_before+=("$input")
    else
        missing+=("$input")
    fi
done
if [ ${#done_before[@]} -lt 1 ] || [ ${#missing[@]} -lt 2 ]; then
    fail "shard 2 was not cut off mid-run: ${#done_before[@]} done, ${#missing[@]} left"
fi
for n in 1 3 4; do cp "$work/res2/shard-$n-of-4.jsonl" "$work/before-$n.jsonl"; done
# The finished outputs (a writer's temporary files and the stopped file's remains aside).
outputs() {
    find "$work/out2" -type f -name '*.mp4' ! -name '.*' ! -name 'lecture*' \
        -printf '%p %i %s %T@\n' | sort
}
outputs >"$work/out2-before"

submit run2b 2 "$work/list2" "$work/res2" "$work/out2" --wait >/dev/null ||
    fail "the re-submitted task failed"

for n in 1 3 4; do
    cmp -s "$work/res2/shard-$n-of-4.jsonl" "$work/before-$n.jsonl" || fail "shard $n's results changed"
done
tail -n +"$((attempt1 + 1))" "$work/res2/shard-2-of-4.jsonl" |
    jq -r '[.file, .result, .output, .reason] | join("\u001f")' >"$work/table2b"
[ "$(wc -l <"$work/table2b")" -eq ${#shard2[@]} ] ||
    fail "the second attempt did not report every file of shard 2 once"
for input in "${done_before[@]}"; do
    [ "$(awk -F '\037' -v f="$input" '$1 == f { print $2 }' "$work/table2b")" = Skip ] ||
        fail "$input was converted again"
done
for input in "${missing[@]}"; do
    IFS=$'\037' read -r _ result output reason < <(awk -F '\037' -v f="$input" '$1 == f' "$work/table2b")
    [ "$result" = Done ] || fail "$input: $result $reason in the second attempt"
    check_complete "$input" "$output"
    # The stopped file may have left its partial output under its name; any other file
    # gets its own name.
    [ "$input" = "$long" ] || [ "$output" = "$work/out2/$(stem "$input").mp4" ] ||
        fail "$input: written to $output"
done
# Nothing an earlier task wrote was touched; only shard 2's missing files were added.
outputs >"$work/out2-after"
if comm -23 "$work/out2-before" "$work/out2-after" | grep -q .; then
    fail "the second attempt changed outputs it had no business with"
fi
added=$(comm -13 "$work/out2-before" "$work/out2-after" | grep -c . || true)
# The missing files but the lecture, whose name depends on what its stop left behind.
[ "$added" -eq $((${#missing[@]} - 1)) ] ||
    fail "$added outputs added for the $((${#missing[@]} - 1)) missing clips"
while IFS= read -r input; do
    [ "$input" = "$long" ] || [ ! -e "$work/out2/$(stem "$input")-1.mp4" ] ||
        fail "$input was converted twice: $(stem "$input")-1.mp4"
done <"$work/list2"

"$merge_script" --list "$work/list2" "$work/res2" >"$work/merge2b" ||
    fail "merge after the second attempt: $(cat "$work/merge2b")"
summary_says "$work/merge2b" 'Converted: 31' 'Skipped:   0' 'Failed:    0' 'Stopped:   0' 'No result: 0'
if [ -f "$work/out2/lecture-1.mp4" ]; then
    echo "slurm_array_test: note: the cancelled conversion's partial file stayed as lecture.mp4;" \
        "the second attempt wrote lecture-1.mp4"
fi
echo "slurm_array_test: run 2: task 2 cancelled after ${#done_before[@]} file(s); its second" \
    "attempt converted the ${#missing[@]} missing ones and skipped the rest"
