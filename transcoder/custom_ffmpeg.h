// TCustomFFmpeg: the transcoder of one conversion task. A task is one input file, one output
// file and a set of named options (the FFmpeg command-line tool's names, without the dash);
// every option changes a field below. Options applied before OpenInputFile shape how the
// input is opened, options applied before OpenOutputFile shape the output and its streams,
// and StartConversion runs the transcode once, on a worker thread or inline.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "codecs/codec_libraries.h"
#include "codecs/frame_hook.h"
#include "transcoder/ffmpeg_exception.h"
#include "transcoder/library_owners.h"
#include "transcoder/run_counters.h"
#include "transcoder/stream_figures.h"
#include "transcoder/task_settings.h"
#include "transcoder/video/bgr_bitmap.h"

namespace vellasto {

// Worker thread priorities, lowest first (per-thread nice values on Linux).
enum class TConvertPriority { idle, lowest, lower, normal };

class TCustomFFmpeg;
class TFFmpegThread;

// Callbacks; Sender is the transcoder. Level: -1 run-ending error, 0 error, 1 information.
using TLogProc = std::function<void(TCustomFFmpeg* Sender, int Level, const std::string& Msg)>;
using TProgressProc = std::function<void(TCustomFFmpeg* Sender, int AFrameNumber, int AFPS,
                                         int ACurrentDuration, float AQuality, float ABitRate,
                                         int64_t ACurrentSize, int ATotalOutputDuration)>;
using TTerminateProc = std::function<void(TCustomFFmpeg* Sender)>;
using TBeforeHookProc =
    std::function<void(TCustomFFmpeg* Sender, int64_t APTS, THookAction& AHookAction)>;
using TCustomHookProc =
    std::function<void(TCustomFFmpeg* Sender, TBgrBitmap* ABitmap, int AFrameNumber, int64_t APTS,
                       bool& AUpdate, bool& AStopHook)>;

// A named library option that is private to some codec or container (not in the generic
// option set). Kept as text and applied to each object whose class knows the name.
struct TPrivateOption {
    std::string Name;
    std::string Value;
    int Flags = 0;  // AV_OPT_FLAG_* of the option as found
};

// Decoder side of one input stream, prepared by OpenInputFile: a codec context filled from
// the stream's parameters with the named decoding options, thread count and the overrides
// of the open step. Transcode opens it (under CodecLock).
struct TInputStreamCodec {
    CodecContextPtr Codec;
    int RateEmu = 0;  // read at the input's own rate ("re")
};

// Encoder side of one output stream, prepared by New*Stream: every encoder setting lives in
// Codec (codec id, type, size, rates, flags, named options incl. private ones, overrides).
// Transcode opens it, or, for a copied stream, copies the input's parameters instead.
struct TOutputStreamCodec {
    CodecContextPtr Codec;
    bool StreamCopy = false;  // the stream is copied, not re-encoded
    float Quality = 0;        // the stream's quality in lambda units (118 x qscale)
    // AMR-NB requested but the bound libavcodec has no AMR-NB encoder: the transcode
    // encodes through libopencore-amrnb (TAmrNbEncoder) instead of avcodec_open2.
    bool OwnAmrNbEncoder = false;
};

class TCustomFFmpeg : public TTaskSettings {
public:
    // Create: defaults, run flags cleared, no library object allocated.
    TCustomFFmpeg();
    // Destroy: RequestStop, wait for the worker (10 x 100 ms, then on until it ends), Cleanup.
    virtual ~TCustomFFmpeg();
    TCustomFFmpeg(const TCustomFFmpeg&) = delete;
    TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

    // ---- life cycle ----
    // Allocates the option objects (five codec contexts, container, scaler) after Cleanup
    // and ResetOptions; does nothing while the codec libraries are not bound.
    void Reset();
    // Every option field to its default; frees nothing.
    void ResetOptions();
    // Releases every library object and file (empty output files are deleted); safe twice.
    void Cleanup();
    // Calls FLogProc when one is set.
    void Log(int Level, const std::string& Text);

    // ---- named library options (names the option table does not know) ----
    bool SetNamedOption(const std::string& Name, const std::string& Value);
    void SetNamedOptionText(const std::string& Name, const std::string& Value);
    void SetNamedOptionInt(const std::string& Name, int Value);
    // Copies every option named in FOptNames whose flags contain all of Flags from Source
    // to Target (both objects starting with an AVClass pointer). Private options kept in
    // FCodecPrivateOpts / FFormatPrivateOpts are applied by the stream and file creators.
    void CopyNamedOptions(void* Target, void* Source, int Flags);
    // Sets the kept private options whose flags contain all of Flags on Target (a codec's or
    // container's priv_data); names Target's class does not know are skipped.
    static void ApplyPrivateOptions(void* Target, const std::vector<TPrivateOption>& Options,
                                    int Flags);
    // Microseconds; raises "Invalid %s specification for %s: %s".
    int64_t ParseTimeText(const std::string& OptionName, const std::string& Value, bool IsDuration);
    // Empty name: CodecID := AV_CODEC_ID_NONE, True. Unknown: FLastError "Unknown %s '%s'";
    // other media kind: "Invalid %s type '%s'". Old encoder names the library no longer has
    // are tried through an alias table ("libfaac" -> "aac", ...).
    bool FindCodec(const std::string& Name, AVMediaType Kind, bool Encoder, AVCodecID& CodecID);
    // The codec FindCodec resolves a name to (through the alias table), or nullptr. An
    // encoder named by the user wins over the default encoder of its codec id ("libxvid"
    // rather than "mpeg4").
    static const AVCodec* FindNamedCodec(const std::string& Name, bool Encoder);

    // ---- option dispatcher and typed setters ----
    // Exact, case-sensitive match against the 103 names; unknown names go to SetNamedOption.
    void ApplyOption(const std::string& Name, const std::string& Value);

    void SetFormat(const std::string& Name);
    void SetInputFormat(const std::string& Name);
    void SetOutputFormat(const std::string& Name);
    void SetVerbose(int N);
    void SetBitrate(const std::string& Name, const std::string& Value);
    void SetFrameRate(const std::string& Text);
    void SetFrameSize(const std::string& Text);
    void SetAspectRatio(const std::string& Text);
    void SetPixelFormat(const std::string& Name);
    void SetCropTop(int N);
    void SetCropBottom(int N);
    void SetCropLeft(int N);
    void SetCropRight(int N);
    void SetPadTop(int N);
    void SetPadBottom(int N);
    void SetPadLeft(int N);
    void SetPadRight(int N);
    void SetPadColor(int C);  // red in the lowest byte
    void SetQScale(double X);
    void SetVideoCodec(const std::string& Name);
    void SetAudioCodec(const std::string& Name);
    void SetSubtitleCodec(const std::string& Name);
    void SetVideoTag(const std::string& Text);
    void SetAudioTag(const std::string& Text);
    void SetAudioSampleRate(int N);
    void SetAudioChannels(int N);
    void SetPass(int N);
    void SetRecordingTimeMs(int64_t Ms);
    void SetVStats();
    void AddVideoHook(const std::string& Value);
    void AddStreamMap(const std::string& Text);
    void AddMetaDataMap(const std::string& Text);
    void SetInputTSScale(const std::string& Text);
    void SetMatrix(const std::string& Text, std::vector<uint16_t>& Matrix);
    void SetTitle(const std::string& Text);
    void SetAuthor(const std::string& Text);
    void SetCopyright(const std::string& Text);
    void SetComment(const std::string& Text);
    void SetGenre(const std::string& Text);
    void SetAlbum(const std::string& Text);
    // Setters without an option name (option records only).
    void SetStartOffset(int64_t Microseconds);  // when > 0
    void SetProgramID(int N);                   // when >= 0
    void SetAudioVolume(int N);                 // when >= 0
    void SetAudioSyncMethod(int N);
    void SetVideoSyncMethod(int N);
    void SetMuxMaxDelay(double X);  // when > 0
    void SetMuxPreload(double X);   // when > 0
    void SetYear(int N);            // when > 0
    void SetTrack(int N);           // when > 0

    // ---- input, output, streams, targets ----
    // Opens the input with the options current now; False with FLastError on failure.
    // An input named *.avs holding the two-line DirectShowSource wrapper script opens the
    // media file it names, its video presented at the script's fps.
    bool OpenInputFile(const std::string& FileName);
    void CheckInputKinds(bool& HasVideo, bool& HasAudio, bool& HasSubtitle);
    void NewVideoStream(AVFormatContext* Output);
    void NewAudioStream(AVFormatContext* Output);
    void NewSubtitleStream(AVFormatContext* Output);
    // Creates the output container with its streams and opens the file for writing.
    bool OpenOutputFile(const std::string& FileName);
    // The file under output Index, or nullptr when its format writes none.
    OutputFileIO* OutputIO(int Index) const;
    // Removes every output file written so far: what a failed run leaves is no result.
    void DiscardOutputFiles();
    // Presets vcd, svcd, dvd, dv, dv50; Norm "pal", "ntsc", "film" or anything else = auto.
    void SetTarget(const std::string& TargetType, const std::string& Norm,
                   const std::string& DefaultNorm);
    void SetTargetText(const std::string& Text);  // "pal-vcd", "ntsc-dvd", "vcd", ...

    // ---- run control ----
    // Returns the worker (created suspended: call its Resume) when Threaded, else runs the
    // whole conversion inside the call and returns nullptr. nullptr also when the task
    // is running or terminated already, or when the start failed (reported as terminated).
    TFFmpegThread* StartConversion(bool Threaded, TConvertPriority Priority);
    // The run body: Transcode, errors recorded, codecs closed, Cleanup, ReportTerminated.
    void Run();
    void ReportTerminated();
    void Stop();
    void Pause();
    void Resume();
    void RequestStop();
    // Safe point of the worker: blocks while the task is paused (never call it while
    // holding CodecLock or an engine lock). Returns at once when not paused.
    void WaitWhilePaused();
    // A pause was asked for and not yet lifted.
    bool Paused() const;
    // The worker has reached a safe point and is waiting there (sends no events now).
    bool WorkerParked() const { return workerParked_.load(); }
    // Asks the task to stop and waits until its worker and any termination report have
    // ended (a bounded wait of 10 x 100 ms, then on). A derived class whose callbacks use
    // its own members calls this first in its destructor.
    void WaitForWorker();

    // ---- transcode run (written with the run: transcode_*.cpp and friends) ----
    // One conversion run over FInputFiles/FOutputFiles/FStreamMaps; raises FFMpegException.
    void Transcode();
    // Close every codec the run opened and that is still open (under CodecLock).
    void CloseOpenEncoders();
    void CloseOpenDecoders();

    // ---- reporting (progress_report.cpp) ----
    // OutputStreams: the run's output-stream table in table order (see TOutputStreamView).
    struct TOutputStreamView {
        AVFormatContext* File = nullptr;   // the output file
        AVStream* Stream = nullptr;        // the muxer's stream
        AVCodecContext* Codec = nullptr;   // its encoder context (the settings when copied)
        bool EncodingNeeded = false;       // false: copied
        int64_t LastPts = AV_NOPTS_VALUE;  // end of the last packet written, stream tb
        TStreamFigures Figures;            // quality: lambda; picture type: AVPictureType
    };
    // Counters: the run's (the quantiser histogram is advanced here).
    void ReportProgress(const std::vector<TOutputStreamView>& OutputStreams, TRunCounters& Counters,
                        bool Final);
    void WriteVideoStats(const TOutputStreamView& OutputStream, int FrameSize,
                         const TRunCounters& Counters);
    // The counters of the last run, kept when it ended (zero before any run).
    const TRunCounters& LastRunCounters() const { return lastRunCounters_; }
    void KeepRunCounters(const TRunCounters& Counters) { lastRunCounters_ = Counters; }

    // ===================== state (settings: TTaskSettings) =====================
    // Library objects of the task, written while it is prepared and used by its run.
    std::array<InputContextPtr, kMaxFiles> FInputFiles;
    std::array<std::vector<TInputStreamCodec>, kMaxFiles> FInputCodecs;  // [file][stream]
    std::array<OutputContextPtr, kMaxFiles> FOutputFiles;
    std::array<std::vector<TOutputStreamCodec>, kMaxFiles> FOutputCodecs;  // [file][stream]
    FilePtr FVStatsFile;

    // Named library options
    std::array<CodecContextPtr, kCodecOptKinds> FCodecOpts;  // indexed by AVMediaType
    FormatContextPtr FFormatOpts;
    SwsContextPtr FSwsOpts;
    std::vector<std::string> FOptNames;  // every accepted name, in order, duplicates kept
    std::vector<TPrivateOption> FCodecPrivateOpts;   // encoder/decoder private options
    std::vector<TPrivateOption> FFormatPrivateOpts;  // muxer/demuxer private options

    // Frame-hook plug-ins added by "vhook" (a run uses them, its video preparer owns the
    // buffers and scalers they work in)
    TFrameHookChain FHookModules;

    // Run flags. Atomic: the worker writes them while the thread that owns the task reads
    // them. FErrorMessage is written by the worker before the termination callback and read
    // in it; FLastError belongs to whichever thread calls the failing operation.
    std::atomic<TFFmpegThread*> FThread{nullptr};  // the worker while the task runs on one
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FExceptionRaised{false};
    std::string FErrorMessage;
    std::string FLastError;
    int64_t FReportInterval = 500000;  // microseconds

    // Callbacks
    TLogProc FLogProc;
    TProgressProc FProgressProc;
    TTerminateProc FTerminateProc;
    TBeforeHookProc FBeforeHookProc;
    TCustomHookProc FCustomHookProc;

private:
    friend class TFFmpegThread;
    // Run control internals (run_control.cpp). workerOwner_ and terminateThread_ belong to
    // the thread that owns the task; pauseRequested_ is guarded by pauseMutex_.
    std::unique_ptr<TFFmpegThread> workerOwner_;  // joined by the destructor
    std::thread terminateThread_;                 // reports a never-started task's end
    mutable std::mutex pauseMutex_;
    std::condition_variable pauseChanged_;
    bool pauseRequested_ = false;
    std::atomic<bool> workerParked_{false};
    std::atomic<bool> terminateReportStarted_{false};
    TRunCounters lastRunCounters_;
    void JoinThreads();
    // Empties the frame-hook plug-in chain (AddVideoHook fills it).
    void ReleaseHookModules();

    // Steps of OpenInputFile (input_file.cpp); those returning bool leave FLastError.
    bool ResolveWrapperScript(const std::string& fileName, std::string& mediaFile,
                              AVRational& scriptFrameRate);
    bool OpenInputContext(const std::string& fileName, const std::string& mediaFile,
                          InputContextPtr& input);
    void DiscardOtherPrograms(AVFormatContext* input);
    bool FindStreamInfo(const std::string& fileName, AVFormatContext* input);
    int64_t SeekToStartTime(AVFormatContext* input);
    bool PrepareDecoder(const std::string& fileName, const std::string& mediaFile,
                        AVRational scriptFrameRate, AVStream* stream, TInputStreamCodec& slot);
    void TakeInputVideo(AVCodecContext* codec, const AVStream* stream, const std::string& mediaFile,
                        AVRational scriptFrameRate);
    void DiscardVideoStream(AVStream* stream);
    void TakeInputAudio(AVCodecContext* codec);
    void TakeInputDuration(const AVFormatContext* input);
    void AddInputFile(InputContextPtr input, std::vector<TInputStreamCodec> codecs,
                      const std::string& mediaFile, int64_t timestamp);

    // Steps of NewVideoStream (output_streams.cpp); they raise FFMpegException.
    bool VideoGlobalHeader(AVFormatContext* output);
    TOutputStreamCodec NewVideoEncoder(AVFormatContext* output, AVStream* stream);
    AVCodecID VideoEncoderId(AVFormatContext* output);
    void SetVideoPictureShape(AVCodecContext* codec, AVStream* stream);
    void SetVideoQuality(TOutputStreamCodec& setup);
    void SetVideoRateControl(AVCodecContext* codec);

    // Steps of OpenOutputFile (output_file.cpp); those returning bool leave FLastError.
    bool CheckOutputName(int index, const std::string& fileName);
    bool NewOutputContext(const std::string& fileName, OutputContextPtr& output);
    bool AddOutputStreams(AVFormatContext* output);
    bool KeepInputKinds(bool& useVideo, bool& useAudio, bool& useSubtitle);
    void SetOutputMetadata(AVFormatContext* output);
    bool OpenOutputTarget(const std::string& fileName, OutputContextPtr& output);
    void SetMuxerOptions(AVFormatContext* output);

public:
    // Codec contexts whose codec this task's run opened and has not closed yet, newest
    // first; CloseOpenEncoders / CloseOpenDecoders close what a failed run left open.
    // Only the thread running the task touches them.
    std::vector<AVCodecContext*> FOpenEncoders;
    std::vector<AVCodecContext*> FOpenDecoders;
};

// The worker of a threaded run. Created suspended by StartConversion; Resume starts it.
// Owned by its task, which joins it before it is destroyed.
class TFFmpegThread {
public:
    TFFmpegThread(TCustomFFmpeg* task, TConvertPriority priority);
    ~TFFmpegThread();
    TFFmpegThread(const TFFmpegThread&) = delete;
    TFFmpegThread& operator=(const TFFmpegThread&) = delete;

    // Lets the suspended thread run its task (once).
    void Resume();
    bool Finished() const { return finished_.load(); }
    std::thread::id ThreadId() const { return thread_.get_id(); }
    TConvertPriority Priority() const { return priority_; }
    void Join();

private:
    void Body();
    TCustomFFmpeg* task_;
    TConvertPriority priority_;
    std::mutex startMutex_;
    std::condition_variable startSignal_;
    bool started_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace vellasto
