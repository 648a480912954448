// Audio encoded on its own thread while the loop encodes the picture must give the very
// file one thread gives: the same bytes, in the same order, and the same figures.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "tests/transcoder/transcode_fixture.h"

using namespace vellasto;
using namespace vellasto::test;
namespace fs = std::filesystem;

namespace {

// Transcodes the same input with and without the audio thread and compares the files byte by byte,
// then checks which runs keep the audio on the loop and how a failed write ends. Whether the
// thread was used is read from its log line. UsableCores gives the expectation for that line: it
// counts the cores in the process's affinity mask, not those of the machine, and takes 1 when the
// mask cannot be read. The last two tests change process-wide state and restore it before they
// check the run.
int UsableCores() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A file that cannot be opened gives an empty string, so a missing output shows up in the size
// check or the comparison.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name also goes into the test's name and its temporary directory, so it must be unique and
// hold only letters, digits and underscores.
struct ThreadCase {
    const char* name;
    const char* input;  // "" for the generated movie, else a sample's name
    const char* extension;
    OptionList options;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const ThreadCase& c, std::ostream* os) {
    *os << c.name;
}

const ThreadCase kThreadCases[] = {
    {"mp4_aac", "", "mp4", {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}, {"ab", "64000"}}},
    {"avi_mp3_resampled_louder",
     "",
     "avi",
     {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"ar", "22050"}, {"vol", "512"}}},
    {"flv_mono",
     "",
     "flv",
     {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ac", "1"}, {"ar", "44100"}}},
    {"3gp_amr",
     "",
     "3gp",
     {{"vcodec", "mpeg4"},
      {"s", "176x144"},
      {"acodec", "libamr_nb"},
      {"ar", "8000"},
      {"ac", "1"},
      {"ab", "7400"}}},
    {"mp4_drift_corrected",
     "",
     "mp4",
     {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}, {"async", "100"}}},
    // Cook arrives in bursts of blocks, far ahead of the pictures.
    {"cook_bursts_mp4",
     "rv30_cook_bframes.rm",
     "mp4",
     {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}}},
    {"sipr_vfr_avi", "rv20_sipr_vfr.rm", "avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}},
};

class AudioThread : public ::testing::TestWithParam<ThreadCase> {
protected:
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_P(AudioThread, GivesTheSameFileAsOneThread) {
    const ThreadCase& c = GetParam();
    const std::string input = *c.input ? Sample(c.input) : SmallRmVideo();
    if (input.empty()) GTEST_SKIP() << "samples absent";
    const std::string dir = TempDir(std::string("audio-thread-") + c.name);
    std::string bytes[2];
    TRunResult results[2];
    // Pass 0 is the one-thread reference, pass 1 asks for the audio thread. Each has its own
    // runner and output file, and a failed ASSERT stops the test, so only finished files are
    // compared.
    for (int threaded = 0; threaded < 2; ++threaded) {
        const std::string output = dir + "/out" + std::to_string(threaded) + "." + c.extension;
        TTaskRunner runner;
        runner.task->FAudioThread = threaded == 1;
        runner.task->FVerbose = 2;
        results[threaded] = runner.Run(input, output, c.options);
        const TRunResult& r = results[threaded];
        ASSERT_TRUE(r.opened) << r.openError;
        ASSERT_FALSE(r.failed) << r.error;
        ASSERT_TRUE(r.finished);
        // A single core has nothing to spare for it.
        EXPECT_EQ(runner.Logged("Audio is encoded on a thread of its own"),
                  threaded == 1 && UsableCores() > 1);
        bytes[threaded] = FileBytes(output);
    }
    // Keeps two empty or nearly empty files from passing as equal.
    ASSERT_GT(bytes[0].size(), 1000u);
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes, not the contents of
    // both files.
    EXPECT_TRUE(bytes[0] == bytes[1]) << "sizes " << bytes[0].size() << " and " << bytes[1].size();
    EXPECT_EQ(results[0].audioSize, results[1].audioSize);
    EXPECT_EQ(results[0].videoSize, results[1].videoSize);
    EXPECT_EQ(results[0].framesDup, results[1].framesDup);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioThread, ::testing::ValuesIn(kThreadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioThreadChoice, RunsThatDependOnTheAudioClockStayOnOneThread) {
    RequireCodecLibraries();
    struct Case {
        const char* name;
        const char* extension;
        OptionList options;
    } cases[] = {
        // The recording time is checked against what was written of every stream.
        {"time_limit", "mp4", {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}, {"t", "1"}}},
        // Nothing to overlap with.
        {"audio_only", "mp3", {{"vn", ""}, {"acodec", "libmp3lame"}}},
        {"audio_copied", "mkv", {{"vcodec", "mpeg4"}, {"acodec", "copy"}}},
    };
    for (const Case& c : cases) {
        TTaskRunner runner;
        runner.task->FVerbose = 2;
        const TRunResult& r =
            runner.Run(SmallRmVideo(), TempDir(c.name) + "/out." + c.extension, c.options);
        ASSERT_TRUE(r.opened) << c.name << ": " << r.openError;
        ASSERT_FALSE(r.failed) << c.name << ": " << r.error;
        EXPECT_FALSE(runner.Logged("Audio is encoded on a thread of its own")) << c.name;
    }
}

TEST(AudioThreadChoice, APinnedProcessKeepsTheAudioOnTheLoop) {
    RequireCodecLibraries();
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    // The first core of the saved mask is used, not simply core 0, which the process may not be
    // allowed to run on: a mask of cores 4 and 5 gives 4.
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // Pid 0 means the calling thread; threads it starts later inherit the mask.
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    TTaskRunner runner;
    runner.task->FVerbose = 2;
    const TRunResult& r = runner.Run(SmallRmVideo(), TempDir("pinned") + "/out.mp4",
                                     {{"vcodec", "mpeg4"}, {"acodec", "libfaac"}});
    // Restored before the checks, because a failed ASSERT returns at once and would leave later
    // tests on one core.
    sched_setaffinity(0, sizeof(saved), &saved);
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_FALSE(runner.Logged("Audio is encoded on a thread of its own"));
}

// A refused write while audio results are still pending ends the run with the file's
// message, and the audio thread ends with it.
TEST(AudioThreadFailure, AWriteFailureEndsTheRunWithAMessage) {
    RequireCodecLibraries();
    const std::string input = SmallRmVideo();  // made before the limit
    const std::string output = TempDir("fsize") + "/out.avi";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process at the first write past the limit. Ignored, it lets that
    // write fail with an error the run can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. At the 800000 bits per second asked for, 24576 bytes hold about a quarter of a second
    // of picture.
    small.rlim_cur = 24 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TTaskRunner runner;
    runner.task->FVerbose = 2;
    const TRunResult& r =
        runner.Run(input, output, {{"vcodec", "mpeg4"}, {"b", "800000"}, {"acodec", "libmp3lame"}});
    // The limit and the handler go back before the checks; otherwise a failed ASSERT would leave
    // the limit on the files of later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // Opening must succeed under the limit, so that the failure comes from a write during the run.
    ASSERT_TRUE(r.opened) << r.openError;
    // With one usable core no audio thread is expected, and the same failure is checked on the
    // loop alone.
    EXPECT_TRUE(runner.Logged("Audio is encoded on a thread of its own") || UsableCores() < 2);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.finished);
    EXPECT_FALSE(r.error.empty());
}

}  // namespace
