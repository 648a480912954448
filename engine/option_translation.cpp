/*
 * Turns the input and output option records into calls on one TCustomFFmpeg task, which holds all
 * the resulting state. Both record entry points feed the free text through ApplyOptionText before
 * they touch the typed fields, so the setters run on a task that may already carry values from the
 * text. On the output side the target preset and the hook choice follow the fields. Nothing here
 * catches an exception or undoes a call, so a throw midway leaves the earlier settings on the
 * task.
 */
#include "engine/option_translation.h"

#include <ctime>

#include "engine/date_time.h"
#include "engine/hook_time_ranges.h"

namespace vellasto {

void ApplyOptionText(TCustomFFmpeg& task, const std::string& input) {
    const std::string trimmed = TrimControl(input);
    // Every line break style becomes one line feed.
    std::string text;
    // The result is never longer than the input, since CR LF shrinks to one character and the rest
    // map one to one.
    text.reserve(trimmed.size());
    for (size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == '\r') {
            text.push_back('\n');
            // Skips the LF of a CR LF pair, which would otherwise add an empty line: "a\r\nb"
            // gives two lines, while "a\r\rb" keeps its empty middle one.
            if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
        } else {
            text.push_back(trimmed[i]);
        }
    }
    size_t start = 0;
    // The last line needs no line feed: feed is then the text's size and start moves past it,
    // ending the loop. Empty text makes no call, but an empty line in the middle is still passed
    // on, with an empty name.
    while (start < text.size()) {
        size_t feed = text.find('\n', start);
        if (feed == std::string::npos) feed = text.size();
        const std::string line = text.substr(start, feed - start);
        start = feed + 1;
        // The first equals sign splits the line, so a value may hold more of them: "a=b=c" gives
        // name "a" and value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            task.ApplyOption(line, {});
        else
            task.ApplyOption(line.substr(0, equals), line.substr(equals + 1));
    }
}

void ApplyInputOptions(TCustomFFmpeg& task, const TInputOptions& options) {
    ApplyOptionText(task, options.ExtraOptions);
    task.SetInputFormat(options.FileFormat);
    // The cast comes before the multiplication so that the product is 64-bit: 3000000 becomes
    // 3000000000, too large for a 32-bit int.
    if (options.StartTime > 0) task.SetStartOffset(static_cast<int64_t>(options.StartTime) * 1000);
    task.SetProgramID(options.ProgramID);
}

namespace {

// Negative values never arrive here, because the caller filters them out.
int64_t RecordTimestamp(double timestamp) {
    // "Now" is taken from the clock itself: going through a local date-time and the standard
    // offset would be an hour off while daylight saving is in force.
    if (timestamp == 0) return static_cast<int64_t>(std::time(nullptr));
    return DateTimeToUnixSeconds(timestamp);
}

// Guarded numbers leave the task alone when not given, while unguarded setters receive even an
// empty or zero value. The disable flags are only ever raised: false in the record does not clear
// one already set.
void ApplyOutputFields(TCustomFFmpeg& task, const TOutputOptions& o) {
    if (!o.FileFormat.empty()) task.SetOutputFormat(o.FileFormat);
    if (o.PacketSize > 0) task.SetNamedOptionInt("packetsize", o.PacketSize);
    if (o.MuxRate > 0) task.SetNamedOptionInt("muxrate", o.MuxRate);
    if (o.MuxDelay > 0) task.SetMuxMaxDelay(o.MuxDelay);
    if (o.MuxPreload > 0) task.SetMuxPreload(o.MuxPreload);
    task.SetAudioCodec(o.AudioCodec);
    if (o.DisableAudio) task.FAudioDisable = 1;
    // Zero is a real volume and is passed on; only a negative one means not given.
    if (o.AudioVolume >= 0) task.SetAudioVolume(o.AudioVolume);
    if (o.AudioChannels > 0) task.SetAudioChannels(o.AudioChannels);
    if (o.AudioSampleRate > 0) task.SetAudioSampleRate(o.AudioSampleRate);
    if (o.AudioBitrate > 0) task.SetNamedOptionInt("ab", o.AudioBitrate);
    if (o.AudioBitrateTolerance > 0) task.SetNamedOptionInt("abt", o.AudioBitrateTolerance);
    task.FAudioLanguage = o.AudioLanguage;
    task.SetAudioSyncMethod(o.AudioSyncMethod);
    task.SetAudioTag(o.AudioTag);
    task.SetVideoCodec(o.VideoCodec);
    if (o.DisableVideo) task.FVideoDisable = 1;
    task.SetFrameRate(o.FrameRate);
    task.SetFrameSize(o.FrameSize);
    task.SetAspectRatio(o.FrameAspectRatio);
    task.SetCropTop(o.CropTop);
    task.SetCropBottom(o.CropBottom);
    task.SetCropLeft(o.CropLeft);
    task.SetCropRight(o.CropRight);
    task.SetPadTop(o.PadTop);
    task.SetPadBottom(o.PadBottom);
    task.SetPadLeft(o.PadLeft);
    task.SetPadRight(o.PadRight);
    // There is no system colour palette here: a colour value is its own RGB value.
    task.SetPadColor(o.PadColor);
    if (o.GroupPictureSize > 0) task.SetNamedOptionInt("gop", o.GroupPictureSize);
    if (o.VideoBitrate > 0) task.SetNamedOptionInt("vb", o.VideoBitrate);
    if (o.VideoMaxRate > 0) task.SetNamedOptionInt("maxrate", o.VideoMaxRate);
    if (o.VideoMinRate > 0) task.SetNamedOptionInt("minrate", o.VideoMinRate);
    if (o.VideoBitrateTolerance > 0) task.SetNamedOptionInt("bt", o.VideoBitrateTolerance);
    if (o.VideoBufferSize > 0) task.SetNamedOptionInt("bufsize", o.VideoBufferSize);
    task.SetVideoSyncMethod(o.VideoSyncMethod);
    task.SetVideoTag(o.VideoTag);
    if (o.DisableSubtitle) task.FSubtitleDisable = 1;
    task.FSubtitleLanguage = o.SubtitleLanguage;
    task.FCopyTS = o.CopyTimestamps;
    if (o.RecordingTime > 0) task.SetRecordingTimeMs(o.RecordingTime);
    // Three cases: negative keeps the task's value, zero records the current time, and a positive
    // value is converted.
    if (o.Timestamp >= 0) task.FRecTimestamp = RecordTimestamp(o.Timestamp);
    if (o.Year > 0) task.SetYear(o.Year);
    if (o.Track > 0) task.SetTrack(o.Track);
    task.SetTitle(FixedText(o.Title));
    task.SetAuthor(FixedText(o.Author));
    task.SetCopyright(FixedText(o.Copyright));
    task.SetComment(FixedText(o.Comment));
    task.SetAlbum(FixedText(o.Album));
    task.SetGenre(FixedText(o.Genre));
}

}  // namespace

// The null entry lets types 1 to 3 index the table directly, and the range check must precede that
// access. Type 3 with both norms 0 gives "dvd", "auto", "ntsc".
void ApplyTargetOptions(TCustomFFmpeg& task, const TOutputOptions& options) {
    static constexpr const char* kTargets[] = {nullptr, "vcd", "svcd", "dvd"};
    if (options.TargetType < 1 || options.TargetType > 3) return;
    const char* norm = options.TargetNorm == 1 ? "pal" : options.TargetNorm == 2 ? "ntsc" : "auto";
    const char* defaultNorm = options.TargetDefaultNorm == 1 ? "pal" : "ntsc";
    task.SetTarget(kTargets[options.TargetType], norm, defaultNorm);
}

// Replaces the ranges already on the task instead of adding to them.
void ParseHookTimeRanges(TCustomFFmpeg& task, const std::string& text) {
    task.FHookRanges = ParseHookTimeRangeText(text);
}

void ApplyOutputOptions(TCustomFFmpeg& task, const TOutputOptions& options,
                        const TOutputHookHandlers& hooks) {
    ApplyOptionText(task, options.ExtraOptions);
    ApplyOutputFields(task, options);
    ApplyTargetOptions(task, options);
    // With both flags set only the custom handler is bound, and with either set the task's hook
    // ranges stay as they were.
    if (options.CustomHook)
        task.FCustomHookProc = hooks.CustomHook;
    else if (options.BeforeHook)
        task.FBeforeHookProc = hooks.BeforeHook;
    else
        ParseHookTimeRanges(task, options.HookTimeRanges);
}

}  // namespace vellasto
