// The VCD/SVCD/DVD/DV target presets and the automatic norm.
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/target_presets.h"

namespace vellasto {
namespace {

// Each test applies a target through ApplyOption or SetTarget on the fixture's converter and reads
// back what it left there: size, frame rate, codecs, codec options, aspect. The fixture loads the
// codec libraries and resets the converter before each test, and its log callback collects levels
// and texts so the norm messages can be checked. One test also opens an output file, to see the
// settings arrive in the muxer and the encoder. The last test needs no converter and walks the
// preset table itself.
class Targets : public ::testing::Test {
protected:
    void SetUp() override {
        test::RequireCodecLibraries();
        t.Reset();
        t.FLogProc = [this](TCustomFFmpeg*, int level, const std::string& msg) {
            log.emplace_back(level, msg);
        };
    }
    // The lookup's result is ignored, so an option that is not found reads as 0 and fails the
    // comparison with the expected figure.
    int64_t CodecInt(int kind, const char* name) {
        int64_t value = 0;
        ff::av_opt_get_int(t.FCodecOpts[kind].get(), name, 0, &value);
        return value;
    }
    // Gives the message of a rejected target, or an empty string for an accepted one, so a test
    // can compare either in one line. Other exception types pass through and fail the test.
    std::string Error(const std::string& text) {
        try {
            t.ApplyOption("target", text);
        } catch (const FFMpegException& e) {
            return e.what();
        }
        return "";
    }
    TCustomFFmpeg t;
    std::vector<std::pair<int, std::string>> log;
};

TEST_F(Targets, PalVcdOnAnyInput) {
    ASSERT_TRUE(t.OpenInputFile(test::SmallRmVideo())) << t.FLastError;
    // Zeroed after the input is opened, so the 4:3 checked below can only come from the target.
    t.FFrameAspectRatio = 0;
    t.ApplyOption("target", " pal-vcd ");
    EXPECT_EQ(t.FFrameWidth, 352);
    EXPECT_EQ(t.FFrameHeight, 288);
    EXPECT_EQ(av_cmp_q(t.FFrameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(t.FVideoCodecName, "mpeg1video");
    EXPECT_EQ(t.FAudioCodecName, "mp2");
    ASSERT_NE(t.FOutputFormat, nullptr);
    EXPECT_STREQ(t.FOutputFormat->name, "vcd");
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "g"), 15);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "b"), 1150000);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "maxrate"), 1150000);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "bufsize"), 327680);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_AUDIO, "b"), 224000);
    EXPECT_EQ(t.FAudioSampleRate, 44100);
    EXPECT_EQ(t.FAudioChannels, 2);
    EXPECT_EQ(t.FFormatOpts->packet_size, 2324u);
    EXPECT_FLOAT_EQ(t.FMuxPreload, 0.44f);
    EXPECT_NEAR(t.FFrameAspectRatio, 4.0 / 3.0, 1e-5);

    // The muxer's own options reach the MPEG muxer of the output.
    const std::string out = (std::filesystem::path(test::TempDir("vcd")) / "out.mpg").string();
    ASSERT_TRUE(t.OpenOutputFile(out)) << t.FLastError;
    // The private context starts with its AVClass, which lets av_opt_get_int find the muxer's
    // options in it by name.
    void* muxer = t.FOutputFiles[0]->priv_data;
    int64_t muxRate = 0, preload = 0;
    ff::av_opt_get_int(muxer, "muxrate", 0, &muxRate);
    ff::av_opt_get_int(muxer, "preload", 0, &preload);
    EXPECT_EQ(muxRate, 1411200);
    // In microseconds: FMuxPreload's 0.44 s times 1000000.
    EXPECT_EQ(preload, 440000);
    const AVCodecContext* video = t.FOutputCodecs[0][0].Codec.get();
    EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG1VIDEO);
    EXPECT_EQ(video->gop_size, 15);
    EXPECT_EQ(video->bit_rate, 1150000);
    // Three quarters of bufsize, 245760.
    EXPECT_EQ(video->rc_initial_buffer_occupancy, 327680 * 3 / 4);
}

TEST_F(Targets, AutomaticNormNeedsAFrameRate) {
    // No input is open after the reset, so there is no frame rate to tell the norm by.
    EXPECT_EQ(Error("vcd"), "frame_rate is invalid.");
    EXPECT_EQ(Error("pal-vcdx"), "Unknown target type");
}

TEST_F(Targets, NtscDvdSetsItsSizeRateAndWideAspect) {
    // Starts as mono, so the 2 checked below shows that the target overrides it.
    t.FAudioChannels = 1;
    ASSERT_EQ(Error("ntsc-dvd"), "");
    EXPECT_EQ(t.FFrameWidth, 720);
    EXPECT_EQ(t.FFrameHeight, 480);
    EXPECT_EQ(av_cmp_q(t.FFrameRate, AVRational{30000, 1001}), 0);
    EXPECT_NEAR(t.FFrameAspectRatio, 16.0 / 9.0, 1e-5);
    EXPECT_EQ(t.FAudioSampleRate, 48000);
    EXPECT_EQ(t.FAudioChannels, 2);
    EXPECT_EQ(t.FAudioCodecName, "ac3");
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "g"), 18);
}

TEST_F(Targets, DvPixelFormats) {
    // All four targets run on one converter, so a later one must replace the pixel format an
    // earlier one left.
    ASSERT_EQ(Error("pal-dv50"), "");
    EXPECT_EQ(t.FFramePixFmt, AV_PIX_FMT_YUV422P);
    ASSERT_EQ(Error("ntsc-dv50"), "");
    EXPECT_EQ(t.FFramePixFmt, AV_PIX_FMT_YUV422P);
    ASSERT_EQ(Error("ntsc-dv"), "");
    EXPECT_EQ(t.FFramePixFmt, AV_PIX_FMT_YUV411P);
    ASSERT_EQ(Error("pal-dv"), "");
    EXPECT_EQ(t.FFramePixFmt, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(t.FFrameHeight, 576);
}

TEST_F(Targets, AutomaticNormFromTheFrameRateThenTheDefault) {
    struct Case {
        AVRational rate;
        const char* defaultNorm;
        int height;  // 576 PAL, 480 NTSC-sized
        const char* logged;
    };
    // The default norm counts only when the rate settles nothing: 25 gives PAL although the
    // default is ntsc, while 15 fits neither norm and follows the default. A film default ends at
    // 480 lines with the NTSC message.
    const Case cases[] = {
        {{25, 1}, "ntsc", 576, "Assuming PAL for target."},
        {{30000, 1001}, "pal", 480, "Assuming NTSC for target."},
        {{24000, 1001}, "pal", 480, "Assuming NTSC for target."},
        {{15, 1}, "pal", 576, "Assuming PAL for target."},
        {{15, 1}, "film", 480, "Assuming NTSC for target."},
        {{15, 1}, "ntsc", 480, "Assuming NTSC for target."},
    };
    for (const Case& c : cases) {
        log.clear();
        // Set again for each case, since applying a target writes its own rate into this field.
        t.FFrameRate = c.rate;
        t.SetTarget("svcd", "auto", c.defaultNorm);
        EXPECT_EQ(t.FFrameHeight, c.height) << c.rate.num << " " << c.defaultNorm;
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].second, c.logged);
    }
    // No log line at verbosity 0.
    log.clear();
    t.FVerbose = 0;
    t.SetTarget("svcd", "auto", "pal");
    EXPECT_TRUE(log.empty());
}

TEST(TargetPresetTable, EveryPresetIsComplete) {
    for (const TargetPreset& preset : TargetPresets()) {
        SCOPED_TRACE(preset.type);
        EXPECT_NE(preset.format, nullptr);
        EXPECT_NE(preset.frameSize[0], nullptr);
        EXPECT_NE(preset.frameSize[1], nullptr);
        EXPECT_GT(preset.audioSampleRate, 0);
        // Counts up to the entry without a name, which ends the list; at most seven options may
        // stand before it.
        int options = 0;
        while (preset.options[options].name) ++options;
        EXPECT_LT(options, 8);
    }
    EXPECT_STREQ(NormFrameRate(TargetNorm::FILM), "24000/1001");
}

}  // namespace
}  // namespace vellasto
