// The title, author, copyright and comment of a RealMedia file reach the output of every
// format whose container holds such tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// The copyright is written in Latin-1, as RealMedia producers wrote it; it reads as UTF-8.
const char* const kTags[] = {"Tagged Title", "Tag Author", "\u00a9 Tag Holder", "Tag comment"};

// Containers with no place for these tags: MPEG program and elementary streams (MP2 too),
// Flash SWF, raw AAC and AMR.
const std::set<std::string> kUntaggedExtensions{".mpg", ".mp2", ".swf", ".aac", ".amr", ".vob"};
// 3GPP text tags, which this FFmpeg's reader does not give back: their texts are looked for
// in the file's bytes.
const std::set<std::string> kUnreadableTagExtensions{".3gp", ".3g2"};

TEST(Tags, SourceTagsReachEveryContainerThatHoldsThem) {
    const std::string input = test::MakeFixture(
        "tagged_latin1.rm",
        "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 "
        "-c:v rv20 -c:a ac3 -metadata title=\"Tagged Title\" -metadata author=\"Tag Author\" "
        "-metadata copyright=\"$(printf '\\251 Tag Holder')\" -metadata comment=\"Tag comment\"");
    const std::string out = test::TempDir("tags");
    int tagged = 0;
    for (const std::string& format : test::CatalogueFormats()) {
        SCOPED_TRACE(format);
        const std::string folder = out + "/" + std::to_string(tagged++);
        fs::create_directories(folder);
        ASSERT_EQ(test::RunCli("--format " + test::Quote(format) + " -o " + test::Quote(folder) +
                               " " + test::Quote(input))
                      .Status,
                  0);
        ASSERT_FALSE(fs::is_empty(folder));
        const std::string output = fs::directory_iterator(folder)->path().string();
        const std::string extension = fs::path(output).extension().string();
        if (kUntaggedExtensions.count(extension) != 0) continue;
        if (kUnreadableTagExtensions.count(extension) != 0) {
            const std::string bytes = test::ReadFile(output);
            for (const char* tag : kTags) EXPECT_NE(bytes.find(tag), std::string::npos) << tag;
            continue;
        }
        // Whatever key the container gives each tag, its text is there.
        std::vector<std::string> values = test::Probe(output, "format_tags");
        const std::vector<std::string> streamValues = test::Probe(output, "stream_tags");
        values.insert(values.end(), streamValues.begin(), streamValues.end());
        for (const char* tag : kTags)
            EXPECT_NE(std::find(values.begin(), values.end(), tag), values.end()) << tag;
    }
}

}  // namespace
}  // namespace vellasto
