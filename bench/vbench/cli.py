"""What the benchmark asks of `vellasto-cli`: its version, the option records it would use
(`--show-options`) and conversion commands."""

import subprocess
from pathlib import Path

from .options import parse_show_options


class VellastoCli:
    def __init__(self, path: str | None):
        self.path = path if path and Path(path).is_file() else None
        self.version = self._version() if self.path else None

    @property
    def present(self) -> bool:
        return self.path is not None

    def _run(self, args: list[str], timeout: float = 600) -> subprocess.CompletedProcess | None:
        try:
            return subprocess.run([self.path, *args], stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=timeout)
        except (OSError, subprocess.TimeoutExpired):
            return None

    def _version(self) -> str | None:
        result = self._run(["--version"], timeout=30)
        if result is None or result.returncode != 0:
            return None
        lines = (result.stdout or result.stderr).strip().splitlines()
        return lines[0] if lines else None

    def show_options_command(self, format_name: str, files: list[Path], output_dir: Path):
        return [self.path, "--show-options", "--format", format_name,
                "--output-dir", str(output_dir), *map(str, files)]

    def show_options(self, format_name: str, files: list[Path],
                     output_dir: Path) -> tuple[list[dict] | None, str]:
        """One record per file, in order, or None and the reason."""
        if not self.present:
            return None, "vellasto-cli is not built"
        result = self._run(self.show_options_command(format_name, files, output_dir)[1:])
        if result is None:
            return None, "vellasto-cli --show-options did not finish"
        records = parse_show_options(result.stdout)
        if result.returncode != 0 or len(records) != len(files):
            reason = (result.stderr or result.stdout).strip().splitlines()
            return None, (f"--show-options gave {len(records)} records for {len(files)} files"
                          f" (exit {result.returncode}): {reason[-1] if reason else ''}")
        return records, ""

    def convert_command(self, format_name: str, files: list[Path], output_dir: Path,
                        jobs: int = 1) -> list[str]:
        return [self.path, "--format", format_name, "--output-dir", str(output_dir),
                "--overwrite", "--jobs", str(jobs), *map(str, files)]
