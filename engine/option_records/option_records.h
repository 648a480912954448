// Records that describe one conversion task's input and output file.
//
// A caller initialises a record with InitInputOptions / InitOutputOptions and fills only the
// fields it cares about; a field left at its default is not applied by the engine, so the
// transcoder's own defaults hold for it. Times are milliseconds, bitrates bits per second.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellasto {

// Zero-terminated fixed character arrays of the output record (metadata texts).
using TMetadataText = std::array<char, 512>;
using TGenreText = std::array<char, 32>;

struct TInputOptions {
    std::string FileName;      // filled by the engine from AddInputFile when empty
    std::string FileFormat;    // forced input format short name; empty: detect
    int32_t StartTime = -1;    // ms; applied when > 0
    int32_t ProgramID = -1;    // applied when >= 0
    std::string ExtraOptions;  // lines of name=value, applied before the fields
};

struct TOutputOptions {
    std::string FileName;      // filled by SetOutputFile when empty
    std::string FileFormat;    // output format short name; empty: the file name decides
    int32_t PacketSize = -1;   // > 0: "packetsize"
    int32_t MuxRate = -1;      // > 0: "muxrate"
    float MuxDelay = -1.0f;    // seconds; > 0
    float MuxPreload = -1.0f;  // seconds; > 0
    std::string AudioCodec;    // encoder name or "copy"
    bool DisableAudio = false;
    int32_t AudioVolume = -1;            // >= 0 (256 = unchanged)
    int32_t AudioChannels = -1;          // > 0
    int32_t AudioSampleRate = -1;        // Hz; > 0
    int32_t AudioBitrate = -1;           // bits/s; > 0: "ab"
    int32_t AudioBitrateTolerance = -1;  // > 0: "abt"
    std::string AudioLanguage;           // always applied
    int32_t AudioSyncMethod = 0;         // always applied
    std::string AudioTag;                // four characters
    std::string VideoCodec;              // encoder name or "copy"
    bool DisableVideo = false;
    std::string FrameRate;         // e.g. "25", "30000/1001"
    std::string FrameSize;         // e.g. "320x240"
    std::string FrameAspectRatio;  // e.g. "4:3"
    int32_t CropTop = -1;
    int32_t CropBottom = -1;
    int32_t CropLeft = -1;
    int32_t CropRight = -1;
    int32_t PadTop = -1;
    int32_t PadBottom = -1;
    int32_t PadLeft = -1;
    int32_t PadRight = -1;
    int32_t PadColor = 0;                // colour value, red in the lowest byte; always applied
    int32_t GroupPictureSize = -1;       // > 0: "gop"
    int32_t VideoBitrate = -1;           // bits/s; > 0: "vb"
    int32_t VideoMaxRate = -1;           // > 0: "maxrate"
    int32_t VideoMinRate = -1;           // > 0: "minrate"
    int32_t VideoBitrateTolerance = -1;  // > 0: "bt"
    int32_t VideoBufferSize = -1;        // > 0: "bufsize"
    int32_t VideoSyncMethod = -1;        // always applied
    std::string VideoTag;                // four characters
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;  // always applied
    bool CopyTimestamps = false;   // always applied
    int32_t RecordingTime = -1;    // ms; > 0
    double Timestamp = -1.0;  // local date-time, days since 1899-12-30; 0 = now; < 0 not applied
    int32_t Year = -1;
    int32_t Track = -1;
    TMetadataText Title{};
    TMetadataText Author{};
    TMetadataText Copyright{};
    TMetadataText Comment{};
    TMetadataText Album{};
    TGenreText Genre{};
    int32_t TargetType = 0;         // 0 none, 1 VCD, 2 SVCD, 3 DVD
    int32_t TargetNorm = 0;         // 0 automatic, 1 PAL, 2 NTSC; other values automatic
    int32_t TargetDefaultNorm = 1;  // 1 PAL, any other value NTSC
    bool CustomHook = false;
    bool BeforeHook = false;     // used only when CustomHook is false
    std::string HookTimeRanges;  // used only when both hook flags are false
    std::string ExtraOptions;    // lines of name=value, applied before the fields
};

// Set every field to its default (strings emptied, fixed arrays zero-filled).
void InitInputOptions(TInputOptions& options);
void InitOutputOptions(TOutputOptions& options);

// Store text into a fixed array, cut to leave room for the ending zero; the rest is zeroed.
template <std::size_t N>
void SetFixedText(std::array<char, N>& target, std::string_view text) {
    target.fill('\0');
    const std::size_t count = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(target.data(), count);
}

// The text of a fixed array, up to its first zero (at most the whole array).
template <std::size_t N>
std::string FixedText(const std::array<char, N>& source) {
    std::size_t length = 0;
    while (length < N && source[length] != '\0') {
        ++length;
    }
    return std::string(source.data(), length);
}

}  // namespace vellasto
