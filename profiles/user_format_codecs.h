// What a format of one's own may name: the encoders and containers it can choose from, and which
// encoders each container holds. Only what is listed here can be written, so a user's file can
// name nothing the program has not been tried with.
#pragma once

#include <array>
#include <string_view>

namespace vellasto {

// How an encoder's quality levels are given.
enum class LevelKind {
    Crf,       // a constant-quality number per level
    Bitrate,   // kbit/s per level
    Lossless,  // no levels
};

struct UserEncoder {
    std::string_view Name;  // the FFmpeg encoder's name, as the file writes it
    std::string_view Item;  // what the codec combo shows
    bool Video;
    LevelKind Levels;
    int MaxCrf;  // highest constant-quality value (Crf encoders)
};

inline constexpr std::array<UserEncoder, 15> UserEncoders{{
    {"libx264", "H264", true, LevelKind::Crf, 51},
    {"libx265", "H265", true, LevelKind::Crf, 51},
    {"libsvtav1", "AV1", true, LevelKind::Crf, 63},
    {"libvpx-vp9", "VP9", true, LevelKind::Crf, 63},
    {"libvpx", "VP8", true, LevelKind::Crf, 63},
    {"mpeg4", "MPEG4", true, LevelKind::Bitrate, 0},
    {"ffv1", "FFV1", true, LevelKind::Lossless, 0},
    {"aac", "AAC", false, LevelKind::Bitrate, 0},
    {"libopus", "OPUS", false, LevelKind::Bitrate, 0},
    {"libvorbis", "VORBIS", false, LevelKind::Bitrate, 0},
    {"libmp3lame", "MP3", false, LevelKind::Bitrate, 0},
    {"ac3", "AC3", false, LevelKind::Bitrate, 0},
    {"flac", "FLAC", false, LevelKind::Lossless, 0},
    {"pcm_s16le", "PCM", false, LevelKind::Lossless, 0},
    {"pcm_s24le", "PCM24", false, LevelKind::Lossless, 0},
}};

// A container and the encoders it holds, blank-separated; an empty video list means the
// container takes audio only.
struct UserContainer {
    std::string_view Name;  // the muxer's short name
    std::string_view VideoEncoders;
    std::string_view AudioEncoders;
};

inline constexpr std::array<UserContainer, 11> UserContainers{{
    {"mp4", "libx264 libx265 libsvtav1 libvpx-vp9 mpeg4", "aac libopus libmp3lame ac3"},
    {"mov", "libx264 libx265 mpeg4", "aac libmp3lame ac3 pcm_s16le pcm_s24le"},
    {"matroska", "libx264 libx265 libsvtav1 libvpx-vp9 libvpx mpeg4 ffv1",
     "aac libopus libvorbis libmp3lame ac3 flac pcm_s16le pcm_s24le"},
    {"webm", "libvpx-vp9 libvpx libsvtav1", "libopus libvorbis"},
    {"avi", "mpeg4 libx264 ffv1", "libmp3lame ac3 pcm_s16le"},
    {"ogg", "", "libvorbis libopus flac"},
    {"opus", "", "libopus"},
    {"flac", "", "flac"},
    {"mp3", "", "libmp3lame"},
    {"ipod", "", "aac"},
    {"wav", "", "pcm_s16le pcm_s24le"},
}};

// Encoder options a format file may set, for any encoder or container. Options that name files
// (x264-params and the like can write statistics files) are not among them.
inline constexpr std::array<std::string_view, 16> UserEncoderOptions{
    "preset",      "tune",     "profile",           "level",    "g",
    "bf",          "deadline", "cpu-used",          "row-mt",   "tile-columns",
    "application", "vbr",      "compression_level", "slicecrc", "context",
    "movflags",
};

const UserEncoder* FindUserEncoder(std::string_view name);
const UserContainer* FindUserContainer(std::string_view name);
// Whether the blank-separated list holds the name.
bool ListHolds(std::string_view list, std::string_view name);

}  // namespace vellasto
