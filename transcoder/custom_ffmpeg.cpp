#include "transcoder/custom_ffmpeg.h"

namespace vellasto {

// ---- life cycle ----

TCustomFFmpeg::TCustomFFmpeg() {
    FReportInterval = 500000;
    FRunning = false;
    FStopRequested = false;
    FFinished = false;
    FTerminated = false;
    FTotalDuration = -1;
    ResetOptions();
}

void TCustomFFmpeg::ResetOptions() {
    // Files and maps (the objects themselves are released by Cleanup, not here).
    FInputFileCount = 0;
    FInputTSOffsets.fill(0);
    for (auto& row : FInputTSScales) row.fill(0.0);
    FOutputFileCount = 0;
    FStreamMaps.fill(TStreamMap{});
    FStreamMapCount = 0;
    FMetaDataMaps.fill(TMetaDataMap{});
    FMetaDataMapCount = 0;
    FInputFormat = nullptr;
    FOutputFormat = nullptr;

    // Picture geometry
    FFrameWidth = 0;
    FFrameHeight = 0;
    FFrameAspectRatio = 0;
    FFramePixFmt = -1;
    FFramePadTop = FFramePadBottom = FFramePadLeft = FFramePadRight = 0;
    FPadColor = {16, 128, 128};
    FFrameTopBand = FFrameBottomBand = FFrameLeftBand = FFrameRightBand = 0;

    // Video encoding
    FMaxFrames.fill(std::numeric_limits<int>::max());
    FFrameRate = AVRational{0, 0};
    FVideoQScale = 0;
    FVideoDisable = 0;
    FVideoDiscard = 0;
    FVideoCodecTag = 0;
    FSameQuality = 0;
    FDoDeinterlace = 0;
    FTopFieldFirst = -1;
    FMeThreshold = 0;
    FIntraDcPrecision = 8;
    FIntraOnly = 0;
    FQpHist = 0;
    FVideoGlobalHeader = 0;
    FVideoChannel = 0;

    // Audio
    FAudioSampleRate = 44100;
    FAudioChannels = 2;
    FAudioQScale = -99999.0f;
    FAudioDisable = 0;
    FAudioCodecTag = 0;
    FAudioLanguage.clear();
    FAudioVolume = 256;
    FAudioSyncMethod = 0;
    FAudioDriftThreshold = 0.1f;

    // Subtitles
    FSubtitleDisable = 0;
    FSubtitleLanguage.clear();

    // Stream copy and synchronisation
    FAudioStreamCopy = FVideoStreamCopy = FSubtitleStreamCopy = 0;
    FVideoSyncMethod = -1;
    FCopyTS = false;
    FShortest = 0;
    FInputSync = 0;
    FDtsDeltaThreshold = 10.0f;
    FRateEmu = 0;
    FLoopInput = 0;
    FLoopOutput = -1;

    // Muxing, timing and metadata
    FMuxPreload = 0.5f;
    FMuxMaxDelay = 0.7f;
    FRecordingTime = std::numeric_limits<int64_t>::max();
    FStartTime = 0;
    FRecTimestamp = 0;
    FInputTSOffset = 0;
    FLimitFileSize = 0;
    FProgramID = 0;
    FTitle.clear();
    FAuthor.clear();
    FCopyright.clear();
    FComment.clear();
    FGenre.clear();
    FAlbum.clear();
    FYear = 0;
    FTrack = 0;

    // Diagnostics and passes
    FVerbose = 1;
    FDoHexDump = FDoPktDump = 0;
    FDoPSNR = 0;
    FDoPass = 0;
    FPassLogFileName.clear();
    FThreadCount = 1;
    FPgmyuvHack = 0;

    // Named options
    FSwsFlags = SWS_BICUBIC;
    FOptNameCount = static_cast<int>(FOptNames.size());

    // Run-time state
    FUsingVHook = false;
    FVideoSize = FAudioSize = FExtraSize = 0;
    FFramesDup = FFramesDrop = 0;
    FTimerStart = 0;
    FBitBufferSize = 262144;
    FQpHistogram.fill(0);
    FHookBitmapFormat = 24;
    FHookPixFmt = AV_PIX_FMT_BGR24;
    FHookFrameNumber = 0;
    FHookState = haContinue;
    FHookRanges.clear();
    FHookRangeIndex = 0;
    FHookRangeCount = 0;
}

void TCustomFFmpeg::Reset() {
    if (!CodecLibrariesLoaded()) return;
    Cleanup();
    ResetOptions();
    FRunning = false;
    FStopRequested = false;
    FFinished = false;
    FTerminated = false;
    FTotalDuration = -1;
    for (int kind = 0; kind < kCodecOptKinds; ++kind) {
        FCodecOpts[kind].reset(ff::avcodec_alloc_context3(nullptr));
        // The option-holding contexts carry the defaults of their media kind.
        if (FCodecOpts[kind]) FCodecOpts[kind]->codec_type = static_cast<AVMediaType>(kind);
    }
    FFormatOpts.reset(ff::avformat_alloc_context());
    FSwsOpts.reset(ff::sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P,
                                      FSwsFlags, nullptr, nullptr, nullptr));
}

void TCustomFFmpeg::Cleanup() {
    if (!CodecLibrariesLoaded()) return;
    for (auto& opts : FCodecOpts) opts.reset();
    FFormatOpts.reset();
    FSwsOpts.reset();
    // Encoder contexts before their files; every slot, whatever the counts say.
    for (int i = 0; i < kMaxFiles; ++i) {
        FOutputCodecs[i].clear();
        FOutputFiles[i].reset();
    }
    FOutputFileCount = 0;
    for (int i = 0; i < kMaxFiles; ++i) {
        FInputCodecs[i].clear();
        FInputFiles[i].reset();
    }
    FInputFileCount = 0;
    FIntraMatrix.clear();
    FInterMatrix.clear();
    FVStatsFile.reset();
    FVStatsFileName.clear();
    FOptNames.clear();
    FOptNameCount = 0;
    FCodecPrivateOpts.clear();
    FFormatPrivateOpts.clear();
    FVideoCodecName.clear();
    FAudioCodecName.clear();
    FSubtitleCodecName.clear();
    FVideoStandard.clear();
    FVideoRcOverride.clear();
    FAudioLanguage.clear();
    FSubtitleLanguage.clear();
    FBitBuffer.clear();
    FBitBuffer.shrink_to_fit();
    ReleaseHookModules();
    FHookBitmap.reset();
    FHookBuffer.reset();
    FHookBufferSize = 0;
    FHookBuffer2.reset();
    FHookBuffer2Size = 0;
    FHookToRGB.reset();
    FHookFromRGB.reset();
}

void TCustomFFmpeg::ReleaseHookModules() {
    ReleaseFrameHooks(FHookModules);
}

void TCustomFFmpeg::Log(int Level, const std::string& Text) {
    if (FLogProc) FLogProc(this, Level, Text);
}

}  // namespace vellasto
