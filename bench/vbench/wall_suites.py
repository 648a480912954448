"""Wall-clock measurements: one long file on every core, and a batch of short files one
after another (where start-up and the gaps between files count)."""

import shutil
from pathlib import Path

from .measure import clear_dir, log_tail, timed
from .options import ffmpeg_command, ffmpeg_output_args
from .suites import (Context, _settings, alternate_runs, batch_runner, extension,
                     sequential_ffmpeg_script)
from .tables import FormatRow

ONE_FILE_WALL_TARGET = 0.7     # of the same conversion pinned to one core
SHORT_BATCH_WALL_TARGET = 1.0  # of the ffmpeg program over the same files, one after another


def run_one_file(ctx: Context, fmt: FormatRow, movie: Path, reps: int) -> dict:
    """The movie converted on every core against the same command pinned to one core (the
    conversion then runs on one thread, as before the audio got its own) and against the
    ffmpeg program with its default threading."""
    folder = ctx.out / "runs" / "one-file"
    clear_dir(folder)
    records, settings_source, settings_note = _settings(ctx, fmt, [movie], folder / "probe")
    args, notes = ffmpeg_output_args(records[0], ctx.encoder_names, ctx.available_encoders)
    taskset = shutil.which("taskset")
    kinds = ["ffmpeg"] + (["one-core", "all-cores"] if ctx.cli.present and taskset else [])

    def run_one(kind: str, rep: int):
        target_dir = folder / kind
        clear_dir(target_dir)
        log = folder / f"{kind}-{rep + 1}.log"
        if kind == "ffmpeg":
            target = target_dir / (movie.stem + extension(fmt.name))
            command = ffmpeg_command(ctx.ffmpeg, str(movie), str(target), args,
                                     single_thread=False)
        else:
            command = ctx.cli.convert_command(fmt.name, [movie], target_dir, jobs=1)
            if kind == "one-core":
                command = [taskset, "-c", "0", *command]
        sample = timed(command, log)
        produced = [p for p in target_dir.iterdir() if p.is_file() and p.stat().st_size]
        if sample.status != 0 or not produced:
            return None, f"exit {sample.status}: {log_tail(log)}"
        return sample, ""

    medians, errors = alternate_runs(ctx, kinds, reps, run_one)
    one, every, theirs = medians.get("one-core"), medians.get("all-cores"), medians.get("ffmpeg")
    ratio = every["wall"] / one["wall"] if one and every else None
    versus = every["wall"] / theirs["wall"] if every and theirs else None
    return {"format": fmt.name, "input": movie.name, "settings_source": settings_source,
            "settings_note": settings_note, "notes": sorted(notes), "medians": medians,
            "errors": errors, "wall_vs_one_core": ratio, "wall_vs_ffmpeg": versus,
            "ok": None if ratio is None else ratio <= ONE_FILE_WALL_TARGET}


def run_short_batch(ctx: Context, fmt: FormatRow, files: list[Path], reps: int) -> dict:
    """`--jobs 1` over many short files against the ffmpeg program started once per file,
    one after another, each with its default threading."""
    folder = ctx.out / "runs" / "short-batch"
    clear_dir(folder)
    records, settings_source, settings_note = _settings(ctx, fmt, files, folder / "probe")
    script, notes = sequential_ffmpeg_script(ctx, fmt, files, records, folder)
    kinds = ["ffmpeg"] + (["jobs-1"] if ctx.cli.present else [])

    run_one = batch_runner(ctx, fmt, files, folder, script)
    medians, errors = alternate_runs(ctx, kinds, reps, run_one)
    ours, theirs = medians.get("jobs-1"), medians.get("ffmpeg")
    ratio = ours["wall"] / theirs["wall"] if ours and theirs else None
    return {"format": fmt.name, "files": [p.name for p in files],
            "seconds_each": None, "settings_source": settings_source,
            "settings_note": settings_note, "notes": sorted(notes), "medians": medians,
            "errors": errors, "wall_ratio": ratio,
            "ok": None if ratio is None else ratio <= SHORT_BATCH_WALL_TARGET}
