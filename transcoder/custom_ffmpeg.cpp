/*
 * Brings a conversion task to a fresh state, releases what it holds and passes its log text on.
 * Reset runs Cleanup and ResetOptions first and only then allocates the contexts that hold named
 * options. Reset and Cleanup both do nothing until the codec libraries are loaded.
 */
#include "transcoder/custom_ffmpeg.h"

namespace vellasto {

// ---- life cycle ----

// Every field starts at its default (TTaskSettings and the initialisers of the class).
TCustomFFmpeg::TCustomFFmpeg() = default;

void TCustomFFmpeg::ResetOptions() {
    // Assigns only the settings base, so callbacks, run flags and library objects of the derived
    // class stay as they are.
    static_cast<TTaskSettings&>(*this) = TTaskSettings{};
}

void TCustomFFmpeg::Reset() {
    if (!CodecLibrariesLoaded()) return;
    Cleanup();
    ResetOptions();
    FRunning = false;
    FStopRequested = false;
    FFinished = false;
    FTerminated = false;
    for (int kind = 0; kind < kCodecOptKinds; ++kind) {
        // The slot index doubles as the media type, so the loop order must match AVMediaType.
        FCodecOpts[kind].reset(ff::avcodec_alloc_context3(nullptr));
        // The option-holding contexts carry the defaults of their media kind.
        if (FCodecOpts[kind]) FCodecOpts[kind]->codec_type = static_cast<AVMediaType>(kind);
    }
    FFormatOpts.reset(ff::avformat_alloc_context());
    // The 16x16 size is nominal, as this context serves to hold scaler options. FSwsFlags already
    // has its default value, because ResetOptions ran before.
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
    FCodecPrivateOpts.clear();
    FFormatPrivateOpts.clear();
    FVideoCodecName.clear();
    FAudioCodecName.clear();
    FSubtitleCodecName.clear();
    FVideoStandard.clear();
    FVideoRcOverride.clear();
    FAudioLanguage.clear();
    FSubtitleLanguage.clear();
    ReleaseHookModules();
}

void TCustomFFmpeg::ReleaseHookModules() {
    ReleaseFrameHooks(FHookModules);
}

// Without a callback the text is dropped. The callback runs on the calling thread, which in a
// threaded run can be the worker.
void TCustomFFmpeg::Log(int Level, const std::string& Text) {
    if (FLogProc) FLogProc(this, Level, Text);
}

}  // namespace vellasto
