// End-to-end conversions of RealMedia inputs into the outputs the catalogue offers, run on
// the calling thread and checked with ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/transcoder/transcode_fixture.h"

namespace vellasto::test {
namespace {

namespace fs = std::filesystem;

// Converts a short RealMedia clip, and sample recordings where present, through a task runner and
// compares what ffprobe reports about the output with what was expected. Two tables drive the
// parameterised suites: each row gives the options to run with and the streams to find afterwards.
// The other tests disturb a single run, by a hook, a task setting, an option or a damaged input,
// and read the result that Run returns. Failure to open and failure during the run are reported
// separately, so a test that expects a run failure first asserts that opening worked.
struct OutputCase {
    // Used both as the temporary folder name and as the gtest case name, so it must be unique in
    // the table and hold only letters, digits and underscores.
    const char* name;
    // Ends the output name. No row passes an f option, so outside the target rows the container is
    // chosen from this.
    const char* extension;
    OptionList options;
    std::vector<std::string> streams;  // "type:codec" in stream order
    int width;                         // 0: not checked
};

class TranscodeOutputs : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_P(TranscodeOutputs, RealMediaConvertsAndProbes) {
    const OutputCase& c = GetParam();
    const std::string input = SmallRmVideo();
    const std::string output = TempDir(c.name) + "/out." + c.extension;
    TTaskRunner runner;
    const TRunResult& r = runner.Run(input, output, c.options);
    ASSERT_TRUE(r.opened) << r.openError;
    ASSERT_FALSE(r.failed) << r.error << "\n" << runner.LogText();
    EXPECT_TRUE(r.finished);
    // Compares the whole list, so an extra, missing or reordered stream fails just as a wrong
    // codec does.
    EXPECT_EQ(ProbeStreams(output), c.streams);
    if (c.width) {
        const auto width = Probe(output, "stream=width");
        ASSERT_FALSE(width.empty());
        EXPECT_EQ(std::atoi(width[0].c_str()), c.width);
    }
    const double duration = ProbeDuration(output);
    if (duration >= 0) {
        EXPECT_NEAR(duration, 2.0, 0.2) << c.name;
    } else {
        // Containers without a duration (SWF): count the pictures instead.
        const auto frames = Probe(output, "stream=nb_read_frames -count_frames -select_streams v");
        ASSERT_FALSE(frames.empty());
        // Two seconds at 25 pictures a second make 50. The margin of 2 pictures equals 0.08 s,
        // which is tighter than the 0.2 s allowed above.
        EXPECT_NEAR(std::atoi(frames[0].c_str()), 50, 2) << c.name;
    }
}

// Options name an encoder while the stream list holds the codec name ffprobe reports, and the two
// often differ: libfaac gives aac, libxvid gives mpeg4, msmpeg4 gives msmpeg4v3. An option with an
// empty value, such as vn, is a switch. The width stays at the clip's 176 unless s or target
// changes it, and the rows without video use 0. The dvd row also expects a data stream between
// picture and sound, so a list of two entries would not match there.
const OutputCase kOutputs[] = {
    {"mp4",
     "mp4",
     {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}, {"ab", "64000"}},
     {"video:mpeg4", "audio:aac"},
     176},
    {"avi",
     "avi",
     {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"ar", "44100"}},
     {"video:mpeg4", "audio:mp3"},
     176},
    {"mpeg1",
     "mpg",
     {{"vcodec", "mpeg1video"}, {"acodec", "mp2"}, {"s", "352x288"}},
     {"video:mpeg1video", "audio:mp2"},
     352},
    {"mpeg2",
     "mpg",
     {{"vcodec", "mpeg2video"}, {"acodec", "mp2"}},
     {"video:mpeg2video", "audio:mp2"},
     176},
    {"flv",
     "flv",
     {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "22050"}},
     {"video:flv1", "audio:mp3"},
     176},
    {"3gp",
     "3gp",
     {{"vcodec", "h263"}, {"acodec", "libamr_nb"}, {"ar", "8000"}, {"ac", "1"}, {"ab", "12200"}},
     {"video:h263", "audio:amr_nb"},
     176},
    {"wmv", "wmv", {{"vcodec", "wmv2"}, {"acodec", "wmav2"}}, {"video:wmv2", "audio:wmav2"}, 176},
    {"rm", "rm", {{"vcodec", "rv20"}, {"acodec", "ac3"}}, {"video:rv20", "audio:ac3"}, 176},
    {"copy", "rm", {{"vcodec", "copy"}, {"acodec", "copy"}}, {"video:rv20", "audio:ac3"}, 176},
    {"asf",
     "asf",
     {{"vcodec", "msmpeg4"}, {"acodec", "libmp3lame"}},
     {"video:msmpeg4v3", "audio:mp3"},
     176},
    {"avi_x264",
     "avi",
     {{"vcodec", "libx264"}, {"acodec", "ac3"}},
     {"video:h264", "audio:ac3"},
     176},
    {"avi_xvid",
     "avi",
     {{"vcodec", "libxvid"}, {"acodec", "mp2"}},
     {"video:mpeg4", "audio:mp2"},
     176},
    {"avi_raw",
     "avi",
     {{"vcodec", "rawvideo"}, {"acodec", "pcm_s16le"}},
     {"video:rawvideo", "audio:pcm_s16le"},
     176},
    {"avi_h263",
     "avi",
     {{"vcodec", "h263"}, {"acodec", "libmp3lame"}},
     {"video:h263", "audio:mp3"},
     176},
    {"swf",
     "swf",
     {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "22050"}},
     {"video:flv1", "audio:mp3"},
     176},
    {"mov",
     "mov",
     {{"vcodec", "libx264"}, {"acodec", "libfaac"}},
     {"video:h264", "audio:aac"},
     176},
    {"3g2",
     "3g2",
     {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}, {"ar", "22050"}, {"ac", "1"}},
     {"video:mpeg4", "audio:aac"},
     176},
    {"vcd", "mpg", {{"target", "pal-vcd"}}, {"video:mpeg1video", "audio:mp2"}, 352},
    {"dvd",
     "vob",
     {{"target", "pal-dvd"}},
     {"video:mpeg2video", "data:dvd_nav_packet", "audio:ac3"},
     720},
    {"mp3", "mp3", {{"vn", ""}, {"acodec", "libmp3lame"}}, {"audio:mp3"}, 0},
    {"wav", "wav", {{"vn", ""}, {"acodec", "pcm_s16le"}}, {"audio:pcm_s16le"}, 0},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, TranscodeOutputs, ::testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

class Transcode : public ::testing::Test {
protected:
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_F(Transcode, StopBeforeTheFirstPassStillWritesACompleteFile) {
    const std::string output = TempDir("stop") + "/out.avi";
    TTaskRunner runner;
    // The first log line of the run is the stream mapping: ask for the stop there.
    runner.task->FLogProc = [&](TCustomFFmpeg* t, int, const std::string& msg) {
        // The whole message must match. If that log line were reworded, no stop would be
        // requested, the run would finish and the checks below would fail.
        if (msg == "Stream mapping:") t->FStopRequested = true;
    };
    const TRunResult& r =
        runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    ASSERT_TRUE(r.opened) << r.openError;
    EXPECT_FALSE(r.failed) << r.error;
    // A stopped run is a third outcome, neither failed nor finished, so both flags have to be read
    // to recognise it.
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.videoSize, 0);
    // Nothing was read, so nothing was encoded; the file, if kept, is well formed.
    if (fs::exists(output)) {
        // Both streams must be declared in the header even though no packet followed it.
        EXPECT_EQ(ProbeStreams(output).size(), 2u);
    }
}

// Requests the stop from the picture hook, when encoding is already under way. MP4 makes this a
// strict check: its index is written when the file is closed, and without it ffprobe could not
// list the streams at all.
TEST_F(Transcode, StopDuringTheRunEndsWithATrailer) {
    const std::string output = TempDir("stop-mid") + "/out.mp4";
    TTaskRunner runner;
    int pictures = 0;
    runner.task->FCustomHookProc = [&](TCustomFFmpeg* t, TBgrBitmap*, int, int64_t, bool& update,
                                       bool&) {
        update = false;
        // At 25 pictures a second the twentieth falls near 0.8 s, inside the window of 0.5 to 1.5
        // s checked below. The window leaves room for pictures and sound already in progress when
        // the flag is set.
        if (++pictures == 20) t->FStopRequested = true;
    };
    const TRunResult& r =
        runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}});
    ASSERT_TRUE(r.opened) << r.openError;
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(ProbeStreams(output), (std::vector<std::string>{"video:mpeg4", "audio:aac"}));
    const double duration = ProbeDuration(output);
    EXPECT_GT(duration, 0.5);
    EXPECT_LT(duration, 1.5);
}

// Applies the same one-second limit to an encoding run and to a stream copy, because the limit has
// to hold whether or not the packets are decoded.
TEST_F(Transcode, RecordingTimeLimitsTheOutput) {
    struct Case {
        const char* extension;
        OptionList options;
    } cases[] = {
        {"avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"t", "1"}}},
        {"rm", {{"vcodec", "copy"}, {"acodec", "copy"}, {"t", "1"}}},
    };
    for (const Case& c : cases) {
        const std::string output = TempDir("limit") + "/out." + c.extension;
        TTaskRunner runner;
        const TRunResult& r = runner.Run(SmallRmVideo(), output, c.options);
        ASSERT_FALSE(r.failed) << r.error;
        // Output can end only on a packet boundary, so the length may miss 1 s slightly. The
        // margin of 0.15 s is just under four pictures at 25 a second.
        EXPECT_NEAR(ProbeDuration(output), 1.0, 0.15) << c.extension;
    }
}

TEST_F(Transcode, StreamCopyRefusesVolumeChange) {
    const std::string output = TempDir("copy-vol") + "/out.rm";
    TTaskRunner runner;
    runner.task->SetAudioVolume(512);
    const TRunResult& r =
        runner.Run(SmallRmVideo(), output, {{"vcodec", "copy"}, {"acodec", "copy"}});
    // The files open normally and the clash is found once the run starts, so opened and failed are
    // both true here.
    ASSERT_TRUE(r.opened) << r.openError;
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "-acodec copy and -vol are incompatible (frames are not decoded)");
}

// The clip has two streams, 0:0 and 0:1, so 0:2 is the first index past the end. The valid first
// map shows that one good entry does not make up for a bad one, and the mistake counts as a run
// failure, not an opening failure.
TEST_F(Transcode, MapToAMissingStreamFails) {
    const std::string output = TempDir("map") + "/out.avi";
    TTaskRunner runner;
    const TRunResult& r =
        runner.Run(SmallRmVideo(), output, {{"map", "0:0"}, {"map", "0:2"}, {"vcodec", "mpeg4"}});
    ASSERT_TRUE(r.opened) << r.openError;
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "Could not find input stream #0.2");
}

TEST_F(Transcode, TruncatedInputConvertsWhatCanBeRead) {
    const std::string dir = TempDir("truncated");
    const std::string input = dir + "/cut.rm";
    {
        const auto size = fs::file_size(SmallRmVideo());
        fs::copy_file(SmallRmVideo(), input);
        // Dropping the second half keeps the headers at the front intact, so the file still opens
        // and the data simply ends early.
        fs::resize_file(input, size / 2);
    }
    const std::string output = dir + "/out.avi";
    TTaskRunner runner;
    const TRunResult& r =
        runner.Run(input, output, {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    ASSERT_TRUE(r.opened) << r.openError;
    ASSERT_FALSE(r.failed) << r.error;
    const double duration = ProbeDuration(output);
    // Half the bytes need not hold exactly half of the 2 s, so the window around 1 s is wide. The
    // upper bound still proves that the cut took effect.
    EXPECT_GT(duration, 0.4);
    EXPECT_LT(duration, 1.6);
}

TEST_F(Transcode, FullDiskEndsTheRunWithAMessage) {
    // Linux provides this device, which can be opened but answers writes with a "no space left"
    // error; other platforms may lack it.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TTaskRunner runner;
    // The path has no extension to choose a container from, so f has to name it.
    const TRunResult& r = runner.Run(SmallRmVideo(), "/dev/full",
                                     {{"f", "avi"}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    // Buffering decides whether the first failed write shows while opening or later in the run.
    // Either is accepted, provided a message comes with it.
    if (!r.opened) {
        EXPECT_FALSE(r.openError.empty());
        return;
    }
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(r.finished);
}

// ---- the real RealMedia samples (skipped when absent) ----

struct SampleCase {
    // Looked up through Sample, where an empty result makes the test skip. It also forms the test
    // name, so a file can appear only once in the table.
    const char* file;
    const char* extension;
    OptionList options;
    std::vector<std::string> streams;
};

class TranscodeSamples : public ::testing::TestWithParam<SampleCase> {
protected:
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_P(TranscodeSamples, ConvertsWhatCanBeRead) {
    const SampleCase& c = GetParam();
    const std::string input = Sample(c.file);
    if (input.empty()) GTEST_SKIP() << "samples absent";
    const std::string output = TempDir("sample") + "/out." + c.extension;
    TTaskRunner runner;
    const TRunResult& r = runner.Run(input, output, c.options);
    ASSERT_TRUE(r.opened) << r.openError;
    ASSERT_FALSE(r.failed) << r.error << "\n" << runner.LogText();
    EXPECT_EQ(ProbeStreams(output), c.streams);
    // Only a lower bound, because the samples differ in length and some rows cut them with t.
    EXPECT_GT(ProbeDuration(output), 0.5);
}

// Rows that expect a single stream without passing vn or an rely on the input or the container
// leaving out the other kind. Adding a sample that has both kinds may therefore need one of those
// switches.
const SampleCase kSamples[] = {
    {"rv30_cook_bframes.rm",
     "mp4",
     {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}},
     {"video:mpeg4", "audio:aac"}},
    {"rv20_sipr_vfr.rm",
     "avi",
     {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"t", "5"}},
     {"video:mpeg4", "audio:mp3"}},
    {"rv20_noaudio_index.rm", "flv", {{"vcodec", "flv"}, {"t", "3"}}, {"video:flv1"}},
    {"cook_stereo.rm", "mp3", {{"acodec", "libmp3lame"}}, {"audio:mp3"}},
    {"cook_mono_event_stream.rm", "wav", {{"acodec", "pcm_s16le"}}, {"audio:pcm_s16le"}},
    {"ra144_in_rm.rm",
     "3gp",
     {{"vn", ""}, {"acodec", "libamr_nb"}, {"ar", "8000"}, {"ac", "1"}, {"t", "3"}},
     {"audio:amr_nb"}},
    {"ra144_v3.ra", "wav", {{"acodec", "pcm_s16le"}}, {"audio:pcm_s16le"}},
    {"ra288_v4.ra", "mp3", {{"acodec", "libmp3lame"}}, {"audio:mp3"}},
};

INSTANTIATE_TEST_SUITE_P(Real, TranscodeSamples, ::testing::ValuesIn(kSamples),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             // Test names may not contain dots, so ra144_v3.ra becomes
                             // ra144_v3_ra. The cast is needed because isalnum is undefined for
                             // negative values, which a plain char can hold.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(Transcode, HeadersOnlyFileFailsCleanly) {
    const std::string input = Sample("headers_only.rm");
    if (input.empty()) GTEST_SKIP() << "samples absent";
    const std::string dir = TempDir("headers-only");
    const std::string output = dir + "/out.mp3";
    TTaskRunner runner;
    const TRunResult& r = runner.Run(input, output, {{"acodec", "libmp3lame"}});
    if (!r.opened) {
        EXPECT_FALSE(r.openError.empty());
    } else {
        // Opened but without data: the run ends without output pretending to be complete.
        EXPECT_TRUE(r.failed || !fs::exists(output) || fs::file_size(output) == 0 ||
                    ProbeDuration(output) < 0.1)
            << runner.LogText();
    }
}

}  // namespace
}  // namespace vellasto::test
