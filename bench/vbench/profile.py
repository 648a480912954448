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
    parser.add_argument("--input", default=str(BENCH / "out" / "inputs" / "movie.rm"))
    parser.add_argument("--tool", choices=("perf", "callgrind"), default="perf")
    parser.add_argument("--top", type=int, default=25)
    args = parser.parse_args(argv)

    rows = {row.key: row for row in load_formats()}
    fmt = rows[args.format]
    cli = VellastoCli(args.cli)
    if not cli.present:
        raise SystemExit(f"no vellasto-cli at {args.cli}")
    source = Path(args.input)
    folder = BENCH / "out" / "profile" / f"{fmt.key}-{source.stem}"
    clear_dir(folder)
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
        out = folder / "callgrind.out"
        timed(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
               "--separate-threads=no", *ours], folder / "callgrind.log")
        annotate = subprocess.run(["callgrind_annotate", "--inclusive=yes", str(out)],
                                  capture_output=True, text=True).stdout.splitlines()
        report += ["", "## callgrind, inclusive", *annotate[:args.top + 25]]
        annotate = subprocess.run(["callgrind_annotate", str(out)],
                                  capture_output=True, text=True).stdout.splitlines()
        report += ["", "## callgrind, self", *annotate[:args.top + 25]]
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
