// Every real RealMedia sample is read as the ffprobe program reads it: stream kinds,
// picture size, frame rate, duration and start time.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "codecs/codec_libraries.h"
#include "probe/av_probe.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// Seconds as ffprobe prints them ("18.197000", "N/A") in microseconds.
int64_t Microseconds(const std::string& seconds) {
    // ffprobe prints N/A for a missing time where the probe reports AV_NOPTS_VALUE, so this
    // mapping lets one comparison cover both cases; std::stod would throw on that text.
    if (seconds == "N/A") return AV_NOPTS_VALUE;
    // Rounded, not truncated: a decimal such as 18.197 has no exact binary form, so the product
    // could fall just below 18197000 and lose a microsecond.
    return std::llround(std::stod(seconds) * 1e6);
}

// Empty fields between commas are kept, but an empty line gives no fields at all, so callers check
// the size before indexing.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// Trailing line ends are cut off, because the last field would otherwise carry them and differ
// from the probe's text.
std::string FfprobeLine(const std::string& path, const std::string& arguments) {
    std::string out;
    test::RunCommand("ffprobe -v error " + arguments + " -of csv=p=0 '" + path + "'", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class ProbeSamples : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { test::RequireCodecLibraries(); }
};

TEST_P(ProbeSamples, MatchesWhatFfprobeReads) {
    const std::string path = test::Sample(GetParam());
    if (path.empty()) GTEST_SKIP() << "samples absent";

    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(path)) << probe.LastError();

    const std::vector<std::string> kinds = test::Probe(path, "stream=codec_type");
    ASSERT_EQ(probe.StreamCount(), static_cast<int>(kinds.size()));
    int firstVideo = -1, videos = 0, audios = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        // The counter is raised only for video streams and compared before the increment, so just
        // the first one sets the index: audio, video, video gives firstVideo 1 and videos 2.
        if (kinds[i] == "video" && videos++ == 0) firstVideo = static_cast<int>(i);
        if (kinds[i] == "audio") ++audios;
    }
    EXPECT_EQ(probe.VideoStreamCount(), videos);
    EXPECT_EQ(probe.AudioStreamCount(), audios);
    EXPECT_EQ(probe.FirstVideoStream(), firstVideo);

    const std::vector<std::string> format =
        CsvFields(FfprobeLine(path, "-show_entries format=start_time,duration"));
    ASSERT_EQ(format.size(), 2u);
    const TAVFileInfo info = probe.GetFileInfo();
    EXPECT_EQ(info.StartTime, Microseconds(format[0]));
    EXPECT_EQ(info.Duration, Microseconds(format[1]));

    const TAVVideoStreamInfo video = probe.GetVideoStreamInfo();
    // Samples without video stop here: width -1 marks the unset record, and v:0 would select no
    // stream to compare with.
    if (firstVideo < 0) {
        EXPECT_EQ(video.Width, -1);
        return;
    }
    // ffprobe writes these fields in its own fixed order, whatever order is requested, so the
    // indexes below must follow its output.
    const std::vector<std::string> stream = CsvFields(FfprobeLine(
        path, "-select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate"));
    ASSERT_EQ(stream.size(), 4u);
    EXPECT_EQ(video.CodecName, stream[0]);
    EXPECT_EQ(std::to_string(video.Width), stream[1]);
    EXPECT_EQ(std::to_string(video.Height), stream[2]);
    EXPECT_EQ(std::to_string(video.FrameRateNum) + "/" + std::to_string(video.FrameRateDen),
              stream[3]);
    EXPECT_GT(video.DurationUs, 0);
}

INSTANTIATE_TEST_SUITE_P(RealMedia, ProbeSamples,
                         testing::Values("rv30_cook_bframes.rm", "rv20_sipr_vfr.rm",
                                         "rv20_noaudio_index.rm", "cook_stereo.rm",
                                         "cook_mono_event_stream.rm", "ra144_in_rm.rm",
                                         "ra144_v3.ra", "ra288_v4.ra"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique: ra144_v3.ra becomes ra144_v3_ra.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(ProbeSamplesDamaged, HeadersOnlyFileFailsWithAClearMessage) {
    test::RequireCodecLibraries();
    const std::string path = test::Sample("headers_only.rm");
    if (path.empty()) GTEST_SKIP() << "samples absent";
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadFile(path));
    EXPECT_EQ(probe.LastError(), path + ": Error while parsing header");
    EXPECT_FALSE(probe.IsLoaded());
    // After a failed load the count is -1, not 0.
    EXPECT_EQ(probe.StreamCount(), -1);
}

}  // namespace
}  // namespace vellasto
