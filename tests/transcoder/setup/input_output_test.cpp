// Opening inputs (including the .avs wrapper script) and creating outputs and their streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/setup/avs_script.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// Drives a transcoder task directly, without running a conversion: options are applied, inputs
// opened and outputs created, and the task's fields are read after each step. The order matters,
// because an output takes its streams, picture size and rate from the input already open, and
// opening a file uses up options set before it. In the codec tables the first index is the file
// and the second the stream, parallel to the stream list of the format context. Each test starts
// from a reset task and a temporary folder.
class InputOutput : public ::testing::Test {
protected:
    void SetUp() override {
        test::RequireCodecLibraries();
        t.Reset();
        t.FVerbose = -1;  // keep the library's format dumps out of the test output
        dir = test::TempDir("io");
    }
    std::string Path(const std::string& name) const { return (fs::path(dir) / name).string(); }
    std::string WriteText(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Binary mode keeps the \r\n line ends of the scripts as written.
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    // Streams of the task's first output as "kind:codec" (codec "copy" when copied).
    std::vector<std::string> OutputStreams() const {
        std::vector<std::string> streams;
        // Requires an output that opened successfully, since the first slot is dereferenced
        // without a check.
        const AVFormatContext* output = t.FOutputFiles[0].get();
        for (unsigned i = 0; i < output->nb_streams; ++i) {
            const TOutputStreamCodec& setup = t.FOutputCodecs[0][i];
            streams.push_back(
                std::string(ff::av_get_media_type_string(setup.Codec->codec_type)) + ":" +
                (setup.StreamCopy ? "copy" : ff::avcodec_get_name(setup.Codec->codec_id)));
        }
        return streams;
    }
    TCustomFFmpeg t;
    std::string dir;
};

TEST_F(InputOutput, InputValuesBecomeTheTaskState) {
    const std::string input = test::SmallRmVideo();
    ASSERT_TRUE(t.OpenInputFile(input)) << t.FLastError;
    EXPECT_EQ(t.FInputFileCount, 1);
    EXPECT_EQ(t.FFrameWidth, 176);
    EXPECT_EQ(t.FFrameHeight, 144);
    // av_cmp_q returns 0 for equal ratios however they are written, so 50/2 would pass as well.
    EXPECT_EQ(av_cmp_q(t.FFrameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(t.FFramePixFmt, AV_PIX_FMT_YUV420P);
    // With square pixels the aspect is simply width over height, 176 / 144 = 1.222.
    EXPECT_NEAR(t.FFrameAspectRatio, 176.0 / 144.0, 1e-3);
    EXPECT_EQ(t.FAudioSampleRate, 44100);
    EXPECT_EQ(t.FAudioChannels, 2);
    // Counted in milliseconds, unlike the input offsets, which are in microseconds.
    EXPECT_NEAR(t.FTotalDuration, 2000, 100);
    ASSERT_EQ(t.FInputCodecs[0].size(), 2u);
    EXPECT_NE(t.FInputCodecs[0][0].Codec, nullptr);
}

TEST_F(InputOutput, OpeningConsumesThePerFileOptions) {
    // Before an input is opened a codec name selects its decoder; the same option given afterwards
    // selects an encoder.
    t.ApplyOption("vcodec", "rv20");
    t.ApplyOption("re", "");
    t.ApplyOption("ss", "0.5");
    t.SetRecordingTimeMs(60000);  // longer than the input: stays
    ASSERT_TRUE(t.OpenInputFile(test::SmallRmVideo())) << t.FLastError;
    // These settings belong to the file just opened. If they stayed, the next file would inherit
    // them.
    EXPECT_EQ(t.FVideoCodecName, "");
    EXPECT_EQ(t.FRateEmu, 0);
    EXPECT_EQ(t.FStartTime, 0);
    EXPECT_EQ(t.FInputFormat, nullptr);
    EXPECT_EQ(t.FTotalDuration, 60000);
    // The seek to 0.5 s is kept as an offset in microseconds, 0.5 * 1000000 = 500000, negated so
    // that timestamps at the seek point are moved back to zero.
    EXPECT_EQ(t.FInputTSOffsets[0], -500000);
    ASSERT_FALSE(t.FInputCodecs[0].empty());
}

TEST_F(InputOutput, InputFailuresLeaveNothingOpen) {
    EXPECT_FALSE(t.OpenInputFile(Path("missing.rm")));
    EXPECT_EQ(t.FLastError, Path("missing.rm") + ": no such file or directory");
    // The extension promises RealMedia but the content has none of its structure, so the name
    // alone must not be enough to open it.
    const std::string junk = WriteText("junk.rm", std::string(4096, 'x'));
    EXPECT_FALSE(t.OpenInputFile(junk));
    EXPECT_FALSE(t.FLastError.empty());
    t.ApplyOption("acodec", "no_such_decoder");
    EXPECT_FALSE(t.OpenInputFile(test::SmallRmVideo()));
    EXPECT_EQ(t.FLastError, "Unknown decoder 'no_such_decoder'");
    // The name is cleared although opening failed, so the next attempt does not trip over the same
    // unknown decoder.
    EXPECT_EQ(t.FAudioCodecName, "");
    EXPECT_EQ(t.FInputFileCount, 0);
}

TEST_F(InputOutput, WrapperScriptOpensTheNamedFileAtTheScriptsRate) {
    const std::string media = test::SmallRmVideo();
    const std::string script = WriteText("r.avs",
                                         "LoadPlugin(\"/opt/vellasto/DirectShowSource.dll\")\r\n"
                                         "DirectShowSource(\"" +
                                             media + "\", fps=10, convertfps=true)\r\n");
    ASSERT_TRUE(t.OpenInputFile(script)) << t.FLastError;
    EXPECT_EQ(t.FFrameWidth, 176);
    // The clip itself runs at 25, so a rate of 10 can only come from the fps argument in the
    // script.
    EXPECT_EQ(av_cmp_q(t.FFrameRate, AVRational{10, 1}), 0);
    EXPECT_STREQ(t.FInputFiles[0]->url, media.c_str());
}

TEST_F(InputOutput, AnyOtherScriptIsRefused) {
    const std::string media = test::SmallRmVideo();
    // Each text breaks the accepted two-line form in one way: a different command, an extra line,
    // another plugin, a missing convertfps and an additional argument. Where a media file is named
    // it exists, so a refusal cannot be blamed on a missing file.
    const std::string refused[] = {
        "Version()\r\n",
        "LoadPlugin(\"DirectShowSource.dll\")\r\nDirectShowSource(\"" + media +
            "\", fps=25, convertfps=true)\r\nTrim(0, 10)\r\n",
        "LoadPlugin(\"evil.dll\")\r\nDirectShowSource(\"" + media +
            "\", fps=25, convertfps=true)\r\n",
        "LoadPlugin(\"DirectShowSource.dll\")\r\nDirectShowSource(\"" + media + "\", fps=25)\r\n",
        "LoadPlugin(\"DirectShowSource.dll\")\r\nDirectShowSource(\"" + media +
            "\", fps=25, convertfps=true, audio=false)\r\n",
    };
    for (const std::string& text : refused) {
        const std::string script = WriteText("bad.avs", text);
        EXPECT_FALSE(t.OpenInputFile(script)) << text;
        // The message shows that the script itself was refused, as opposed to some later failure
        // to open the media.
        EXPECT_NE(t.FLastError.find("not a DirectShowSource wrapper script"), std::string::npos)
            << t.FLastError;
    }
    EXPECT_EQ(t.FInputFileCount, 0);
}

TEST(AvsScript, ParsesTheDriversScriptWithWindowsPathsAndRates) {
    TAvsWrapperScript script;
    std::string error;
    ASSERT_TRUE(ParseAvsWrapperScript(
        "LoadPlugin(\"C:\\Program Files\\Vellasto\\DirectShowSource.dll\")\r\n"
        "DirectShowSource(\"D:\\clips\\a b.rmvb\", fps=29.97, convertfps=true)\r\n",
        script, error))
        << error;
    // The doubled backslashes are C++ escapes only; the script holds single ones, and they must
    // come through unchanged along with the space in the name.
    EXPECT_EQ(script.MediaFile, "D:\\clips\\a b.rmvb");
    // 29.97 is read as the exact broadcast ratio 30000/1001, about 29.97003. Taking it literally
    // as 2997/100 would not compare equal.
    EXPECT_EQ(av_cmp_q(script.FrameRate, AVRational{30000, 1001}), 0);
    EXPECT_TRUE(IsAvsScriptName("R.AVS"));
    EXPECT_FALSE(IsAvsScriptName("r.avi"));
}

TEST_F(InputOutput, OutputGetsOneStreamPerKindTheInputHas) {
    ASSERT_TRUE(t.OpenInputFile(test::SmallRmVideo())) << t.FLastError;
    // Only the audio is set to copy, so the video falls back to mpeg4, the default for this AVI
    // output.
    t.ApplyOption("acodec", "copy");
    t.ApplyOption("alang", "deu");
    t.ApplyOption("title", "A title");
    t.ApplyOption("author", "Someone");
    t.ApplyOption("timestamp", "1970-01-02 00:00:00Z");
    t.SetYear(2008);
    ASSERT_TRUE(t.OpenOutputFile(Path("out.avi"))) << t.FLastError;
    EXPECT_EQ(OutputStreams(), (std::vector<std::string>{"video:mpeg4", "audio:copy"}));
    // Creating the output uses up the copy flag and the language, so a second output would not
    // inherit them.
    EXPECT_EQ(t.FAudioStreamCopy, 0);
    EXPECT_EQ(t.FAudioLanguage, "");
    const AVFormatContext* output = t.FOutputFiles[0].get();
    EXPECT_STREQ(ff::av_dict_get(output->streams[1]->metadata, "language", nullptr, 0)->value,
                 "deu");
    auto tag = [&](const char* key) {
        const AVDictionaryEntry* entry = ff::av_dict_get(output->metadata, key, nullptr, 0);
        return std::string(entry ? entry->value : "(none)");
    };
    EXPECT_EQ(tag("title"), "A title");
    // Some options are stored under another key: author becomes artist and the year becomes date.
    // The timestamp is rewritten in ISO form with microseconds.
    EXPECT_EQ(tag("artist"), "Someone");
    EXPECT_EQ(tag("date"), "2008");
    EXPECT_EQ(tag("creation_time"), "1970-01-02T00:00:00.000000Z");
    const AVCodecContext* video = t.FOutputCodecs[0][0].Codec.get();
    EXPECT_EQ(video->width, 176);
    EXPECT_EQ(video->height, 144);
    // The encoder's time base is the inverse of the frame rate, so 25 pictures a second give 1/25.
    EXPECT_EQ(av_cmp_q(video->time_base, AVRational{1, 25}), 0);
    EXPECT_EQ(video->pix_fmt, AV_PIX_FMT_YUV420P);
    EXPECT_TRUE(fs::exists(Path("out.avi")));
    // Nothing was written: clean-up removes the empty file.
    t.Cleanup();
    EXPECT_FALSE(fs::exists(Path("out.avi")));
}

TEST_F(InputOutput, AudioOnlyInputMakesNoVideoStream) {
    ASSERT_TRUE(t.OpenInputFile(test::SmallRaAudio())) << t.FLastError;
    ASSERT_TRUE(t.OpenOutputFile(Path("out.mp4"))) << t.FLastError;
    // MP4 can hold video, so the missing video stream follows from the input and not from the
    // container.
    EXPECT_EQ(OutputStreams(), (std::vector<std::string>{"audio:aac"}));
}

TEST_F(InputOutput, PrivateOptionsReachOnlyObjectsThatHaveThem) {
    // Kept private options (a muxer's, an encoder's) meet muxers and encoders whose private
    // data is no option object (au, pcm): they are skipped there.
    for (const char* name : {"out.au", "out.wav", "out.mp2", "out.ogg"}) {
        SCOPED_TRACE(name);
        // A new task for each container keeps the open files and remaining options of one turn out
        // of the next. The fixture supplies only the path here.
        TCustomFFmpeg task;
        task.Reset();
        task.FVerbose = -1;
        task.SetNamedOption("muxrate", "1411200");
        task.SetNamedOption("crf", "20");
        task.SetNamedOption("preset", "fast");
        ASSERT_TRUE(task.OpenInputFile(test::SmallRaAudio())) << task.FLastError;
        EXPECT_TRUE(task.OpenOutputFile(Path(name))) << task.FLastError;
    }
}

TEST_F(InputOutput, EncoderSettingsFollowTheOptions) {
    ASSERT_TRUE(t.OpenInputFile(test::SmallRmVideo())) << t.FLastError;
    t.ApplyOption("vcodec", "libxvid");
    t.ApplyOption("acodec", "libfaac");
    t.ApplyOption("s", "320x240");
    // Padding is added to the scaled picture: 240 + 16 = 256 lines, the height expected below.
    t.ApplyOption("padtop", "16");
    t.ApplyOption("aspect", "4:3");
    t.ApplyOption("g", "12");
    t.ApplyOption("qscale", "3");
    // A slash separates the ranges, each written as first frame, last frame and value. A positive
    // value is a fixed quantiser, here 2. A negative one is a quality factor in percent, so -50
    // gives 0.5 and leaves qscale at 0.
    t.ApplyOption("rc_override", "0,100,2/200,300,-50");
    t.ApplyOption("ar", "22050");
    t.ApplyOption("ac", "1");
    ASSERT_TRUE(t.OpenOutputFile(Path("out.mp4"))) << t.FLastError;
    const TOutputStreamCodec& video = t.FOutputCodecs[0][0];
    EXPECT_STREQ(video.Codec->codec->name, "libxvid");  // not the default mpeg4 encoder
    EXPECT_EQ(video.Codec->width, 320);
    EXPECT_EQ(video.Codec->height, 256);
    EXPECT_EQ(video.Codec->gop_size, 12);
    EXPECT_TRUE(video.Codec->flags & AV_CODEC_FLAG_QSCALE);
    EXPECT_TRUE(video.Codec->flags & AV_CODEC_FLAG_GLOBAL_HEADER);  // MP4 asks for it
    // The library measures quality in lambda units, 118 to one quantiser step, so qscale 3 becomes
    // 3 * 118 = 354.
    EXPECT_FLOAT_EQ(video.Quality, 354);
    EXPECT_EQ(video.Codec->global_quality, 354);
    // 4:3 over 320x256: sample aspect 256*4/3/320 = 16/15.
    EXPECT_EQ(av_cmp_q(video.Codec->sample_aspect_ratio, AVRational{16, 15}), 0);
    ASSERT_EQ(video.Codec->rc_override_count, 2);
    EXPECT_EQ(video.Codec->rc_override[0].start_frame, 0);
    EXPECT_EQ(video.Codec->rc_override[0].end_frame, 100);
    EXPECT_EQ(video.Codec->rc_override[0].qscale, 2);
    EXPECT_EQ(video.Codec->rc_override[1].start_frame, 200);
    EXPECT_EQ(video.Codec->rc_override[1].qscale, 0);
    EXPECT_FLOAT_EQ(video.Codec->rc_override[1].quality_factor, 0.5f);
    const TOutputStreamCodec& audio = t.FOutputCodecs[0][1];
    // The option value libfaac is accepted as a name for the library's aac encoder.
    EXPECT_STREQ(audio.Codec->codec->name, "aac");
    EXPECT_EQ(audio.Codec->sample_rate, 22050);
    EXPECT_EQ(audio.Codec->ch_layout.nb_channels, 1);
}

TEST_F(InputOutput, AmrNbWithoutALibraryEncoderIsEncodedByTheTranscoder) {
    ASSERT_TRUE(t.OpenInputFile(test::SmallRmVideo())) << t.FLastError;
    t.ApplyOption("acodec", "libamr_nb");
    // AMR-NB works on 8000 Hz mono, while the clip has 44100 Hz stereo, so both values must be
    // given.
    t.ApplyOption("ar", "8000");
    t.ApplyOption("ac", "1");
    ASSERT_TRUE(t.OpenOutputFile(Path("out.3gp"))) << t.FLastError;
    const TOutputStreamCodec& audio = t.FOutputCodecs[0][1];
    EXPECT_EQ(audio.Codec->codec_id, AV_CODEC_ID_AMR_NB);
    // The transcoder's own encoder steps in only when the codec library has none, so the expected
    // value depends on how the installed library was built.
    EXPECT_EQ(audio.OwnAmrNbEncoder, ff::avcodec_find_encoder(AV_CODEC_ID_AMR_NB) == nullptr);
}

TEST_F(InputOutput, OutputFailuresNameTheirCause) {
    ASSERT_TRUE(t.OpenInputFile(test::SmallRmVideo())) << t.FLastError;
    EXPECT_FALSE(t.OpenOutputFile(Path("out.xyz")));
    EXPECT_EQ(t.FLastError,
              "Unable to find a suitable output format for '" + Path("out.xyz") + "'");

    EXPECT_FALSE(t.OpenOutputFile(Path("no/such/folder/out.avi")));
    EXPECT_EQ(t.FLastError,
              "Could not open '" + Path("no/such/folder/out.avi") + "': No such file or directory");
    EXPECT_EQ(t.FOutputFileCount, 0);
    // A failed attempt must leave the first slot empty, because the next output is set up in the
    // same place.
    EXPECT_TRUE(t.FOutputCodecs[0].empty());

    // libx264 is a valid video encoder but not an audio one, so the error has to come from the
    // audio stream.
    t.ApplyOption("vcodec", "libx264");
    t.ApplyOption("acodec", "libx264");
    EXPECT_FALSE(t.OpenOutputFile(Path("out.avi")));
    EXPECT_EQ(t.FLastError, "new_audio_stream fail: Invalid encoder type 'libx264'");
    EXPECT_FALSE(fs::exists(Path("out.avi")));

    // Creating an output truncates the file, so the comparison with the open inputs has to come
    // first. The size check below confirms that the clip was not touched.
    EXPECT_FALSE(t.OpenOutputFile(test::SmallRmVideo()));  // would destroy the input
    EXPECT_NE(t.FLastError.find("is one of the input files"), std::string::npos);
    EXPECT_GT(fs::file_size(test::SmallRmVideo()), 0u);
    EXPECT_EQ(t.FOutputFileCount, 0);
}

TEST_F(InputOutput, NewStreamOptionsAddToTheLastOutput) {
    ASSERT_TRUE(t.OpenInputFile(test::SmallRmVideo())) << t.FLastError;
    ASSERT_TRUE(t.OpenOutputFile(Path("out.mkv"))) << t.FLastError;
    const unsigned before = t.FOutputFiles[0]->nb_streams;
    t.ApplyOption("acodec", "mp2");
    // newaudio acts at once and takes the codec name in force at that moment, so acodec has to
    // come before it. The new stream is appended, which makes the old count its index.
    t.ApplyOption("newaudio", "");
    ASSERT_EQ(t.FOutputFiles[0]->nb_streams, before + 1);
    EXPECT_EQ(t.FOutputCodecs[0][before].Codec->codec_id, AV_CODEC_ID_MP2);
}

TEST_F(InputOutput, CheckInputKindsScansEveryInput) {
    // All three start as true, so reading false afterwards proves that the call writes every flag
    // even when no input is open.
    bool video = true, audio = true, subtitle = true;
    t.CheckInputKinds(video, audio, subtitle);
    EXPECT_FALSE(video || audio || subtitle);
    ASSERT_TRUE(t.OpenInputFile(test::SmallRaAudio()));
    t.CheckInputKinds(video, audio, subtitle);
    EXPECT_FALSE(video);
    EXPECT_TRUE(audio);
    EXPECT_FALSE(subtitle);
}

}  // namespace
}  // namespace vellasto
