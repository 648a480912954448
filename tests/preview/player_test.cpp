// The preview player on the real RealMedia samples, with the silent output and a manual
// clock: what opens, pictures in order, pause, seek, end of data, stop and close, the grabbed
// picture and the volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "preview/media_player.h"
#include "tests/preview/player_test_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

using test::LetTimePass;
using test::WaitFor;

AudioOutputFactory SilentFactory() {
    return MakeSilentAudioOutput;
}

class PlayerTest : public testing::Test {
protected:
    void SetUp() override { test::RequireCodecLibraries(); }

    // Opens a sample into player_, skipping when the samples are absent.
    bool OpenSample(const std::string& name) {
        path_ = test::Sample(name);
        if (path_.empty()) return false;
        player_.SetFrameSink(&sink_);
        return player_.Open(path_);
    }

    ManualClock clock_;
    test::RecordingSink sink_;
    MediaPlayer player_{clock_, SilentFactory()};
    std::string path_;
};

struct SampleCase {
    const char* name;
    bool video;
    bool audio;
    int width;
    int height;
    int64_t durationMs;  // as the header states it
};

const SampleCase kSamples[] = {
    {"rv30_cook_bframes.rm", true, true, 352, 240, 1350471},
    {"rv20_sipr_vfr.rm", true, true, 192, 144, 143103},
    {"rv20_noaudio_index.rm", true, false, 320, 240, 5904},
    {"cook_stereo.rm", false, true, 0, 0, 16716},
    {"cook_mono_event_stream.rm", false, true, 0, 0, 18197},
    {"ra144_in_rm.rm", false, true, 0, 0, 4024920},
    {"ra144_v3.ra", false, true, 0, 0, 1000},
    {"ra288_v4.ra", false, true, 0, 0, 1440},
};

class PlayerSamples : public PlayerTest, public testing::WithParamInterface<SampleCase> {};

TEST_P(PlayerSamples, OpensWithItsStreamsAndPlaysPicturesInOrder) {
    const SampleCase& c = GetParam();
    if (!OpenSample(c.name)) {
        if (path_.empty()) GTEST_SKIP() << "samples absent";
        FAIL() << "could not open " << c.name;
    }
    EXPECT_EQ(player_.HasVideo(), c.video);
    EXPECT_EQ(player_.HasAudio(), c.audio);
    EXPECT_NEAR(player_.DurationMs(), c.durationMs, 1);
    EXPECT_EQ(player_.VideoSize().width, c.width);
    EXPECT_EQ(player_.VideoSize().height, c.height);

    player_.Play();
    EXPECT_TRUE(player_.IsPlaying());
    LetTimePass(clock_, 3000000);
    // The position never runs ahead of the clock (a busy machine may hold it back a little).
    EXPECT_GT(player_.PositionMs(), 500);
    EXPECT_LE(player_.PositionMs(), 3050);
    if (c.video) {
        const std::vector<int64_t> times = sink_.Times();
        ASSERT_GE(times.size(), 3u);
        for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1], times[i]) << i;
        // A picture is shown when the clock reaches it, never before.
        EXPECT_LE(times.back(), player_.PositionMs() * 1000 + 1000);
    } else {
        EXPECT_EQ(sink_.Count(), 0u);
        RgbPicture picture;
        EXPECT_FALSE(player_.GrabPicture(picture));  // nothing to snapshot in a sound file
    }
    player_.Close();
    EXPECT_FALSE(player_.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Each, PlayerSamples, testing::ValuesIn(kSamples), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST_F(PlayerTest, FilesWithoutPlayableDataOpenNothing) {
    const std::string junk = test::TempDir("player") + "/junk.rm";
    std::ofstream(junk) << "this is not a media file";
    const std::string headersOnly = test::Sample("headers_only.rm");
    for (const std::string& path : {headersOnly, junk, test::TempDir("player") + "/missing.rm"}) {
        if (path.empty()) continue;
        EXPECT_FALSE(player_.Open(path)) << path;
        EXPECT_FALSE(player_.IsOpen());
        EXPECT_EQ(player_.DurationMs(), 0);
        player_.Play();  // harmless on nothing
        player_.Pause();
        player_.Seek(1000);
        player_.Stop();
        RgbPicture picture;
        EXPECT_FALSE(player_.GrabPicture(picture));
    }
}

TEST_F(PlayerTest, EndOfDataRestsOnTheLastPictureWhenTheHeaderPromisesMore) {
    if (!OpenSample("rv30_cook_bframes.rm")) GTEST_SKIP() << "samples absent";
    player_.Play();
    // The header says 22:30; the data ends after about 4 s.
    ASSERT_TRUE(LetTimePass(clock_, 30000000, [&] { return player_.AtEnd(); }));
    const int64_t end = player_.PositionMs();
    EXPECT_GT(end, 3000);
    EXPECT_LT(end, 6000);
    const size_t shown = sink_.Count();
    LetTimePass(clock_, 500000);
    EXPECT_EQ(player_.PositionMs(), end);
    EXPECT_EQ(sink_.Count(), shown);
    RgbPicture picture;
    EXPECT_TRUE(player_.GrabPicture(picture));
    EXPECT_FALSE(player_.IsPlaying());
}

TEST_F(PlayerTest, PauseHoldsThePositionAndPlayResumesFromIt) {
    if (!OpenSample("rv30_cook_bframes.rm")) GTEST_SKIP() << "samples absent";
    player_.Play();
    LetTimePass(clock_, 1000000);
    player_.Pause();
    EXPECT_TRUE(player_.IsPaused());
    const int64_t held = player_.PositionMs();
    const size_t shown = sink_.Count();
    LetTimePass(clock_, 1000000);
    EXPECT_EQ(player_.PositionMs(), held);
    EXPECT_EQ(sink_.Count(), shown);
    player_.Play();
    LetTimePass(clock_, 500000);
    EXPECT_GT(player_.PositionMs(), held);
    EXPECT_LE(player_.PositionMs(), held + 550);
}

TEST_F(PlayerTest, PauseBeforePlayShowsTheFirstPictureAsTheDecoderMakesIt) {
    if (!OpenSample("rv30_cook_bframes.rm")) GTEST_SKIP() << "samples absent";
    player_.Pause();
    RgbPicture picture;
    ASSERT_TRUE(WaitFor([&] { return player_.GrabPicture(picture); }));
    EXPECT_EQ(picture.width, 352);
    EXPECT_EQ(picture.height, 240);
    EXPECT_EQ(player_.PositionMs(), 0);

    std::string reference;
    ASSERT_EQ(test::RunCommand(
                  "ffmpeg -v error -i '" + path_ + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                  &reference),
              0);
    ASSERT_EQ(reference.size(), picture.pixels.size());
    double difference = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        difference += std::abs(int{static_cast<uint8_t>(reference[i])} - int{picture.pixels[i]});
    EXPECT_LT(difference / reference.size(), 3.0);  // chroma upsampling may differ a little
}

TEST_F(PlayerTest, SeekLandsNearTheTargetAndShowsItsPictureWhilePaused) {
    if (!OpenSample("rv20_noaudio_index.rm")) GTEST_SKIP() << "samples absent";
    player_.Play();
    LetTimePass(clock_, 300000);
    player_.Pause();
    const size_t before = sink_.Count();
    player_.Seek(4000);
    ASSERT_TRUE(WaitFor([&] { return sink_.Count() > before; }));
    const int64_t shownAt = sink_.Times().back();
    EXPECT_GE(shownAt, 3900000);
    EXPECT_LE(shownAt, 4200000);
    EXPECT_NEAR(player_.PositionMs(), 4000, 1);
    EXPECT_TRUE(player_.IsPaused());

    // Backwards while playing.
    player_.Play();
    player_.Seek(1000);
    LetTimePass(clock_, 500000);
    EXPECT_GE(player_.PositionMs(), 1000);
    EXPECT_LT(player_.PositionMs(), 2000);
    const std::vector<int64_t> times = sink_.Times();
    EXPECT_GE(times.back(), 900000);
    EXPECT_LT(times.back(), 2000000);
}

TEST_F(PlayerTest, SeekInAFileWithoutIndexNeverBreaksPlayback) {
    if (!OpenSample("rv30_cook_bframes.rm")) GTEST_SKIP() << "samples absent";
    player_.Play();
    LetTimePass(clock_, 300000);
    for (int64_t target : {2000, 600000, 0, 1350471}) {
        player_.Seek(target);
        LetTimePass(clock_, 200000);
    }
    // Wherever the seeks went, playback reaches the end of the data and rests there.
    ASSERT_TRUE(LetTimePass(clock_, 30000000, [&] { return player_.AtEnd(); }));
    player_.Seek(0);
    LetTimePass(clock_, 300000);
    EXPECT_FALSE(player_.AtEnd());
    EXPECT_LT(player_.PositionMs(), 1000);
}

TEST_F(PlayerTest, StopAndCloseReturnWhileEveryThreadWaits) {
    if (!OpenSample("rv20_sipr_vfr.rm")) GTEST_SKIP() << "samples absent";
    player_.Play();
    ASSERT_TRUE(LetTimePass(clock_, 1000000, [&] { return sink_.Count() > 0; }));
    // Now the manual clock stands still: the video thread waits for its time, the audio
    // thread for room in the output and the demuxer for room in its queues.
    ASSERT_TRUE(WaitFor([&] { return player_.Statistics().picturesShown > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    player_.Stop();
    EXPECT_FALSE(player_.IsPlaying());
    EXPECT_TRUE(player_.IsOpen());
    const int64_t stoppedAt = player_.PositionMs();

    // Play after Stop goes on from where it stopped.
    player_.Play();
    LetTimePass(clock_, 400000);
    EXPECT_GE(player_.PositionMs(), stoppedAt + 200);
    player_.Pause();
    player_.Close();
    EXPECT_FALSE(player_.IsOpen());

    // Closing straight after opening, and a player destroyed while it plays.
    ASSERT_TRUE(player_.Open(path_));
    player_.Close();
    MediaPlayer other(clock_, SilentFactory());
    ASSERT_TRUE(other.Open(path_));
    other.Play();
}

TEST_F(PlayerTest, VolumeScalesTheSamplesOnTheLinearScale) {
    const std::string path = test::Sample("cook_stereo.rm");
    if (path.empty()) GTEST_SKIP() << "samples absent";
    auto peakAt = [&](int volume) {
        test::PeakOutput::ResetPeak();
        MediaPlayer player(clock_,
                           [](Clock& clock) { return std::make_unique<test::PeakOutput>(clock); });
        player.SetVolume(volume);
        EXPECT_TRUE(player.Open(path));
        player.Play();
        // To the end, so that every volume sees the same samples.
        EXPECT_TRUE(LetTimePass(clock_, 30000000, [&] { return player.AtEnd(); }));
        player.Close();
        return test::PeakOutput::Peak();
    };
    const int full = peakAt(20000);  // above the scale: full volume
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(peakAt(10000), full, 1);
    EXPECT_NEAR(peakAt(6000), full * 0.6, full * 0.01 + 1);
    EXPECT_LE(peakAt(10), full / 1000 + 1);
    EXPECT_EQ(peakAt(-5), 0);

    MediaPlayer player(clock_, SilentFactory());
    for (auto [asked, inEffect] : {std::pair{10, 10}, {6000, 6000}, {20000, 10000}, {-1, 0}}) {
        player.SetVolume(asked);
        EXPECT_EQ(player.Volume(), inEffect);
    }
}

}  // namespace
}  // namespace vellasto
