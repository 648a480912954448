// What the probe reports about a file and about one of its video streams.
#pragma once

#include <cstdint>
#include <string>

namespace vellasto {

// Longest texts kept, in bytes (the records once held fixed, zero-terminated buffers).
inline constexpr size_t kProbeTagTextLimit = 511;
inline constexpr size_t kProbeGenreLimit = 31;
inline constexpr size_t kProbeCodecNameLimit = 31;
inline constexpr size_t kProbeLanguageLimit = 3;

// Numbers are copied from the container as they are, AV_NOPTS_VALUE included. Without an
// open file every number is -1 and every text empty.
struct TAVFileInfo {
    int64_t StartTime = -1;  // microseconds
    int64_t Duration = -1;   // microseconds
    int32_t BitRate = -1;    // bits per second
    int64_t Timestamp = -1;  // creation time, microseconds since 1970 (0 when the file has none)
    std::string Title;
    std::string Author;
    std::string Rights;
    std::string Comment;
    std::string Album;
    int32_t Year = -1;
    int32_t Track = -1;
    std::string Genre;
};

// Every field at its "unset" value until a video stream fills it.
struct TAVVideoStreamInfo {
    std::string Language;      // the stream's language code
    std::string CodecName;     // the codec's name as the library reports it
    int64_t StartTime = -1;    // in the stream's time base
    int64_t StartTimeUs = -1;  // microseconds
    int64_t Duration = -1;     // in the stream's time base
    int64_t DurationUs = -1;   // microseconds
    int32_t BitRate = -1;
    int32_t Height = -1;
    int32_t Width = -1;
    float DisplayAspect = -1.0f;  // Width x sample aspect ratio / Height
    int32_t PixelFormat = -1;     // the library's pixel format number
    int32_t FrameRateNum = -1;    // the stream's real base frame rate
    int32_t FrameRateDen = -1;
};

}  // namespace vellasto
