/*
 * Opens a local media file with the FFmpeg libraries and copies its tags, timing and video stream
 * properties into plain structures. LoadFile does the work in stages: open the bytes, detect the
 * container, read its header, analyse the streams, then count them by type. The open context and
 * those counts are the state the GetFileInfo and GetVideoStreamInfo calls read, and without a
 * loaded file they return default values. Missing libraries raise an exception, while a file that
 * cannot be read gives false and a text in lastError_.
 */
#include "probe/av_probe.h"

#include <cstdlib>
#include <limits>
#include <mutex>

#include "codecs/codec_libraries.h"
#include "codecs/codec_lock.h"
#include "codecs/error_text.h"

namespace vellasto {

namespace {

// The probe's log levels: 0 errors, 1 information.
constexpr int kLogError = AV_LOG_ERROR;
constexpr int kLogInfo = AV_LOG_INFO;

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string Limited(const char* text, size_t limit) {
    if (!text) return {};
    std::string value(text);
    if (value.size() <= limit) return value;
    // value[end] is the first byte to be dropped; while it is a continuation byte the cut would
    // fall inside a character, so it moves back. With a limit of 4, "abc" plus a two-byte
    // character has its continuation byte at 4, the cut moves to 3, and "abc" remains.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    value.resize(end);
    return value;
}

// With flags 0 the key must match in full, but upper and lower case are treated alike. The
// returned text belongs to the dictionary, so it must be copied before the file is closed.
const char* Tag(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = ff::av_dict_get(metadata, key, nullptr, 0);
    return entry ? entry->value : nullptr;
}

// The order of the keys is their priority: the first one present wins, even if its value is empty.
const char* FirstTag(const AVDictionary* metadata, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (const char* value = Tag(metadata, key)) return value;
    return nullptr;
}

// Leading number of a tag such as "2004-05-01" or "3/12"; 0 when there is none.
int32_t TagNumber(const char* text) {
    if (!text) return 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(value);
}

// Saturates instead of wrapping: a bit rate of 3000000000 becomes 2147483647 rather than a
// negative number.
int32_t ClampToInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

void Log(int level, const char* text) {
    ff::av_log(nullptr, level, "%s", text);
}

}  // namespace

void TAVProbe::IOCloser::operator()(AVIOContext* io) const {
    ff::avio_closep(&io);
}

void TAVProbe::InputCloser::operator()(AVFormatContext* context) const {
    // Closing an input may also close decoders, so it takes the same lock as the stream analysis
    // in LoadFile.
    std::lock_guard lock(CodecLock());
    ff::avformat_close_input(&context);
}

TAVProbe::TAVProbe() = default;

TAVProbe::~TAVProbe() {
    // Unbound libraries cannot have opened anything, and their tables are empty.
    if (context_ || io_) CloseFile();
}

void TAVProbe::CheckLibraries() {
    if (!AVCodecHlpr().IsBound()) throw TLibraryNotLoaded("LibAVCodec not loaded.");
    if (!AVFormatHlpr().IsBound()) throw TLibraryNotLoaded("LibAVFormat not loaded.");
    if (!AVUtilHlpr().IsBound()) throw TLibraryNotLoaded("LibAVUtil not loaded.");
    if (!SwScaleHlpr().IsBound()) throw TLibraryNotLoaded("LibSwScale not loaded.");
}

bool TAVProbe::LoadFile(const std::string& fileName, const std::string& formatName) {
    // Comes before CloseFile, so the exception for a missing library leaves a file that is already
    // loaded untouched. After this point a failed load leaves no file open.
    CheckLibraries();
    CloseFile();

    const AVInputFormat* format = nullptr;
    if (!formatName.empty()) {
        format = ff::av_find_input_format(formatName.c_str());
        if (!format) {
            lastError_ = "Unknown input format: " + formatName;
            return false;
        }
    }

    // The name is a local file, never a URL: "file:" keeps a name such as "a:b.rm" or
    // "http://x" from selecting another protocol, and the white list keeps it that way.
    const std::string url = "file:" + fileName;
    AVDictionary* ioOptions = nullptr;
    ff::av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    AVIOContext* io = nullptr;
    int result = ff::avio_open2(&io, url.c_str(), AVIO_FLAG_READ, nullptr, &ioOptions);
    // The open call leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    ff::av_dict_free(&ioOptions);
    if (result < 0) {
        lastError_ = OpenErrorText(fileName, result);
        return false;
    }
    // From here each early return closes the file through this owner. The raw io pointer stays
    // usable because ownership only moves to io_ later.
    std::unique_ptr<AVIOContext, IOCloser> ownedIo(io);

    // Detecting the format ourselves tells "no format recognised" apart from a recognised
    // container with a damaged header; the library reports both as invalid data.
    if (!format) {
        // Runs only when the caller named no format. The bytes read for detection are rewound, so
        // the header is parsed from the start afterwards.
        result = ff::av_probe_input_buffer2(io, &format, url.c_str(), nullptr, 0, kProbeSize);
        if (result < 0) {
            lastError_ = OpenErrorText(
                fileName, result == AVERROR_INVALIDDATA ? AVERROR_DEMUXER_NOT_FOUND : result);
            return false;
        }
    }

    AVFormatContext* context = ff::avformat_alloc_context();
    if (!context) {
        lastError_ = OpenErrorText(fileName, AVERROR(ENOMEM));
        return false;
    }
    context->pb = io;
    // Marks the I/O as the caller's: the library then does not close it, neither when opening
    // fails nor when the context is closed. That leaves exactly one owner, the unique_ptr.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->probesize = kProbeSize;
    context->max_analyze_duration = kAnalyzeDuration;
    AVDictionary* formatOptions = nullptr;
    ff::av_dict_set(&formatOptions, "protocol_whitelist", "file", 0);
    // On failure the library frees the context itself.
    result = ff::avformat_open_input(&context, url.c_str(), format, &formatOptions);
    ff::av_dict_free(&formatOptions);
    if (result < 0) {
        lastError_ = OpenErrorText(fileName, result);
        return false;
    }
    // The members are set only once the header has been read, so the failures above need no
    // CloseFile. Those below do.
    io_ = std::move(ownedIo);
    context_.reset(context);

    {
        // The stream-information pass opens and closes decoders.
        std::lock_guard lock(CodecLock());
        // The scope ends before the error branch because CloseFile takes the same lock through
        // InputCloser.
        result = ff::avformat_find_stream_info(context_.get(), nullptr);
    }
    if (result < 0) {
        lastError_ = fileName + ": could not find codec parameters";
        CloseFile();
        return false;
    }

    // Done after the analysis, since some containers reveal streams only while their packets are
    // read.
    CountStreams();
    formatName_ = formatName;
    return true;
}

void TAVProbe::CloseFile() {
    // The context goes first because it still refers to the I/O object that io_ closes.
    context_.reset();
    io_.reset();
    formatName_.clear();
    ResetCounts();
}

void TAVProbe::ResetCounts() {
    // A count of -1 means that no file is loaded, while CountStreams gives 0 for a loaded file
    // without such streams.
    streamCount_ = programCount_ = -1;
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
    firstAudioStream_ = firstVideoStream_ = firstSubtitleStream_ = -1;
}

void TAVProbe::CountStreams() {
    streamCount_ = static_cast<int>(context_->nb_streams);
    programCount_ = static_cast<int>(context_->nb_programs);
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
    // These are positions among all streams of the file, with -1 for none. A file with video,
    // audio, audio gets 0 for the first video and 1 for the first audio stream.
    firstAudioStream_ = firstVideoStream_ = firstSubtitleStream_ = -1;
    for (int i = 0; i < streamCount_; ++i) {
        switch (context_->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                ++videoStreamCount_;
                if (firstVideoStream_ < 0) firstVideoStream_ = i;
                break;
            case AVMEDIA_TYPE_AUDIO:
                ++audioStreamCount_;
                if (firstAudioStream_ < 0) firstAudioStream_ = i;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                ++subtitleStreamCount_;
                if (firstSubtitleStream_ < 0) firstSubtitleStream_ = i;
                break;
            default:
                break;
        }
    }
}

void TAVProbe::GetFileInfo(TAVFileInfo& info) const {
    // Cleared first, so a caller that reuses the structure never sees values from an earlier file.
    info = TAVFileInfo{};
    if (!context_) {
        Log(kLogInfo, "file not loaded.\n");
        return;
    }
    const AVFormatContext& c = *context_;
    info.StartTime = c.start_time;
    // Start time and duration are in microseconds, and either may be AV_NOPTS_VALUE when the
    // container does not tell.
    info.Duration = c.duration;
    info.BitRate = ClampToInt32(c.bit_rate);
    info.Timestamp = 0;
    if (const char* created = Tag(c.metadata, "creation_time")) {
        int64_t us = 0;
        // Microseconds since 1970 in UTC; a missing or unreadable date leaves 0.
        if (ff::av_parse_time(&us, created, 0) >= 0) info.Timestamp = us;
    }
    info.Title = Limited(Tag(c.metadata, "title"), kProbeTagTextLimit);
    info.Author = Limited(FirstTag(c.metadata, {"author", "artist"}), kProbeTagTextLimit);
    info.Rights = Limited(Tag(c.metadata, "copyright"), kProbeTagTextLimit);
    info.Comment = Limited(Tag(c.metadata, "comment"), kProbeTagTextLimit);
    info.Album = Limited(Tag(c.metadata, "album"), kProbeTagTextLimit);
    // A full date serves as well, since only its leading number is kept.
    info.Year = TagNumber(FirstTag(c.metadata, {"year", "date"}));
    info.Track = TagNumber(Tag(c.metadata, "track"));
    info.Genre = Limited(Tag(c.metadata, "genre"), kProbeGenreLimit);
}

TAVFileInfo TAVProbe::GetFileInfo() const {
    TAVFileInfo info;
    GetFileInfo(info);
    return info;
}

void TAVProbe::GetVideoStreamInfo(int index, TAVVideoStreamInfo& info) const {
    info = TAVVideoStreamInfo{};
    if (!context_) {
        Log(kLogInfo, "file not loaded.\n");
        return;
    }
    if (index < 0) {
        // A negative index asks for the first video stream. Other values count all streams, not
        // just video, which is why the type is checked below.
        index = firstVideoStream_;
        if (index == -1) {
            Log(kLogError, "no video stream.\n");
            return;
        }
    } else if (index >= streamCount_) {
        ff::av_log(nullptr, kLogError, "stream index #%d is invalid.\n", index);
        return;
    }
    const AVStream& stream = *context_->streams[index];
    const AVCodecParameters& codec = *stream.codecpar;
    if (codec.codec_type != AVMEDIA_TYPE_VIDEO) {
        ff::av_log(nullptr, kLogError, "stream #%d is not video stream.\n", index);
        return;
    }

    info.Language = Limited(Tag(stream.metadata, "language"), kProbeLanguageLimit);
    info.CodecName = Limited(ff::avcodec_get_name(codec.codec_id), kProbeCodecNameLimit);
    const AVRational microseconds{1, AV_TIME_BASE};
    // StartTime and Duration stay in ticks of the stream's own time base, and the Us fields hold
    // the same moments in microseconds. With a time base of 1/90000, 180000 ticks become 2000000.
    // An unknown time is not rescaled, so its Us field keeps the default.
    info.StartTime = stream.start_time;
    if (stream.start_time != AV_NOPTS_VALUE)
        info.StartTimeUs = ff::av_rescale_q(stream.start_time, stream.time_base, microseconds);
    info.Duration = stream.duration;
    if (stream.duration != AV_NOPTS_VALUE)
        info.DurationUs = ff::av_rescale_q(stream.duration, stream.time_base, microseconds);
    info.BitRate = ClampToInt32(codec.bit_rate);
    info.Height = codec.height;
    info.Width = codec.width;
    info.PixelFormat = codec.format;
    // A zero denominator gives a non-finite value, never a fault (floating point only).
    const float sampleAspect = static_cast<float>(codec.sample_aspect_ratio.num) /
                               static_cast<float>(codec.sample_aspect_ratio.den);
    // Corrects for pixels that are not square: 720x576 with a sample aspect of 16:15 gives 720 *
    // 1.0667 / 576, about 1.333. A sample aspect of 0/1, which FFmpeg uses for unknown, gives 0.
    info.DisplayAspect =
        static_cast<float>(codec.width) * sampleAspect / static_cast<float>(codec.height);
    // Kept as a fraction so that rates such as 30000/1001 stay exact.
    info.FrameRateNum = stream.r_frame_rate.num;
    info.FrameRateDen = stream.r_frame_rate.den;
}

TAVVideoStreamInfo TAVProbe::GetVideoStreamInfo(int index) const {
    TAVVideoStreamInfo info;
    GetVideoStreamInfo(index, info);
    return info;
}

}  // namespace vellasto
