// Two files converted at once give the same bytes as the same files converted one after the
// other: conversions running side by side do not disturb each other's encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// Four short, different sources, so that a mix-up between jobs shows too.
std::vector<std::string> BatchSources() {
    const char* patterns[] = {"testsrc2", "smptebars", "rgbtestsrc", "mandelbrot"};
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i)
        sources.push_back(
            test::MakeFixture(std::string("batch_") + static_cast<char>('a' + i) + ".rm",
                              std::string("-f lavfi -i ") + patterns[i] +
                                  "=size=176x144:rate=25 -f lavfi -i sine=frequency=" +
                                  std::to_string(300 + 200 * i) +
                                  ":sample_rate=44100 -c:v rv20 -b:v 200k -c:a ac3 -t 1.2"));
    return sources;
}

// Converts the sources with the given number of jobs into `folder`; returns the outputs'
// contents by file name.
std::map<std::string, std::string> ConvertBatch(const std::string& format,
                                                const std::vector<std::string>& sources, int jobs,
                                                const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string args = "--format " + test::Quote(format) + " --jobs " + std::to_string(jobs) +
                       " -o " + test::Quote(folder);
    for (const auto& s : sources) args += " " + test::Quote(s);
    const test::CliRun run = test::RunCli(args);
    EXPECT_EQ(run.Status, 0) << format << " --jobs " << jobs << "\n" << run.Out;
    std::map<std::string, std::string> outputs;
    for (const auto& entry : fs::directory_iterator(folder))
        outputs[entry.path().filename().string()] = test::ReadFile(entry.path().string());
    return outputs;
}

bool IsVideoFormat(const std::map<std::string, std::string>& record) {
    const auto codec = record.find("VideoCodec");
    const auto off = record.find("DisableVideo");
    return codec != record.end() && !codec->second.empty() && off != record.end() &&
           off->second == "False";
}

void ExpectSameOutputs(const std::map<std::string, std::string>& alone,
                       const std::map<std::string, std::string>& together, size_t count) {
    ASSERT_EQ(alone.size(), count);
    ASSERT_EQ(together.size(), alone.size());
    for (const auto& [name, bytes] : alone) {
        const auto other = together.find(name);
        ASSERT_NE(other, together.end()) << name;
        EXPECT_TRUE(other->second == bytes) << name << " differs when converted beside another";
    }
}

TEST(ParallelBatch, EveryVideoFormatGivesTheSameBytesWithTwoJobs) {
    const std::vector<std::string> sources = BatchSources();
    const std::string out = test::TempDir("parallel");
    int videoFormats = 0;
    // The catalogue's 44 formats. Today's formats are left out: Matroska and WebM files carry
    // random segment and track IDs, and libx264 at constant quality gives other bytes after
    // other conversions in the same process, alone or beside another job.
    std::vector<std::string> formats = test::CatalogueFormats();
    formats.resize(std::min<std::size_t>(formats.size(), 44));
    for (const std::string& format : formats) {
        if (!IsVideoFormat(test::OptionRecord(format, sources[0]))) continue;
        ++videoFormats;
        SCOPED_TRACE(format);
        const auto alone = ConvertBatch(format, sources, 1, out + "/one");
        const auto together = ConvertBatch(format, sources, 2, out + "/two");
        ExpectSameOutputs(alone, together, sources.size());
    }
    EXPECT_GT(videoFormats, 10);
}

// One long file converted while the other job opens encoders for one short file after the
// other: every open happens while the long file is being encoded. XviD damage came with
// the timing of the two jobs (about every second such batch), so the batch is repeated.
TEST(ParallelBatch, XvidOpenedBesideARunningXvidEncoderLeavesItIntact) {
    std::vector<std::string> sources = {test::MakeFixture(
        "batch_long.rm",
        "-f lavfi -i testsrc2=size=640x480:rate=25 -f lavfi -i sine=sample_rate=44100 "
        "-c:v rv20 -b:v 1500k -c:a ac3 -t 8")};
    for (int i = 0; i < 40; ++i)
        sources.push_back(test::MakeFixture(
            "batch_short_" + std::to_string(i) + ".rm",
            "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=" +
                std::to_string(300 + 20 * i) +
                ":sample_rate=44100 -c:v rv20 -b:v 200k -c:a ac3 -t 0.12"));
    const std::string out = test::TempDir("parallel-xvid");
    const std::string format = "AVI - XviD Video (*.avi)";
    const auto alone = ConvertBatch(format, sources, 1, out + "/one");
    for (int round = 0; round < 6 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectSameOutputs(alone, ConvertBatch(format, sources, 2, out + "/two"), sources.size());
    }
}

}  // namespace
}  // namespace vellasto
