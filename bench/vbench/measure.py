"""Runs a command under GNU time and keeps wall time, CPU time and peak memory."""

import os
import shutil
import statistics
import subprocess
import tempfile
from dataclasses import dataclass, asdict
from pathlib import Path

GNU_TIME = "/usr/bin/time"
# %e wall seconds, %U user seconds, %S system seconds, %M peak resident set in KiB, %x status.
_TIME_FORMAT = "%e %U %S %M %x"


@dataclass
class Sample:
    wall: float      # seconds
    cpu: float       # user + system seconds
    rss_mb: float    # peak resident set, MB (10^6 bytes)
    status: int      # exit status of the command

    def as_dict(self):
        return asdict(self)


def check_gnu_time():
    if not (os.path.isfile(GNU_TIME) and os.access(GNU_TIME, os.X_OK)):
        raise SystemExit(f"{GNU_TIME} (Debian package 'time') is needed; "
                         "run scripts/install-deps.sh")


def timed(command: list[str], log: Path, cwd: Path | None = None,
          stdout: Path | None = None) -> Sample:
    """Runs `command`, its standard error (and standard output unless `stdout` is given)
    into `log`."""
    log.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.NamedTemporaryFile("r", suffix=".time", delete=False) as figures:
        figures_path = figures.name
    try:
        with open(log, "wb") as err:
            out = open(stdout, "wb") if stdout else None
            try:
                subprocess.run([GNU_TIME, "-f", _TIME_FORMAT, "-o", figures_path, *command],
                               stdin=subprocess.DEVNULL, stdout=out or err, stderr=err,
                               cwd=cwd, check=False)
            finally:
                if out:
                    out.close()
        lines = [line for line in Path(figures_path).read_text().splitlines() if line.strip()]
    finally:
        os.unlink(figures_path)
    # GNU time puts "Command exited with non-zero status N" before the figures.
    wall, user, system, rss_kib, status = lines[-1].split()
    return Sample(float(wall), float(user) + float(system), int(rss_kib) * 1024 / 1e6,
                  int(status))


def median_sample(samples: list[Sample]) -> dict | None:
    """Median of each figure over the samples (each figure on its own)."""
    if not samples:
        return None
    return {
        "wall": statistics.median(s.wall for s in samples),
        "cpu": statistics.median(s.cpu for s in samples),
        "rss_mb": statistics.median(s.rss_mb for s in samples),
        "runs": len(samples),
    }


def log_tail(log: Path, lines: int = 3) -> str:
    try:
        text = log.read_text(errors="replace").strip().splitlines()
    except OSError:
        return ""
    return " / ".join(line.strip() for line in text[-lines:])


def clear_dir(path: Path):
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
