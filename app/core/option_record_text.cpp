/*
 * Renders an output settings record as Name=value lines and reduces those lines to a short digest.
 * OptionRecordLines fixes the order and spelling of the fields; OutputSettingsDigest hashes
 * exactly that text, except the file name. The digest therefore depends on how values are printed:
 * a change to a field's name, position or number format changes the digests of otherwise equal
 * settings, and digests stored earlier no longer match.
 */
#include "app/core/option_record_text.h"

#include <cstdint>
#include <cstdio>

namespace vellasto {

namespace {

// %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 2.0 gives "2".
// Values that agree in those digits give the same line.
std::string Real(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::string Flag(bool value) {
    return value ? "True" : "False";
}

// Keeps one field a line: a line break inside a value is shown as "\n".
std::string OneLine(const std::string& text) {
    // Carriage returns are dropped, so text with CR LF line ends gives the same line, and the same
    // digest, as text with LF alone.
    std::string line;
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c != '\r')
            line += c;
    }
    return line;
}

}  // namespace

std::vector<std::string> OptionRecordLines(const TOutputOptions& o) {
    // A new setting must be added here to show in the lines and to count in the digest.
    const std::pair<const char*, std::string> fields[] = {
        {"FileName", o.FileName},
        {"FileFormat", o.FileFormat},
        {"PacketSize", std::to_string(o.PacketSize)},
        {"MuxRate", std::to_string(o.MuxRate)},
        {"MuxDelay", Real(o.MuxDelay)},
        {"MuxPreload", Real(o.MuxPreload)},
        {"AudioCodec", o.AudioCodec},
        {"DisableAudio", Flag(o.DisableAudio)},
        {"AudioVolume", std::to_string(o.AudioVolume)},
        {"AudioChannels", std::to_string(o.AudioChannels)},
        {"AudioSampleRate", std::to_string(o.AudioSampleRate)},
        {"AudioBitrate", std::to_string(o.AudioBitrate)},
        {"AudioBitrateTolerance", std::to_string(o.AudioBitrateTolerance)},
        {"AudioLanguage", o.AudioLanguage},
        {"AudioSyncMethod", std::to_string(o.AudioSyncMethod)},
        {"AudioTag", o.AudioTag},
        {"VideoCodec", o.VideoCodec},
        {"DisableVideo", Flag(o.DisableVideo)},
        {"FrameRate", o.FrameRate},
        {"FrameSize", o.FrameSize},
        {"FrameAspectRatio", o.FrameAspectRatio},
        {"CropTop", std::to_string(o.CropTop)},
        {"CropBottom", std::to_string(o.CropBottom)},
        {"CropLeft", std::to_string(o.CropLeft)},
        {"CropRight", std::to_string(o.CropRight)},
        {"PadTop", std::to_string(o.PadTop)},
        {"PadBottom", std::to_string(o.PadBottom)},
        {"PadLeft", std::to_string(o.PadLeft)},
        {"PadRight", std::to_string(o.PadRight)},
        {"PadColor", std::to_string(o.PadColor)},
        {"GroupPictureSize", std::to_string(o.GroupPictureSize)},
        {"VideoBitrate", std::to_string(o.VideoBitrate)},
        {"VideoMaxRate", std::to_string(o.VideoMaxRate)},
        {"VideoMinRate", std::to_string(o.VideoMinRate)},
        {"VideoBitrateTolerance", std::to_string(o.VideoBitrateTolerance)},
        {"VideoBufferSize", std::to_string(o.VideoBufferSize)},
        {"VideoSyncMethod", std::to_string(o.VideoSyncMethod)},
        {"VideoTag", o.VideoTag},
        {"DisableSubtitle", Flag(o.DisableSubtitle)},
        {"SubtitleLanguage", o.SubtitleLanguage},
        {"CopyTimestamps", Flag(o.CopyTimestamps)},
        {"RecordingTime", std::to_string(o.RecordingTime)},
        {"Timestamp", Real(o.Timestamp)},
        {"Year", std::to_string(o.Year)},
        {"Track", std::to_string(o.Track)},
        {"Title", FixedText(o.Title)},
        {"Author", FixedText(o.Author)},
        {"Copyright", FixedText(o.Copyright)},
        {"Comment", FixedText(o.Comment)},
        {"Album", FixedText(o.Album)},
        {"Genre", FixedText(o.Genre)},
        {"TargetType", std::to_string(o.TargetType)},
        {"TargetNorm", std::to_string(o.TargetNorm)},
        {"TargetDefaultNorm", std::to_string(o.TargetDefaultNorm)},
        {"CustomHook", Flag(o.CustomHook)},
        {"BeforeHook", Flag(o.BeforeHook)},
        {"HookTimeRanges", o.HookTimeRanges},
        {"ExtraOptions", OneLine(o.ExtraOptions)},
    };
    std::vector<std::string> lines;
    for (const auto& [name, value] : fields) lines.push_back(std::string(name) + "=" + value);
    return lines;
}

std::string OutputSettingsDigest(const TOutputOptions& options) {
    // FNV-1a over the lines, as 16 hex digits.
    uint64_t hash = 14695981039346656037ull;
    for (const std::string& line : OptionRecordLines(options)) {
        // rfind with position 0 tests only the start of the line. Leaving the name out lets two
        // outputs with the same settings share a digest.
        if (line.rfind("FileName=", 0) == 0) continue;
        // The added line feed marks where a line ends, so "ab", "c" and "a", "bc" do not feed the
        // same bytes. unsigned char keeps bytes above 127 from being sign-extended before the XOR.
        for (const unsigned char c : line + "\n") {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    }
    // Room for 16 digits and the terminating null; %016llx pads with leading zeros so that each
    // digest has the same length.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

}  // namespace vellasto
