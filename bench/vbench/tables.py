"""The two data tables of the benchmark: per-format settings and encoder names."""

from dataclasses import dataclass, field
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent.parent
FORMATS_FILE = BENCH_DIR / "formats.tsv"
ENCODER_NAMES_FILE = BENCH_DIR / "encoder_names.tsv"

# Columns of formats.tsv after the key and the catalogue name, in file order.
RECORD_COLUMNS = (
    "VideoCodec", "FrameSize", "VideoBitrate", "FrameRate", "AudioCodec",
    "AudioBitrate", "AudioSampleRate", "AudioChannels", "DisableVideo",
)


@dataclass
class FormatRow:
    key: str                 # short name used on the command line and in result files
    name: str                # catalogue name, as `vellasto-cli --format` takes it
    record: dict = field(default_factory=dict)  # option-record fields; "-" columns left out
    default: bool = True     # part of the default set

    @property
    def audio_only(self) -> bool:
        return self.record.get("DisableVideo") == "true" or not self.record.get("VideoCodec")


@dataclass
class EncoderName:
    engine: str
    ffmpeg: str
    substitute: str | None   # used when the ffmpeg program lacks `ffmpeg`


def _rows(path: Path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        yield number, line.split("\t")


def load_formats(path: Path = FORMATS_FILE) -> list[FormatRow]:
    rows = []
    width = 2 + len(RECORD_COLUMNS) + 1
    for number, cells in _rows(path):
        if len(cells) != width:
            raise ValueError(f"{path.name}:{number}: {len(cells)} columns, expected {width}")
        key, name, *values, default = cells
        record = {column: value for column, value in zip(RECORD_COLUMNS, values) if value != "-"}
        if default not in ("yes", "no"):
            raise ValueError(f"{path.name}:{number}: last column must be yes or no")
        rows.append(FormatRow(key, name, record, default == "yes"))
    keys = [row.key for row in rows]
    if len(set(keys)) != len(keys):
        raise ValueError(f"{path.name}: duplicate keys")
    return rows


def load_encoder_names(path: Path = ENCODER_NAMES_FILE) -> dict[str, EncoderName]:
    names = {}
    for number, cells in _rows(path):
        if len(cells) != 3:
            raise ValueError(f"{path.name}:{number}: expected 3 columns")
        engine, ffmpeg, substitute = cells
        names[engine] = EncoderName(engine, ffmpeg, None if substitute == "-" else substitute)
    return names


def select_formats(rows: list[FormatRow], spec: str | None) -> list[FormatRow]:
    """`spec`: None or "default" for the default set, "all", or comma-separated keys."""
    if spec in (None, "", "default"):
        return [row for row in rows if row.default]
    if spec == "all":
        return list(rows)
    by_key = {row.key: row for row in rows}
    chosen = []
    for key in spec.split(","):
        key = key.strip()
        if key not in by_key:
            raise SystemExit(f"unknown format key {key!r}; known: {', '.join(by_key)}")
        chosen.append(by_key[key])
    return chosen
