"""Makes the benchmark's input files with the ffmpeg program (kept between runs while the
parameters stay the same)."""

import json
import os
import shutil
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

WIDTH, HEIGHT, RATE = 640, 352, 25

# Picture sources of the batch clips: different content, so the eight conversions differ.
_BATCH_SOURCES = (
    "testsrc2", "testsrc", "smptehdbars", "rgbtestsrc",
    "yuvtestsrc", "mandelbrot", "smptebars", "pal75bars",
)


SHORT_BATCH_FILES, SHORT_BATCH_SECONDS = 20, 2.0


@dataclass
class Inputs:
    movie: Path                       # two-minute RV20 + AC-3 .rm
    audio: Path                       # audio-only .ra
    short_movie: Path | None = None   # a few seconds of the same, for instruction counts
    short_audio: Path | None = None
    tiny_movie: Path | None = None    # one second: the fixed cost of a run (start-up, set-up)
    tiny_audio: Path | None = None
    batch: list[Path] = field(default_factory=list)
    short_batch: list[Path] = field(default_factory=list)  # 20 files of 2 s, each its own
    samples: list[Path] = field(default_factory=list)   # real RealMedia files
    probe: list[Path] = field(default_factory=list)     # links for the probing run


def _run(command: list[str]):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"making an input failed: {' '.join(command)}\n{result.stderr[-2000:]}")


def _movie_command(ffmpeg: str, source: str, seconds: float, target: Path) -> list[str]:
    # Light temporal noise keeps the encoders busy the way broadcast material does; the
    # audio is a tone over pink noise. The quantiser floor keeps RV20 key frames under the
    # 64 kB packet limit of the RealMedia muxer.
    picture = f"{source}=size={WIDTH}x{HEIGHT}:rate={RATE},trim=duration={seconds}," \
              f"format=yuv420p,noise=alls=5:allf=t:all_seed=1"
    return [ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
            "-f", "lavfi", "-i", picture,
            "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=44100:duration={seconds}",
            "-f", "lavfi", "-i",
            f"anoisesrc=color=pink:amplitude=0.08:sample_rate=44100:duration={seconds}:seed=1",
            "-filter_complex", "[1:a][2:a]amix=inputs=2,aformat=channel_layouts=stereo[a]",
            "-map", "0:v", "-map", "[a]",
            "-c:v", "rv20", "-b:v", "800k", "-qmin", "3", "-g", "250",
            "-c:a", "ac3", "-b:a", "192k", str(target)]


def _audio_command(ffmpeg: str, seconds: float, target: Path) -> list[str]:
    return [ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
            "-f", "lavfi", "-i", f"sine=frequency=330:sample_rate=44100:duration={seconds}",
            "-f", "lavfi", "-i",
            f"anoisesrc=color=pink:amplitude=0.08:sample_rate=44100:duration={seconds}:seed=2",
            "-filter_complex", "[0:a][1:a]amix=inputs=2,aformat=channel_layouts=stereo[a]",
            "-map", "[a]", "-c:a", "ac3", "-b:a", "192k", "-f", "rm", str(target)]


def samples_dir(repo: Path) -> Path | None:
    candidates = [os.environ.get("VELLASTO_SAMPLES"), str(repo.parent / "shared" / "samples")]
    for candidate in candidates:
        if candidate and Path(candidate).is_dir():
            return Path(candidate)
    return None


def prepare(out: Path, repo: Path, ffmpeg: str, movie_seconds: float, audio_seconds: float,
            batch_seconds: float, probe_count: int, short_seconds: float = 3.0,
            log=print) -> Inputs:
    """`short_seconds`: the length of the short movie the instruction counts run on (the
    short audio file is three times as long)."""
    folder = out / "inputs"
    folder.mkdir(parents=True, exist_ok=True)
    short_seconds = min(short_seconds, movie_seconds)
    inputs = Inputs(folder / "movie.rm", folder / "audio.ra", folder / "short" / "movie.rm",
                    folder / "short" / "audio.ra", folder / "tiny" / "movie.rm",
                    folder / "tiny" / "audio.ra")
    inputs.batch = [folder / "batch" / f"clip-{i + 1}.rm" for i in range(len(_BATCH_SOURCES))]
    recipes = [
        (inputs.movie, _movie_command(ffmpeg, "testsrc2", movie_seconds, inputs.movie)),
        (inputs.audio, _audio_command(ffmpeg, audio_seconds, inputs.audio)),
        (inputs.short_movie, _movie_command(ffmpeg, "testsrc2", short_seconds,
                                            inputs.short_movie)),
        (inputs.short_audio, _audio_command(ffmpeg, 3 * short_seconds, inputs.short_audio)),
        (inputs.tiny_movie, _movie_command(ffmpeg, "testsrc2", 1.0, inputs.tiny_movie)),
        (inputs.tiny_audio, _audio_command(ffmpeg, 3.0, inputs.tiny_audio)),
    ] + [(target, _movie_command(ffmpeg, source, batch_seconds, target))
         for source, target in zip(_BATCH_SOURCES, inputs.batch)]

    # Each file is made again only when its recipe changed (or it is missing).
    stamp = folder / "recipes.json"
    try:
        made = json.loads(stamp.read_text())
    except (OSError, ValueError):
        made = {}
    for target, command in recipes:
        key = str(target.relative_to(folder))
        recipe = " ".join(command)
        if made.get(key) == recipe and target.exists():
            continue
        log(f"making {target} ...")
        target.parent.mkdir(parents=True, exist_ok=True)
        made.pop(key, None)
        stamp.write_text(json.dumps(made, indent=1))
        _run(command)
        made[key] = recipe
        stamp.write_text(json.dumps(made, indent=1))

    # Twenty short files: copies of one 2 s movie under their own names.
    short_source = folder / "short-batch" / "source.rm"
    short_recipe = " ".join(_movie_command(ffmpeg, "testsrc", SHORT_BATCH_SECONDS, short_source))
    if made.get("short-batch") != short_recipe or not short_source.exists():
        short_source.parent.mkdir(parents=True, exist_ok=True)
        _run(_movie_command(ffmpeg, "testsrc", SHORT_BATCH_SECONDS, short_source))
        made["short-batch"] = short_recipe
        stamp.write_text(json.dumps(made, indent=1))
    for i in range(SHORT_BATCH_FILES):
        copy = folder / "short-batch" / f"short-{i + 1:02d}.rm"
        shutil.copyfile(short_source, copy)
        inputs.short_batch.append(copy)

    # Copies of the real files, so an input is never a file outside the bench tree.
    real = folder / "samples"
    if real.exists():
        shutil.rmtree(real)
    real.mkdir()
    source_dir = samples_dir(repo)
    if source_dir:
        for path in sorted(source_dir.iterdir()):
            if path.suffix.lower() in (".rm", ".rmvb", ".ra") and path.is_file():
                copy = real / path.name
                shutil.copyfile(path, copy)
                inputs.samples.append(copy)

    # The probing run adds `probe_count` links over every input, each under its own name.
    probe = folder / "probe"
    if probe.exists():
        shutil.rmtree(probe)
    probe.mkdir()
    pool = [inputs.movie, inputs.audio, *inputs.batch, *inputs.samples]
    for i in range(probe_count):
        target = pool[i % len(pool)]
        link = probe / f"file-{i + 1:03d}{target.suffix}"
        link.symlink_to(target)
        inputs.probe.append(link)
    return inputs
