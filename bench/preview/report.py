"""Runs the preview benchmark over the given files and writes the README table."""
import datetime
import json
import os
import platform
import subprocess
import sys

BEGIN = "<!-- preview-bench:begin -->"
END = "<!-- preview-bench:end -->"


def gnu_time(command):
    """Wall, CPU (user + system) seconds and peak resident memory (kB) of a command."""
    result = subprocess.run(["/usr/bin/time", "-f", "TIME %e %U %S %M"] + command,
                            capture_output=True, text=True)
    line = [l for l in result.stderr.splitlines() if l.startswith("TIME ")][-1].split()
    return float(line[1]), float(line[2]) + float(line[3]), int(line[4]), result.stdout


def video_frame_times(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "frame=best_effort_timestamp_time", "-of", "csv=p=0", path],
                         capture_output=True, text=True).stdout
    return [float(v) for v in out.split() if v not in ("", "N/A")]


def main():
    program, seconds, out, readme = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
    files = sys.argv[5:]
    rows = []
    load_start = os.getloadavg()[0]
    for path in files:
        name = os.path.basename(path)
        wall, cpu, rss, stdout = gnu_time([program, path, str(seconds)])
        if not stdout.strip():
            sys.exit(f"{program} gave no result for {path}")
        run = json.loads(stdout.strip().splitlines()[-1])
        row = {"file": name, "run": run, "rss_kb": rss}
        if run.get("opened"):
            played = run["played_ms"] / 1000.0
            if run["video"]:
                times = video_frame_times(path)
                first = min(times) if times else 0
                row["expected"] = sum(1 for t in times if t - first <= played)
            ref = gnu_time(["ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1",
                            "-re", "-i", path, "-t", f"{played:.3f}", "-filter_threads", "1"] +
                           (["-vf", "scale=170:-2"] if run["video"] else []) +
                           ["-f", "null", "-"])
            row["ffmpeg"] = {"wall": ref[0], "cpu": ref[1], "rss_kb": ref[2]}
        rows.append(row)
        print(json.dumps(row), flush=True)
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump(rows, f, indent=1)

    now = datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M UTC")
    commit = subprocess.run(["git", "-C", os.path.dirname(readme), "describe", "--always",
                             "--dirty=+changes"], capture_output=True, text=True).stdout.strip()
    lines = [BEGIN, "### Preview playback", "",
             f"Measured {now} by `bench/preview_run.sh` (commit {commit}) on "
             f"{platform.machine()}, {os.cpu_count()} cores; load average {load_start:.2f} at the "
             f"start, {os.getloadavg()[0]:.2f} at the end. Each file plays in real time for up to "
             f"{seconds:g} s (or to the end of its data) with the silent output, its pictures "
             "converted to the pane's size. CPU is user + system time as a share of one core over "
             "the time played; the ffmpeg program decodes the same span in real time (`-re`, one "
             "thread) and scales to the pane's width. Pictures: shown / expected from ffprobe's "
             "frame times in the span played; late = more than one frame after its time. Target: "
             "under 30% of one core for 640x352, no late pictures.", "",
             "| Input | Played | Vellasto CPU | ffmpeg CPU | CPU ratio | Pictures shown / expected | Late | Dropped | Peak memory (Vellasto / ffmpeg) |",
             "|---|---|---|---|---|---|---|---|---|"]
    for row in rows:
        run = row["run"]
        if not run.get("opened"):
            lines.append(f"| {row['file']} | does not open (nothing plays) | | | | | | | |")
            continue
        played = run["played_ms"] / 1000.0
        span = max(run["wall"], 1e-6)
        share = run["cpu"] / span
        ref = row["ffmpeg"]
        ref_share = ref["cpu"] / max(ref["wall"], 1e-6)
        ratio = f"{share / ref_share:.2f}" if ref_share > 0 else "—"
        pictures = f"{run['shown']} / {row['expected']}" if run["video"] else "no video"
        lines.append(
            f"| {row['file']} | {played:.1f} s | {100 * share:.1f}% | {100 * ref_share:.1f}% | "
            f"{ratio} | {pictures} | {run['late'] if run['video'] else '—'} | "
            f"{run['dropped'] if run['video'] else '—'} | {row['rss_kb'] / 1000:.0f} MB / "
            f"{ref['rss_kb'] / 1000:.0f} MB |")
    lines.append(END)
    text = open(readme).read()
    block = "\n".join(lines)
    if BEGIN in text and END in text:
        text = text[:text.index(BEGIN)] + block + text[text.index(END) + len(END):]
    else:
        text = text.rstrip("\n") + "\n\n" + block + "\n"
    open(readme, "w").write(text)
    print(block)


if __name__ == "__main__":
    main()
