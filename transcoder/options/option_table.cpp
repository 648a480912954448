/*
 * Turns one textual option, a name with its value, into a change on the transcoder. ApplyOption
 * looks the name up in a constant table, reads the value as the row's kind demands, then calls the
 * row's function, which writes a field or calls a setter. Names without a row go on to
 * SetNamedOption, so adding a row here takes that name away from the library options. Reading
 * comes before applying, so a value that cannot be read raises before the row's function runs. The
 * table is constant; what changes belongs to the TCustomFFmpeg passed in.
 */
#include "transcoder/options/option_table.h"

#include <cmath>

#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/option_values.h"

namespace vellasto {

namespace {

using K = OptionKind;
using T = TCustomFFmpeg;
using A = OptionArgument;

// Narrows without a check. The rows that call it are of kind Integer, whose value came from
// ReadIntegerValue and so already fits an int. An Int64 or time row must use a.whole directly, as
// fs does, or large values would lose their upper bits.
int Int(const A& a) {
    return static_cast<int>(a.whole);
}

// Shared by newvideo, newaudio and newsubtitle, which pass the member function that creates their
// kind of stream. The stream goes to the last counted output file: with FOutputFileCount at 3 that
// is FOutputFiles[2]. These options therefore have to be applied after the output file they extend
// exists.
void AddStreamToLastOutput(T& t, void (T::*create)(AVFormatContext*)) {
    // Without this test a count of 0 would index FOutputFiles at -1.
    if (t.FOutputFileCount <= 0)
        throw FFMpegException("At least one output file must be specified");
    (t.*create)(t.FOutputFiles[t.FOutputFileCount - 1].get());
}

// The lambdas capture nothing, so they convert to the plain function pointer that OptionRow
// stores. A row that is neither Ignored nor Refused needs a function, because ApplyOption calls it
// unchecked. Units differ between the time rows: t divides microseconds by 1000, so 1500000
// becomes 1500, while ss and itsoffset keep microseconds. For timestamp, 2500000 gives 2 and
// 3500000 gives 4. FMaxFrames is indexed 0 by vframes, 1 by aframes and 2 by dframes. The rows b,
// vb and ab also pass the name, since they share one setter.
constexpr OptionRow kOptionTable[] = {
    {"L", K::Ignored, nullptr},
    {"h", K::Ignored, nullptr},
    {"version", K::Ignored, nullptr},
    {"formats", K::Ignored, nullptr},
    {"f", K::Text, [](T& t, const A& a) { t.SetFormat(a.text); }},
    {"i", K::Ignored, nullptr},
    {"y", K::Ignored, nullptr},
    {"map", K::Text, [](T& t, const A& a) { t.AddStreamMap(a.text); }},
    {"map_meta_data", K::Text, [](T& t, const A& a) { t.AddMetaDataMap(a.text); }},
    {"t", K::Duration, [](T& t, const A& a) { t.SetRecordingTimeMs(a.whole / 1000); }},
    {"fs", K::Int64, [](T& t, const A& a) { t.FLimitFileSize = a.whole; }},
    {"ss", K::Duration, [](T& t, const A& a) { t.FStartTime = a.whole; }},
    {"itsoffset", K::Duration, [](T& t, const A& a) { t.FInputTSOffset = a.whole; }},
    {"itsscale", K::Text, [](T& t, const A& a) { t.SetInputTSScale(a.text); }},
    {"title", K::Text, [](T& t, const A& a) { t.SetTitle(a.text); }},
    {"timestamp", K::Date,
     [](T& t, const A& a) {
         // Nearest second, halves to even (the default rounding mode).
         t.FRecTimestamp = static_cast<int64_t>(std::nearbyint(static_cast<double>(a.whole) / 1e6));
     }},
    {"author", K::Text, [](T& t, const A& a) { t.SetAuthor(a.text); }},
    {"copyright", K::Text, [](T& t, const A& a) { t.SetCopyright(a.text); }},
    {"comment", K::Text, [](T& t, const A& a) { t.SetComment(a.text); }},
    {"genre", K::Text, [](T& t, const A& a) { t.SetGenre(a.text); }},
    {"album", K::Text, [](T& t, const A& a) { t.SetAlbum(a.text); }},
    {"dframes", K::Integer, [](T& t, const A& a) { t.FMaxFrames[2] = Int(a); }},
    {"benchmark", K::Ignored, nullptr},
    {"dump", K::Flag, [](T& t, const A&) { t.FDoPktDump = 1; }},
    {"hex", K::Flag, [](T& t, const A&) { t.FDoHexDump = 1; }},
    {"re", K::Flag, [](T& t, const A&) { t.FRateEmu = 1; }},
    {"loop_input", K::Flag, [](T& t, const A&) { t.FLoopInput = 1; }},
    {"loop_output", K::Integer, [](T& t, const A& a) { t.FLoopOutput = Int(a); }},
    {"v", K::Integer, [](T& t, const A& a) { t.SetVerbose(Int(a)); }},
    {"target", K::Text, [](T& t, const A& a) { t.SetTargetText(a.text); }},
    {"threads", K::Refused, nullptr},
    {"vsync", K::Integer, [](T& t, const A& a) { t.FVideoSyncMethod = Int(a); }},
    {"async", K::Integer, [](T& t, const A& a) { t.FAudioSyncMethod = Int(a); }},
    {"adrift_threshold", K::Number,
     [](T& t, const A& a) { t.FAudioDriftThreshold = static_cast<float>(a.number); }},
    {"vglobal", K::Integer, [](T& t, const A& a) { t.FVideoGlobalHeader = Int(a); }},
    {"copyts", K::Flag, [](T& t, const A&) { t.FCopyTS = true; }},
    {"shortest", K::Flag, [](T& t, const A&) { t.FShortest = 1; }},
    {"dts_delta_threshold", K::Number,
     [](T& t, const A& a) { t.FDtsDeltaThreshold = static_cast<float>(a.number); }},
    {"programid", K::Integer, [](T& t, const A& a) { t.FProgramID = Int(a); }},
    {"b", K::Text, [](T& t, const A& a) { t.SetBitrate(a.name, a.text); }},
    {"vb", K::Text, [](T& t, const A& a) { t.SetBitrate(a.name, a.text); }},
    {"vframes", K::Integer, [](T& t, const A& a) { t.FMaxFrames[0] = Int(a); }},
    {"r", K::Text, [](T& t, const A& a) { t.SetFrameRate(a.text); }},
    {"s", K::Text, [](T& t, const A& a) { t.SetFrameSize(a.text); }},
    {"aspect", K::Text, [](T& t, const A& a) { t.SetAspectRatio(a.text); }},
    {"pix_fmt", K::Text, [](T& t, const A& a) { t.SetPixelFormat(a.text); }},
    {"croptop", K::Integer, [](T& t, const A& a) { t.SetCropTop(Int(a)); }},
    {"cropbottom", K::Integer, [](T& t, const A& a) { t.SetCropBottom(Int(a)); }},
    {"cropleft", K::Integer, [](T& t, const A& a) { t.SetCropLeft(Int(a)); }},
    {"cropright", K::Integer, [](T& t, const A& a) { t.SetCropRight(Int(a)); }},
    {"padtop", K::Integer, [](T& t, const A& a) { t.SetPadTop(Int(a)); }},
    {"padbottom", K::Integer, [](T& t, const A& a) { t.SetPadBottom(Int(a)); }},
    {"padleft", K::Integer, [](T& t, const A& a) { t.SetPadLeft(Int(a)); }},
    {"padright", K::Integer, [](T& t, const A& a) { t.SetPadRight(Int(a)); }},
    {"padcolor", K::Integer, [](T& t, const A& a) { t.SetPadColor(Int(a)); }},
    {"intra", K::Flag, [](T& t, const A&) { t.FIntraOnly = 1; }},
    {"vn", K::Flag, [](T& t, const A&) { t.FVideoDisable = 1; }},
    {"vdt", K::Integer, [](T& t, const A& a) { t.FVideoDiscard = Int(a); }},
    {"qscale", K::Number, [](T& t, const A& a) { t.SetQScale(a.number); }},
    {"rc_override", K::Text, [](T& t, const A& a) { t.FVideoRcOverride = a.text; }},
    {"vcodec", K::Text, [](T& t, const A& a) { t.SetVideoCodec(a.text); }},
    {"me_threshold", K::Integer, [](T& t, const A& a) { t.FMeThreshold = Int(a); }},
    {"sameq", K::Flag, [](T& t, const A&) { t.FSameQuality = 1; }},
    {"pass", K::Integer, [](T& t, const A& a) { t.SetPass(Int(a)); }},
    {"passlogfile", K::Text, [](T& t, const A& a) { t.FPassLogFileName = a.text; }},
    {"deinterlace", K::Flag, [](T& t, const A&) { t.FDoDeinterlace = 1; }},
    {"psnr", K::Flag, [](T& t, const A&) { t.FDoPSNR = 1; }},
    {"vstats", K::Flag, [](T& t, const A&) { t.SetVStats(); }},
    {"vstats_file", K::Text, [](T& t, const A& a) { t.FVStatsFileName = a.text; }},
    {"vhook", K::Text, [](T& t, const A& a) { t.AddVideoHook(a.text); }},
    {"intra_matrix", K::Text, [](T& t, const A& a) { t.SetMatrix(a.text, t.FIntraMatrix); }},
    {"inter_matrix", K::Text, [](T& t, const A& a) { t.SetMatrix(a.text, t.FInterMatrix); }},
    {"top", K::Integer, [](T& t, const A& a) { t.FTopFieldFirst = Int(a); }},
    {"dc", K::Integer, [](T& t, const A& a) { t.FIntraDcPrecision = Int(a); }},
    {"vtag", K::Text, [](T& t, const A& a) { t.SetVideoTag(a.text); }},
    {"newvideo", K::Flag, [](T& t, const A&) { AddStreamToLastOutput(t, &T::NewVideoStream); }},
    {"qphist", K::Flag, [](T& t, const A&) { t.FQpHist = 1; }},
    {"ab", K::Text, [](T& t, const A& a) { t.SetBitrate(a.name, a.text); }},
    {"aframes", K::Integer, [](T& t, const A& a) { t.FMaxFrames[1] = Int(a); }},
    {"aq", K::Number, [](T& t, const A& a) { t.FAudioQScale = static_cast<float>(a.number); }},
    {"ar", K::Integer, [](T& t, const A& a) { t.SetAudioSampleRate(Int(a)); }},
    {"ac", K::Integer, [](T& t, const A& a) { t.SetAudioChannels(Int(a)); }},
    {"an", K::Flag, [](T& t, const A&) { t.FAudioDisable = 1; }},
    {"acodec", K::Text, [](T& t, const A& a) { t.SetAudioCodec(a.text); }},
    {"atag", K::Text, [](T& t, const A& a) { t.SetAudioTag(a.text); }},
    {"vol", K::Integer, [](T& t, const A& a) { t.FAudioVolume = Int(a); }},
    {"newaudio", K::Flag, [](T& t, const A&) { AddStreamToLastOutput(t, &T::NewAudioStream); }},
    {"alang", K::Text, [](T& t, const A& a) { t.FAudioLanguage = a.text; }},
    {"sn", K::Flag, [](T& t, const A&) { t.FSubtitleDisable = 1; }},
    {"scodec", K::Text, [](T& t, const A& a) { t.SetSubtitleCodec(a.text); }},
    {"newsubtitle", K::Flag,
     [](T& t, const A&) { AddStreamToLastOutput(t, &T::NewSubtitleStream); }},
    {"slang", K::Text, [](T& t, const A& a) { t.FSubtitleLanguage = a.text; }},
    {"vc", K::Integer, [](T& t, const A& a) { t.FVideoChannel = Int(a); }},
    {"tvstd", K::Text, [](T& t, const A& a) { t.FVideoStandard = a.text; }},
    {"isync", K::Flag, [](T& t, const A&) { t.FInputSync = 1; }},
    {"muxdelay", K::Number,
     [](T& t, const A& a) { t.FMuxMaxDelay = static_cast<float>(a.number); }},
    {"muxpreload", K::Number,
     [](T& t, const A& a) { t.FMuxPreload = static_cast<float>(a.number); }},
    {"absf", K::Refused, nullptr},
    {"vbsf", K::Refused, nullptr},
    {"sbsf", K::Refused, nullptr},
    {"apre", K::Ignored, nullptr},
    {"vpre", K::Ignored, nullptr},
    {"spre", K::Ignored, nullptr},
};

}  // namespace

std::span<const OptionRow> OptionTable() {
    // The table has static storage, so the span and pointers to its rows stay valid for the whole
    // run.
    return kOptionTable;
}

// Scans from the top, so if a name were entered twice the later row would never be reached. The
// comparison covers the whole text: "v" does not find "vn" or "vcodec", and an empty name finds
// nothing.
const OptionRow* FindOptionRow(const std::string& name) {
    for (const auto& row : kOptionTable)
        if (name == row.name) return &row;
    return nullptr;
}

// Applies a single option at once, so the order of calls matters: target overwrites several
// settings together, such as FAudioChannels for vcd, and replaces what earlier options put there.
void TCustomFFmpeg::ApplyOption(const std::string& Name, const std::string& Value) {
    const OptionRow* row = FindOptionRow(Name);
    // An unknown name is not an error at this point; SetNamedOption receives it with the value as
    // raw text.
    if (!row) {
        SetNamedOption(Name, Value);
        return;
    }
    // Holds references to the caller's strings, so it is good only during this call. Both whole
    // and number start at 0, and a row should read only the one its kind fills in.
    OptionArgument argument{Name, Value};
    // There is no default case, so a new OptionKind needs its own case here; otherwise its rows
    // would be applied with whole and number still 0.
    switch (row->kind) {
        case OptionKind::Ignored:
            // Returning instead of breaking keeps control away from the null function pointer
            // below. The value is not looked at, so a malformed one goes unnoticed.
            Log(1, "Do nothing: option - " + Name);
            return;
        case OptionKind::Refused:
            throw FFMpegException("TODO: option - " + Name);
        // Nothing to read: a flag's function disregards Value, so "0" still triggers it, and a
        // text row gets Value with its blanks intact.
        case OptionKind::Flag:
        case OptionKind::Text:
            break;
        case OptionKind::Integer:
            // Hexadecimal is accepted too, so padcolor may be written "$FF8000" or "0xFF8000".
            argument.whole = ReadIntegerValue(Value);
            break;
        case OptionKind::Int64:
            // The 64-bit reader lets fs go beyond 2147483647, the limit for decimal text of the
            // Integer kind.
            argument.whole = ReadInt64Value(Value);
            break;
        case OptionKind::Number:
            argument.number = ReadNumberValue(Value);
            break;
        case OptionKind::Duration:
            argument.whole = ParseTimeText(Name, Value, true);
            break;
        case OptionKind::Date:
            argument.whole = ParseTimeText(Name, Value, false);
            break;
    }
    // Only rows with a function get here, so the pointer needs no null test. The function can
    // still refuse a value that was read correctly, as target does for an unknown type.
    row->apply(*this, argument);
}

}  // namespace vellasto
