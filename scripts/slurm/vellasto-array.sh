#!/usr/bin/env bash
#SBATCH --job-name=vellasto
#SBATCH --output=vellasto-%A_%a.out
#
# One task of a Slurm job array converting a list of RealMedia files with vellasto-cli.
#
#   sbatch --array=1-N [--cpus-per-task=C] vellasto-array.sh \
#       --shards N --list FILE --results DIR [-- vellasto-cli options...]
#
# The array index IS the shard number: task K of --array=1-N converts shard K/N of the list
# (the files at positions K-1, K-1+N, ... counted from 0). N comes from --shards, never from
# the array's own size, so one task can be submitted again on its own (--array=3) and still
# takes shard 3/N. An index outside 1..N (--array=0-3, say) is refused before anything runs.
#
# Every task reads the same list file (one path a line), so a file added to the archive while
# the array runs cannot shift the positions other tasks already use. Each task runs with
# --skip-existing, so a task run again converts only what is missing, and --jobs from the
# task's CPUs (SLURM_CPUS_PER_TASK, 1 when unset). Results go, one JSON line a file as each
# ends, to DIR/shard-K-of-N.jsonl; a task run again appends to the same file, so
# merge-results.sh sees every attempt. The task's exit status is vellasto-cli's: non-zero when
# a file failed or the task was stopped.
#
# VELLASTO_CLI names the program (default: vellasto-cli on PATH).
set -euo pipefail

die() {
    echo "vellasto-array: $*" >&2
    exit 2
}

shards=""
list=""
results=""
while [ $# -gt 0 ]; do
    case "$1" in
    --shards)
        [ $# -ge 2 ] || die "--shards needs a number"
        shards=$2
        shift 2
        ;;
    --list)
        [ $# -ge 2 ] || die "--list needs a file"
        list=$2
        shift 2
        ;;
    --results)
        [ $# -ge 2 ] || die "--results needs a folder"
        results=$2
        shift 2
        ;;
    --)
        shift
        break
        ;;
    *) die "unknown argument '$1' (vellasto-cli options go after --)" ;;
    esac
done

[[ $shards =~ ^[1-9][0-9]*$ ]] ||
    die "--shards N is required: the number of array tasks (N of --array=1-N)"
[ -n "$list" ] || die "--list FILE is required: the input files, one path a line"
[ -n "$results" ] || die "--results DIR is required: the folder for the per-task result files"
[ -r "$list" ] || die "cannot read the file list $list"

task=${SLURM_ARRAY_TASK_ID:-}
[[ $task =~ ^[0-9]+$ ]] ||
    die "SLURM_ARRAY_TASK_ID is not set: submit with sbatch --array=1-$shards"
if [ "$task" -lt 1 ] || [ "$task" -gt "$shards" ]; then
    die "array index $task is not a shard number 1..$shards: submit with sbatch --array=1-$shards"
fi

jobs=${SLURM_CPUS_PER_TASK:-1}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || jobs=1

mkdir -p "$results"
out="$results/shard-$task-of-$shards.jsonl"
echo "vellasto-array: job ${SLURM_ARRAY_JOB_ID:-?}_$task on $(hostname): shard $task/$shards," \
    "$jobs job(s), results in $out" >&2
exec "${VELLASTO_CLI:-vellasto-cli}" "$@" --files-from "$list" --shard "$task/$shards" \
    --skip-existing --json --jobs "$jobs" >>"$out"
