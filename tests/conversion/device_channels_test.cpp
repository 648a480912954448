// A 5.1 source's channels: the Apple device formats carry mono or stereo sound only, as the
// channel choice says; today's formats keep the six channels unless "Stereo" or "Mono" is
// chosen. The source's AC-3 decodes as 5.1 with side speakers: FLAC keeps that layout; AAC
// and Opus store the usual 5.1, the only six-channel layout they signal.
#include <gtest/gtest.h>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// The sine source is mono; aformat forces the six channels before AC-3 encoding. The file name
// matters to both tests, which look for outputs called "surround" plus the format's extension.
std::string SurroundRm() {
    return test::MakeFixture("surround.rm",
                             "-f lavfi -i testsrc2=size=176x144:rate=25 "
                             "-f lavfi -i \"sine=sample_rate=48000,aformat=channel_layouts=5.1\" "
                             "-c:v rv20 -b:v 200k -c:a ac3 -t 1");
}

TEST(DeviceChannels, FiveOneSourceGivesTheChosenChannels) {
    const std::string input = SurroundRm();
    struct Case {
        const char* format;
        const char* channels;
        // Kept as text because Probe returns strings.
        const char* expected;
    };
    // Each format appears with both choices, so a fixed channel count in the conversion would fail
    // one row of the pair.
    const Case cases[] = {
        {"iPod (*.mp4)", "Stereo", "2"},       {"iPod (*.mp4)", "Mono", "1"},
        {"iPod Touch (*.mp4)", "Stereo", "2"}, {"iPod Touch (*.mp4)", "Mono", "1"},
        {"Apple TV (*.mp4)", "Stereo", "2"},   {"Apple TV (*.mp4)", "Mono", "1"},
    };
    const std::string out = test::TempDir("device-channels");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.channels);
        // The row's index names the folder, so the third row writes to "2/surround.mp4". Every row
        // produces the same file name, and separate folders keep one result from standing in for
        // another. The loop variable must stay a reference for the pointer subtraction to give the
        // index.
        const std::string folder = out + "/" + std::to_string(&c - cases);
        // A failed conversion ends the whole test, as there would be no output to probe; a wrong
        // channel count below only fails its own row.
        ASSERT_EQ(test::RunCli("--format " + test::Quote(c.format) + " --channels " + c.channels +
                               " -o " + test::Quote(folder) + " " + test::Quote(input))
                      .Status,
                  0);
        EXPECT_EQ(test::Probe(folder + "/surround.mp4", "stream=channels -select_streams a:0"),
                  std::vector<std::string>{c.expected});
    }
}

TEST(TodaysFormatChannels, FiveOneStaysFiveOneUnlessMixedDown) {
    const std::string input = SurroundRm();
    struct Case {
        const char* format;
        const char* ext;
        const char* channels;
        const char* expected;  // channels,layout
    };
    // The names are parts of the full catalogue names, such as "Lossless archive" for "MKV -
    // Lossless archive (FFV1 + FLAC)", so these rows also rely on the CLI accepting a partial
    // name.
    const Case cases[] = {
        {"MP4 - H.264", "mp4", "Original", "6,5.1"},
        {"MP4 - H.265", "mp4", "Original", "6,5.1"},
        {"WebM - AV1", "webm", "Original", "6,5.1"},
        {"WebM - VP9", "webm", "Original", "6,5.1"},
        {"Lossless archive", "mkv", "Original", "6,5.1(side)"},
        {"FLAC - Free", "flac", "Original", "6,5.1(side)"},
        {"Opus - Audio", "opus", "Original", "6,5.1"},
        {"MP4 - H.264", "mp4", "Stereo", "2,stereo"},
        {"WebM - VP9", "webm", "Stereo", "2,stereo"},
        {"Lossless archive", "mkv", "Stereo", "2,stereo"},
        {"Opus - Audio", "opus", "Mono", "1,mono"},
        {"FLAC - Free", "flac", "Mono", "1,mono"},
    };
    const std::string out = test::TempDir("todays-format-channels");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.channels);
        const std::string folder = out + "/" + std::to_string(&c - cases);
        ASSERT_EQ(test::RunCli("--format " + test::Quote(c.format) + " --channels " + c.channels +
                               " -o " + test::Quote(folder) + " " + test::Quote(input))
                      .Status,
                  0);
        // The channel count alone cannot tell 5.1 from 5.1(side), since both have six channels, so
        // the layout is read too.
        const std::vector<std::string> facts = test::Probe(
            folder + "/surround." + c.ext, "stream=channels,channel_layout -select_streams a:0");
        std::string joined;
        // The values "6" and "5.1" become "6,5.1". With no audio stream the text stays empty and
        // matches no row.
        for (const std::string& fact : facts) joined += (joined.empty() ? "" : ",") + fact;
        EXPECT_EQ(joined, c.expected);
    }
}

}  // namespace
}  // namespace vellasto
