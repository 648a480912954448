// Creating the output: the container with one stream per media kind the output needs, the
// metadata options, and the file opened for writing.
#include <ctime>
#include <filesystem>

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

    if (index >= kMaxFiles) {
        FLastError = FormatText("Too many output files (at most %d)", kMaxFiles);
        return false;
    }
    if (IsAnInput(*this, FileName)) {
        FLastError = FormatText("Output file '%s' is one of the input files", FileName.c_str());
        return false;
    }

    if (!FOutputFormat) FOutputFormat = ff::av_guess_format(nullptr, FileName.c_str(), nullptr);
    if (!FOutputFormat) {
        FLastError =
            FormatText("Unable to find a suitable output format for '%s'", FileName.c_str());
        return false;
    }
    AVFormatContext* raw = nullptr;
    if (ff::avformat_alloc_output_context2(&raw, FOutputFormat, nullptr, FileName.c_str()) < 0 ||
        !raw) {
        FLastError = OpenErrorText(FileName, AVERROR(ENOMEM));
        return false;
    }
    OutputContextPtr output(raw);
    const AVOutputFormat* format = output->oformat;
    FOutputCodecs[index].clear();

    bool useVideo =
        FVideoStreamCopy || format->video_codec != AV_CODEC_ID_NONE || !FVideoCodecName.empty();
    bool useAudio =
        FAudioStreamCopy || format->audio_codec != AV_CODEC_ID_NONE || !FAudioCodecName.empty();
    bool useSubtitle = FSubtitleStreamCopy || format->subtitle_codec != AV_CODEC_ID_NONE ||
                       !FSubtitleCodecName.empty();

    if (FInputFileCount > 0) {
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
    }
    if (FSubtitleDisable) useSubtitle = false;

    const char* step = "new_video_stream fail: %s";
    try {
        if (useVideo && !FVideoDisable) NewVideoStream(output.get());
        step = "new_audio_stream fail: %s";
        if (useAudio && !FAudioDisable) NewAudioStream(output.get());
        step = "new_subtitle_stream fail: %s";
        if (useSubtitle) NewSubtitleStream(output.get());
    } catch (const std::exception& e) {
        FLastError = FormatText(step, e.what());
        return false;
    }

    if (FRecTimestamp != 0) SetMetadata(output.get(), "creation_time", IsoTime(FRecTimestamp));
    SetMetadata(output.get(), "title", FTitle);
    // Today's generic key for the author is "artist" (ID3 TPE1, MP4 ©ART, ASF Author).
    SetMetadata(output.get(), "artist", FAuthor);
    SetMetadata(output.get(), "copyright", FCopyright);
    SetMetadata(output.get(), "comment", FComment);
    SetMetadata(output.get(), "album", FAlbum);
    if (FYear > 0) SetMetadata(output.get(), "date", std::to_string(FYear));
    if (FTrack > 0) SetMetadata(output.get(), "track", std::to_string(FTrack));
    SetMetadata(output.get(), "genre", FGenre, 31);

    if ((format->flags & AVFMT_NEEDNUMBER) && ff::av_filename_number_test(FileName.c_str()) == 0) {
        FLastError = OpenErrorText(FileName, -33);
        return false;
    }

    if (!(format->flags & AVFMT_NOFILE)) {
        std::unique_ptr<OutputFileIO> io;
        if (const int error = OutputFileIO::Open(FileName, io)) {
            FLastError =
                FormatText("Could not open '%s'", FileName.c_str()) + ": " + SystemErrorText(error);
            return false;
        }
        output->pb = io->Context();
        output->flags |= AVFMT_FLAG_CUSTOM_IO;
        output.get_deleter().io = std::move(io);
    }

    output->max_delay = static_cast<int>(FMuxMaxDelay * 1000000);
    SetPrivateInt(output.get(), "preload", static_cast<int64_t>(FMuxPreload * 1000000));
    SetPrivateInt(output.get(), "loop", FLoopOutput);
    CopyNamedOptions(output.get(), FFormatOpts.get(), AV_OPT_FLAG_ENCODING_PARAM);
    ApplyPrivateOptions(PrivateOptionsOf(output.get()), FFormatPrivateOpts,
                        AV_OPT_FLAG_ENCODING_PARAM);

    FOutputFiles[index] = std::move(output);
    FOutputFileCount = index + 1;
    succeeded = true;
    return true;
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
