// The settings of one conversion task, with their defaults: every option changes a field
// here, and ResetOptions returns them all to these values. Names as in the option model.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "codecs/codec_libraries.h"

namespace vellasto {

// Fixed limits of the option model.
constexpr int kMaxFiles = 20;         // input files, and output files
constexpr int kMaxStreams = 20;       // streams per output file ("MAX_STREAMS(%d)")
constexpr int kMaxStreamMaps = 20;    // "map"
constexpr int kMaxMetaDataMaps = 20;  // "map_meta_data"
constexpr int kCodecOptKinds = 5;     // video, audio, data, subtitle, attachment
constexpr int kQpHistogramSize = 52;  // quantiser histogram of the progress report
constexpr int kLambdaPerQp = 118;     // one quantiser step in the library's lambda units
constexpr int kNoFrameLimit = std::numeric_limits<int>::max();

// The answer of the before-hook, and the frame-hook state of a run.
enum THookAction { haContinue, haIgnore, haStop };

struct TStreamMap {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SyncFileIndex = 0;
    int SyncStreamIndex = 0;
};

struct TMetaDataMap {
    int OutFile = 0;
    int InFile = 0;
};

// One hook time range, microseconds.
struct THookRange {
    int64_t Start = 0;
    int64_t Stop = 0;
};

// Written by the option setters on the thread that prepares the task; a run copies what it
// reads when it starts (TRunSettings) and keeps its own state apart (TRunCounters, hooks).
struct TTaskSettings {
    // Files and maps (the library objects themselves live in TCustomFFmpeg)
    int FInputFileCount = 0;
    std::array<int64_t, kMaxFiles> FInputTSOffsets{};                         // microseconds
    std::array<std::array<double, kMaxStreams>, kMaxFiles> FInputTSScales{};  // 0 = not set
    int FOutputFileCount = 0;
    std::array<TStreamMap, kMaxStreamMaps> FStreamMaps{};
    int FStreamMapCount = 0;
    std::array<TMetaDataMap, kMaxMetaDataMaps> FMetaDataMaps{};
    int FMetaDataMapCount = 0;
    const AVInputFormat* FInputFormat = nullptr;
    const AVOutputFormat* FOutputFormat = nullptr;

    // Picture geometry
    int FFrameWidth = 0;
    int FFrameHeight = 0;
    float FFrameAspectRatio = 0;
    int FFramePixFmt = -1;  // AVPixelFormat, -1 none
    int FFramePadTop = 0, FFramePadBottom = 0, FFramePadLeft = 0, FFramePadRight = 0;
    std::array<int, 3> FPadColor{16, 128, 128};  // Y, U, V
    int FFrameTopBand = 0, FFrameBottomBand = 0, FFrameLeftBand = 0, FFrameRightBand = 0;
    int CropWidth() const { return FFrameLeftBand + FFrameRightBand; }
    int CropHeight() const { return FFrameTopBand + FFrameBottomBand; }
    int PadWidth() const { return FFramePadLeft + FFramePadRight; }
    int PadHeight() const { return FFramePadTop + FFramePadBottom; }

    // Video encoding
    std::array<int, 3> FMaxFrames{kNoFrameLimit, kNoFrameLimit, kNoFrameLimit};  // v, a, data
    AVRational FFrameRate{0, 0};                                                 // 0/0 none
    float FVideoQScale = 0;
    std::vector<uint16_t> FIntraMatrix;  // 64 entries, empty = none
    std::vector<uint16_t> FInterMatrix;
    std::string FVideoRcOverride;  // empty = none
    int FVideoDisable = 0;
    int FVideoDiscard = 0;
    std::string FVideoCodecName;  // empty = none
    uint32_t FVideoCodecTag = 0;
    int FSameQuality = 0;
    int FDoDeinterlace = 0;
    int FTopFieldFirst = -1;
    int FMeThreshold = 0;
    int FIntraDcPrecision = 8;
    int FIntraOnly = 0;
    int FQpHist = 0;
    int FVideoGlobalHeader = 0;  // bit 1: global header, bit 2: local header
    int FVideoChannel = 0;
    std::string FVideoStandard;

    // Audio
    int FAudioSampleRate = 44100;
    int FAudioChannels = 2;
    float FAudioQScale = -99999.0f;
    int FAudioDisable = 0;
    std::string FAudioCodecName;
    uint32_t FAudioCodecTag = 0;
    std::string FAudioLanguage;
    int FAudioVolume = 256;
    int FAudioSyncMethod = 0;
    float FAudioDriftThreshold = 0.1f;

    // Subtitles
    int FSubtitleDisable = 0;
    std::string FSubtitleCodecName;
    std::string FSubtitleLanguage;

    // Stream copy and synchronisation
    int FAudioStreamCopy = 0, FVideoStreamCopy = 0, FSubtitleStreamCopy = 0;
    int FVideoSyncMethod = -1;
    bool FCopyTS = false;
    int FShortest = 0;
    int FInputSync = 0;
    float FDtsDeltaThreshold = 10.0f;
    int FRateEmu = 0;
    int FLoopInput = 0;
    int FLoopOutput = -1;

    // Muxing, timing and metadata
    float FMuxPreload = 0.5f;
    float FMuxMaxDelay = 0.7f;
    int64_t FRecordingTime = std::numeric_limits<int64_t>::max();
    int64_t FStartTime = 0;
    int64_t FRecTimestamp = 0;  // seconds since 1970 UTC
    int64_t FInputTSOffset = 0;
    int64_t FLimitFileSize = 0;
    int FProgramID = 0;
    std::string FTitle, FAuthor, FCopyright, FComment, FGenre, FAlbum;
    int FYear = 0, FTrack = 0;
    int FTotalDuration = -1;  // ms

    // Diagnostics and passes
    int FVerbose = 1;
    int FDoHexDump = 0, FDoPktDump = 0;
    int FDoPSNR = 0;
    int FDoPass = 0;
    std::string FPassLogFileName;
    std::string FVStatsFileName;  // empty = none
    int FThreadCount = 1;
    // Audio conversion and encoding on a thread of their own while the picture is encoded,
    // when the run allows it (the output is the same either way).
    bool FAudioThread = true;
    int FPgmyuvHack = 0;
    int FSwsFlags = SWS_BICUBIC;

    // Frame hooks: plug-ins added ("vhook"), the custom hook's picture format and the time
    // ranges the plug-ins work in
    bool FUsingVHook = false;
    int FHookBitmapFormat = 24;           // bits per pixel
    int FHookPixFmt = AV_PIX_FMT_BGR24;   // 3
    std::vector<THookRange> FHookRanges;  // sorted by Stop
};

}  // namespace vellasto
