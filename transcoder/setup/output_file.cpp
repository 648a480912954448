// Creating the output: the container with one stream per media kind the output needs, the
// metadata options, and the file opened for writing.
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>

#include "codecs/error_text.h"
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/private_options.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

// The old container fields held at most 511 characters (genre 31).
void SetMetadata(AVFormatContext* output, const char* key, const std::string& value,
                 size_t limit = 511) {
    if (value.empty()) return;
    ff::av_dict_set(&output->metadata, key, value.substr(0, limit).c_str(), 0);
}

std::string IsoTime(int64_t secondsSince1970) {
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
    return text;
}

// Writing the output over one of the inputs would destroy it before it is read.
bool IsAnInput(const TCustomFFmpeg& t, const std::string& fileName) {
    for (int i = 0; i < t.FInputFileCount; ++i) {
        const AVFormatContext* input = t.FInputFiles[i].get();
        if (!input || !input->url) continue;
        std::error_code ec;
        if (std::filesystem::equivalent(fileName, input->url, ec) && !ec) return true;
    }
    return false;
}

bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

// RealMedia tags are in the producer's 8-bit code page ("\xA9 2001"); text that is not
// UTF-8 is read as Latin-1, so that the output's tags are valid UTF-8.
std::string AsUtf8(const std::string& text) {
    if (IsUtf8(text)) return text;
    std::string utf8;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            utf8 += ch;
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// The first input's own tag for a field the options left empty ("author" is also read as
// "artist", the key other containers use for it).
std::string InputTag(const TCustomFFmpeg& t, std::initializer_list<const char*> keys) {
    const AVFormatContext* input = t.FInputFileCount > 0 ? t.FInputFiles[0].get() : nullptr;
    if (!input) return {};
    for (const char* key : keys) {
        const AVDictionaryEntry* entry = ff::av_dict_get(input->metadata, key, nullptr, 0);
        if (entry && entry->value && *entry->value) return AsUtf8(entry->value);
    }
    return {};
}

std::string OrInputTag(const TCustomFFmpeg& t, const std::string& given,
                       std::initializer_list<const char*> keys) {
    return given.empty() ? InputTag(t, keys) : given;
}

void SetPrivateInt(AVFormatContext* output, const char* name, int64_t value) {
    void* options = PrivateOptionsOf(output);
    if (options && ff::av_opt_find(options, name, nullptr, 0, 0))
        ff::av_opt_set_int(options, name, value, 0);
}

}  // namespace

bool TCustomFFmpeg::OpenOutputFile(const std::string& FileName) {
    const int index = FOutputFileCount;
    // On every path the forced formats are consumed; on failure the streams made so far go.
    bool succeeded = false;
    struct Consume {
        TCustomFFmpeg& t;
        int index;
        bool& succeeded;
        ~Consume() {
            t.FOutputFormat = nullptr;
            t.FInputFormat = nullptr;
            if (!succeeded && index < kMaxFiles) t.FOutputCodecs[index].clear();
        }
    } consume{*this, index, succeeded};

    if (!CheckOutputName(index, FileName)) return false;
    OutputContextPtr output;
    if (!NewOutputContext(FileName, output)) return false;
    FOutputCodecs[index].clear();
    if (!AddOutputStreams(output.get())) return false;
    SetOutputMetadata(output.get());
    if (!OpenOutputTarget(FileName, output)) return false;
    SetMuxerOptions(output.get());

    FOutputFiles[index] = std::move(output);
    FOutputFileCount = index + 1;
    succeeded = true;
    return true;
}

// Room for another output, and a name that is none of the inputs.
bool TCustomFFmpeg::CheckOutputName(int index, const std::string& fileName) {
    if (index >= kMaxFiles) {
        FLastError = FormatText("Too many output files (at most %d)", kMaxFiles);
        return false;
    }
    if (IsAnInput(*this, fileName)) {
        FLastError = FormatText("Output file '%s' is one of the input files", fileName.c_str());
        return false;
    }
    return true;
}

// The container of the forced output format, or of the one the file name suggests.
bool TCustomFFmpeg::NewOutputContext(const std::string& fileName, OutputContextPtr& output) {
    if (!FOutputFormat) FOutputFormat = ff::av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (!FOutputFormat) {
        FLastError =
            FormatText("Unable to find a suitable output format for '%s'", fileName.c_str());
        return false;
    }
    AVFormatContext* raw = nullptr;
    if (ff::avformat_alloc_output_context2(&raw, FOutputFormat, nullptr, fileName.c_str()) < 0 ||
        !raw) {
        FLastError = OpenErrorText(fileName, AVERROR(ENOMEM));
        return false;
    }
    output.reset(raw);
    return true;
}

// One stream per media kind that the format or the options ask for and, once inputs are
// open, that some input has.
bool TCustomFFmpeg::AddOutputStreams(AVFormatContext* output) {
    const AVOutputFormat* format = output->oformat;
    bool useVideo =
        FVideoStreamCopy || format->video_codec != AV_CODEC_ID_NONE || !FVideoCodecName.empty();
    bool useAudio =
        FAudioStreamCopy || format->audio_codec != AV_CODEC_ID_NONE || !FAudioCodecName.empty();
    bool useSubtitle = FSubtitleStreamCopy || format->subtitle_codec != AV_CODEC_ID_NONE ||
                       !FSubtitleCodecName.empty();
    if (FInputFileCount > 0 && !KeepInputKinds(useVideo, useAudio, useSubtitle)) return false;
    if (FSubtitleDisable) useSubtitle = false;

    const char* step = "new_video_stream fail: %s";
    try {
        if (useVideo && !FVideoDisable) NewVideoStream(output);
        step = "new_audio_stream fail: %s";
        if (useAudio && !FAudioDisable) NewAudioStream(output);
        step = "new_subtitle_stream fail: %s";
        if (useSubtitle) NewSubtitleStream(output);
    } catch (const std::exception& e) {
        FLastError = FormatText(step, e.what());
        return false;
    }
    return true;
}

// Drops the media kinds no open input has.
bool TCustomFFmpeg::KeepInputKinds(bool& useVideo, bool& useAudio, bool& useSubtitle) {
    bool hasVideo = false, hasAudio = false, hasSubtitle = false;
    try {
        CheckInputKinds(hasVideo, hasAudio, hasSubtitle);
    } catch (const std::exception& e) {
        FLastError = FormatText("check_audio_video_sub_inputs fail: %s", e.what());
        return false;
    }
    useVideo = useVideo && hasVideo;
    useAudio = useAudio && hasAudio;
    useSubtitle = useSubtitle && hasSubtitle;
    return true;
}

void TCustomFFmpeg::SetOutputMetadata(AVFormatContext* output) {
    if (FRecTimestamp != 0) SetMetadata(output, "creation_time", IsoTime(FRecTimestamp));
    // What the options do not give comes from the source's own tags, so that a title,
    // author, copyright or comment reaches every container that can hold it.
    SetMetadata(output, "title", OrInputTag(*this, FTitle, {"title"}));
    // Today's generic key for the author is "artist" (ID3 TPE1, MP4 ©ART, ASF Author);
    // RealMedia's own content header calls it "author".
    const bool realMedia = std::strcmp(output->oformat->name, "rm") == 0;
    SetMetadata(output, realMedia ? "author" : "artist",
                OrInputTag(*this, FAuthor, {"author", "artist"}));
    SetMetadata(output, "copyright", OrInputTag(*this, FCopyright, {"copyright"}));
    SetMetadata(output, "comment", OrInputTag(*this, FComment, {"comment"}));
    SetMetadata(output, "album", FAlbum);
    if (FYear > 0) SetMetadata(output, "date", std::to_string(FYear));
    if (FTrack > 0) SetMetadata(output, "track", std::to_string(FTrack));
    SetMetadata(output, "genre", FGenre, 31);
}

// The file the container writes into, unless its format writes none; a numbered-file format
// needs a number pattern in the name.
bool TCustomFFmpeg::OpenOutputTarget(const std::string& fileName, OutputContextPtr& output) {
    const AVOutputFormat* format = output->oformat;
    if ((format->flags & AVFMT_NEEDNUMBER) && ff::av_filename_number_test(fileName.c_str()) == 0) {
        FLastError = OpenErrorText(fileName, -33);
        return false;
    }

    if (!(format->flags & AVFMT_NOFILE)) {
        std::unique_ptr<OutputFileIO> io;
        if (const int error = OutputFileIO::Open(fileName, io)) {
            FLastError =
                FormatText("Could not open '%s'", fileName.c_str()) + ": " + SystemErrorText(error);
            return false;
        }
        output->pb = io->Context();
        output->flags |= AVFMT_FLAG_CUSTOM_IO;
        output.get_deleter().io = std::move(io);
    }
    return true;
}

void TCustomFFmpeg::SetMuxerOptions(AVFormatContext* output) {
    output->max_delay = static_cast<int>(FMuxMaxDelay * 1000000);
    SetPrivateInt(output, "preload", static_cast<int64_t>(FMuxPreload * 1000000));
    SetPrivateInt(output, "loop", FLoopOutput);
    CopyNamedOptions(output, FFormatOpts.get(), AV_OPT_FLAG_ENCODING_PARAM);
    ApplyPrivateOptions(PrivateOptionsOf(output), FFormatPrivateOpts, AV_OPT_FLAG_ENCODING_PARAM);
}

OutputFileIO* TCustomFFmpeg::OutputIO(int Index) const {
    if (Index < 0 || Index >= kMaxFiles || !FOutputFiles[Index]) return nullptr;
    return FOutputFiles[Index].get_deleter().io.get();
}

void TCustomFFmpeg::DiscardOutputFiles() {
    for (int i = 0; i < FOutputFileCount; ++i)
        if (OutputFileIO* io = OutputIO(i)) io->Remove();
}

}  // namespace vellasto
