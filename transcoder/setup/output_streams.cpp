// Creating the streams of an output file. Each stream gets an encoder context holding every
// setting the options asked for; the transcode opens it (or, for a copied stream, takes the
// input's parameters instead). Creating a stream consumes the per-stream options.
#include <cstdlib>
#include <cstring>

#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/private_options.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

// Index of Output among the opened output files; the file being opened (not yet stored)
// takes the next index.
int OutputIndex(const TCustomFFmpeg& t, const AVFormatContext* output) {
    // The result indexes FOutputCodecs. With two files stored, a pointer that matches neither
    // gives 2, the place the file being opened will take.
    for (int i = 0; i < t.FOutputFileCount; ++i)
        if (t.FOutputFiles[i].get() == output) return i;
    return t.FOutputFileCount;
}

// A new muxer stream, refused beyond the per-file stream limit.
AVStream* NewStream(AVFormatContext* output) {
    // Both refusals and a failed allocation come back as null, so the callers need one check. With
    // a limit of 20, the stream that would get index 20 is refused.
    if (!output || output->nb_streams >= static_cast<unsigned>(kMaxStreams)) return nullptr;
    return ff::avformat_new_stream(output, nullptr);
}

// Finds the codec slot by the stream's own index, growing the list when needed: index 2 in an
// empty list makes three slots, the first two left at their defaults. Growing can move the slots,
// so the reference must be used before another call for the same file.
TOutputStreamCodec& SlotFor(TCustomFFmpeg& t, int fileIndex, const AVStream* stream) {
    auto& slots = t.FOutputCodecs[fileIndex];
    if (slots.size() <= static_cast<size_t>(stream->index)) slots.resize(stream->index + 1);
    return slots[stream->index];
}

// Tags the stream and then empties the option, so that the next stream doesn't inherit the
// language. "english" is stored as "eng", and an empty option leaves the metadata untouched.
void SetLanguage(AVStream* stream, std::string& language) {
    if (language.empty()) return;
    // A language code has three letters.
    ff::av_dict_set(&stream->metadata, "language", language.substr(0, 3).c_str(), 0);
    language.clear();
}

// "start,end,q/start,end,q/...": q > 0 a fixed quantiser, q <= 0 a quality factor of -q %.
std::vector<RcOverride> ParseRcOverride(const std::string& text) {
    std::vector<RcOverride> overrides;
    const char* p = text.c_str();
    // One round per entry. "0,99,4/100,199,-50" gives frames 0 to 99 with qscale 4 and factor 1.0,
    // then frames 100 to 199 with qscale 0 and factor 0.5.
    while (p) {
        char* end = nullptr;
        RcOverride entry{};
        entry.start_frame = static_cast<int>(std::strtol(p, &end, 10));
        // end == p means that no number was found, and a terminator means that the text stopped
        // before the remaining fields. Any other single character is stepped over as the
        // separator, not just a comma.
        if (end == p || *end == '\0') throw FFMpegException("error parsing rc_override");
        p = end + 1;
        entry.end_frame = static_cast<int>(std::strtol(p, &end, 10));
        if (end == p || *end == '\0') throw FFMpegException("error parsing rc_override");
        p = end + 1;
        const int q = static_cast<int>(std::strtol(p, &end, 10));
        if (q > 0) {
            entry.qscale = q;
            entry.quality_factor = 1.0f;
        } else {
            entry.qscale = 0;
            entry.quality_factor = -q / 100.0f;
        }
        overrides.push_back(entry);
        // Whatever follows the third number is skipped up to the next slash. A slash at the very
        // end starts one more entry with no number in it, which throws.
        p = std::strchr(end, '/');
        if (p) ++p;
    }
    return overrides;
}

// Copies a matrix into memory from the library's allocator, because the codec context owns its
// matrices and frees them itself. A non-empty matrix must hold 64 entries, as the size isn't
// checked here. Null, for an empty matrix or a failed allocation, means that no custom matrix is
// set.
uint16_t* LibraryCopy(const std::vector<uint16_t>& matrix) {
    if (matrix.empty()) return nullptr;
    auto* copy = static_cast<uint16_t*>(ff::av_malloc(64 * sizeof(uint16_t)));
    if (copy) std::memcpy(copy, matrix.data(), 64 * sizeof(uint16_t));
    return copy;
}

// The library's own copy of the overrides; none when it is out of memory.
void SetRcOverride(AVCodecContext* codec, const std::vector<RcOverride>& overrides) {
    codec->rc_override =
        static_cast<RcOverride*>(ff::av_malloc(overrides.size() * sizeof(RcOverride)));
    // The count is set only together with the array, so the encoder never sees a count without
    // entries behind it.
    if (codec->rc_override) {
        std::memcpy(codec->rc_override, overrides.data(), overrides.size() * sizeof(RcOverride));
        codec->rc_override_count = static_cast<int>(overrides.size());
    }
}

// The encoder's supported rate closest to rate (rate itself when it lists none).
AVRational SupportedFrameRate(const AVCodec* encoder, AVRational rate) {
    AVRational chosen = rate;
    if (encoder && encoder->supported_framerates) {
        // Closest supported rate, differences compared exactly; the first wins ties.
        const AVRational* best = nullptr;
        AVRational bestDifference{0, 1};
        // The library ends this list with 0/0. For a rate of 26 and a list of 24, 25 and 30 the
        // differences are 2, 1 and 4, so 25 is chosen.
        for (const AVRational* r = encoder->supported_framerates; r->num || r->den; ++r) {
            AVRational difference = ff::av_sub_q(*r, rate);
            if (difference.num < 0) difference.num = -difference.num;
            if (!best || av_cmp_q(difference, bestDifference) < 0) {
                best = r;
                bestDifference = difference;
            }
        }
        if (best) chosen = *best;
    }
    return chosen;
}

// format when the encoder takes it (or lists nothing), else the encoder's first format.
AVPixelFormat SupportedPixelFormat(const AVCodec* encoder, AVPixelFormat format) {
    if (encoder && encoder->pix_fmts) {
        bool supported = false;
        // AV_PIX_FMT_NONE ends the list and so can never match. A format option left at -1
        // therefore becomes the encoder's first format, or stays -1 if the encoder has no list.
        for (const AVPixelFormat* p = encoder->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == format) supported = true;
        if (!supported) format = encoder->pix_fmts[0];
    }
    return format;
}

// The encoder for a codec id, preferring the one the user named.
const AVCodec* EncoderFor(const std::string& name, AVCodecID id) {
    const AVCodec* named = TCustomFFmpeg::FindNamedCodec(name, true);
    // A named encoder counts only if it produces the wanted codec id. Otherwise the library's
    // default encoder for that id is used, which may be null.
    if (named && named->id == id) return named;
    return id == AV_CODEC_ID_NONE ? nullptr : ff::avcodec_find_encoder(id);
}

// Allocates a context that its smart pointer frees if a later step throws. The encoder may be
// null, for a copied stream or a codec without an encoder, and then the library can't tell the
// media type, so it is set by hand.
CodecContextPtr NewCodecContext(const AVCodec* encoder, AVMediaType kind) {
    CodecContextPtr codec(ff::avcodec_alloc_context3(encoder));
    if (!codec) throw FFMpegException("Could not alloc stream");
    codec->codec_type = kind;
    return codec;
}

}  // namespace

// Adds the video stream, builds a bare context for a copy or a full one for encoding, and stores
// it in the stream's slot. The options used up here are reset at the end, so the next stream
// starts without them.
void TCustomFFmpeg::NewVideoStream(AVFormatContext* Output) {
    const int fileIndex = OutputIndex(*this, Output);
    AVStream* stream = NewStream(Output);
    if (!stream) {
        // The name is dropped on failure too, so a later stream doesn't pick up the encoder meant
        // for this one.
        FVideoCodecName.clear();
        throw FFMpegException("Could not alloc stream");
    }

    // This must come before NewVideoEncoder, which copies the video options that this call adds
    // header flags to.
    const bool globalHeader = VideoGlobalHeader(Output);
    TOutputStreamCodec setup;
    if (FVideoStreamCopy) {
        setup.Codec = NewCodecContext(nullptr, AVMEDIA_TYPE_VIDEO);
        setup.StreamCopy = true;
    } else {
        setup = NewVideoEncoder(Output, stream);
    }
    AVCodecContext* codec = setup.Codec.get();
    // From here on the settings apply to copied and encoded streams alike. A tag of 0 leaves the
    // context's own tag in place.
    if (FVideoCodecTag != 0) codec->codec_tag = FVideoCodecTag;
    if (globalHeader) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (FVideoGlobalHeader & 2) codec->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    codec->thread_count = FThreadCount;
    SlotFor(*this, fileIndex, stream) = std::move(setup);

    FVideoDisable = 0;
    FVideoCodecName.clear();
    FVideoStreamCopy = 0;
}

// Whether the video stream carries global headers; the header flags also go to the video
// options, which every encoder context copies.
bool TCustomFFmpeg::VideoGlobalHeader(AVFormatContext* output) {
    // Value 0 follows the container's wish, 1 forces global headers, 2 asks for local headers
    // only, even where the container wants global ones, and 3 sets both.
    const bool globalHeader =
        (FVideoGlobalHeader & 1) ||
        (FVideoGlobalHeader == 0 && (output->oformat->flags & AVFMT_GLOBALHEADER));
    AVCodecContext* videoOpts = FCodecOpts[AVMEDIA_TYPE_VIDEO].get();
    if (globalHeader && videoOpts) videoOpts->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((FVideoGlobalHeader & 2) && videoOpts) videoOpts->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    return globalHeader;
}

// The encoder context of a re-encoded video stream with every setting the options asked for.
TOutputStreamCodec TCustomFFmpeg::NewVideoEncoder(AVFormatContext* output, AVStream* stream) {
    // A rate with a zero on either side counts as not given and becomes 25 frames per second.
    const AVRational rate =
        FFrameRate.num != 0 && FFrameRate.den != 0 ? FFrameRate : AVRational{25, 1};
    const AVCodecID id = VideoEncoderId(output);
    const AVCodec* encoder = EncoderFor(FVideoCodecName, id);
    TOutputStreamCodec setup;
    setup.Codec = NewCodecContext(encoder, AVMEDIA_TYPE_VIDEO);
    AVCodecContext* codec = setup.Codec.get();
    // Set explicitly because the encoder may be null, and the context would then carry no codec
    // id.
    codec->codec_id = id;

    const int encodingVideo = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;
    // The general options go in first, so that the specific settings assigned below win where both
    // touch the same field.
    CopyNamedOptions(codec, FCodecOpts[AVMEDIA_TYPE_VIDEO].get(), encodingVideo);
    ApplyPrivateOptions(PrivateOptionsOf(codec), FCodecPrivateOpts, encodingVideo);

    const AVRational chosen = SupportedFrameRate(encoder, rate);
    // The time base is the inverse of the rate, one tick per frame: 30000/1001 gives 1001/30000.
    codec->time_base = AVRational{chosen.den, chosen.num};
    codec->framerate = chosen;
    SetVideoPictureShape(codec, stream);
    codec->pix_fmt = SupportedPixelFormat(encoder, static_cast<AVPixelFormat>(FFramePixFmt));
    SetVideoQuality(setup);
    SetVideoRateControl(codec);
    return setup;
}

// The codec id named by the options, or the output format's default for its file name.
AVCodecID TCustomFFmpeg::VideoEncoderId(AVFormatContext* output) {
    AVCodecID id = AV_CODEC_ID_NONE;
    if (FVideoCodecName.empty()) {
        id = ff::av_guess_codec(output->oformat, nullptr, output->url, nullptr, AVMEDIA_TYPE_VIDEO);
    } else if (!FindCodec(FVideoCodecName, AVMEDIA_TYPE_VIDEO, true, id)) {
        FVideoCodecName.clear();
        throw FFMpegException(FLastError);
    }
    return id;
}

// The output picture's size (pads included) and sample aspect ratio.
void TCustomFFmpeg::SetVideoPictureShape(AVCodecContext* codec, AVStream* stream) {
    codec->width = FFrameWidth + PadWidth();
    codec->height = FFrameHeight + PadHeight();
    // Turns the picture's shape into the shape of one pixel. A 720x576 picture shown at 16:9 gives
    // 1.778 * 576 / 720 = 1.422, stored as 64/45. An aspect ratio of 0 gives 0, which the library
    // reads as unknown, and the width test prevents a division by zero.
    codec->sample_aspect_ratio =
        codec->width > 0
            ? ff::av_d2q(static_cast<double>(FFrameAspectRatio) * codec->height / codec->width, 255)
            : AVRational{0, 1};
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;
}

// Key frames, fixed quantiser, quantiser matrices and threads.
void TCustomFFmpeg::SetVideoQuality(TOutputStreamCodec& setup) {
    AVCodecContext* codec = setup.Codec.get();
    // A group size of 0 makes every picture an intra picture.
    if (FIntraOnly) codec->gop_size = 0;
    if (FVideoQScale != 0 || FSameQuality) {
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        // Converts the quantiser to lambda units: a scale of 5 gives 590. The context's field
        // takes whole numbers, so a fraction is cut off there.
        setup.Quality = kLambdaPerQp * FVideoQScale;
        codec->global_quality = static_cast<int>(setup.Quality);
    }
    codec->intra_matrix = LibraryCopy(FIntraMatrix);
    codec->inter_matrix = LibraryCopy(FInterMatrix);
    codec->thread_count = FThreadCount;
}

// Rate-control overrides, buffer occupancy, DC precision, PSNR and the two-pass flags.
void TCustomFFmpeg::SetVideoRateControl(AVCodecContext* codec) {
    if (!FVideoRcOverride.empty()) {
        std::vector<RcOverride> overrides;
        try {
            overrides = ParseRcOverride(FVideoRcOverride);
        } catch (...) {
            // A bad override text ends the stream's creation, so the codec name is dropped before
            // the exception goes on, as on the other failure paths.
            FVideoCodecName.clear();
            throw;
        }
        SetRcOverride(codec, overrides);
    }
    // Only fills in a value the copied options left at 0, which is why it runs after them. A
    // buffer of 400000 bits starts with 300000.
    if (codec->rc_initial_buffer_occupancy == 0)
        codec->rc_initial_buffer_occupancy = codec->rc_buffer_size * 3 / 4;
    // The option counts bits from 8 and the library counts from 0, so the default 8 becomes 0 and
    // 10 becomes 2.
    codec->intra_dc_precision = FIntraDcPrecision - 8;
    if (FDoPSNR) codec->flags |= AV_CODEC_FLAG_PSNR;
    if (FDoPass == 1) codec->flags |= AV_CODEC_FLAG_PASS1;
    if (FDoPass == 2) codec->flags |= AV_CODEC_FLAG_PASS2;
}

// Follows the same path as video, but the container alone decides on global headers, and the
// channel layout, sample rate and language are set for copied streams as well.
void TCustomFFmpeg::NewAudioStream(AVFormatContext* Output) {
    const int fileIndex = OutputIndex(*this, Output);
    AVStream* stream = NewStream(Output);
    if (!stream) {
        FAudioCodecName.clear();
        FAudioLanguage.clear();
        throw FFMpegException("Could not alloc stream");
    }

    const bool globalHeader = (Output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    AVCodecContext* audioOpts = FCodecOpts[AVMEDIA_TYPE_AUDIO].get();
    // Has to happen before CopyNamedOptions below, which carries the audio options into the
    // encoder context.
    if (globalHeader && audioOpts) audioOpts->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    TOutputStreamCodec setup;
    if (FAudioStreamCopy) {
        setup.Codec = NewCodecContext(nullptr, AVMEDIA_TYPE_AUDIO);
        setup.StreamCopy = true;
    } else {
        // The container's default codec is only a starting value, and a name given by the user is
        // looked up in its place.
        AVCodecID id =
            ff::av_guess_codec(Output->oformat, nullptr, Output->url, nullptr, AVMEDIA_TYPE_AUDIO);
        if (!FAudioCodecName.empty() && !FindCodec(FAudioCodecName, AVMEDIA_TYPE_AUDIO, true, id)) {
            FAudioCodecName.clear();
            FAudioLanguage.clear();
            throw FFMpegException(FLastError);
        }
        const AVCodec* encoder = EncoderFor(FAudioCodecName, id);
        setup.Codec = NewCodecContext(encoder, AVMEDIA_TYPE_AUDIO);
        AVCodecContext* codec = setup.Codec.get();
        codec->codec_id = id;
        // Marks AMR-NB output for which the library has no encoder. The context is then built
        // without one, and this flag records the case.
        setup.OwnAmrNbEncoder = id == AV_CODEC_ID_AMR_NB && !encoder;

        const int encodingAudio = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM;
        CopyNamedOptions(codec, audioOpts, encodingAudio);
        ApplyPrivateOptions(PrivateOptionsOf(codec), FCodecPrivateOpts, encodingAudio);
        // The default of -99999 stands for "not set", so that 0 and ordinary negative values
        // remain usable as quality settings.
        if (FAudioQScale > -99999.0f) {
            codec->flags |= AV_CODEC_FLAG_QSCALE;
            setup.Quality = kLambdaPerQp * FAudioQScale;
            codec->global_quality = static_cast<int>(setup.Quality);
        }
        // Takes the first sample format the encoder lists. No sample format option is consulted
        // here.
        if (encoder && encoder->sample_fmts) codec->sample_fmt = encoder->sample_fmts[0];
    }
    AVCodecContext* codec = setup.Codec.get();
    if (FAudioCodecTag != 0) codec->codec_tag = FAudioCodecTag;
    if (globalHeader) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    codec->thread_count = FThreadCount;
    // Releases any layout already in the context before a new one is written. Two channels give
    // the library's default stereo layout, and a count of 0 leaves the layout empty.
    ff::av_channel_layout_uninit(&codec->ch_layout);
    if (FAudioChannels > 0) ff::av_channel_layout_default(&codec->ch_layout, FAudioChannels);
    codec->sample_rate = FAudioSampleRate;
    // One tick per sample, such as 1/44100. The fallback to 1 keeps the denominator from being
    // zero.
    codec->time_base = AVRational{1, FAudioSampleRate > 0 ? FAudioSampleRate : 1};
    SetLanguage(stream, FAudioLanguage);
    SlotFor(*this, fileIndex, stream) = std::move(setup);

    FAudioDisable = 0;
    FAudioCodecName.clear();
    FAudioStreamCopy = 0;
}

// The shortest of the three paths: no header flags or codec tag are applied, and a copied stream
// gets nothing beyond its bare context and the language.
void TCustomFFmpeg::NewSubtitleStream(AVFormatContext* Output) {
    const int fileIndex = OutputIndex(*this, Output);
    AVStream* stream = NewStream(Output);
    if (!stream) {
        FSubtitleCodecName.clear();
        FSubtitleLanguage.clear();
        throw FFMpegException("Could not alloc stream");
    }

    TOutputStreamCodec setup;
    if (FSubtitleStreamCopy) {
        setup.Codec = NewCodecContext(nullptr, AVMEDIA_TYPE_SUBTITLE);
        setup.StreamCopy = true;
    } else {
        // Without a name the output format's default subtitle codec is taken, as for audio
        // and video (a stream without any codec could never be opened).
        AVCodecID id = ff::av_guess_codec(Output->oformat, nullptr, Output->url, nullptr,
                                          AVMEDIA_TYPE_SUBTITLE);
        if (!FSubtitleCodecName.empty() &&
            !FindCodec(FSubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, true, id)) {
            FSubtitleCodecName.clear();
            FSubtitleLanguage.clear();
            throw FFMpegException(FLastError);
        }
        // The name is still needed here to choose between encoders of the same codec, so it is
        // cleared only at the end.
        const AVCodec* encoder = EncoderFor(FSubtitleCodecName, id);
        setup.Codec = NewCodecContext(encoder, AVMEDIA_TYPE_SUBTITLE);
        setup.Codec->codec_id = id;
        const int encodingSubtitle = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_SUBTITLE_PARAM;
        CopyNamedOptions(setup.Codec.get(), FCodecOpts[AVMEDIA_TYPE_SUBTITLE].get(),
                         encodingSubtitle);
        ApplyPrivateOptions(PrivateOptionsOf(setup.Codec.get()), FCodecPrivateOpts,
                            encodingSubtitle);
        setup.Codec->thread_count = FThreadCount;
    }
    SetLanguage(stream, FSubtitleLanguage);
    SlotFor(*this, fileIndex, stream) = std::move(setup);

    FSubtitleDisable = 0;
    FSubtitleCodecName.clear();
    FSubtitleStreamCopy = 0;
}

}  // namespace vellasto
