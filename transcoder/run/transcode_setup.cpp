// The first half of a run: tables, stream mapping, codec set-up, codec opening, headers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/codec_lock.h"
#include "codecs/encoder_library_state.h"
#include "codecs/error_text.h"
#include "transcoder/audio/encoder_channel_layout.h"
#include "transcoder/run/pass_log.h"
#include "transcoder/run/transcode_run.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

// The last argument, 1, marks the file as an output. A null url is replaced by an empty string
// because the name is printed as text.
void DumpOutput(AVFormatContext* file, int index) {
    ff::av_dump_format(file, index, file->url ? file->url : "", 1);
}

// The sample format an audio encoder gets: the decoder's own where the encoder takes it (or
// its planar or packed twin), so that samples are converted once and not rounded on the
// way; else 16-bit where taken, else the encoder's first.
AVSampleFormat EncoderSampleFormat(const AVSampleFormat* accepted, AVSampleFormat decoded) {
    // An encoder may publish no list of formats; 16-bit is then assumed, whatever the decoder
    // gives.
    if (!accepted) return AV_SAMPLE_FMT_S16;
    auto takes = [accepted](AVSampleFormat format) {
        // The list has no length: AV_SAMPLE_FMT_NONE ends it, and the loop must stop there.
        for (const AVSampleFormat* f = accepted; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == format) return true;
        return false;
    };
    if (decoded != AV_SAMPLE_FMT_NONE) {
        if (takes(decoded)) return decoded;
        // For a format that is already packed this returns the same format, so the planar step
        // below serves both kinds of input.
        const AVSampleFormat packed = ff::av_get_packed_sample_fmt(decoded);
        if (takes(packed)) return packed;
        // The planar twins follow the packed formats in the same order.
        if (packed <= AV_SAMPLE_FMT_DBL) {
            // Worked example: S16 is 1, U8 is 0 and U8P is 5, so 1 + 5 - 0 gives 6, which is S16P.
            // The rule holds up to DBL (4, giving 9 for DBLP). The 64-bit integer formats were
            // added after the planar ones, hence the limit in the condition above.
            const AVSampleFormat planar =
                static_cast<AVSampleFormat>(packed + AV_SAMPLE_FMT_U8P - AV_SAMPLE_FMT_U8);
            if (takes(planar)) return planar;
        }
    }
    // Samples wider than 16 bits stay wide where the encoder takes 32-bit integers (FLAC
    // then stores 24 bits) rather than losing their low bits to 16.
    if (decoded != AV_SAMPLE_FMT_NONE && ff::av_get_bytes_per_sample(decoded) > 2) {
        // Example: a decoder giving FLTP (4 bytes a sample) and an encoder taking S16 and S32 end
        // here with S32, although S16 may stand first in the list.
        if (takes(AV_SAMPLE_FMT_S32)) return AV_SAMPLE_FMT_S32;
        if (takes(AV_SAMPLE_FMT_S32P)) return AV_SAMPLE_FMT_S32P;
    }
    // Reached with an unset decoder format, with narrow samples the encoder does not take, or with
    // wide ones it takes in no wide form tried above.
    return takes(AV_SAMPLE_FMT_S16) ? AV_SAMPLE_FMT_S16 : accepted[0];
}

// A missing tag and an empty one both come back as an empty string, so that Execute needs a single
// test.
std::string StreamLanguage(AVStream* st) {
    const AVDictionaryEntry* e = ff::av_dict_get(st->metadata, "language", nullptr, 0);
    return e && e->value ? e->value : "";
}

}  // namespace

// Members are initialised in the order of their declaration: s_ stands before swsFlags_ in the
// class, so its value can be read here. Moving the declarations would break this.
TTranscodeRun::TTranscodeRun(TCustomFFmpeg& owner)
    : t_(owner), s_(owner), swsFlags_(s_.FSwsFlags) {}

// Runs after a normal end and also when Execute throws, at any stage of the set-up. Each step must
// therefore cope with members that were never filled.
TTranscodeRun::~TTranscodeRun() {
    // The audio thread may be inside an encoder: it ends, with the stages it owns, before
    // anything it uses goes.
    audioWorker_.reset();
    // Also before the output records are cleared, since the audio stages work on those streams.
    // The writer is still null when the set-up failed before StartWriter, which is why it is
    // tested.
    audio_.reset();
    if (writer_) writer_->DiscardPending();
    // Output records first (statistics files closed, FIFOs, pictures, scalers and
    // resamplers freed with them), then the input records they point to.
    outputStreams_.clear();
    inputStreams_.clear();
    inputFiles_.clear();
    t_.KeepRunCounters(counters_);
}

void TTranscodeRun::Fail(const std::string& message) {
    // The run object goes with the exception, and its destructor releases the tables.
    throw FFMpegException(message);
}

AVMediaType TTranscodeRun::InputType(const TInputStream& ist) const {
    return ist.Stream->codecpar->codec_type;
}

// The encoder's context is asked first because the output stream's own parameters are filled late:
// by SetUpStreamCopy for a copy, by OpenEncoders for an encoded stream. FindSourceStream needs the
// type before either has run.
AVMediaType TTranscodeRun::OutputType(const TOutputStream& ost) const {
    if (ost.Codec && ost.Codec->codec_type != AVMEDIA_TYPE_UNKNOWN) return ost.Codec->codec_type;
    return ost.Stream->codecpar->codec_type;
}

// Puts the streams of all input files into one flat table. The first pass gives each file its
// place, the second creates the records in the same order, so that FirstStream plus the stream's
// number in its file is its table index. With files of 2 and 3 streams, FirstStream is 0 and 2,
// and stream 1 of the second file has index 3.
void TTranscodeRun::BuildInputTables() {
    int total = 0;
    inputFiles_.resize(s_.FInputFileCount);
    for (int f = 0; f < s_.FInputFileCount; ++f) {
        AVFormatContext* ic = t_.FInputFiles[f].get();
        inputFiles_[f].FirstStream = total;
        inputFiles_[f].StreamCount = ic ? static_cast<int>(ic->nb_streams) : 0;
        inputFiles_[f].TsOffset = s_.FInputTSOffsets[f];
        total += inputFiles_[f].StreamCount;
    }
    for (int f = 0; f < s_.FInputFileCount; ++f) {
        AVFormatContext* ic = t_.FInputFiles[f].get();
        for (int s = 0; s < inputFiles_[f].StreamCount; ++s) {
            auto ist = std::make_unique<TInputStream>();
            ist->Stream = ic->streams[s];
            ist->FileIndex = f;
            ist->Index = s;
            // Not used by an output until BuildOutputTables clears the mark.
            ist->Discard = 1;
            auto& codecs = t_.FInputCodecs[f];
            // The prepared list may be shorter than the file's stream list, so the size is tested
            // before the entry is read.
            if (s < static_cast<int>(codecs.size()) && codecs[s].Codec) {
                ist->Codec = codecs[s].Codec.get();
                ist->RateEmu = codecs[s].RateEmu;
            } else {
                CodecContextPtr own(ff::avcodec_alloc_context3(nullptr));
                if (!own) Fail("av_mallocz fail");
                ff::avcodec_parameters_to_context(own.get(), ist->Stream->codecpar);
                ist->Codec = own.get();
                // The record keeps a plain pointer. Moving the owner into the vector, or the
                // vector growing later, leaves the context itself at the same address.
                ownedDecoders_.push_back(std::move(own));
                ist->RateEmu = s_.FRateEmu;
            }
            if (ist->RateEmu) {
                // Wall clock in microseconds, the starting point for reading this stream at its
                // natural rate.
                ist->Start = ff::av_gettime();
                ist->Frame = 0;
            }
            inputStreams_.push_back(std::move(ist));
        }
    }
}

// Returns the table index of the first stream of this type in the chosen program that no output
// has taken, or -1. Unlike the search without a program in FindSourceStream, it does not share a
// taken stream: two video outputs from a program with one video stream make the run fail.
int TTranscodeRun::FindProgramStream(AVMediaType type) {
    for (int f = 0; f < s_.FInputFileCount; ++f) {
        AVFormatContext* ic = t_.FInputFiles[f].get();
        for (unsigned p = 0; p < ic->nb_programs; ++p) {
            const AVProgram* program = ic->programs[p];
            if (program->id != s_.FProgramID) continue;
            for (unsigned j = 0; j < program->nb_stream_indexes; ++j) {
                const int index = inputFiles_[f].FirstStream + program->stream_index[j];
                // A program may name a stream that has no record in the table; it is passed over
                // instead of being read beyond the end.
                if (index >= static_cast<int>(inputStreams_.size())) continue;
                TInputStream& ist = *inputStreams_[index];
                if (ist.Discard && InputType(ist) == type) return index;
            }
        }
    }
    return -1;
}

// Must run before any output record is built: BuildOutputTables and FindSourceStream index the
// tables with the map's numbers and do not test them again.
void TTranscodeRun::CheckStreamMaps() {
    int total = 0;
    for (int k = 0; k < s_.FOutputFileCount; ++k) {
        AVFormatContext* oc = t_.FOutputFiles[k].get();
        if (!oc || oc->nb_streams == 0) Fail("Output file does not contain any stream");
        total += static_cast<int>(oc->nb_streams);
    }
    // Maps are matched by position, the n-th map with the n-th output stream counted across all
    // output files, so the counts must be equal. No maps at all means that sources are chosen
    // automatically.
    if (s_.FStreamMapCount > 0 && s_.FStreamMapCount != total)
        Fail("Number of stream maps must match number of output streams");
    // The file number is tested first because it indexes inputFiles_; the stream number is
    // compared only when that file exists. A file with 2 streams accepts 0 and 1.
    auto validStream = [&](int file, int stream) {
        return file >= 0 && file <= s_.FInputFileCount - 1 && stream >= 0 &&
               stream <= inputFiles_[file].StreamCount - 1;
    };
    for (int m = 0; m < s_.FStreamMapCount; ++m) {
        const TStreamMap& map = s_.FStreamMaps[m];
        if (!validStream(map.FileIndex, map.StreamIndex))
            Fail(FormatText("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
        if (!validStream(map.SyncFileIndex, map.SyncStreamIndex))
            Fail(FormatText("Could not find sync stream #%d.%d", map.SyncFileIndex,
                            map.SyncStreamIndex));
    }
}

// Picks the source in one of three ways: the given map, the chosen program, or the first matching
// stream. It returns a valid table index or ends the run through Fail, so callers do not test the
// result. The caller marks the stream as taken.
int TTranscodeRun::FindSourceStream(const TOutputStream& ost, int mapIndex) {
    const AVMediaType type = OutputType(ost);
    int source = -1;
    if (s_.FStreamMapCount > 0) {
        const TStreamMap& map = s_.FStreamMaps[mapIndex];
        // The map counts streams within a file; the table counts them across files.
        source = inputFiles_[map.FileIndex].FirstStream + map.StreamIndex;
        if (InputType(*inputStreams_[source]) != type) {
            DumpOutput(ost.File, ost.FileIndex);
            Fail(FormatText("Codec type mismatch for mapping #%d.%d -> #%d.%d", map.FileIndex,
                            map.StreamIndex, ost.FileIndex, ost.Index));
        }
    } else if (s_.FProgramID != 0) {
        source = FindProgramStream(type);
    } else {
        // Free streams are tried from the front, then taken ones from the back. With one video and
        // two audio inputs (indexes 0, 1, 2) and three audio outputs, the outputs get 1, 2 and
        // then 2 again. The test of source in both loop conditions stops at the first match and
        // skips the second loop when the first one succeeded.
        for (size_t j = 0; j < inputStreams_.size() && source < 0; ++j)
            if (inputStreams_[j]->Discard && InputType(*inputStreams_[j]) == type)
                source = static_cast<int>(j);
        // An input stream already taken may feed several outputs.
        for (size_t j = inputStreams_.size(); j-- > 0 && source < 0;)
            if (InputType(*inputStreams_[j]) == type) source = static_cast<int>(j);
    }
    if (source < 0) {
        // The layout of the output is logged before the exception, so that the numbers in the
        // message can be matched with its streams.
        DumpOutput(ost.File, ost.FileIndex);
        Fail(FormatText("Could not find input stream matching output stream #%d.%d", ost.FileIndex,
                        ost.Index));
    }
    return source;
}

void TTranscodeRun::BuildOutputTables() {
    CheckStreamMaps();
    // Runs on across the files and is not reset for each one, since it is also the index of the
    // stream's map.
    int n = 0;
    for (int k = 0; k < s_.FOutputFileCount; ++k) {
        AVFormatContext* oc = t_.FOutputFiles[k].get();
        for (unsigned i = 0; i < oc->nb_streams; ++i, ++n) {
            auto ost = std::make_unique<TOutputStream>();
            // Created for pictures and subtitles too: OpenEncoders asks the stage of each encoded
            // stream whether it uses the AMR-NB coder, whatever the stream's type.
            ost->AudioStage = std::make_unique<TAudioStage>();
            ost->FileIndex = k;
            ost->Index = static_cast<int>(i);
            ost->Stream = oc->streams[i];
            ost->File = oc;
            auto& codecs = t_.FOutputCodecs[k];
            if (i < codecs.size()) {
                ost->Codec = codecs[i].Codec.get();
                ost->EncodingNeeded = codecs[i].StreamCopy ? 0 : 1;
                ost->StreamQuality = codecs[i].Quality;
                if (codecs[i].OwnAmrNbEncoder) ost->AudioStage->UseAmrNb();
            }
            ost->Packet.reset(ff::av_packet_alloc());
            if (!ost->Packet) Fail("av_mallocz fail");
            // Needs ost->Codec, set just above, because the stream's type is read from it.
            const int source = FindSourceStream(*ost, n);
            ost->SourceIndex = source;
            // Clearing this at once makes the search for the next output prefer another stream.
            // Execute tells the demuxer to drop the streams whose mark is still set.
            inputStreams_[source]->Discard = 0;
            if (s_.FStreamMapCount > 0) {
                const TStreamMap& map = s_.FStreamMaps[n];
                ost->SyncInput =
                    inputStreams_[inputFiles_[map.SyncFileIndex].FirstStream + map.SyncStreamIndex]
                        .get();
            } else {
                // Without a map a stream is synchronised to its own source.
                ost->SyncInput = inputStreams_[source].get();
            }
            if (!ost->Codec) {
                // A stream without prepared settings can only be copied.
                ost->EncodingNeeded = 0;
            }
            outputStreams_.push_back(std::move(ost));
        }
    }
}

// Prepares an output whose packets are passed on without decoding. The input's parameters are
// taken over whole, then the few fields that depend on the container are corrected. Settings that
// would change samples or pictures are refused.
void TTranscodeRun::SetUpStreamCopy(TOutputStream& ost, TInputStream& ist) {
    AVCodecParameters* par = ost.Stream->codecpar;
    const AVCodecParameters* in = ist.Stream->codecpar;
    // Read before the parameters are copied, because the copy overwrites par and with it a tag the
    // task had set.
    const uint32_t ownTag = ost.Codec ? ost.Codec->codec_tag : par->codec_tag;
    const AVMediaType type = in->codec_type;
    if (type == AVMEDIA_TYPE_AUDIO && s_.FAudioVolume != 256)
        Fail("-acodec copy and -vol are incompatible (frames are not decoded)");
    if (type == AVMEDIA_TYPE_VIDEO) {
        if (t_.FCustomHookProc)
            Fail("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if (s_.FUsingVHook)
            Fail("-vcodec copy and -vhook are incompatible (frames are not decoded)");
    }
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_SUBTITLE)
        Fail("invalid codec_type of output stream");
    if (ff::avcodec_parameters_copy(par, in) < 0) Fail("av_mallocz fail");
    par->codec_tag = ownTag;
    // A tag set by the task wins. Otherwise the input's tag stays in three cases: the output
    // format has no tag table, its table gives this tag to the same codec, or it knows no tag for
    // the codec. In other cases, such as a tag the output format uses for another codec, 0 leaves
    // the choice to the muxer.
    if (!ownTag) {
        const AVCodecTag* const* tags = ost.File->oformat->codec_tag;
        unsigned tag = in->codec_tag;
        // Keep the input's tag only where the output format agrees with it.
        if (!tags || (tag && ff::av_codec_get_id(tags, tag) == in->codec_id) ||
            ff::av_codec_get_tag(tags, in->codec_id) == 0)
            par->codec_tag = tag;
        else
            par->codec_tag = 0;
    }
    ost.Stream->time_base = ist.Stream->time_base;
    if (type == AVMEDIA_TYPE_AUDIO) {
        // These block sizes are not carried over to the new container; 0 leaves the field unset.
        if ((par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3) ||
            par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
    } else if (type == AVMEDIA_TYPE_VIDEO) {
        // Rates and the pixel shape are also kept in the stream itself, which copying the codec
        // parameters does not touch.
        ost.Stream->avg_frame_rate = ist.Stream->avg_frame_rate;
        ost.Stream->r_frame_rate = ist.Stream->r_frame_rate;
        ost.Stream->sample_aspect_ratio = ist.Stream->sample_aspect_ratio;
    }
    if (ost.Codec) {
        // The context is not opened for a copy, but OutputType reads its type first, so it has to
        // agree with what is really copied.
        ost.Codec->codec_id = par->codec_id;
        ost.Codec->codec_type = par->codec_type;
    }
}

// Settles rate, channels and sample format before the encoder is opened, since they cannot be
// changed afterwards. Each choice starts from what the task asked for and moves to something the
// encoder lists. The stage is opened last, with the final values.
void TTranscodeRun::SetUpAudioEncoding(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Codec;
    const AVCodecContext* dec = ist.Codec;
    if (ost.AudioStage->AmrNb()) {
        // The AMR-NB speech coder knows one rate and one channel.
        enc->sample_rate = TAmrNbEncoder::kSampleRate;
        // Releases what the old layout may own before it is overwritten.
        ff::av_channel_layout_uninit(&enc->ch_layout);
        ff::av_channel_layout_default(&enc->ch_layout, 1);
        enc->sample_fmt = AV_SAMPLE_FMT_S16;
        enc->frame_size = TAmrNbEncoder::kFrameSize;
        enc->time_base = AVRational{1, enc->sample_rate};
    } else {
        // The context may have been created without naming an encoder. When none is found either,
        // the limits are skipped here and OpenEncoders reports the unsupported codec.
        const AVCodec* codec = enc->codec ? enc->codec : ff::avcodec_find_encoder(enc->codec_id);
        int channels =
            enc->ch_layout.nb_channels > 0 ? enc->ch_layout.nb_channels : s_.FAudioChannels;
        if (codec) {
            // Rates and channel counts the encoder cannot take become its nearest ones, so
            // that an input's odd rate does not make the encoder refuse to open.
            if (codec->supported_samplerates && enc->sample_rate > 0) {
                // Zero means that nothing has been chosen yet, and zero also ends the encoder's
                // list. With 48000, 44100 and 32000 on offer and 47000 wanted, 48000 stays: it is
                // 1000 away, 44100 is 2900. At equal distance the rate listed first is kept.
                int best = 0;
                for (const int* r = codec->supported_samplerates; *r; ++r) {
                    if (*r == enc->sample_rate) {
                        best = *r;
                        break;
                    }
                    if (!best ||
                        std::abs(*r - enc->sample_rate) < std::abs(best - enc->sample_rate))
                        best = *r;
                }
                if (best) enc->sample_rate = best;
            }
            if (codec->ch_layouts && codec->ch_layouts[0].nb_channels) {
                // Looks for the same count, else the largest smaller one, so that channels are
                // mixed down and not invented. With layouts of 1, 2 and 6 channels, a wish for 5
                // gives 2. When all are larger than the wish, the first listed is used.
                int best = 0;
                for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
                    if (l->nb_channels == channels) {
                        best = channels;
                        break;
                    }
                    if (l->nb_channels < channels && l->nb_channels > best) best = l->nb_channels;
                }
                if (!best) best = codec->ch_layouts[0].nb_channels;
                channels = best;
            }
            // OpenDecoders has not run yet, so this is the format the decoder's context was
            // prepared with. It may be unset, in which case the function goes straight to its
            // 16-bit default.
            enc->sample_fmt = EncoderSampleFormat(codec->sample_fmts, dec->sample_fmt);
        }
        ChooseEncoderLayout(codec, channels, dec->ch_layout, enc->ch_layout);
        // One tick is one sample, so timestamps can be counted in samples without rounding.
        if (enc->sample_rate > 0) enc->time_base = AVRational{1, enc->sample_rate};
    }
    ost.AudioStage->Open(enc, s_.FAudioVolume);
    // OpenDecoder passes over streams without this mark.
    ist.DecodingNeeded = 1;
    ost.EncodingNeeded = 1;
}

// Fills in what the task left open for the picture encoder, hands cropping, padding and scaling to
// the stream's video stage, and marks both ends for coding. It must run before OpenEncoders, which
// fixes size and pixel format.
void TTranscodeRun::SetUpVideoEncoding(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Codec;
    const AVCodecContext* dec = ist.Codec;
    const int cropW = s_.CropWidth();
    const int cropH = s_.CropHeight();
    const int padW = s_.PadWidth();
    const int padH = s_.PadHeight();
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
        enc->pix_fmt = dec->pix_fmt != AV_PIX_FMT_NONE ? dec->pix_fmt : AV_PIX_FMT_YUV420P;
    if (enc->width <= 0 || enc->height <= 0) {
        // Both sides are derived again even if just one is missing. For a decoded width of 720, a
        // total crop of 16 and a total padding of 32, the result is 720 - 16 + 32 = 736, which
        // needs no scaling.
        enc->width = dec->width - cropW + padW;
        enc->height = dec->height - cropH + padH;
    }
    TVideoConverter::TSettings settings;
    settings.cropTop = s_.FFrameTopBand;
    settings.cropBottom = s_.FFrameBottomBand;
    settings.cropLeft = s_.FFrameLeftBand;
    settings.cropRight = s_.FFrameRightBand;
    settings.padTop = s_.FFramePadTop;
    settings.padBottom = s_.FFramePadBottom;
    settings.padLeft = s_.FFramePadLeft;
    settings.padRight = s_.FFramePadRight;
    settings.padColor = s_.FPadColor;
    int64_t flags = 0;
    // The task's scaler options are read only for a stream that is really scaled. The value then
    // stays in swsFlags_ and also serves the streams set up after this one, even those that read
    // no options.
    if (TVideoConverter::NeedsScaling(*dec, *enc, settings) && t_.FSwsOpts &&
        ff::av_opt_get_int(t_.FSwsOpts.get(), "sws_flags", 0, &flags) >= 0)
        swsFlags_ = static_cast<int>(flags);
    settings.scaleFlags = swsFlags_;
    ost.VideoStage.Open(*dec, enc, settings);
    // Muxers take the pixel shape from the stream as well as from the codec parameters.
    ost.Stream->sample_aspect_ratio = enc->sample_aspect_ratio;
    ost.EncodingNeeded = 1;
    ist.DecodingNeeded = 1;
}

// Must be called after the stream's set-up, which settles whether it is encoded, and before
// OpenEncoders, because an encoder reads its second-pass statistics while opening. The position
// counts across all output files, so that each stream has its own log name.
void TTranscodeRun::OpenPassLog(TOutputStream& ost, int position) {
    AVCodecContext* enc = ost.Codec;
    // The order of the tests matters: a stream without a context always has EncodingNeeded at 0,
    // so enc is not read for it.
    if (!ost.EncodingNeeded || !(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return;
    const std::string name = PassLogFileName(s_.FPassLogFileName, position);
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        ost.LogFile = CreatePassLog(name);
        if (!ost.LogFile) Fail("creat file fail: " + name);
    } else {
        std::string error;
        char* text = ReadPassLog(name, error);
        if (!text) Fail(error);
        // Frees earlier statistics before the pointer is replaced. The new text is later released
        // with av_freep in CloseOpenEncoders, so it has to come from FFmpeg's allocator.
        ff::av_freep(&enc->stats_in);
        enc->stats_in = text;
    }
}

void TTranscodeRun::LogStreamMapping() {
    if (s_.FVerbose < 0 || !t_.FLogProc) return;
    t_.Log(1, "Stream mapping:");
    for (const auto& ost : outputStreams_) {
        const TInputStream& src = *inputStreams_[ost->SourceIndex];
        t_.Log(1, FormatText("  Stream #%d.%d -> #%d.%d", src.FileIndex, src.Index, ost->FileIndex,
                             ost->Index));
        // Differs only when a stream map names a separate sync stream.
        if (ost->SyncInput != &src)
            t_.Log(1,
                   FormatText(" [sync #%d.%d]", ost->SyncInput->FileIndex, ost->SyncInput->Index));
    }
}

// Opens an encoder for each stream that is not copied, then passes its final parameters on to the
// output stream. This must come before WriteHeaders, because extradata and side data exist only
// once the encoder is open, and muxers write them into the header.
void TTranscodeRun::OpenEncoders() {
    for (auto& ostPtr : outputStreams_) {
        TOutputStream& ost = *ostPtr;
        if (!ost.EncodingNeeded) continue;
        AVCodecContext* enc = ost.Codec;
        if (TAmrNbEncoder* amrNb = ost.AudioStage->AmrNb()) {
            if (!amrNb->Open(enc->bit_rate))
                Fail(
                    FormatText("Error while opening codec for output stream #%d.%d - maybe "
                               "incorrect parameters such as bit_rate, rate, width or height",
                               ost.FileIndex, ost.Index));
            // This coder runs outside FFmpeg's encoders, so no opened context can supply the
            // parameters and they are filled in by hand. The bit rate is that of the mode the
            // coder settled on, which may differ from the one requested.
            AVCodecParameters* par = ost.Stream->codecpar;
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->codec_id = AV_CODEC_ID_AMR_NB;
            par->sample_rate = TAmrNbEncoder::kSampleRate;
            ff::av_channel_layout_uninit(&par->ch_layout);
            ff::av_channel_layout_default(&par->ch_layout, 1);
            par->format = AV_SAMPLE_FMT_S16;
            par->frame_size = TAmrNbEncoder::kFrameSize;
            par->bit_rate = TAmrNbEncoder::BitRateOfMode(amrNb->Mode());
            ost.Stream->time_base = AVRational{1, TAmrNbEncoder::kSampleRate};
            continue;
        }
        const AVCodec* codec = enc->codec ? enc->codec : ff::avcodec_find_encoder(enc->codec_id);
        if (!codec)
            Fail(
                FormatText("Unsupported codec for output stream #%d.%d", ost.FileIndex, ost.Index));
        // Without a usable time base, subtitles are timed in microseconds.
        if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE && enc->time_base.num <= 0)
            enc->time_base = AVRational{1, AV_TIME_BASE};
        if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE && !enc->subtitle_header) {
            // Text subtitle encoders start from the style header their decoder made.
            TInputStream& src = *inputStreams_[ost.SourceIndex];
            // Opened ahead of OpenDecoders, which then passes over it because DecoderOpen is set.
            // The call has to stay outside the locked block below: OpenDecoder takes the same
            // mutex, which is not recursive, and would wait for itself.
            OpenDecoder(src);
            const AVCodecContext* dec = src.Codec;
            if (dec->subtitle_header && dec->subtitle_header_size > 0) {
                // The context frees this buffer itself, so it must come from FFmpeg's allocator.
                // The extra zeroed byte ends the text and is not counted in the size.
                enc->subtitle_header =
                    static_cast<uint8_t*>(ff::av_mallocz(dec->subtitle_header_size + 1));
                if (!enc->subtitle_header) Fail("av_malloc fail");
                std::memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
                enc->subtitle_header_size = dec->subtitle_header_size;
            }
        }
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Measured rates such as 982057/32768 give time bases that MPEG-4 and others
            // refuse (16-bit fields): the nearest fraction that fits serves as well.
            if (enc->time_base.den > 65535 || enc->time_base.num > 65535)
                ff::av_reduce(&enc->time_base.num, &enc->time_base.den, enc->time_base.num,
                              enc->time_base.den, 65535);
            // Derived after the time base was reduced, so that the two agree: a time base of
            // 1001/30000 gives 30000/1001 frames a second. A rate that was already set is kept.
            if (enc->framerate.num == 0 && enc->time_base.num > 0)
                enc->framerate = AVRational{enc->time_base.den, enc->time_base.num};
        }
        {
            // Opening codecs is serialised across the process's tasks. The library state guard is
            // declared after the lock and therefore ends before the lock is released, also when
            // Fail throws.
            std::lock_guard<std::mutex> lock(CodecLock());
            ost.SharedLibraryState = HasSharedLibraryState(codec->name);
            EncoderOpenGuard libraryState(ost.SharedLibraryState);
            if (ff::avcodec_open2(enc, codec, nullptr) < 0)
                Fail(
                    FormatText("Error while opening codec for output stream #%d.%d - maybe "
                               "incorrect parameters such as bit_rate, rate, width or height",
                               ost.FileIndex, ost.Index));
            // Entered only after a successful opening, so CloseOpenEncoders meets no context that
            // failed to open. The newest stands first and is closed first.
            t_.FOpenEncoders.insert(t_.FOpenEncoders.begin(), enc);
        }
        counters_.ExtraSize += enc->extradata_size;
        ff::avcodec_parameters_from_context(ost.Stream->codecpar, enc);
        // What the encoder tells about its stream (buffer size, peak rate) lets muxers such
        // as MPEG program streams size their buffers and rate.
        for (int i = 0; i < enc->nb_coded_side_data; ++i) {
            const AVPacketSideData& side = enc->coded_side_data[i];
            // The data is copied because the stream needs its own. If the allocation fails, the
            // stream merely goes without this entry.
            uint8_t* copy = ff::av_stream_new_side_data(ost.Stream, side.type, side.size);
            if (copy) std::memcpy(copy, side.data, side.size);
        }
        // A proposal to the muxer: writing the header may replace it with a time base the
        // container supports.
        ost.Stream->time_base = enc->time_base;
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO) ost.Stream->avg_frame_rate = enc->framerate;
    }
}

// May be called repeatedly: a stream that is not decoded, or is already open, returns at once.
// OpenEncoders relies on this to open a subtitle decoder early.
void TTranscodeRun::OpenDecoder(TInputStream& ist) {
    if (!ist.DecodingNeeded || ist.DecoderOpen) return;
    AVCodecContext* dec = ist.Codec;
    const AVCodec* codec = ff::avcodec_find_decoder(dec->codec_id);
    if (!codec)
        Fail(FormatText("Unsupported codec (id=%d) for input stream #%d.%d",
                        static_cast<int>(dec->codec_id), ist.FileIndex, ist.Index));
    std::lock_guard<std::mutex> lock(CodecLock());
    if (ff::avcodec_open2(dec, codec, nullptr) < 0)
        Fail(FormatText("Error while opening codec for input stream #%d.%d", ist.FileIndex,
                        ist.Index));
    // Recorded for CloseOpenDecoders after success only, newest first.
    t_.FOpenDecoders.insert(t_.FOpenDecoders.begin(), dec);
    ist.DecoderOpen = true;
}

void TTranscodeRun::OpenDecoders() {
    for (auto& ist : inputStreams_) OpenDecoder(*ist);
}

// Must run before WriteHeaders, which is when containers store these tags. Maps are applied in
// order, so a later map to the same output replaces the values of an earlier one.
void TTranscodeRun::CopyMetaData() {
    static const char* const kKeys[] = {"title", "author", "artist", "copyright", "comment",
                                        "album", "year",   "date",   "track",     "genre"};
    for (int m = 0; m < s_.FMetaDataMapCount; ++m) {
        const TMetaDataMap& map = s_.FMetaDataMaps[m];
        if (map.OutFile < 0 || map.OutFile >= s_.FOutputFileCount)
            Fail(FormatText("Invalid output file index %d map_meta_data(%d,%d)", map.OutFile,
                            map.OutFile, map.InFile));
        if (map.InFile < 0 || map.InFile >= s_.FInputFileCount)
            Fail(FormatText("Invalid input file index %d map_meta_data(%d,%d)", map.InFile,
                            map.OutFile, map.InFile));
        AVFormatContext* in = t_.FInputFiles[map.InFile].get();
        AVFormatContext* out = t_.FOutputFiles[map.OutFile].get();
        for (const char* key : kKeys) {
            const AVDictionaryEntry* e = ff::av_dict_get(in->metadata, key, nullptr, 0);
            // A key missing from the input leaves the output's own value alone; a key that is
            // present overwrites it.
            if (e && e->value) ff::av_dict_set(&out->metadata, key, e->value, 0);
        }
    }
}

void TTranscodeRun::WriteHeaders() {
    // False from the start when there are no outputs, so that no session description is made from
    // an empty list.
    bool allRtp = s_.FOutputFileCount > 0;
    for (int i = 0; i < s_.FOutputFileCount; ++i) {
        AVFormatContext* oc = t_.FOutputFiles[i].get();
        // A file of ours is written when the buffer is full, not after every packet (which
        // costs a system call each), unless flushing was asked for.
        if (t_.OutputIO(i) && oc->flush_packets < 0) oc->flush_packets = 0;
        if (ff::avformat_write_header(oc, nullptr) < 0) {
            std::string text = FormatText(
                "Could not write header for output file #%d (incorrect codec parameters ?)", i);
            // The file system's refusal, when it was one, is what the user has to act on.
            if (const OutputFileIO* io = t_.OutputIO(i); io && io->SystemError() != 0)
                text += ": " + SystemErrorText(io->SystemError());
            Fail(text);
        }
        if (std::strcmp(oc->oformat->name, "rtp") != 0) allRtp = false;
    }
    // Made after all headers are written, and only if each output is RTP: one description covers
    // all files together.
    if (allRtp && t_.FLogProc) {
        std::vector<AVFormatContext*> files;
        for (int i = 0; i < s_.FOutputFileCount; ++i) files.push_back(t_.FOutputFiles[i].get());
        char sdp[2048] = {0};
        ff::av_sdp_create(files.data(), static_cast<int>(files.size()), sdp, sizeof sdp);
        std::string text = sdp;
        const auto first = text.find_first_not_of(" \t\r\n");
        const auto last = text.find_last_not_of(" \t\r\n");
        // A text of nothing but white space gives npos for both positions and must not reach
        // substr. Otherwise, first 2 and last 5 keep 5 - 2 + 1 = 4 characters.
        text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
        t_.Log(1, "SDP: " + text);
    }
}

// Carries out the run in a fixed order: tables, set-up of each output, codecs, metadata, headers,
// then the working parts and the loop. A failure at any step leaves by exception, so EndRun is
// reached only after a loop that returned normally; the destructor does the releasing in both
// cases.
void TTranscodeRun::Execute() {
    BuildInputTables();
    BuildOutputTables();
    for (size_t n = 0; n < outputStreams_.size(); ++n) {
        TOutputStream& ost = *outputStreams_[n];
        TInputStream& ist = *inputStreams_[ost.SourceIndex];
        // A language set for the output wins. The input's is cut to three characters, the length
        // of the codes containers store: "eng-US" becomes "eng".
        if (StreamLanguage(ost.Stream).empty()) {
            const std::string lang = StreamLanguage(ist.Stream);
            if (!lang.empty())
                ff::av_dict_set(&ost.Stream->metadata, "language", lang.substr(0, 3).c_str(), 0);
        }
        ost.Stream->disposition = ist.Stream->disposition;
        if (!ost.EncodingNeeded) {
            SetUpStreamCopy(ost, ist);
        } else {
            switch (OutputType(ost)) {
                case AVMEDIA_TYPE_AUDIO:
                    SetUpAudioEncoding(ost, ist);
                    break;
                case AVMEDIA_TYPE_VIDEO:
                    SetUpVideoEncoding(ost, ist);
                    break;
                case AVMEDIA_TYPE_SUBTITLE:
                    ost.EncodingNeeded = 1;
                    ist.DecodingNeeded = 1;
                    break;
                default:
                    // Other types, such as data or attachments, can be copied at most as far as
                    // SetUpStreamCopy permits, and have no encoder set-up.
                    Fail("invalid codec_type of output stream");
            }
        }
        OpenPassLog(ost, static_cast<int>(n));
    }
    for (int i = 0; i < s_.FOutputFileCount; ++i) DumpOutput(t_.FOutputFiles[i].get(), i);
    LogStreamMapping();
    // Encoders come first, because a subtitle encoder may open its decoder on the way;
    // OpenDecoders then opens the rest.
    OpenEncoders();
    OpenDecoders();
    for (auto& ist : inputStreams_) {
        ist->Pts = 0;
        // No timestamp has been seen yet; this differs from a real timestamp of 0.
        ist->NextPts = AV_NOPTS_VALUE;
        // Streams no output takes are not even demuxed further than needed.
        if (ist->Discard) ist->Stream->discard = AVDISCARD_ALL;
    }
    CopyMetaData();
    WriteHeaders();
    // The clock starts after the headers, so the time spent opening codecs is not counted in the
    // run's time. The first progress interval is measured from the same moment.
    counters_.TimerStart = ff::av_gettime();
    lastReport_ = counters_.TimerStart;
    readPacket_.reset(ff::av_packet_alloc());
    decodedFrame_.reset(ff::av_frame_alloc());
    if (!readPacket_ || !decodedFrame_) Fail("av_malloc fail");
    // The order is fixed: the writer needs the open output files, the stages need the open
    // encoders, and the audio worker can take over stages only once they exist.
    StartWriter();
    StartStages();
    StartAudioWorker();
    Loop();
    EndRun();
}

// ---- TCustomFFmpeg entry points of the run ----

void TCustomFFmpeg::Transcode() {
    // A local object, so that its destructor releases the tables and hands back the counters even
    // when Execute throws.
    TTranscodeRun run(*this);
    run.Execute();
}

// Closes what OpenEncoders recorded. The second-pass statistics are freed here because they were
// allocated for the encoder and closing does not release them. The contexts themselves stay
// allocated for their owners. The emptied list makes a second call harmless.
void TCustomFFmpeg::CloseOpenEncoders() {
    for (AVCodecContext* enc : FOpenEncoders) {
        ff::av_freep(&enc->stats_in);
        std::lock_guard<std::mutex> lock(CodecLock());
        ff::avcodec_close(enc);
    }
    FOpenEncoders.clear();
}

void TCustomFFmpeg::CloseOpenDecoders() {
    for (AVCodecContext* dec : FOpenDecoders) {
        // Taken anew for each decoder, so that other tasks can open or close codecs in between.
        std::lock_guard<std::mutex> lock(CodecLock());
        ff::avcodec_close(dec);
    }
    FOpenDecoders.clear();
}

}  // namespace vellasto
