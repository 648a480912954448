// Opening the input: the demuxer with the options current now, the stream-information probe
// under CodecLock, and one prepared decoder context per stream; the picture and audio
// fields then hold the input's values for the output options to build on.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "codecs/codec_lock.h"
#include "codecs/error_text.h"
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/private_options.h"
#include "transcoder/setup/avs_script.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

// Owns the options across avformat_open_input, which swaps the dictionary for one holding the
// entries it did not use. The destructor frees whichever dictionary is there at the end, on early
// returns too.
struct DictionaryOwner {
    AVDictionary* dictionary = nullptr;
    ~DictionaryOwner() { ff::av_dict_free(&dictionary); }
    void Set(const char* key, const std::string& value) {
        // Flags of 0 make the library copy key and value and replace an earlier entry with the
        // same key, so the last Set wins.
        ff::av_dict_set(&dictionary, key, value.c_str(), 0);
    }
};

// ".rm", ".rmv", ".rmvb": the RealVideo decoders may report no pixel format before the
// first picture, and they always decode to planar YUV 4:2:0.
bool IsRealMediaExtension(const std::string& fileName) {
    std::string extension = std::filesystem::path(fileName).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The test asks whether the extension is a beginning of ".rmvb", which covers the three names
    // at once; the empty extension is excluded because it would match as well.
    return !extension.empty() && std::string(".rmvb").rfind(extension, 0) == 0;
}

// Open parameters of raw and capture inputs (unused by other demuxers).
void SetOpenParameters(const TCustomFFmpeg& t, DictionaryOwner& openOptions) {
    // These fields are read as requests here; TakeInputVideo and TakeInputAudio later overwrite
    // several of them with what the input really has, so this must run before the decoders are
    // prepared.
    if (t.FFrameRate.num != 0 && t.FFrameRate.den != 0)
        openOptions.Set("framerate", FormatText("%d/%d", t.FFrameRate.num, t.FFrameRate.den));
    if (t.FAudioSampleRate > 0) openOptions.Set("sample_rate", std::to_string(t.FAudioSampleRate));
    if (t.FAudioChannels > 0) openOptions.Set("channels", std::to_string(t.FAudioChannels));
    // The demuxer is asked for the picture size plus the padding, and only when both sums are
    // positive.
    const int openWidth = t.FFrameWidth + t.PadWidth();
    const int openHeight = t.FFrameHeight + t.PadHeight();
    if (openWidth > 0 && openHeight > 0)
        openOptions.Set("video_size", FormatText("%dx%d", openWidth, openHeight));
    // A negative value means no format was chosen. A value the library has no name for is passed
    // over.
    if (t.FFramePixFmt >= 0) {
        if (const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(t.FFramePixFmt)))
            openOptions.Set("pixel_format", name);
    }
    if (t.FVideoChannel != 0) openOptions.Set("channel", std::to_string(t.FVideoChannel));
    if (!t.FVideoStandard.empty()) openOptions.Set("standard", t.FVideoStandard);
    if (t.FLoopInput) openOptions.Set("loop", "1");
    // Coming last, an explicit private option replaces a value set above under the same key.
    // Options without the decoding flag are left for the output side.
    for (const auto& option : t.FFormatPrivateOpts)
        if (option.Flags & AV_OPT_FLAG_DECODING_PARAM)
            openOptions.Set(option.Name.c_str(), option.Value);
}

}  // namespace

// Runs the steps in a fixed order: resolve the name, open, drop programs, probe, seek, prepare
// decoders, register. The context and decoder slots stay in local owners until AddInputFile, so a
// failure frees them and leaves the input list as it was. Picture and audio fields already taken
// from a stream are not rolled back.
bool TCustomFFmpeg::OpenInputFile(const std::string& FileName) {
    // Whatever happens, the per-file options are consumed.
    struct ConsumeOptions {
        // The destructor runs at return, after the helpers below have read the forced format,
        // codec names and FRateEmu. Clearing these any earlier would lose them.
        TCustomFFmpeg& t;
        ~ConsumeOptions() {
            t.FInputFormat = nullptr;
            t.FOutputFormat = nullptr;
            t.FVideoChannel = 0;
            t.FRateEmu = 0;
            t.FVideoCodecName.clear();
            t.FAudioCodecName.clear();
            t.FSubtitleCodecName.clear();
        }
    } consume{*this};

    if (FInputFileCount >= kMaxFiles) {
        FLastError = FormatText("Too many input files (at most %d)", kMaxFiles);
        return false;
    }

    std::string mediaFile = FileName;
    // A numerator of 0 marks that no script gave a rate; TakeInputVideo tests for it.
    AVRational scriptFrameRate{0, 0};
    if (!ResolveWrapperScript(FileName, mediaFile, scriptFrameRate)) return false;
    InputContextPtr input;
    if (!OpenInputContext(FileName, mediaFile, input)) return false;
    // Programs are dropped before the probe, so that it already sees which ones are unwanted.
    DiscardOtherPrograms(input.get());
    if (!FindStreamInfo(FileName, input.get())) return false;
    const int64_t timestamp = SeekToStartTime(input.get());

    // One slot per stream, in stream order, so a stream's index also finds its decoder context.
    std::vector<TInputStreamCodec> codecs(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (!PrepareDecoder(FileName, mediaFile, scriptFrameRate, input->streams[i], codecs[i]))
            return false;
    }
    TakeInputDuration(input.get());
    AddInputFile(std::move(input), std::move(codecs), mediaFile, timestamp);
    return true;
}

// The wrapper script of ".rmvb" inputs stands for the media file it names.
bool TCustomFFmpeg::ResolveWrapperScript(const std::string& fileName, std::string& mediaFile,
                                         AVRational& scriptFrameRate) {
    // For other names both outputs keep the caller's values: the given file name and the 0/0 rate.
    if (!IsAvsScriptName(fileName)) return true;
    TAvsWrapperScript script;
    std::string error;
    if (!ReadAvsWrapperScript(fileName, script, error)) {
        FLastError = fileName + ": " + error;
        return false;
    }
    mediaFile = script.MediaFile;
    scriptFrameRate = script.FrameRate;
    return true;
}

// The demuxer opened with the open parameters and the decoders the options force.
bool TCustomFFmpeg::OpenInputContext(const std::string& fileName, const std::string& mediaFile,
                                     InputContextPtr& input) {
    DictionaryOwner openOptions;
    SetOpenParameters(*this, openOptions);

    AVCodecID videoId = AV_CODEC_ID_NONE, audioId = AV_CODEC_ID_NONE, subtitleId = AV_CODEC_ID_NONE;
    // The codec names are checked before the context is allocated, so these returns have nothing
    // to free.
    if (!FindCodec(FVideoCodecName, AVMEDIA_TYPE_VIDEO, false, videoId)) return false;
    if (!FindCodec(FAudioCodecName, AVMEDIA_TYPE_AUDIO, false, audioId)) return false;
    if (!FindCodec(FSubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, subtitleId)) return false;
    // Placed after the lookups so that it overrides a video codec given by name.
    if (FPgmyuvHack) videoId = AV_CODEC_ID_PGMYUV;

    AVFormatContext* raw = ff::avformat_alloc_context();
    if (!raw) {
        FLastError = OpenErrorText(fileName, AVERROR(ENOMEM));
        return false;
    }
    CopyNamedOptions(raw, FFormatOpts.get(), AV_OPT_FLAG_DECODING_PARAM);
    raw->video_codec_id = videoId;
    raw->audio_codec_id = audioId;
    raw->subtitle_codec_id = subtitleId;

    // avformat_open_input frees the context when it fails.
    const int opened =
        ff::avformat_open_input(&raw, mediaFile.c_str(), FInputFormat, &openOptions.dictionary);
    // On failure the library has already freed the context, so ownership passes to input only
    // after success; taking it earlier would free it twice. The message names the media file,
    // which for a script is not the name the caller gave.
    if (opened < 0) {
        FLastError = OpenErrorText(mediaFile, opened);
        return false;
    }
    input.reset(raw);
    return true;
}

void TCustomFFmpeg::DiscardOtherPrograms(AVFormatContext* input) {
    // Zero means no program was chosen. If no program has the requested id, each one is discarded.
    if (FProgramID != 0) {
        for (unsigned i = 0; i < input->nb_programs; ++i)
            if (input->programs[i]->id != FProgramID) input->programs[i]->discard = AVDISCARD_ALL;
    }
}

bool TCustomFFmpeg::FindStreamInfo(const std::string& fileName, AVFormatContext* input) {
    int probed = 0;
    {
        // Probing may open decoders inside the library, hence the lock. The inner block releases
        // it before the result is handled.
        std::lock_guard<std::mutex> lock(CodecLock());
        probed = ff::avformat_find_stream_info(input, nullptr);
    }
    // With a negative FVerbose a failed probe is tolerated and opening goes on with whatever
    // parameters are known.
    if (probed < 0 && FVerbose >= 0) {
        FLastError = FormatText("%s: could not find codec parameters", fileName.c_str());
        return false;
    }
    return true;
}

// Seeks to the requested start (consuming it); returns the input position it stands for.
int64_t TCustomFFmpeg::SeekToStartTime(AVFormatContext* input) {
    // Positions are in microseconds, the unit av_seek_frame uses with stream index -1. A requested
    // 10000000 on an input starting at 1400000 seeks to 11400000. The result is the position asked
    // for, not the earlier one a backward seek may land on; AddInputFile subtracts it from the
    // timestamps.
    int64_t timestamp = FStartTime;
    if (input->start_time != AV_NOPTS_VALUE) timestamp += input->start_time;
    if (FStartTime != 0) {
        ff::av_seek_frame(input, -1, timestamp, AVSEEK_FLAG_BACKWARD);
        FStartTime = 0;
    }
    return timestamp;
}

// The decoder context of one stream, with the options of its kind; the stream's values
// become the picture and audio fields.
bool TCustomFFmpeg::PrepareDecoder(const std::string& fileName, const std::string& mediaFile,
                                   AVRational scriptFrameRate, AVStream* stream,
                                   TInputStreamCodec& slot) {
    AVCodecParameters* parameters = stream->codecpar;
    const AVMediaType kind = parameters->codec_type;
    // Guards the kind before it is used for choosing a branch; both end values, unknown and
    // attachment, are accepted.
    if (kind < AVMEDIA_TYPE_UNKNOWN || kind > AVMEDIA_TYPE_ATTACHMENT) {
        FLastError = "invalid codec_type";
        return false;
    }

    // The decoder may be null when the library has none for this codec. A context can still be
    // allocated then, so such a stream does not stop the input from opening.
    const AVCodec* decoder = ff::avcodec_find_decoder(parameters->codec_id);
    CodecContextPtr codec(ff::avcodec_alloc_context3(decoder));
    if (!codec) {
        FLastError = OpenErrorText(fileName, AVERROR(ENOMEM));
        return false;
    }
    // The stream's parameters go in first, so that the options copied in the branches below can
    // override them.
    ff::avcodec_parameters_to_context(codec.get(), parameters);
    // Gives the decoder the unit of the packet timestamps, which the codec parameters do not
    // carry.
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = FThreadCount;

    if (kind == AVMEDIA_TYPE_VIDEO) {
        TakeInputVideo(codec.get(), stream, mediaFile, scriptFrameRate);
        // Kept per stream because FRateEmu itself is reset when OpenInputFile returns.
        slot.RateEmu = FRateEmu;
        DiscardVideoStream(stream);
    } else if (kind == AVMEDIA_TYPE_AUDIO) {
        TakeInputAudio(codec.get());
        if (FAudioDisable) stream->discard = AVDISCARD_ALL;
    } else if (kind == AVMEDIA_TYPE_SUBTITLE) {
        if (FSubtitleDisable) stream->discard = AVDISCARD_ALL;
    }
    // Data and attachment streams get a context too, which keeps the slots aligned with the stream
    // indexes.
    slot.Codec = std::move(codec);
    return true;
}

// Fills the picture fields from the context after the options are applied, so they reflect any
// override. With several video streams the last one prepared determines the fields.
void TCustomFFmpeg::TakeInputVideo(AVCodecContext* codec, const AVStream* stream,
                                   const std::string& mediaFile, AVRational scriptFrameRate) {
    const int decodingVideo = AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;
    CopyNamedOptions(codec, FCodecOpts[AVMEDIA_TYPE_VIDEO].get(), decodingVideo);
    ApplyPrivateOptions(PrivateOptionsOf(codec), FCodecPrivateOpts, decodingVideo);
    FFrameHeight = codec->height;
    FFrameWidth = codec->width;
    const AVRational sar = codec->sample_aspect_ratio;
    // The display aspect: 720x576 with pixels of 16:15 gives 720 * 16/15 / 576 = 1.333. NaN stands
    // for a ratio that cannot be computed and avoids a division by zero.
    const double aspect =
        sar.den != 0 && codec->height != 0
            ? codec->width * (static_cast<double>(sar.num) / sar.den) / codec->height
            : std::nan("");
    FFrameAspectRatio = static_cast<float>(aspect);
    // An unknown pixel aspect has numerator 0 and gives 0 here. The fallback is the plain ratio of
    // width to height, which amounts to square pixels.
    if (FFrameAspectRatio == 0 || std::isnan(FFrameAspectRatio))
        SetAspectRatio(FormatText("%d:%d", codec->width, codec->height));
    // Must precede the copy into FFramePixFmt. The test uses the resolved media name, so RealMedia
    // reached through a wrapper script is recognised as well.
    if (codec->pix_fmt == AV_PIX_FMT_NONE && IsRealMediaExtension(mediaFile))
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
    FFramePixFmt = codec->pix_fmt;
    // The wrapper script presents the video at its own rate (DirectShowSource's
    // fps with convertfps): the output's frame-rate logic then makes it constant.
    FFrameRate = scriptFrameRate.num != 0 ? scriptFrameRate : stream->r_frame_rate;
}

void TCustomFFmpeg::DiscardVideoStream(AVStream* stream) {
    // Disabling video wins over a chosen discard level; with neither set, the stream keeps the
    // level it has.
    if (FVideoDisable)
        stream->discard = AVDISCARD_ALL;
    else if (FVideoDiscard != 0)
        stream->discard = static_cast<AVDiscard>(FVideoDiscard);
}

void TCustomFFmpeg::TakeInputAudio(AVCodecContext* codec) {
    const int decodingAudio = AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM;
    CopyNamedOptions(codec, FCodecOpts[AVMEDIA_TYPE_AUDIO].get(), decodingAudio);
    ApplyPrivateOptions(PrivateOptionsOf(codec), FCodecPrivateOpts, decodingAudio);
    // Read after the options are applied, and, as with video, the last audio stream prepared
    // determines the values.
    FAudioChannels = codec->ch_layout.nb_channels;
    FAudioSampleRate = codec->sample_rate;
}

void TCustomFFmpeg::TakeInputDuration(const AVFormatContext* input) {
    // An unknown duration is a special marker value and must not enter the arithmetic.
    // Microseconds become milliseconds, so 5025000 gives 5025.
    if (input->duration != AV_NOPTS_VALUE) {
        const int64_t durationMs = input->duration / 1000;
        // Keeps the longest duration among the inputs. The comparison is made in 64 bits and the
        // stored value is capped, since the field is a 32-bit count.
        if (durationMs > FTotalDuration)
            FTotalDuration = static_cast<int>(std::min<int64_t>(durationMs, INT32_MAX));
    }
}

void TCustomFFmpeg::AddInputFile(InputContextPtr input, std::vector<TInputStreamCodec> codecs,
                                 const std::string& mediaFile, int64_t timestamp) {
    const int index = FInputFileCount;
    // Without FCopyTS the start position is taken off: an offset of 0 and a start of 11400000
    // store -11400000, which shifts that point to zero. With FCopyTS the input's own times are
    // kept.
    FInputTSOffsets[index] = FCopyTS ? FInputTSOffset : FInputTSOffset - timestamp;
    // The dump has to come before the move below, which leaves input empty.
    if (FVerbose >= 0) ff::av_dump_format(input.get(), index, mediaFile.c_str(), 0);
    FInputFiles[index] = std::move(input);
    FInputCodecs[index] = std::move(codecs);
    // The count is raised last, once the slot is filled, because loops over the inputs run up to
    // it.
    FInputFileCount = index + 1;
}

// Reports which kinds occur in the open inputs; KeepInputKinds uses this to drop output streams
// that would have no source. Discard settings are not consulted, so a disabled stream still counts
// and the caller applies the disable options itself.
void TCustomFFmpeg::CheckInputKinds(bool& HasVideo, bool& HasAudio, bool& HasSubtitle) {
    HasVideo = HasAudio = HasSubtitle = false;
    for (int f = 0; f < FInputFileCount; ++f) {
        AVFormatContext* input = FInputFiles[f].get();
        if (!input) continue;
        for (unsigned s = 0; s < input->nb_streams; ++s) {
            const AVMediaType kind = input->streams[s]->codecpar->codec_type;
            switch (kind) {
                case AVMEDIA_TYPE_VIDEO:
                    HasVideo = true;
                    break;
                case AVMEDIA_TYPE_AUDIO:
                    HasAudio = true;
                    break;
                case AVMEDIA_TYPE_SUBTITLE:
                    HasSubtitle = true;
                    break;
                // These kinds are valid but set no flag; they are listed so that they do not reach
                // the throw below.
                case AVMEDIA_TYPE_UNKNOWN:
                case AVMEDIA_TYPE_DATA:
                case AVMEDIA_TYPE_ATTACHMENT:
                    break;
                default:
                    // KeepInputKinds catches this and turns it into FLastError. Flags set by
                    // earlier streams stay set when it is thrown.
                    throw FFMpegException("invalid codec_type of input file");
            }
        }
    }
}

}  // namespace vellasto
