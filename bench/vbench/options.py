"""Option records (as `vellasto-cli --show-options` prints them) and the ffmpeg arguments
that give the `ffmpeg` program the same work."""

import re

from .tables import EncoderName

_FIELD_LINE = re.compile(r"^\s*([A-Za-z][A-Za-z0-9_]*)\s*=(.*)$")

# Fields that never change the work done (names, metadata, languages) or that hold their
# engine default when not set; they are not mapped.
_NO_WORK_FIELDS = {
    "File", "Output", "FileName", "AudioLanguage", "SubtitleLanguage", "Timestamp", "Year", "Track",
    "Title", "Author", "Copyright", "Comment", "Album", "Genre", "TargetNorm",
    "TargetDefaultNorm", "PadColor", "DisableSubtitle", "CopyTimestamps",
}

# Fields whose default means "not given"; mapping them otherwise is reported as a gap.
_DEFAULT_TEXT = {
    "AudioSyncMethod": {"0"},
    "TargetType": {"0"},
    "CustomHook": {"false", "0"},
    "BeforeHook": {"false", "0"},
}


# ExtraOptions names (name=value lines) and the ffmpeg program's option for each: encoder
# options go to the video stream, container options to the output.
_EXTRA_VIDEO_OPTIONS = {"preset", "profile", "crf", "deadline", "cpu-used", "row-mt", "level",
                        "slicecrc", "b"}
_EXTRA_FORMAT_OPTIONS = {"movflags"}
_VIDEO_SYNC = {"0": "passthrough", "1": "cfr", "2": "vfr"}


def extra_option_args(text: str) -> tuple[list[str], list[str]]:
    """ffmpeg arguments for an ExtraOptions field (lines shown as "\\n" by --show-options),
    and notes on names that have no mapping."""
    args: list[str] = []
    notes: list[str] = []
    for line in text.replace("\\n", "\n").splitlines():
        name, _, value = line.strip().partition("=")
        if not name:
            continue
        if name in _EXTRA_VIDEO_OPTIONS:
            args += [f"-{name}:v", value]
        elif name in _EXTRA_FORMAT_OPTIONS:
            args += [f"-{name}", value]
        else:
            notes.append(f"ExtraOptions {name}={value} is not mapped")
    return args, notes


def parse_show_options(text: str) -> list[dict]:
    """Splits `--show-options` output into one record per file.

    Lines that are not Field=value (headings, blank lines) are skipped; a record ends where
    a field repeats, so the output of several files splits without knowing its headings."""
    records: list[dict] = []
    current: dict = {}
    for line in text.splitlines():
        match = _FIELD_LINE.match(line)
        if not match:
            continue
        name, value = match.group(1), match.group(2).strip()
        if name in current:
            records.append(current)
            current = {}
        current[name] = value
    if current:
        records.append(current)
    return [record for record in records if "VideoCodec" in record or "AudioCodec" in record]


def _is_true(value: str | None) -> bool:
    return (value or "").strip().lower() in ("1", "true", "yes", "on")


def _positive(value: str | None) -> float | None:
    try:
        number = float(value) if value not in (None, "") else None
    except ValueError:
        return None
    return number if number is not None and number > 0 else None


def _int_text(number: float) -> str:
    return str(int(number)) if number == int(number) else repr(number)


def ffmpeg_encoder(engine_name: str, encoder_names: dict[str, EncoderName],
                   available: set[str] | None) -> tuple[str, str | None]:
    """The ffmpeg program's encoder for an engine encoder name, and a note when it is a
    substitute (the program lacks the encoder, so the work is not the same)."""
    entry = encoder_names.get(engine_name)
    name = entry.ffmpeg if entry else engine_name
    if available is None or name in available:
        return name, None
    if entry and entry.substitute:
        return entry.substitute, (f"{engine_name}: the ffmpeg program has no {name} encoder, "
                                  f"it encodes with {entry.substitute}")
    return name, f"{engine_name}: the ffmpeg program has no {name} encoder"


def ffmpeg_output_args(record: dict, encoder_names: dict[str, EncoderName],
                       available: set[str] | None = None) -> tuple[list[str], list[str]]:
    """Output arguments for `record`, and notes on what could not be made the same."""
    args: list[str] = []
    notes: list[str] = []
    used = set(_NO_WORK_FIELDS)

    def take(*names):
        used.update(names)
        return [record.get(name) for name in names]

    file_format, = take("FileFormat")
    if file_format:
        args += ["-f", file_format]

    disable_video, video_codec = take("DisableVideo", "VideoCodec")
    if _is_true(disable_video):
        args.append("-vn")
    else:
        if video_codec:
            encoder, note = ffmpeg_encoder(video_codec, encoder_names, available)
            args += ["-c:v", encoder]
            notes += [note] if note else []
        frame_size, frame_rate, aspect = take("FrameSize", "FrameRate", "FrameAspectRatio")
        if frame_size:
            args += ["-s", frame_size]
        if frame_rate:
            args += ["-r", frame_rate]
        if aspect:
            args += ["-aspect", aspect]
        for field, option in (("VideoBitrate", "-b:v"), ("VideoMaxRate", "-maxrate"),
                              ("VideoMinRate", "-minrate"), ("VideoBufferSize", "-bufsize"),
                              ("VideoBitrateTolerance", "-bt"), ("GroupPictureSize", "-g")):
            value, = take(field)
            if _positive(value):
                args += [option, _int_text(_positive(value))]
        tag, = take("VideoTag")
        if tag:
            args += ["-tag:v", tag]
        sync, = take("VideoSyncMethod")
        if sync in _VIDEO_SYNC:
            args += ["-fps_mode", _VIDEO_SYNC[sync]]
    take("VideoSyncMethod")
    extra, = take("ExtraOptions")
    if extra:
        extra_args, extra_notes = extra_option_args(extra)
        args += extra_args
        notes += extra_notes
    take("FrameSize", "FrameRate", "FrameAspectRatio", "VideoBitrate", "VideoMaxRate",
         "VideoMinRate", "VideoBufferSize", "VideoBitrateTolerance", "GroupPictureSize",
         "VideoTag")

    disable_audio, audio_codec = take("DisableAudio", "AudioCodec")
    if _is_true(disable_audio):
        args.append("-an")
    else:
        if audio_codec:
            encoder, note = ffmpeg_encoder(audio_codec, encoder_names, available)
            args += ["-c:a", encoder]
            notes += [note] if note else []
        for field, option in (("AudioBitrate", "-b:a"), ("AudioSampleRate", "-ar"),
                              ("AudioChannels", "-ac")):
            value, = take(field)
            if _positive(value):
                args += [option, _int_text(_positive(value))]
        volume, = take("AudioVolume")
        try:
            level = int(volume) if volume not in (None, "") else -1
        except ValueError:
            level = -1
        if level >= 0 and level != 256:
            # The engine scales samples by level/256, as the old volume option did.
            args += ["-af", f"volume={level / 256:.8f}"]
        tag, = take("AudioTag")
        if tag:
            args += ["-tag:a", tag]
    take("AudioBitrate", "AudioSampleRate", "AudioChannels", "AudioVolume", "AudioTag")

    recording, = take("RecordingTime")
    if _positive(recording):
        args += ["-t", f"{_positive(recording) / 1000:.3f}"]

    target, = take("TargetType")
    if target in ("1", "2", "3"):
        args += ["-target", {"1": "vcd", "2": "svcd", "3": "dvd"}[target]]

    for name, defaults in _DEFAULT_TEXT.items():
        used.add(name)
        value = record.get(name)
        if value is not None and value.strip().lower() not in defaults and name != "TargetType":
            notes.append(f"{name}={value} is not mapped")
    for name, value in record.items():
        if name in used:
            continue
        if value in ("", "-1", "-1.0", "-1.00", "0", "false", "False"):
            continue
        notes.append(f"{name}={value} is not mapped")
    return args, notes


def single_thread_args() -> tuple[list[str], list[str]]:
    """Arguments before the input and before the output that keep the program to one thread
    (decoders, encoders, filters)."""
    return (["-threads", "1"],
            ["-threads", "1", "-filter_threads", "1", "-filter_complex_threads", "1"])


def ffmpeg_command(ffmpeg: str, source: str, target: str, output_args: list[str],
                   single_thread: bool) -> list[str]:
    before, after = single_thread_args() if single_thread else ([], [])
    return ([ffmpeg, "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y"]
            + before + ["-i", source] + after + output_args + [target])
