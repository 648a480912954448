// TAVProbe: opens one media file, reads its stream information and answers what the file
// list shows (stream counts, picture size, frame rate, duration, tags). It decodes nothing
// beyond what the library's stream-information pass needs, and keeps at most one file open.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "probe/av_probe_records.h"

struct AVFormatContext;
struct AVIOContext;

namespace vellasto {

// Raised by CheckLibraries: "LibAVCodec not loaded." and its siblings.
class TLibraryNotLoaded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TAVProbe {
public:
    // How much of a file the stream-information pass may read. Real RealMedia headers carry
    // sizes, rates and durations, so a little data is enough; these bounds keep a probe of
    // a large or odd file short.
    static constexpr int64_t kProbeSize = 1 << 20;                // bytes
    static constexpr int64_t kAnalyzeDuration = 3 * 1000 * 1000;  // microseconds

    TAVProbe();
    virtual ~TAVProbe();
    TAVProbe(const TAVProbe&) = delete;
    TAVProbe& operator=(const TAVProbe&) = delete;

    // Opens `fileName` (read only) and reads its stream information; a previous file is closed
    // first. `formatName` forces the input format; empty lets the library detect it. False
    // leaves no file open and the reason in LastError(). Throws TLibraryNotLoaded.
    bool LoadFile(const std::string& fileName, const std::string& formatName = {});
    void CloseFile();

    void GetFileInfo(TAVFileInfo& info) const;
    TAVFileInfo GetFileInfo() const;
    // index -1: the first video stream. Problems are logged; the record stays unset.
    void GetVideoStreamInfo(int index, TAVVideoStreamInfo& info) const;
    TAVVideoStreamInfo GetVideoStreamInfo(int index = -1) const;

    // Throws TLibraryNotLoaded naming the first of codec, container, utility and scaling
    // library that is not bound.
    static void CheckLibraries();

    bool IsLoaded() const { return context_ != nullptr; }
    const std::string& LastError() const { return lastError_; }
    const std::string& FormatName() const { return formatName_; }
    int StreamCount() const { return streamCount_; }
    int ProgramCount() const { return programCount_; }
    int AudioStreamCount() const { return audioStreamCount_; }
    int VideoStreamCount() const { return videoStreamCount_; }
    int SubtitleStreamCount() const { return subtitleStreamCount_; }
    int FirstAudioStream() const { return firstAudioStream_; }
    int FirstVideoStream() const { return firstVideoStream_; }
    int FirstSubtitleStream() const { return firstSubtitleStream_; }

private:
    struct IOCloser {
        void operator()(AVIOContext* io) const;
    };
    // Closes the container; its codec teardown runs under CodecLock.
    struct InputCloser {
        void operator()(AVFormatContext* context) const;
    };

    void CountStreams();
    void ResetCounts();

    // Declared in this order so the container is closed before the I/O it reads from.
    std::unique_ptr<AVIOContext, IOCloser> io_;
    std::unique_ptr<AVFormatContext, InputCloser> context_;
    std::string lastError_;
    std::string formatName_;
    int streamCount_ = -1;
    int programCount_ = -1;
    int audioStreamCount_ = -1;
    int videoStreamCount_ = -1;
    int subtitleStreamCount_ = -1;
    int firstAudioStream_ = -1;
    int firstVideoStream_ = -1;
    int firstSubtitleStream_ = -1;
};

}  // namespace vellasto
