// Two-pass encoding: pass 1 writes the statistics log, pass 2 reads it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/transcoder/transcode_fixture.h"

namespace vellasto::test {
namespace {

namespace fs = std::filesystem;

// Encodes the clip with two separate runners that are linked only through the statistics log on
// disk, so the second pass works only if the first wrote a usable one. A further test starts at
// pass 2 with no log and checks which file the error names.
class TwoPass : public ::testing::Test {
protected:
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_F(TwoPass, SecondPassReadsTheFirstPassLog) {
    const std::string dir = TempDir("twopass");
    const std::string prefix = dir + "/stats";
    const OptionList common = {
        {"vcodec", "mpeg4"}, {"b", "200000"}, {"an", ""}, {"passlogfile", prefix}};
    {
        TTaskRunner first;
        OptionList options = common;
        options.push_back({"pass", "1"});
        ASSERT_FALSE(first.Run(SmallRmVideo(), dir + "/pass1.avi", options).failed);
    }
    // The prefix replaces only the part before -0.log; the default name in the next test ends the
    // same way.
    const std::string log = prefix + "-0.log";
    ASSERT_TRUE(fs::exists(log));
    EXPECT_GT(fs::file_size(log), 100u);
    TTaskRunner second;
    OptionList options = common;
    options.push_back({"pass", "2"});
    const TRunResult& r = second.Run(SmallRmVideo(), dir + "/pass2.avi", options);
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(ProbeStreams(dir + "/pass2.avi"), std::vector<std::string>{"video:mpeg4"});
    EXPECT_NEAR(ProbeDuration(dir + "/pass2.avi"), 2.0, 0.1);
}

TEST_F(TwoPass, MissingLogWithoutPrefixNamesTheDefaultFile) {
    const std::string dir = TempDir("twopass-missing");
    const fs::path previous = fs::current_path();
    // The default log name is relative, so the run moves to a folder of its own, where no log from
    // elsewhere can be picked up.
    fs::current_path(dir);
    TTaskRunner runner;
    const TRunResult& r = runner.Run(SmallRmVideo(), dir + "/out.avi",
                                     {{"vcodec", "mpeg4"}, {"an", ""}, {"pass", "2"}});
    // The working directory belongs to the whole process, so it is restored before an assertion
    // can leave the test.
    fs::current_path(previous);
    ASSERT_TRUE(r.opened) << r.openError;
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "creat open fail: ffmpeg2pass-0.log");
}

}  // namespace
}  // namespace vellasto::test
