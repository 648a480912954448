"""The results as Markdown: a summary block for the README and a detailed file."""

from pathlib import Path

from .suites import BATCH_SPEEDUP_TARGET, CPU_RATIO_TARGET, MEMORY_MARGIN_MB
from .wall_suites import ONE_FILE_WALL_TARGET, SHORT_BATCH_WALL_TARGET

BEGIN = "<!-- bench:begin -->"
END = "<!-- bench:end -->"


def _figures(m: dict | None) -> str:
    if not m:
        return "—"
    return f"{m['wall']:.2f} s / {m['cpu']:.2f} s / {m['rss_mb']:.0f} MB"


def _verdict(ok: bool | None) -> str:
    return "not measured" if ok is None else ("met" if ok else "**missed**")


def _num(value: float | None, form: str) -> str:
    return "—" if value is None else format(value, form)


def header(results: dict) -> list[str]:
    machine, run = results["machine"], results["run"]
    cli = run["vellasto"] or "vellasto-cli not available"
    return [
        f"Measured {run['date']}{' to ' + run['end'] if run.get('end') else ''} by `bench/run.sh` on {machine['cpu']}, {machine['cores']} "
        f"cores, {machine['memory_gb']:.0f} GB, {machine['system']}; {machine['ffmpeg']}; "
        f"{cli} (commit {run['commit']}, Release build). Medians of {run['reps']} runs "
        f"(batch and probing: {run['batch_reps']}), the two programs alternated. "
        "Figures are wall time / CPU time (user + system) / peak resident memory "
        "(MB = 10^6 bytes), from GNU time. " + _load_text(run, machine, bool(results.get("instructions"))),
    ]


def _load_text(run: dict, machine: dict, counted: bool = True) -> str:
    before, after = run.get("load_before"), run.get("load_after")
    if before is None:
        return ""
    text = f"Load average {before:.1f} at the start, {after or 0:.1f} at the end"
    if max(before, after or 0) > 0.75 * machine["cores"]:
        text += (" — the machine was busy with other work, so wall times say little and CPU "
                 "times are noisy")
        if counted:
            text += "; the instruction counts (callgrind) do not depend on the load"
    return text + "."


def formats_table(rows: list[dict], instructions: list[dict]) -> list[str]:
    counted = {(r["key"], r["input"]): r for r in instructions}
    lines = [
        f"Per format, both programs pinned to one core with `taskset -c 0`: ffmpeg "
        f"single-threaded (`-threads 1` for decoders and encoders, `-filter_threads 1`; the "
        f"pinning keeps x265 and SVT-AV1, which size their own thread pools, on that core); "
        f"Vellasto one job, which keeps the conversion on one thread (what a second core adds is shown below, "
        f"one file on every core). Targets: Vellasto's CPU time at most "
        f"{CPU_RATIO_TARGET}× ffmpeg's, its peak memory at most ffmpeg's + "
        f"{MEMORY_MARGIN_MB:.0f} MB.",
        "",
        "| Format | Input | Vellasto | ffmpeg | CPU ratio | Instructions ratio ² | Memory Δ | "
        "CPU target | CPU target by instructions ² | Memory target |",
        "|---|---|---|---|---|---|---|---|---|---|",
    ]
    for r in rows:
        name = r["format"] + ("" if r["same_work"] else " ¹")
        ours = _figures(r["vellasto"]) if r["vellasto"] else (
            "fails" if r["vellasto_error"] else "—")
        theirs = _figures(r["ffmpeg"]) if r["ffmpeg"] else "fails"
        delta = _num(r["memory_delta_mb"], "+.0f") + (" MB" if r["memory_delta_mb"] is not None
                                                       else "")
        count = counted.get((r["key"], r["input"]), {})
        lines.append(f"| {name} | {r['input']} | {ours} | {theirs} | "
                     f"{_num(r['cpu_ratio'], '.2f')} | {_instruction_text(count)} | "
                     f"{delta} | {_verdict(r['cpu_ok'])} | {_instruction_verdict(count)} | "
                     f"{_verdict(r['memory_ok'])} |")
    return lines


def _instruction_seconds(results: dict) -> float:
    """The length of the instruction counts' movie; runs before the option counted 10 s."""
    run = results.get("kept", {}).get("instructions") or results["run"]
    return run.get("instruction_seconds") or 10.0


def _instruction_verdict(count: dict) -> str:
    ratio = count.get("marginal_ratio")
    return _verdict(None if ratio is None else ratio <= CPU_RATIO_TARGET)


def _instruction_text(count: dict) -> str:
    if not count.get("ratio"):
        return "—"
    text = f"{count['ratio']:.3f}"
    if count.get("marginal_ratio"):
        text += f" ({count['marginal_ratio']:.3f})"
    return text


def batch_lines(batch: dict | None, busy: str = "") -> list[str]:
    """`busy`: the verdict to show instead when the machine had no free cores."""
    if not batch:
        return []
    m = batch["medians"]
    lines = [
        f"Batch of eight files ({batch['files'][0]} … {batch['files'][-1]}), "
        f"{batch['format']}. Targets: `--jobs 2` at least {BATCH_SPEEDUP_TARGET}× as fast as "
        "`--jobs 1` on one core (`taskset -c 0`, one thread a file) on 2 cores, and faster than "
        "the ffmpeg program run over the same files one after another with its default "
        "threading. `--jobs 1` on both cores encodes each file's audio on the second one.",
        "",
        "| Run | Figures | |",
        "|---|---|---|",
        f"| vellasto-cli --jobs 1, one core | {_figures(m.get('one-core'))} | |",
        f"| vellasto-cli --jobs 1 | {_figures(m.get('jobs-1'))} | |",
        f"| vellasto-cli --jobs 2 | {_figures(m.get('jobs-2'))} | speed-up "
        f"{_num(batch['speedup_jobs2'], '.2f')}×: {busy or _verdict(batch['speedup_ok'])} |",
        f"| ffmpeg, sequential, default threads | {_figures(m.get('ffmpeg'))} | --jobs 2 is "
        f"{_num(batch['jobs2_vs_ffmpeg'], '.2f')}× as fast: "
        f"{busy or _verdict(batch['faster_than_ffmpeg'])} |",
    ]
    for kind, error in batch["errors"].items():
        lines.append(f"\n{kind} failed: {error}")
    return lines


def probe_lines(probe: dict | None) -> list[str]:
    if not probe:
        return []
    rate = probe["files_per_second"]
    ours = (f"{rate['vellasto']:.0f} files/s ({probe['records']} option records)"
            if "vellasto" in rate else
            ("fails: " + probe["error"] if probe["error"] else "not measured"))
    theirs = f"{rate['ffprobe']:.0f} files/s" if "ffprobe" in rate else "—"
    return [f"Probing: `vellasto-cli --show-options` over {probe['files']} files (the probe, "
            f"the row texts and the option rule of each): {ours}. For reference, the ffprobe "
            f"program started once per file: {theirs}."]


def samples_table(rows: list[dict]) -> list[str]:
    if not rows:
        return []
    lines = ["Real RealMedia files (tiny; mostly start-up cost):", "",
             "| Input | Format | Vellasto | ffmpeg | CPU ratio | Memory Δ |",
             "|---|---|---|---|---|---|"]
    for r in rows:
        if "skipped" in r:
            lines.append(f"| {r['input']} | — | skipped: {r['skipped']} | | | |")
            continue
        ours = _figures(r["vellasto"]) if r["vellasto"] else (
            "fails" if r["vellasto_error"] else "—")
        theirs = _figures(r["ffmpeg"]) if r["ffmpeg"] else "fails"
        delta = "—" if r["memory_delta_mb"] is None else f"{r['memory_delta_mb']:+.0f} MB"
        lines.append(f"| {r['input']} | {r['key']} | {ours} | {theirs} | "
                     f"{_num(r['cpu_ratio'], '.2f')} | {delta} |")
    return lines


def notes(results: dict) -> list[str]:
    out = []
    rows = results.get("formats", [])
    if any(not r["same_work"] for r in rows):
        out.append("¹ Not the same work: " + "; ".join(sorted(
            {n for r in rows for n in r["notes"]})) + ".")
    if rows and not results.get("instructions"):
        out.append("² Instruction counts not measured in this run (`--suites instructions`, "
                   "which needs valgrind).")
    if results.get("instructions"):
        seconds = _instruction_seconds(results)
        out.append(f"² Instructions executed (callgrind, every process of the run: for "
                   f"Vellasto the command line, the probe server and its probe, the worker and "
                   f"the spare worker) on a {seconds:g}-second cut of the movie (a "
                   f"{3 * seconds:g}-second one of the audio file), both pinned to one core: "
                   "Vellasto / ffmpeg for the whole run, and in brackets for the media alone "
                   "(the run on a one-second cut subtracted, which removes start-up and "
                   "set-up). Unlike CPU time, it does not depend on the machine's load; the "
                   "target column beside it applies the CPU target to the bracketed ratio.")
    sources = {r["settings_source"] for r in rows}
    if sources:
        out.append("ffmpeg settings from: " + ", ".join(sorted(sources)) + ".")
    for r in rows:
        if r["vellasto_error"]:
            out.append(f"Vellasto on {r['key']} ({r['input']}): {r['vellasto_error']}")
            break
    checked = [r for r in rows if r["check"]]
    for r in checked:
        out.append(f"Output check {r['key']} ({r['input']}), Vellasto vs ffmpeg: "
                   + "; ".join(r["check"]))
    return out


def _kept_lines(results: dict) -> list[str]:
    kept = results.get("kept", {})
    if not kept:
        return []
    return ["Kept from earlier runs: " + "; ".join(
        f"{suite} measured {info.get('date')} (commit {info.get('commit')}, load "
        f"{info.get('load_before')} to {info.get('load_after')})"
        for suite, info in sorted(kept.items())) + "."]


def _busy(results: dict) -> str:
    """Wall-clock speed-ups need idle cores; on a machine busy with other work they are not
    judged."""
    run = results["run"]
    if "batch" in results.get("kept", {}):
        run = results["kept"]["batch"]
    # The load at the end includes the benchmark's own last runs; the one before is others'.
    load = run.get("load_before")
    cores = results["machine"]["cores"]
    if load is not None and load > 0.5 * cores:
        return f"not judged (load {load:.1f} on {cores} cores before the run)"
    return ""


def _wall_figures(m: dict | None) -> str:
    return _figures(m) if m else "—"


def one_file_lines(one: dict | None, busy: str = "") -> list[str]:
    """One long file on every core against the same run pinned to one core."""
    if not one:
        return []
    m = one["medians"]
    lines = [
        f"One file on every core: {one['input']}, {one['format']} (audio on a thread of its "
        f"own beside the picture). Target: wall time at most {ONE_FILE_WALL_TARGET}× the same "
        "command pinned to one core with `taskset -c 0` (which keeps the conversion on one "
        "thread, as before).",
        "",
        "| Run | Figures | |",
        "|---|---|---|",
        f"| vellasto-cli, one core | {_wall_figures(m.get('one-core'))} | |",
        f"| vellasto-cli, every core | {_wall_figures(m.get('all-cores'))} | "
        f"{_num(one['wall_vs_one_core'], '.2f')}× the wall time: "
        f"{busy or _verdict(one['ok'])} |",
        f"| ffmpeg, default threads | {_wall_figures(m.get('ffmpeg'))} | vellasto-cli takes "
        f"{_num(one['wall_vs_ffmpeg'], '.2f')}× its wall time |",
    ]
    for kind, error in one["errors"].items():
        lines.append(f"| {kind} failed | {error} | |")
    return lines


def short_batch_lines(batch: dict | None, busy: str = "") -> list[str]:
    """Many short files one after another: start-up and the gaps between files."""
    if not batch:
        return []
    m = batch["medians"]
    lines = [
        f"Batch of {len(batch['files'])} files of 2 s ({batch['files'][0]} … "
        f"{batch['files'][-1]}), {batch['format']}, `--jobs 1`. Target: wall time at most "
        f"{SHORT_BATCH_WALL_TARGET}× the ffmpeg program's over the same files, one after "
        "another, each with its default threading.",
        "",
        "| Run | Figures | |",
        "|---|---|---|",
        f"| vellasto-cli --jobs 1 | {_wall_figures(m.get('jobs-1'))} | "
        f"{_num(batch['wall_ratio'], '.2f')}× ffmpeg's wall time: "
        f"{busy or _verdict(batch['ok'])} |",
        f"| ffmpeg, sequential, default threads | {_wall_figures(m.get('ffmpeg'))} | |",
    ]
    for kind, error in batch["errors"].items():
        lines.append(f"| {kind} failed | {error} | |")
    return lines


def summary(results: dict) -> str:
    parts = [["### Benchmark results"], header(results), _kept_lines(results)]
    if results.get("formats"):
        parts.append(formats_table(results["formats"], results.get("instructions", [])))
    parts.append(batch_lines(results.get("batch"), _busy(results)))
    parts.append(short_batch_lines(results.get("short-batch"), _busy(results)))
    parts.append(one_file_lines(results.get("one-file"), _busy(results)))
    parts.append(probe_lines(results.get("probe")))
    parts.append(samples_table(results.get("samples", [])))
    parts.append(notes(results))
    return "\n\n".join("\n".join(p) for p in parts if p) + "\n"


def details(results: dict) -> str:
    lines = [summary(results), "## Commands and option records", ""]
    for r in results.get("formats", []) + results.get("samples", []):
        if "format" not in r:
            continue
        lines += [f"### {r['key']} — {r['input']}", "",
                  f"- settings: {r['settings_source']} {r['settings_note']}",
                  f"- record: `{r['record']}`",
                  f"- vellasto: `{r['vellasto_command']}`",
                  f"- ffmpeg: `{r['ffmpeg_command']}`"]
        if r["notes"]:
            lines.append(f"- notes: {'; '.join(r['notes'])}")
        if r["vellasto_error"]:
            lines.append(f"- vellasto error: {r['vellasto_error']}")
        if r["ffmpeg_error"]:
            lines.append(f"- ffmpeg error: {r['ffmpeg_error']}")
        lines.append("")
    if results.get("batch"):
        lines += ["### Batch ffmpeg script", "", "```", results["batch"]["ffmpeg_script"], "```"]
    return "\n".join(lines) + "\n"


def update_readme(readme: Path, block: str):
    """Replaces the text between the markers (adding them at the end when absent)."""
    text = readme.read_text(encoding="utf-8")
    new_block = f"{BEGIN}\n{block.rstrip()}\n{END}"
    start, end = text.find(BEGIN), text.find(END)
    if start != -1 and end > start:
        text = text[:start] + new_block + text[end + len(END):]
    else:
        text = text.rstrip("\n") + "\n\n" + new_block + "\n"
    readme.write_text(text, encoding="utf-8")
