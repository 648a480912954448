"""The measurements: per format, the eight-file batch, probing, and the real sample files."""

import json
import os
import re
import shlex
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

from .cli import VellastoCli
from .measure import Sample, clear_dir, log_tail, median_sample, timed
from .options import ffmpeg_command, ffmpeg_output_args, parse_show_options
from .tables import EncoderName, FormatRow

CPU_RATIO_TARGET = 1.00
MEMORY_MARGIN_MB = 30.0
BATCH_SPEEDUP_TARGET = 1.7


@dataclass
class Context:
    out: Path
    cli: VellastoCli
    ffmpeg: str
    ffprobe: str
    encoder_names: dict[str, EncoderName]
    available_encoders: set[str]
    reps: int
    log: callable = print


def extension(format_name: str) -> str:
    match = re.search(r"\(\*\.(\w+)\)\s*$", format_name)
    return "." + (match.group(1).lower() if match else "out")


def ffmpeg_encoders(ffmpeg: str) -> set[str]:
    result = subprocess.run([ffmpeg, "-hide_banner", "-encoders"], capture_output=True,
                            text=True, stdin=subprocess.DEVNULL)
    names = set()
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2 and re.fullmatch(r"[VASFXBD.]{6}", parts[0]):
            names.add(parts[1])
    return names


def _settings(ctx: Context, fmt: FormatRow, files: list[Path], output_dir: Path):
    """Option records for `files`, from --show-options when it works, else from the table."""
    records, reason = ctx.cli.show_options(fmt.name, files, output_dir)
    if records is not None:
        return records, "vellasto-cli --show-options", ""
    return [dict(fmt.record) for _ in files], "bench/formats.tsv", reason


def _output_file(folder: Path) -> Path | None:
    files = [p for p in folder.rglob("*") if p.is_file()] if folder.exists() else []
    return max(files, key=lambda p: p.stat().st_mtime) if files else None


def stream_summary(ffprobe: str, path: Path | None) -> dict | None:
    if path is None or not path.exists():
        return None
    result = subprocess.run(
        [ffprobe, "-v", "error", "-of", "json", "-show_entries",
         "stream=codec_type,codec_name,width,height,avg_frame_rate,sample_rate,channels:"
         "format=duration,size,bit_rate", str(path)],
        capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        return {"error": result.stderr.strip()[-300:]}
    return json.loads(result.stdout or "{}")


def compare_outputs(ours: dict | None, theirs: dict | None) -> list[str]:
    """Differences in what was encoded (codec, picture size, frame rate, audio format)."""
    if not ours or not theirs or "error" in ours or "error" in theirs:
        return ["an output is missing or unreadable"]
    differences = []
    keys = ("codec_name", "width", "height", "avg_frame_rate", "sample_rate", "channels")
    by_type = lambda summary: {s.get("codec_type"): s for s in summary.get("streams", [])}
    a, b = by_type(ours), by_type(theirs)
    for kind in sorted(set(a) | set(b)):
        if kind not in a or kind not in b:
            differences.append(f"{kind} stream only in {'Vellasto' if kind in a else 'ffmpeg'}")
            continue
        for key in keys:
            if a[kind].get(key) != b[kind].get(key):
                differences.append(f"{kind} {key}: {a[kind].get(key)} vs {b[kind].get(key)}")
    try:
        da = float(ours["format"]["duration"])
        db = float(theirs["format"]["duration"])
        if abs(da - db) > max(0.5, 0.01 * db):
            differences.append(f"duration: {da:.2f} s vs {db:.2f} s")
    except (KeyError, TypeError, ValueError):
        pass
    return differences


def _ratio(ours: dict | None, theirs: dict | None, key: str) -> float | None:
    if not ours or not theirs or not theirs[key]:
        return None
    return ours[key] / theirs[key]


# ---------------------------------------------------------------------------------------------
# Per format, single-threaded


@dataclass
class Case:
    fmt: FormatRow
    source: Path
    folder: Path
    settings_source: str = ""
    settings_note: str = ""
    record: dict = field(default_factory=dict)
    ffmpeg_args: list[str] = field(default_factory=list)
    notes: list[str] = field(default_factory=list)
    ours: list[Sample] = field(default_factory=list)
    theirs: list[Sample] = field(default_factory=list)
    our_error: str = ""
    their_error: str = ""
    check: list[str] = field(default_factory=list)
    summaries: dict = field(default_factory=dict)

    @property
    def label(self) -> str:
        return f"{self.fmt.key} ({self.source.name})"


def _run_ours(ctx: Context, case: Case, rep: int):
    folder = case.folder / "vellasto"
    clear_dir(folder)
    command = ctx.cli.convert_command(case.fmt.name, [case.source], folder, jobs=1)
    # Pinned to one core, the conversion runs on one thread, like ffmpeg with -threads 1: the
    # CPU times compare the work done, not what a second core adds (the one-file suite shows
    # that).
    taskset = shutil.which("taskset")
    if taskset:
        command = [taskset, "-c", "0", *command]
    log = case.folder / f"vellasto-{rep + 1}.log"
    sample = timed(command, log)
    output = _output_file(folder)
    if sample.status != 0 or output is None or output.stat().st_size == 0:
        case.our_error = f"exit {sample.status}: {log_tail(log)}"
        return
    case.ours.append(sample)
    if rep == 0:
        case.summaries["vellasto"] = stream_summary(ctx.ffprobe, output)


def _run_theirs(ctx: Context, case: Case, rep: int):
    folder = case.folder / "ffmpeg"
    clear_dir(folder)
    target = folder / (case.source.stem + extension(case.fmt.name))
    command = ffmpeg_command(ctx.ffmpeg, str(case.source), str(target), case.ffmpeg_args, True)
    # Pinned as Vellasto is: -threads 1 does not reach every encoder (x265 and SVT-AV1 size
    # their own thread pools by the cores they may use).
    taskset = shutil.which("taskset")
    if taskset:
        command = [taskset, "-c", "0", *command]
    log = case.folder / f"ffmpeg-{rep + 1}.log"
    sample = timed(command, log)
    if sample.status != 0 or not target.exists():
        case.their_error = f"exit {sample.status}: {log_tail(log)}"
        return
    case.theirs.append(sample)
    if rep == 0:
        case.summaries["ffmpeg"] = stream_summary(ctx.ffprobe, target)


def run_formats(ctx: Context, formats: list[FormatRow], movie: Path, audio: Path) -> list[dict]:
    cases = []
    for fmt in formats:
        sources = [movie] + ([audio] if fmt.audio_only else [])
        for source in sources:
            case = Case(fmt, source, ctx.out / "runs" / "formats" / f"{fmt.key}-{source.stem}")
            clear_dir(case.folder)
            records, case.settings_source, case.settings_note = _settings(
                ctx, fmt, [source], case.folder / "vellasto")
            case.record = records[0]
            case.ffmpeg_args, case.notes = ffmpeg_output_args(
                case.record, ctx.encoder_names, ctx.available_encoders)
            cases.append(case)

    for rep in range(ctx.reps):
        for case in cases:
            # Alternate which program goes first, so a slow phase of the machine hits both.
            runners = [_run_ours, _run_theirs] if rep % 2 == 0 else [_run_theirs, _run_ours]
            for runner in runners:
                if runner is _run_ours and (not ctx.cli.present or case.our_error):
                    continue
                if runner is _run_theirs and case.their_error:
                    continue
                runner(ctx, case, rep)
            ctx.log(f"  [{rep + 1}/{ctx.reps}] {case.label}: " + _progress(case))

    results = []
    for case in cases:
        ours, theirs = median_sample(case.ours), median_sample(case.theirs)
        if "vellasto" in case.summaries and "ffmpeg" in case.summaries:
            case.check = compare_outputs(case.summaries["vellasto"], case.summaries["ffmpeg"])
        cpu_ratio = _ratio(ours, theirs, "cpu")
        memory_delta = ours["rss_mb"] - theirs["rss_mb"] if ours and theirs else None
        same_work = not case.notes
        results.append({
            "key": case.fmt.key, "format": case.fmt.name, "input": case.source.name,
            "settings_source": case.settings_source, "settings_note": case.settings_note,
            "record": case.record, "ffmpeg_args": case.ffmpeg_args, "notes": case.notes,
            "same_work": same_work, "check": case.check,
            "vellasto": ours, "ffmpeg": theirs,
            "vellasto_error": case.our_error if not case.ours else "",
            "ffmpeg_error": case.their_error if not case.theirs else "",
            "wall_ratio": _ratio(ours, theirs, "wall"), "cpu_ratio": cpu_ratio,
            "memory_delta_mb": memory_delta,
            "cpu_ok": None if cpu_ratio is None else cpu_ratio <= CPU_RATIO_TARGET,
            "memory_ok": None if memory_delta is None else memory_delta <= MEMORY_MARGIN_MB,
            "vellasto_command": "taskset -c 0 " + shlex.join(ctx.cli.convert_command(
                case.fmt.name, [case.source], case.folder / "vellasto")) if ctx.cli.present
            else "",
            "ffmpeg_command": "taskset -c 0 " + shlex.join(ffmpeg_command(
                ctx.ffmpeg, str(case.source), "OUT" + extension(case.fmt.name),
                case.ffmpeg_args, True)),
            "summaries": case.summaries,
        })
    return results


def _progress(case: Case) -> str:
    def last(samples, error):
        if samples:
            s = samples[-1]
            return f"{s.wall:.2f}s wall {s.cpu:.2f}s cpu {s.rss_mb:.0f}MB"
        return "failed" if error else "-"
    return f"vellasto {last(case.ours, case.our_error)} | ffmpeg {last(case.theirs, case.their_error)}"


def alternate_runs(ctx: Context, kinds: list[str], reps: int, run_one,
                   label: str = "") -> tuple[dict, dict]:
    """Runs every kind `reps` times, rotating which goes first; run_one(kind, rep) returns a
    Sample and an error text. The medians per kind, and the first error of each failed kind."""
    samples: dict[str, list[Sample]] = {kind: [] for kind in kinds}
    errors: dict[str, str] = {}
    for rep in range(reps):
        order = kinds[rep % len(kinds):] + kinds[:rep % len(kinds)]
        for kind in order:
            if kind in errors:
                continue
            sample, error = run_one(kind, rep)
            if error:
                errors[kind] = error
                continue
            samples[kind].append(sample)
            ctx.log(f"  [{rep + 1}/{reps}] {label}{kind}: {sample.wall:.2f}s wall "
                    f"{sample.cpu:.2f}s cpu {sample.rss_mb:.0f}MB")
    return {kind: median_sample(samples[kind]) for kind in kinds}, errors


# ---------------------------------------------------------------------------------------------
# Batch of eight files


def sequential_ffmpeg_script(ctx: Context, fmt: FormatRow, files: list[Path],
                             records: list[dict], folder: Path) -> tuple[Path, set[str]]:
    """A script running the ffmpeg program over `files` one after another, each with its
    default threading, into folder/ffmpeg; and the notes on its settings."""
    script = folder / "ffmpeg-sequential.sh"
    lines = ["#!/bin/sh", "set -e"]
    notes = set()
    for source, record in zip(files, records):
        args, case_notes = ffmpeg_output_args(record, ctx.encoder_names, ctx.available_encoders)
        notes.update(case_notes)
        target = folder / "ffmpeg" / (source.stem + extension(fmt.name))
        lines.append(shlex.join(ffmpeg_command(ctx.ffmpeg, str(source), str(target), args,
                                               single_thread=False)))
    script.write_text("\n".join(lines) + "\n")
    return script, notes


def batch_runner(ctx: Context, fmt: FormatRow, files: list[Path], folder: Path, script: Path):
    """run_one for alternate_runs over a batch: kind "ffmpeg" runs the script, "jobs-N" the
    command line with N jobs, "one-core" it with one job pinned to one core."""
    def run_one(kind: str, rep: int):
        target_dir = folder / kind
        clear_dir(target_dir)
        log = folder / f"{kind}-{rep + 1}.log"
        if kind == "ffmpeg":
            command = ["sh", str(script)]
        else:
            jobs = 1 if kind == "one-core" else int(kind.split("-")[1])
            command = ctx.cli.convert_command(fmt.name, files, target_dir, jobs=jobs)
            if kind == "one-core":
                command = [shutil.which("taskset") or "taskset", "-c", "0", *command]
        sample = timed(command, log)
        produced = [p for p in target_dir.rglob("*") if p.is_file() and p.stat().st_size]
        if sample.status != 0 or len(produced) != len(files):
            return None, (f"exit {sample.status}, {len(produced)} of {len(files)} "
                          f"outputs: {log_tail(log)}")
        return sample, ""
    return run_one


def run_batch(ctx: Context, fmt: FormatRow, files: list[Path], reps: int) -> dict:
    folder = ctx.out / "runs" / "batch"
    clear_dir(folder)
    records, settings_source, settings_note = _settings(ctx, fmt, files, folder / "jobs-1")
    script, notes = sequential_ffmpeg_script(ctx, fmt, files, records, folder)

    # "one-core" is --jobs 1 pinned to one core, which keeps each conversion on one thread:
    # the base the speed-up of running files side by side is measured against (--jobs 1
    # alone already puts a file's audio on the second core).
    taskset = shutil.which("taskset")
    kinds = ["ffmpeg"] + (["jobs-1", "jobs-2"] if ctx.cli.present else [])
    if ctx.cli.present and taskset:
        kinds.insert(1, "one-core")
    run_one = batch_runner(ctx, fmt, files, folder, script)
    medians, errors = alternate_runs(ctx, kinds, reps, run_one, "batch ")
    one = medians.get("one-core") or medians.get("jobs-1")
    two, seq = medians.get("jobs-2"), medians.get("ffmpeg")
    speedup = one["wall"] / two["wall"] if one and two else None
    versus = seq["wall"] / two["wall"] if seq and two else None
    return {
        "format": fmt.name, "files": [p.name for p in files],
        "settings_source": settings_source, "settings_note": settings_note,
        "notes": sorted(notes), "medians": medians, "errors": errors,
        "speedup_jobs2": speedup, "jobs2_vs_ffmpeg": versus,
        "speedup_ok": None if speedup is None else speedup >= BATCH_SPEEDUP_TARGET,
        "faster_than_ffmpeg": None if versus is None else versus > 1.0,
        "ffmpeg_script": script.read_text(),
    }


# ---------------------------------------------------------------------------------------------
# Probing: adding many files to the list


def run_probe(ctx: Context, fmt: FormatRow, files: list[Path], reps: int) -> dict:
    folder = ctx.out / "runs" / "probe"
    clear_dir(folder)
    script = folder / "ffprobe-each.sh"
    script.write_text("#!/bin/sh\n" + "".join(
        shlex.join([ctx.ffprobe, "-v", "quiet", "-show_format", "-show_streams", str(f)])
        + " >/dev/null\n" for f in files))
    kinds = ["ffprobe"] + (["vellasto"] if ctx.cli.present else [])
    samples: dict[str, list[Sample]] = {kind: [] for kind in kinds}
    records_seen = None
    error = ""
    for rep in range(reps):
        for kind in (kinds if rep % 2 == 0 else kinds[::-1]):
            log = folder / f"{kind}-{rep + 1}.log"
            if kind == "ffprobe":
                samples[kind].append(timed(["sh", str(script)], log))
                continue
            if error:
                continue
            stdout = folder / f"vellasto-{rep + 1}.out"
            command = ctx.cli.show_options_command(fmt.name, files, folder / "out")
            sample = timed(command, log, stdout=stdout)
            records_seen = len(parse_show_options(stdout.read_text(errors="replace")))
            if records_seen == 0:
                error = f"exit {sample.status}, no option records: {log_tail(log)}"
                continue
            samples[kind].append(sample)
        ctx.log(f"  [{rep + 1}/{reps}] probing {len(files)} files")
    medians = {kind: median_sample(samples[kind]) for kind in kinds}
    rate = {kind: len(files) / m["wall"] for kind, m in medians.items() if m and m["wall"]}
    return {"files": len(files), "format": fmt.name, "medians": medians,
            "files_per_second": rate, "records": records_seen, "error": error}


# ---------------------------------------------------------------------------------------------
# Real RealMedia files


def run_samples(ctx: Context, video_fmt: FormatRow, audio_fmt: FormatRow,
                samples: list[Path]) -> list[dict]:
    results = []
    for path in samples:
        probe = stream_summary(ctx.ffprobe, path)
        if not probe or "error" in probe or not probe.get("streams"):
            results.append({"input": path.name, "skipped": "ffprobe cannot read it"})
            continue
        has_video = any(s.get("codec_type") == "video" for s in probe["streams"])
        fmt = video_fmt if has_video else audio_fmt
        case = Case(fmt, path, ctx.out / "runs" / "samples" / path.stem)
        clear_dir(case.folder)
        records, case.settings_source, case.settings_note = _settings(
            ctx, fmt, [path], case.folder / "vellasto")
        case.record = records[0]
        case.ffmpeg_args, case.notes = ffmpeg_output_args(
            case.record, ctx.encoder_names, ctx.available_encoders)
        for rep in range(ctx.reps):
            for runner in ([_run_ours, _run_theirs] if rep % 2 == 0 else
                           [_run_theirs, _run_ours]):
                if runner is _run_ours and (not ctx.cli.present or case.our_error):
                    continue
                if runner is _run_theirs and case.their_error:
                    continue
                runner(ctx, case, rep)
        ours, theirs = median_sample(case.ours), median_sample(case.theirs)
        ctx.log(f"  sample {path.name} -> {fmt.key}: " + _progress(case))
        results.append({
            "input": path.name, "key": fmt.key, "vellasto": ours, "ffmpeg": theirs,
            "vellasto_error": case.our_error if not case.ours else "",
            "ffmpeg_error": case.their_error if not case.theirs else "",
            "cpu_ratio": _ratio(ours, theirs, "cpu"),
            "memory_delta_mb": ours["rss_mb"] - theirs["rss_mb"] if ours and theirs else None,
            "settings_source": case.settings_source,
        })
    return results


# ---------------------------------------------------------------------------------------------
# Instruction counts: the same comparison, free of the machine's load


def valgrind_preload(out: Path) -> str | None:
    """bench/hwy_timer.cpp built once into `out`: without it valgrind cannot start a program
    that loads libhwy (see that file). None when it does not build."""
    library = out / "hwy_timer.so"
    source = Path(__file__).resolve().parent.parent / "hwy_timer.cpp"
    if not library.exists() or library.stat().st_mtime < source.stat().st_mtime:
        made = subprocess.run(["c++", "-O2", "-shared", "-fPIC", "-o", str(library), str(source)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if made.returncode != 0:
            return None
    return str(library)


# Lets the benchmark's callgrind count Vellasto's workers: without it a finished worker is
# killed before callgrind writes its figures (see app/core/worker_process.h).
AWAIT_WORKERS = {"VELLASTO_BENCHMARK_AWAIT_WORKERS": "1"}
# The core the counted runs are pinned to (--count-core); the count does not depend on it.
COUNT_CORE = "0"


def callgrind_total(dump: Path) -> int | None:
    """The instruction total of one callgrind output file; None when the file is empty or
    cut short (the process ended before callgrind wrote it)."""
    for line in dump.read_text(errors="replace").splitlines():
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    return None


def _instructions(command: list[str], folder: Path, name: str, preload: str | None = None,
                  extra_env: dict | None = None) -> tuple[int | None, str]:
    """Instructions executed by `command` and any process it starts, counted by callgrind."""
    log = folder / f"{name}-callgrind.log"
    env = dict(os.environ)
    if preload:
        env["LD_PRELOAD"] = preload
    env.update(extra_env or {})
    with open(log, "wb") as err:
        result = subprocess.run(
            # One core, as in the timed runs: Vellasto then keeps the conversion on one thread.
            (["taskset", "-c", COUNT_CORE] if shutil.which("taskset") else []) +
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={folder}/{name}.%p.callgrind",
             "--trace-children=yes", "--cache-sim=no", "--branch-sim=no", "--dump-line=no",
             # A forked process starts with its parent's counts (the probe server's start
             # would be counted twice): the parent writes and clears them before each fork.
             "--dump-before=_Fork", *command],
            stdin=subprocess.DEVNULL, stdout=err, stderr=err, env=env)
    # Every program started has a "Command:" line; forked processes (the probes) have none
    # but leave a file of their own all the same, and a dump before a fork adds a part file
    # (NAME.PID.callgrind.N) to the process's own.
    started = log.read_text(errors="replace").count("== Command: ")
    dumps = sorted(folder.glob(f"{name}.*.callgrind*"))
    totals = {out: callgrind_total(out) for out in dumps}
    for out in dumps:
        out.unlink()
    processes = {out.name.split(".")[1] for out in dumps}
    missing = {out.name.split(".")[1] for out, total in totals.items() if total is None}
    if missing or len(processes) < started:
        # A process that ended without writing its count would make the total too small:
        # no figure rather than a wrong one.
        whole = max(len(processes), started)
        return None, f"{len(missing) + whole - len(processes)} of {whole} processes left no count"
    if result.returncode != 0 or not totals:
        return None, f"exit {result.returncode}: {log_tail(log)}"
    return sum(totals.values()), ""


def run_instructions(ctx: Context, formats: list[FormatRow], pairs: list[tuple[Path, Path]]
                     ) -> list[dict]:
    """Per format, instructions on a short input and on a one-second cut of the same kind:
    the difference is the cost of the extra media alone, free of start-up and set-up."""
    results = []
    preload = valgrind_preload(ctx.out)
    for fmt in formats:
        for short, tiny in pairs[:1] + (pairs[1:] if fmt.audio_only else []):
            counts: dict[str, dict[str, int | None]] = {"vellasto": {}, "ffmpeg": {}}
            errors: dict[str, str] = {}
            for size, source in (("short", short), ("tiny", tiny)):
                folder = ctx.out / "runs" / "instructions" / f"{fmt.key}-{source.stem}-{size}"
                clear_dir(folder)
                records, _, _ = _settings(ctx, fmt, [source], folder / "vellasto")
                args, notes = ffmpeg_output_args(records[0], ctx.encoder_names,
                                                 ctx.available_encoders)
                target = folder / "ffmpeg" / (source.stem + extension(fmt.name))
                target.parent.mkdir(parents=True, exist_ok=True)
                counts["ffmpeg"][size], error = _instructions(
                    ffmpeg_command(ctx.ffmpeg, str(source), str(target), args, True), folder,
                    "ffmpeg", preload)
                if error:
                    errors["ffmpeg"] = error
                if ctx.cli.present:
                    clear_dir(folder / "vellasto")
                    # Under valgrind a worker can go quiet for minutes (an encoder's flush):
                    # the stall watchdog must not end it.
                    counts["vellasto"][size], error = _instructions(
                        ctx.cli.convert_command(fmt.name, [source], folder / "vellasto") +
                        ["--stall-timeout", "86400"], folder, "vellasto", preload, AWAIT_WORKERS)
                    if error:
                        errors["vellasto"] = error

            def marginal(side):
                c = counts[side]
                return c["short"] - c["tiny"] if c.get("short") and c.get("tiny") else None
            ours, theirs = marginal("vellasto"), marginal("ffmpeg")
            total_ours, total_theirs = counts["vellasto"].get("short"), counts["ffmpeg"]["short"]
            result = {
                "key": fmt.key, "format": fmt.name, "input": short.name,
                "vellasto": total_ours, "ffmpeg": total_theirs,
                "ratio": total_ours / total_theirs if total_ours and total_theirs else None,
                "vellasto_fixed": counts["vellasto"].get("tiny"),
                "ffmpeg_fixed": counts["ffmpeg"].get("tiny"),
                "vellasto_marginal": ours, "ffmpeg_marginal": theirs,
                "marginal_ratio": ours / theirs if ours and theirs else None,
                "same_work": not notes, "errors": errors,
            }
            ctx.log(f"  instructions {fmt.key} ({short.name}): total ratio "
                    f"{result['ratio'] or '-'}, per media second ratio "
                    f"{result['marginal_ratio'] or '-'} {errors or ''}")
            results.append(result)
    return results
