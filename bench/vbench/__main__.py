"""Benchmark vellasto-cli against the ffmpeg program. Run through bench/run.sh."""

import argparse
import datetime
import json
import os
import platform
import shutil
import subprocess
import sys
from pathlib import Path

from . import inputs as inputs_mod
from . import report, suites, wall_suites
from .cli import VellastoCli
from .measure import check_gnu_time
from .tables import load_encoder_names, load_formats, select_formats

BENCH = Path(__file__).resolve().parent.parent
REPO = BENCH.parent
SUITES = ("formats", "instructions", "batch", "short-batch", "one-file", "probe", "samples")


def _machine(ffmpeg: str) -> dict:
    cpu = platform.processor() or "unknown CPU"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory_gb = 0.0
    try:
        for line in Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemTotal:"):
                memory_gb = int(line.split()[1]) * 1024 / 1e9
    except OSError:
        pass
    version = subprocess.run([ffmpeg, "-hide_banner", "-version"], capture_output=True,
                             text=True).stdout.splitlines()
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return {"cpu": cpu, "cores": cores, "memory_gb": memory_gb,
            "system": f"{platform.system()} {platform.release()}",
            "ffmpeg": " ".join(version[0].split()[:3]) if version else "ffmpeg"}


def _load() -> float | None:
    try:
        return float(Path("/proc/loadavg").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def _commit() -> str:
    result = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True)
    dirty = subprocess.run(["git", "-C", str(REPO), "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True).stdout.strip()
    return (result.stdout.strip() or "unknown") + ("+changes" if dirty else "")


def _keep_earlier_results(path: Path, results: dict, chosen: list[str], quick: bool):
    """Suites not run this time keep the figures of the last full run that measured them,
    each with its own date and settings."""
    if quick or not path.exists():
        return
    try:
        earlier = json.loads(path.read_text())
    except (OSError, ValueError):
        return
    if earlier.get("run", {}).get("quick"):
        return
    kept = dict(earlier.get("kept", {}))
    for suite in SUITES:
        if suite in chosen or suite not in earlier:
            kept.pop(suite, None)
            continue
        results[suite] = earlier[suite]
        kept[suite] = kept.get(suite) or {k: earlier["run"].get(k) for k in
                                          ("date", "end", "commit", "vellasto", "reps",
                                           "batch_reps", "instruction_seconds",
                                           "load_before", "load_after")}
    if kept:
        results["kept"] = kept


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="bench/run.sh", description=__doc__)
    parser.add_argument("--cli", default=str(BENCH / "out" / "build" / "bin" / "vellasto-cli"),
                        help="vellasto-cli to measure (default: the bench build)")
    parser.add_argument("--ffmpeg", default=shutil.which("ffmpeg") or "ffmpeg")
    parser.add_argument("--ffprobe", default=shutil.which("ffprobe") or "ffprobe")
    parser.add_argument("--out", default=str(BENCH / "out"))
    parser.add_argument("--reps", type=int, default=5, help="repetitions per format (5)")
    parser.add_argument("--batch-reps", type=int, default=3,
                        help="repetitions of the batch and probing runs (3)")
    parser.add_argument("--formats", default="default",
                        help="'default', 'all' or keys from bench/formats.tsv, comma-separated")
    parser.add_argument("--batch-format", default="ipod", help="format key of the batch (ipod)")
    parser.add_argument("--suites", default=",".join(SUITES),
                        help=f"which measurements, comma-separated ({','.join(SUITES)})")
    parser.add_argument("--movie-seconds", type=float, default=120.0)
    parser.add_argument("--audio-seconds", type=float, default=300.0)
    parser.add_argument("--batch-seconds", type=float, default=30.0)
    parser.add_argument("--instruction-seconds", type=float, default=3.0,
                        help="length of the movie the instruction counts run on (3; the "
                             "audio file is three times as long)")
    parser.add_argument("--probe-files", type=int, default=200)
    parser.add_argument("--count-core", type=int, default=0,
                        help="the core the instruction counts run on (0); another one lets a "
                             "second bench/run.sh time formats on core 0 meanwhile")
    parser.add_argument("--quick", action="store_true",
                        help="short inputs and one repetition, to try the harness; "
                             "does not touch the README")
    parser.add_argument("--readme", default=str(REPO / "README.md"))
    parser.add_argument("--no-readme", action="store_true", help="leave README.md alone")
    parser.add_argument("--report-only", action="store_true",
                        help="write the README block and results.md again from "
                             "bench/out/results.json, measuring nothing")
    args = parser.parse_args(argv)

    if args.report_only:
        results = json.loads((Path(args.out) / "results.json").read_text())
        (Path(args.out) / "results.md").write_text(report.details(results))
        report.update_readme(Path(args.readme), report.summary(results))
        print(report.summary(results))
        return 0

    if args.quick:
        args.reps, args.batch_reps = 1, 1
        args.movie_seconds, args.audio_seconds, args.batch_seconds = 10.0, 20.0, 4.0
        args.probe_files = min(args.probe_files, 40)
        args.no_readme = True
    chosen_suites = [s.strip() for s in args.suites.split(",") if s.strip()]
    for name in chosen_suites:
        if name not in SUITES:
            parser.error(f"unknown suite {name!r}")

    check_gnu_time()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    rows = load_formats()
    formats = select_formats(rows, args.formats)
    by_key = {row.key: row for row in rows}
    cli = VellastoCli(args.cli)
    if not cli.present:
        print(f"vellasto-cli not found at {args.cli}: measuring the ffmpeg side only")
    elif cli.version is None:
        print(f"{args.cli} --version fails; measuring anyway")

    made = inputs_mod.prepare(out, REPO, args.ffmpeg, args.movie_seconds, args.audio_seconds,
                              args.batch_seconds, args.probe_files,
                              short_seconds=args.instruction_seconds)
    ctx = suites.Context(out=out, cli=cli, ffmpeg=args.ffmpeg, ffprobe=args.ffprobe,
                         encoder_names=load_encoder_names(),
                         available_encoders=suites.ffmpeg_encoders(args.ffmpeg),
                         reps=args.reps)
    results = {
        "machine": _machine(args.ffmpeg),
        "run": {"date": datetime.datetime.now(datetime.timezone.utc).strftime(
                    "%Y-%m-%d %H:%M UTC"),
                "commit": _commit(), "vellasto": cli.version, "reps": args.reps,
                "batch_reps": args.batch_reps, "quick": args.quick,
                "instruction_seconds": min(args.instruction_seconds, args.movie_seconds),
                "load_before": _load()},
    }
    if "formats" in chosen_suites:
        print(f"per format: {', '.join(f.key for f in formats)}, {args.reps} runs each")
        results["formats"] = suites.run_formats(ctx, formats, made.movie, made.audio)
    if "instructions" in chosen_suites:
        suites.COUNT_CORE = str(args.count_core)
        if shutil.which("valgrind"):
            print("instruction counts (callgrind) on the short inputs")
            results["instructions"] = suites.run_instructions(
                ctx, formats, [(made.short_movie, made.tiny_movie),
                               (made.short_audio, made.tiny_audio)])
        else:
            print("valgrind is not installed: no instruction counts")
    if "batch" in chosen_suites:
        print("batch of eight files")
        results["batch"] = suites.run_batch(ctx, by_key[args.batch_format], made.batch,
                                            args.batch_reps)
    if "short-batch" in chosen_suites:
        print(f"batch of {len(made.short_batch)} short files, --jobs 1")
        results["short-batch"] = wall_suites.run_short_batch(
            ctx, by_key[args.batch_format], made.short_batch, args.batch_reps)
    if "one-file" in chosen_suites:
        print("one long file on every core")
        results["one-file"] = wall_suites.run_one_file(ctx, by_key[args.batch_format],
                                                       made.movie, args.batch_reps)
    if "probe" in chosen_suites:
        print(f"probing {len(made.probe)} files")
        results["probe"] = suites.run_probe(ctx, by_key[args.batch_format], made.probe,
                                            args.batch_reps)
    if "samples" in chosen_suites and made.samples:
        print(f"real sample files: {len(made.samples)}")
        results["samples"] = suites.run_samples(ctx, by_key["ipod"], by_key["mp3"], made.samples)

    results["run"]["load_after"] = _load()
    results["run"]["end"] = datetime.datetime.now(datetime.timezone.utc).strftime("%H:%M UTC")
    _keep_earlier_results(out / "results.json", results, chosen_suites, args.quick)
    (out / "results.json").write_text(json.dumps(results, indent=1, default=str))
    (out / "results.md").write_text(report.details(results))
    block = report.summary(results)
    print()
    print(block)
    if not args.no_readme:
        report.update_readme(Path(args.readme), block)
        print(f"README block updated: {args.readme}")
    print(f"details: {out / 'results.md'}, {out / 'results.json'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
