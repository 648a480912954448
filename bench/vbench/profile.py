"""Where the time goes: perf (or callgrind) over vellasto-cli and the ffmpeg program on the
same work, side by side. Run through bench/profile.sh."""

import argparse
import collections
import re
import shutil
import subprocess
import sys
from pathlib import Path

from .cli import VellastoCli
from .measure import clear_dir, timed
from .options import ffmpeg_command, ffmpeg_output_args
from .suites import extension, ffmpeg_encoders
from .tables import load_encoder_names, load_formats

BENCH = Path(__file__).resolve().parent.parent


def _perf_lines(data: Path, *args: str) -> list[str]:
    result = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "-q", *args],
                            capture_output=True, text=True)
    return [line for line in result.stdout.splitlines() if line.strip()]


def _dso_table(data: Path) -> dict[str, int]:
    """Self samples per shared object."""
    samples: dict[str, int] = collections.Counter()
    for line in _perf_lines(data, "--no-children", "-n", "--sort", "dso"):
        parts = line.split()
        if len(parts) >= 3 and parts[0].endswith("%"):
            name = re.sub(r"\.so\.[\d.]+$", ".so", parts[2])
            samples[name] += int(parts[1])
    return samples


def _top(data: Path, children: bool, limit: int, dso: str | None = None) -> list[str]:
    args = ["--children" if children else "--no-children", "--sort", "dso,symbol",
            "-g", "none", "--percent-limit", "0.3"]
    if dso:
        args += ["--dsos", dso]
    return [re.sub(r"(\s+-)+\s*$", "", line) for line in _perf_lines(data, *args)[:limit]]


def _callgrind_functions(out: Path) -> dict[tuple[str, str], int]:
    """Instructions per (object, function) from a callgrind output file."""
    text = subprocess.run(["callgrind_annotate", "--threshold=100", str(out)],
                          capture_output=True, text=True).stdout
    counts: dict[tuple[str, str], int] = {}
    for line in text.splitlines():
        match = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+(.*?)(?: \[(.*)\])?$", line)
        if not match or "PROGRAM TOTALS" in line:
            continue
        obj = re.sub(r"\.so\.[\d.]+$", ".so", (match.group(3) or "?").split("/")[-1])
        counts[(obj, match.group(2))] = int(match.group(1).replace(",", ""))
    return counts


def _callgrind_comparison(ours: dict, theirs: dict, top: int) -> list[str]:
    def by_object(counts):
        totals = collections.Counter()
        for (obj, _), n in counts.items():
            totals[obj] += n
        return totals
    a, b = by_object(ours), by_object(theirs)
    total_a, total_b = sum(a.values()), sum(b.values())
    lines = ["## Instructions per object (callgrind)", "",
             f"{'object':34} {'Vellasto':>14} {'ffmpeg':>14} {'difference':>14}"]
    for obj in sorted(set(a) | set(b), key=lambda o: -abs(a[o] - b[o]))[:top]:
        lines.append(f"{obj:34} {a[obj]:14,} {b[obj]:14,} {a[obj] - b[obj]:+14,}")
    lines.append(f"{'total':34} {total_a:14,} {total_b:14,} {total_a - total_b:+14,} "
                 f"(ratio {total_a / max(total_b, 1):.3f})")
    lines += ["", "## Largest differences by function", ""]
    for key in sorted(set(ours) | set(theirs),
                      key=lambda k: -abs(ours.get(k, 0) - theirs.get(k, 0)))[:top]:
        x, y = ours.get(key, 0), theirs.get(key, 0)
        lines.append(f"{(key[0] + ' ' + key[1])[:72]:72} {x:14,} {y:14,} {x - y:+14,}")
    return lines


def _record(command: list[str], data: Path, log: Path, call_graph: bool):
    perf = ["perf", "record", "-q", "-F", "999", "-o", str(data)]
    if call_graph:
        perf += ["--call-graph", "dwarf,16384"]
    return timed(perf + ["--", *command], log)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="bench/profile.sh", description=__doc__)
    parser.add_argument("format", help="format key from bench/formats.tsv, e.g. ipod")
    parser.add_argument("--cli", default=str(BENCH / "out" / "build-profile" / "bin" /
                                             "vellasto-cli"))
    parser.add_argument("--input", default=None,
                        help="input file (default: the 2-minute movie for perf, its 10-second "
                             "cut for callgrind)")
    parser.add_argument("--tool", choices=("perf", "callgrind"), default="perf")
    parser.add_argument("--top", type=int, default=25)
    args = parser.parse_args(argv)

    rows = {row.key: row for row in load_formats()}
    fmt = rows[args.format]
    cli = VellastoCli(args.cli)
    if not cli.present:
        raise SystemExit(f"no vellasto-cli at {args.cli}")
    inputs = BENCH / "out" / "inputs"
    source = Path(args.input) if args.input else (
        inputs / "movie.rm" if args.tool == "perf" else inputs / "short" / "movie.rm")
    folder = BENCH / "out" / "profile" / f"{fmt.key}-{source.stem}"
    clear_dir(folder)
    (folder / "vellasto").mkdir()
    records, reason = cli.show_options(fmt.name, [source], folder / "vellasto")
    record = records[0] if records else dict(fmt.record)
    ffmpeg = shutil.which("ffmpeg")
    output_args, notes = ffmpeg_output_args(record, load_encoder_names(), ffmpeg_encoders(ffmpeg))
    ours = cli.convert_command(fmt.name, [source], folder / "vellasto", jobs=1)
    theirs = ffmpeg_command(ffmpeg, str(source), str(folder / ("ffmpeg" + extension(fmt.name))),
                            output_args, single_thread=True)
    report = [f"# {fmt.name}, {source.name}", "", f"vellasto: {' '.join(ours)}",
              f"ffmpeg:   {' '.join(theirs)}", f"settings: {'--show-options' if records else reason}"]
    report += [f"note: {n}" for n in notes]

    if args.tool == "callgrind":
        counts = {}
        for name, command in (("vellasto", ours), ("ffmpeg", theirs)):
            out = folder / f"{name}.callgrind"
            (folder / "vellasto").mkdir(exist_ok=True)
            timed(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                   "--cache-sim=no", "--branch-sim=no", *command], folder / f"{name}-cg.log")
            counts[name] = _callgrind_functions(out)
        report += ["", *_callgrind_comparison(counts["vellasto"], counts["ffmpeg"], args.top)]
    else:
        figures = {}
        tables = {}
        for name, command, call_graph in (("vellasto", ours, True), ("ffmpeg", theirs, False)):
            data = folder / f"{name}.perf.data"
            figures[name] = _record(command, data, folder / f"{name}.log", call_graph)
            tables[name] = _dso_table(data)
        report += ["", "## CPU seconds per shared object (self time, perf samples scaled to the "
                   "measured CPU time)", "",
                   f"{'object':32} {'Vellasto':>10} {'ffmpeg':>10} {'difference':>11}"]
        scaled = {}
        for name in tables:
            total = sum(tables[name].values()) or 1
            scaled[name] = {dso: count / total * figures[name].cpu
                            for dso, count in tables[name].items()}
        for dso in sorted(set(scaled["vellasto"]) | set(scaled["ffmpeg"]),
                          key=lambda d: -max(scaled["vellasto"].get(d, 0),
                                             scaled["ffmpeg"].get(d, 0))):
            a, b = scaled["vellasto"].get(dso, 0.0), scaled["ffmpeg"].get(dso, 0.0)
            if max(a, b) >= 0.01:
                report.append(f"{dso:32} {a:10.2f} {b:10.2f} {a - b:+11.2f}")
        report.append(f"{'total (GNU time user+sys)':32} {figures['vellasto'].cpu:10.2f} "
                      f"{figures['ffmpeg'].cpu:10.2f} "
                      f"{figures['vellasto'].cpu - figures['ffmpeg'].cpu:+11.2f}")
        data = folder / "vellasto.perf.data"
        report += ["", "## Vellasto, self time by symbol", *_top(data, False, args.top)]
        report += ["", "## Vellasto, own code, inclusive time (callers of the library work)",
                   *_top(data, True, args.top, dso="vellasto-cli")]
        report += ["", "## ffmpeg, self time by symbol",
                   *_top(folder / "ffmpeg.perf.data", False, args.top)]
    text = "\n".join(report) + "\n"
    (folder / "report.txt").write_text(text)
    print(text)
    print(f"written: {folder / 'report.txt'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
