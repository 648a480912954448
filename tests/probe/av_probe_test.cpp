// TAVProbe on generated fixtures: open failures and their messages, the per-stream queries
// and their log lines, tags, counts, and the library checks.
#include "probe/av_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "codecs/codec_libraries.h"
#include "codecs/codec_lock.h"
#include "tests/codecs/log_capture.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// The tags are chosen for what has to be parsed out of them: the track is written as 3/12 and the
// date as text, while the forced 16:9 aspect on a 4:3 picture gives pixels that are not square.
std::string TaggedMp4() {
    return test::MakeFixture(
        "probe_tagged.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
        "-c:v mpeg4 -c:a aac -metadata title=Lecture -metadata artist=Someone "
        "-metadata album=Term -metadata date=2004 -metadata track=3/12 -metadata genre=Talk "
        "-metadata:s:v language=eng -aspect 16:9 -f mp4");
}

// Carries no date or track, so the same file also shows what those two numbers become when a
// loaded file lacks the tags.
std::string TaggedRm() {
    return test::MakeFixture("probe_tagged.rm",
                             "-f lavfi -i testsrc=size=176x144:rate=25:duration=1 "
                             "-c:v rv20 -metadata title=Lecture -metadata author=Someone "
                             "-metadata copyright=Rights -metadata comment=Notes -f rm");
}

// Raw MJPEG: the container knows neither start nor duration.
std::string RawMjpeg() {
    return test::MakeFixture("probe_raw.mjpeg",
                             "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                             "-c:v mjpeg -f mjpeg");
}

// The stream is a temporary that is destroyed at the end of its statement, so the content is
// flushed and closed before the path is handed to a probe. An existing file of that name is
// overwritten.
std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = test::TempDir("probe") + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// In the numeric fields -1 means "not filled in". It differs from AV_NOPTS_VALUE, which a loaded
// file gives for an unknown duration, and from an aspect of 0, which a loaded rm file gives.
void ExpectUnset(const TAVVideoStreamInfo& info) {
    const TAVVideoStreamInfo unset;
    EXPECT_EQ(info.Language, "");
    EXPECT_EQ(info.CodecName, "");
    EXPECT_EQ(info.StartTime, -1);
    EXPECT_EQ(info.StartTimeUs, -1);
    EXPECT_EQ(info.Duration, -1);
    EXPECT_EQ(info.DurationUs, -1);
    EXPECT_EQ(info.BitRate, -1);
    EXPECT_EQ(info.Width, -1);
    EXPECT_EQ(info.Height, -1);
    EXPECT_EQ(info.DisplayAspect, -1.0f);
    EXPECT_EQ(info.PixelFormat, -1);
    EXPECT_EQ(info.FrameRateNum, -1);
    EXPECT_EQ(info.FrameRateDen, -1);
}

// Without a loaded file the counts are -1 just like the first-stream indexes. With a file loaded,
// a kind that is absent has count 0 but still index -1.
void ExpectNoCounts(const TAVProbe& probe) {
    for (int count :
         {probe.StreamCount(), probe.ProgramCount(), probe.AudioStreamCount(),
          probe.VideoStreamCount(), probe.SubtitleStreamCount(), probe.FirstAudioStream(),
          probe.FirstVideoStream(), probe.FirstSubtitleStream()})
        EXPECT_EQ(count, -1);
}

class Probe : public testing::Test {
protected:
    void SetUp() override { test::RequireCodecLibraries(); }
};

TEST_F(Probe, OpenFailuresGiveTheirMessagesAndLeaveNoFileOpen) {
    const std::string missing = test::TempDir("probe") + "/missing.rm";
    const std::string text = WriteFile("notes.rm", "These are not media, only a few words.\n");
    const std::string empty = WriteFile("empty.rm", "");
    const std::string truncated = WriteFile("truncated.rm", ".RMF");
    // An empty error means that only the start of the message is checked, since the rest of the
    // wording comes from the library or the system.
    struct Case {
        std::string file;
        std::string format;
        std::string error;
    } cases[] = {
        {missing, "", missing + ": no such file or directory"},
        {text, "", text + ": Unknown format"},
        {empty, "", empty + ": Unknown format"},
        {test::TempDir("probe"), "", ""},  // a folder: any open failure, message names it
        {text, "rm", ""},                  // a damaged header: the library says how
        {truncated, "rm", ""},
        // An unknown forced format is refused before the file is looked at.
        {missing, "no_such_format", "Unknown input format: no_such_format"},
    };
    TAVProbe probe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " / " + c.format);
        // A good file is loaded before each failing one, so the checks below prove that the
        // failure dropped a loaded state and did not merely find an empty probe.
        ASSERT_TRUE(probe.LoadFile(test::SmallRmVideo())) << probe.LastError();
        EXPECT_FALSE(probe.LoadFile(c.file, c.format));
        EXPECT_FALSE(probe.IsLoaded());
        ExpectNoCounts(probe);
        EXPECT_EQ(probe.FormatName(), "");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the message must begin with the file name and a colon.
        if (c.error.empty())
            EXPECT_EQ(probe.LastError().rfind(c.file + ": ", 0), 0u) << probe.LastError();
        else
            EXPECT_EQ(probe.LastError(), c.error);
    }
}

// The error text is not cleared by success, so whether a load worked must be read from LoadFile's
// result or from IsLoaded, not from an empty LastError.
TEST_F(Probe, LastErrorSurvivesLaterSuccessfulOpensAndCloses) {
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadFile("/nonexistent/a.rm"));
    ASSERT_TRUE(probe.LoadFile(test::SmallRmVideo()));
    probe.CloseFile();
    EXPECT_EQ(probe.LastError(), "/nonexistent/a.rm: no such file or directory");
}

TEST_F(Probe, NamesAreLocalFilesNotUrls) {
    // A file whose name looks like a protocol prefix still opens as a file.
    const std::string dir = test::TempDir("probe-url");
    const std::string odd = dir + "/concat:lecture.rm";
    // copy_file throws when the target already exists, so the folder must not hold this name
    // beforehand.
    std::filesystem::copy_file(test::SmallRmVideo(), odd);
    TAVProbe probe;
    EXPECT_TRUE(probe.LoadFile(odd)) << probe.LastError();
    const std::filesystem::path previous = std::filesystem::current_path();
    // Only a relative name puts "concat:" at the very front, hence the change of folder. It
    // affects the whole process, so the check inside uses EXPECT: a failing ASSERT would return
    // before the old folder is restored.
    std::filesystem::current_path(dir);
    EXPECT_TRUE(probe.LoadFile("concat:lecture.rm")) << probe.LastError();
    std::filesystem::current_path(previous);
    EXPECT_FALSE(probe.LoadFile("http://127.0.0.1:9/a.rm"));
    // The message is the one for a missing file, which shows that the address was taken as a path
    // and not as something to connect to.
    EXPECT_EQ(probe.LastError(), "http://127.0.0.1:9/a.rm: no such file or directory");
}

TEST_F(Probe, CountsStreamsByKindAndKeepsTheForcedFormatName) {
    TAVProbe probe;
    ExpectNoCounts(probe);
    ASSERT_TRUE(probe.LoadFile(test::SmallRmVideo(), "rm")) << probe.LastError();
    // FormatName gives the format forced by the caller, not the detected one: the next load, which
    // forces none, leaves it empty although the file opens.
    EXPECT_EQ(probe.FormatName(), "rm");
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(probe.ProgramCount(), 0);
    EXPECT_EQ(probe.VideoStreamCount(), 1);
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    EXPECT_EQ(probe.SubtitleStreamCount(), 0);
    EXPECT_EQ(probe.FirstSubtitleStream(), -1);
    EXPECT_NE(probe.FirstVideoStream(), probe.FirstAudioStream());

    // A second load needs no CloseFile in between; the counts of the earlier file must be gone.
    ASSERT_TRUE(probe.LoadFile(test::SmallRaAudio())) << probe.LastError();
    EXPECT_EQ(probe.FormatName(), "");
    EXPECT_EQ(probe.VideoStreamCount(), 0);
    EXPECT_EQ(probe.FirstVideoStream(), -1);
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    EXPECT_EQ(probe.FirstAudioStream(), 0);

    probe.CloseFile();
    ExpectNoCounts(probe);
    EXPECT_FALSE(probe.IsLoaded());
}

TEST_F(Probe, VideoStreamInfoOfAnRmFile) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(test::SmallRmVideo())) << probe.LastError();
    const int video = probe.FirstVideoStream();
    TAVVideoStreamInfo info;
    probe.GetVideoStreamInfo(video, info);
    EXPECT_EQ(info.CodecName, "rv20");
    EXPECT_EQ(info.Width, 176);
    EXPECT_EQ(info.Height, 144);
    EXPECT_EQ(info.FrameRateNum, 25);
    EXPECT_EQ(info.FrameRateDen, 1);
    EXPECT_EQ(info.PixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_GT(info.BitRate, 0);
    EXPECT_EQ(info.StartTime, 0);
    EXPECT_EQ(info.StartTimeUs, 0);
    // The rm time base is milliseconds.
    EXPECT_EQ(info.DurationUs, info.Duration * 1000);
    // The fixture lasts about two seconds; the tenth of a second of slack allows for how the
    // container rounds or estimates its end.
    EXPECT_NEAR(static_cast<double>(info.DurationUs), 2e6, 1e5);
    // The short form takes the first video stream.
    EXPECT_EQ(probe.GetVideoStreamInfo().Width, 176);
}

TEST_F(Probe, DisplayAspectLanguageAndTags) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(TaggedMp4())) << probe.LastError();
    const TAVVideoStreamInfo video = probe.GetVideoStreamInfo();
    EXPECT_EQ(video.Language, "eng");
    EXPECT_EQ(video.CodecName, "mpeg4");
    // Display aspect is width times pixel aspect over height: 160 x 120 with 4:3 pixels gives 640
    // / 360, or 16:9. The picture size alone would give 1.33.
    EXPECT_NEAR(video.DisplayAspect, 16.0 / 9.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(video.DurationUs), 1e6, 1e5);

    const TAVFileInfo info = probe.GetFileInfo();
    EXPECT_EQ(info.Title, "Lecture");
    EXPECT_EQ(info.Author, "Someone");
    EXPECT_EQ(info.Album, "Term");
    EXPECT_EQ(info.Year, 2004);
    // Only the number before the slash in 3/12 is kept.
    EXPECT_EQ(info.Track, 3);
    EXPECT_EQ(info.Genre, "Talk");
    EXPECT_GT(info.BitRate, 0);

    ASSERT_TRUE(probe.LoadFile(TaggedRm())) << probe.LastError();
    const TAVFileInfo rm = probe.GetFileInfo();
    EXPECT_EQ(rm.Title, "Lecture");
    EXPECT_EQ(rm.Author, "Someone");
    EXPECT_EQ(rm.Rights, "Rights");
    EXPECT_EQ(rm.Comment, "Notes");
    // A tag missing from a loaded file reads as 0; -1 is kept for the case where no file is
    // loaded.
    EXPECT_EQ(rm.Year, 0);
    EXPECT_EQ(rm.Track, 0);
    // No sample aspect ratio in rm: the product is zero, not an error.
    EXPECT_EQ(probe.GetVideoStreamInfo().DisplayAspect, 0.0f);
}

TEST_F(Probe, MissingContainerValuesKeepTheNoValueMarker) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(RawMjpeg())) << probe.LastError();
    const TAVFileInfo info = probe.GetFileInfo();
    EXPECT_EQ(info.Duration, AV_NOPTS_VALUE);
    EXPECT_EQ(info.StartTime, AV_NOPTS_VALUE);
    const TAVVideoStreamInfo video = probe.GetVideoStreamInfo();
    EXPECT_EQ(video.Width, 64);
    EXPECT_EQ(video.Duration, AV_NOPTS_VALUE);
    // The marker is not a time and cannot be scaled to microseconds, so the converted field stays
    // at -1 while Duration keeps AV_NOPTS_VALUE.
    EXPECT_EQ(video.DurationUs, -1);
}

TEST_F(Probe, QueriesThatCannotBeAnsweredLogAndLeaveRecordsUnset) {
    TAVProbe probe;
    {
        test::LogCapture log;
        const TAVFileInfo info = probe.GetFileInfo();
        EXPECT_EQ(info.StartTime, -1);
        EXPECT_EQ(info.Duration, -1);
        EXPECT_EQ(info.BitRate, -1);
        EXPECT_EQ(info.Timestamp, -1);
        EXPECT_EQ(info.Year, -1);
        EXPECT_EQ(info.Track, -1);
        EXPECT_EQ(info.Title, "");
        EXPECT_EQ(info.Genre, "");
        ExpectUnset(probe.GetVideoStreamInfo(0));
        int notLoaded = 0;
        for (const auto& line : log.Lines())
            notLoaded += line.level == AV_LOG_INFO && line.text == "file not loaded.\n";
        // One line comes from GetFileInfo and one from GetVideoStreamInfo, so neither query may
        // stay silent or report twice.
        EXPECT_EQ(notLoaded, 2);
    }

    ASSERT_TRUE(probe.LoadFile(test::SmallRaAudio())) << probe.LastError();
    // The file holds a single audio stream at index 0. So -1, which asks for the first video
    // stream, finds none, 1 is the first index past the end, and 0 is valid but of the wrong kind.
    struct Case {
        int index;
        std::string line;
    } cases[] = {
        {-1, "no video stream.\n"},
        {1, "stream index #1 is invalid.\n"},
        {7, "stream index #7 is invalid.\n"},
        {0, "stream #0 is not video stream.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // A new capture for each case keeps a line logged by an earlier index from satisfying this
        // check.
        test::LogCapture log;
        TAVVideoStreamInfo info;
        info.Width = 999;  // filled with unset values first
        probe.GetVideoStreamInfo(c.index, info);
        ExpectUnset(info);
        EXPECT_TRUE(log.Contains(AV_LOG_ERROR, c.line));
    }
}

TEST_F(Probe, StreamInformationWaitsForTheCodecLock) {
    const std::string file = test::SmallRmVideo();
    TAVProbe probe;
    // Atomic because this thread reads it while the worker may be writing; the plain loaded flag
    // is read only after the join.
    std::atomic<bool> done = false;
    bool loaded = false;
    // Declared outside the locked block so that it can be joined after the lock is released.
    // Joining inside would deadlock, as the worker waits for that same lock.
    std::thread worker;
    {
        std::lock_guard lock(CodecLock());
        worker = std::thread([&] {
            loaded = probe.LoadFile(file);
            done = true;
        });
        // However long this waits, the probe cannot finish while the lock is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(done);
    }
    worker.join();
    EXPECT_TRUE(loaded) << probe.LastError();
}

// Unloads the libraries, checks what LoadFile raises as they come back one by one, and
// ends the process with 0 when all was as expected.
[[noreturn]] void CheckUnboundLibrariesAndExit(const std::string& file) {
    // The exit code tells which step failed: 10 a library did not bind, 11 nothing was raised, 12
    // the wrong message, 13 the error text changed, 14 loading did not recover.
    TAVProbe probe;
    // Fails on purpose while the libraries are still bound, to leave a known error text for the
    // comparison after the loop.
    probe.LoadFile("/nonexistent/a.rm");
    UnloadCodecLibraries();
    // The rows build on each other and must stay in this order: each binds one more library, so
    // the message moves on to the next one missing. By the last row three are bound and only
    // LibSwScale is left to report.
    struct Case {
        TLibraryModule* bindFirst;  // bound before the check, or none
        const char* message;
    } cases[] = {
        {nullptr, "LibAVCodec not loaded."},
        {&AVCodecHlpr(), "LibAVFormat not loaded."},
        {&AVFormatHlpr(), "LibAVUtil not loaded."},
        {&AVUtilHlpr(), "LibSwScale not loaded."},
    };
    for (const Case& c : cases) {
        if (c.bindFirst && !c.bindFirst->BindLibrary("", true)) _exit(10);
        try {
            probe.LoadFile(file);
            _exit(11);
        } catch (const TLibraryNotLoaded& error) {
            if (std::string(error.what()) != c.message) {
                std::fprintf(stderr, "got %s\n", error.what());
                _exit(12);
            }
        }
    }
    // The error is raised before anything else: the last failure's text is kept.
    if (probe.LastError() != "/nonexistent/a.rm: no such file or directory") _exit(13);
    // Clears the three libraries bound by the loop, so the full load starts from nothing; the same
    // probe object must then work again.
    UnloadCodecLibraries();
    if (!LoadCodecLibraries("") || !probe.LoadFile(file)) _exit(14);
    // _exit: the unloaded libraries' dependencies leave start-up allocations behind, which
    // the leak checker would report at a normal exit.
    _exit(0);
}

TEST_F(Probe, UnboundLibrariesAreReportedInOrder) {
    const std::string file = test::SmallRmVideo();
    // This style starts the test program anew for the child instead of carrying on in a bare fork,
    // which matters when other threads may exist. The child runs this test from its beginning,
    // including SetUp.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The unloading happens only in the child process, so the tests that follow in this one keep
    // their libraries.
    EXPECT_EXIT(CheckUnboundLibrariesAndExit(file), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vellasto
