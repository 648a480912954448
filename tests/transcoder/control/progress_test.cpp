// Progress figures and texts, the size summary, the video statistics file, and the
// figures of a real run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"
#include "transcoder/custom_ffmpeg.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// Feeds hand-made stream views and counters to ReportProgress and WriteVideoStats and compares the
// figures and texts that come out. The fixture owns the codec contexts and streams, the view
// builders point into them, and two callbacks collect the results: progress calls go to calls,
// text lines to log. The third argument of ReportProgress marks the last report, which also
// carries the size summary. The final test does without the fixture and takes its figures from a
// real conversion, opening the input, setting the codec, opening the output and starting, in that
// order.
struct ProgressCall {
    int frameNumber, fps, currentDuration;
    float quality, bitRate;
    int64_t size;
    int totalDuration;
};

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        test::RequireCodecLibraries();
        t.FLogProc = [this](TCustomFFmpeg*, int level, const std::string& msg) {
            log.emplace_back(level, msg);
        };
        video = CodecContextPtr(ff::avcodec_alloc_context3(nullptr));
        video->codec_type = AVMEDIA_TYPE_VIDEO;
        video->width = 160;
        video->height = 120;
        video->time_base = AVRational{1, 25};
        audio = CodecContextPtr(ff::avcodec_alloc_context3(nullptr));
        audio->codec_type = AVMEDIA_TYPE_AUDIO;
        videoStream.time_base = AVRational{1, 25};
        audioStream.time_base = AVRational{1, 44100};
        // The clock starts now, so a test has run for less than a second and the text lines show
        // fps 0 unless the test moves this value back.
        counters.TimerStart = ff::av_gettime();
    }
    // Called by the tests that want it and not by SetUp, because having a procedure decides
    // whether a report becomes a call or a text line, and both ways are tested.
    void ListenForProgress() {
        t.FProgressProc = [this](TCustomFFmpeg*, int f, int fps, int d, float q, float b, int64_t s,
                                 int total) {
            calls.push_back({f, fps, d, q, b, s, total});
        };
    }
    // The view points at the fixture's stream and codec context and must not outlive them. lastPts
    // counts frames of 1/25 s, so 10 stands for 0.40 s.
    TCustomFFmpeg::TOutputStreamView VideoView(int frames, int64_t lastPts) {
        TCustomFFmpeg::TOutputStreamView view;
        view.Stream = &videoStream;
        view.Codec = video.get();
        view.EncodingNeeded = true;
        view.Figures.FrameNumber = frames;
        view.LastPts = lastPts;
        // Scaled by kLambdaPerQp so that the report, which divides by it again, shows quantiser
        // 2.0.
        view.Figures.CodedQuality = 2 * kLambdaPerQp;
        return view;
    }
    // lastPts counts samples at 44100 per second: 44100 is 1000 ms, 17640 is 400 ms.
    TCustomFFmpeg::TOutputStreamView AudioView(int64_t lastPts) {
        TCustomFFmpeg::TOutputStreamView view;
        view.Stream = &audioStream;
        view.Codec = audio.get();
        view.EncodingNeeded = true;
        view.LastPts = lastPts;
        return view;
    }
    TCustomFFmpeg t;
    TRunCounters counters;
    CodecContextPtr video, audio;
    AVStream videoStream{}, audioStream{};
    std::vector<std::pair<int, std::string>> log;
    std::vector<ProgressCall> calls;
};

TEST_F(Progress, AudioOnlyOutputReportsSizeAndDurationWithoutVideoFigures) {
    ListenForProgress();
    t.FTotalDuration = 2000;
    t.ReportProgress({AudioView(44100)}, counters, false);
    ASSERT_EQ(calls.size(), 1u);
    // Without a video view the three video figures are passed as -1, while duration and total stay
    // real values in milliseconds.
    EXPECT_EQ(calls[0].frameNumber, -1);
    EXPECT_EQ(calls[0].fps, -1);
    EXPECT_FLOAT_EQ(calls[0].quality, -1.0f);
    EXPECT_EQ(calls[0].currentDuration, 1000);
    EXPECT_EQ(calls[0].totalDuration, 2000);
    EXPECT_TRUE(log.empty());  // the procedure replaces the text line
}

TEST_F(Progress, NothingBeforeTheFirstVideoFrameNotEvenAtTheEnd) {
    ListenForProgress();
    counters.VideoSize = 1000;
    // The audio already stands at 0.1 s and bytes are counted, yet a video stream with no coded
    // frame holds back the whole report, and on the last call the summary too.
    t.ReportProgress({VideoView(0, AV_NOPTS_VALUE), AudioView(4410)}, counters, false);
    t.ReportProgress({VideoView(0, AV_NOPTS_VALUE), AudioView(4410)}, counters, true);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(Progress, DurationIsMinusOneBeforeAnyStreamHasATime) {
    ListenForProgress();
    // One frame is coded but has no time yet. AV_NOPTS_VALUE must be left out of the duration, not
    // converted as if it were a timestamp.
    t.ReportProgress({VideoView(1, AV_NOPTS_VALUE)}, counters, false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].currentDuration, -1);
    EXPECT_EQ(calls[0].frameNumber, 1);
    EXPECT_FLOAT_EQ(calls[0].quality, 2.0f);
}

TEST_F(Progress, FramesPerSecondRoundsFromTheElapsedTime) {
    ListenForProgress();
    t.ReportProgress({VideoView(20, 20)}, counters, false);  // just started: under a second
    // 30700 frames in 1000 s: 30.7 + 0.5 truncated.
    counters.TimerStart = ff::av_gettime() - 1000 * 1000000LL;
    // The long span hides the few milliseconds the test itself takes: 30700 / 1000.01 + 0.5 still
    // truncates to 31.
    t.ReportProgress({VideoView(30700, 20)}, counters, false);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fps, 0);
    EXPECT_EQ(calls[1].fps, 31);
    EXPECT_EQ(calls[1].currentDuration, 800);  // 20 frames of 1/25 s
}

TEST_F(Progress, WithAProcedureAndVerbosityZeroOnlyTheSummaryIsLogged) {
    ListenForProgress();
    t.FVerbose = 0;
    counters.VideoSize = 2048;
    counters.AudioSize = 1024;
    t.ReportProgress({VideoView(5, 5), AudioView(8820)}, counters, false);
    t.ReportProgress({VideoView(10, 10), AudioView(17640)}, counters, true);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].currentDuration, 400);  // the smallest stream time
    // Two reports leave one line: the procedure takes the progress, and the size summary of the
    // last report still goes to the log.
    ASSERT_EQ(log.size(), 1u);
    // 2048 and 1024 bytes print as 2kB and 1kB. No output is open, so the file size counts as 0
    // and the overhead is (0 - 3072) / 3072, or -100%.
    EXPECT_EQ(log[0],
              (std::pair<int, std::string>{
                  1, "video:2kB audio:1kB global headers:0kB muxing overhead -100.00%\r\n"}));
}

TEST_F(Progress, WithoutAProcedureVerbosityZeroLogsOnlyTheFinalLines) {
    t.FVerbose = 0;
    t.ReportProgress({VideoView(5, 5)}, counters, false);
    EXPECT_TRUE(log.empty());
    t.ReportProgress({VideoView(10, 10)}, counters, true);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].second,
              "frame=   10 fps=  0 q=2.0 Lsize=       0kB time=0.40 bitrate=   0.0kbits/s");
    // With position 0, rfind matches at the very start or not at all, so this is a prefix check.
    // The overhead figure after it is not compared, since there are no stream bytes to relate it
    // to.
    EXPECT_EQ(log[1].second.rfind("video:0kB audio:0kB global headers:0kB muxing overhead ", 0),
              0u);
}

TEST_F(Progress, VerboseLinesCarryCopiesDuplicatesAndDrops) {
    t.FVerbose = 2;
    counters.FramesDup = 3;
    counters.FramesDrop = 1;
    // Each video view adds its own q field to the one line. The time is 7 / 25 = 0.28 s.
    auto second = VideoView(7, 7);
    second.EncodingNeeded = false;  // copied: quality -1
    t.ReportProgress({VideoView(7, 7), second}, counters, false);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].second,
              "frame=    7 fps=  0 q=2.0 q=-1.0 size=       0kB time=0.28 bitrate=   0.0kbits/s "
              "dup=3 drop=1");
}

TEST_F(Progress, QuantiserHistogramAndPsnr) {
    // Adds 32 digits after the quantiser. The text before them, up to the blank after q=2.0, is 26
    // characters long, which is where the lengths in the substr below come from.
    t.FQpHist = 1;
    // The PSNR part depends on this flag of the codec context as well as on the error sums in the
    // view.
    video->flags |= AV_CODEC_FLAG_PSNR;
    auto view = VideoView(1, 1);
    // Mean squared error 1 per sample in every plane: 48.13 dB.
    view.Figures.CodedError = {160 * 120, 160 * 120 / 4, 160 * 120 / 4, 0};
    t.ReportProgress({view}, counters, false);
    ASSERT_EQ(log.size(), 1u);
    // One frame at quantiser 2: counter 2 shows round(log2(1 + 1)) = 1, the others 0.
    EXPECT_EQ(log[0].second.substr(0, 26 + 32),
              "frame=    1 fps=  0 q=2.0 001" + std::string(29, '0'));
    // The sums are divided by the samples of their plane, 19200 for Y and 4800 each for U and V,
    // giving 1 everywhere. 10 * log10(255 * 255 / 1) is 48.13.
    EXPECT_NE(log[0].second.find("PSNR=Y:48.13 U:48.13 V:48.13 *:48.13 "), std::string::npos)
        << log[0].second;
}

TEST_F(Progress, VideoStatisticsLines) {
    const std::string dir = test::TempDir("vstats");
    t.FVStatsFileName = (fs::path(dir) / "stats.log").string();
    counters.VideoSize = 4096;
    auto view = VideoView(1, 1);
    view.Figures.SyncPts = 1;
    view.Figures.CodedPictType = AV_PICTURE_TYPE_I;
    t.WriteVideoStats(view, 4096, counters);
    t.WriteVideoStats(AudioView(0), 100, counters);  // not video: no line
    t.Cleanup();                                     // closes the file
    // Cleanup may or may not have emptied the name; either way this opens the file written above.
    std::ifstream file(t.FVStatsFileName.empty() ? (fs::path(dir) / "stats.log").string()
                                                 : t.FVStatsFileName);
    std::stringstream text;
    text << file.rdbuf();
    // Time is SyncPts 1 at 1/25 s, or 0.040 s. 4096 bytes are 32768 bits, and over 0.040 s that
    // makes 819.2 kbits/s. The average is equal because VideoSize holds just this one frame.
    EXPECT_EQ(text.str(),
              "frame=     1 q= 2.0 f_size=   4096 s_size=        4kB time= 0.040 "
              "br=   819.2kbits/s avg_br=   819.2kbits/s type= I\n");

    TCustomFFmpeg other;
    other.FVStatsFileName = (fs::path(dir) / "missing" / "stats.log").string();
    try {
        // The folder "missing" was not created, so opening the file fails, and the exception must
        // carry the full path.
        other.WriteVideoStats(view, 1, counters);
        FAIL();
    } catch (const FFMpegException& e) {
        EXPECT_EQ(std::string(e.what()), "fopen fail: " + other.FVStatsFileName);
    }
}

TEST(ProgressOfARun, FiguresOfAKnownConversion) {
    test::RequireCodecLibraries();
    TCustomFFmpeg t;
    t.Reset();
    t.FVerbose = 0;
    std::vector<ProgressCall> calls;
    t.FProgressProc = [&](TCustomFFmpeg*, int f, int fps, int d, float q, float b, int64_t s,
                          int total) {
        calls.push_back({f, fps, d, q, b, s, total});
    };
    // No waiting time between reports, so that even this short conversion makes several calls.
    t.FReportInterval = 0;
    ASSERT_TRUE(t.OpenInputFile(test::SmallRmVideo())) << t.FLastError;
    t.ApplyOption("vcodec", "mpeg4");
    const std::string output = (fs::path(test::TempDir("progress")) / "out.avi").string();
    ASSERT_TRUE(t.OpenOutputFile(output)) << t.FLastError;
    // Runs inline: when it returns the conversion is over, and the calls can be read without a
    // lock.
    t.StartConversion(false, TConvertPriority::normal);
    ASSERT_TRUE(t.FFinished) << t.FErrorMessage;
    ASSERT_GE(calls.size(), 2u);
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_GE(calls[i].frameNumber, calls[i - 1].frameNumber);
        EXPECT_GE(calls[i].size, calls[i - 1].size);
    }
    const ProgressCall& last = calls.back();
    EXPECT_EQ(last.frameNumber, 50);  // 2 s at 25 fps
    // The tolerance of 80 ms is two frames at 25 fps.
    EXPECT_NEAR(last.currentDuration, 2000, 80);
    EXPECT_NEAR(last.totalDuration, 2000, 80);
    // This holds only if the last report is made after the final bytes, trailer included, have
    // been written.
    EXPECT_EQ(last.size, static_cast<int64_t>(fs::file_size(output)));
    EXPECT_GT(last.bitRate, 0);
}

}  // namespace
}  // namespace vellasto
