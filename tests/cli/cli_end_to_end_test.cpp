// vellasto-cli run as a program on small fixtures; outputs checked with ffprobe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CliRun {
    int Status = -1;
    std::string Out;
};

// Runs the program; standard error is dropped (it carries the progress lines).
CliRun RunCli(const std::string& args) {
    CliRun run;
    run.Status = test::RunCommand(Quote(VELLASTO_CLI_PATH) + " " + args + " 2>/dev/null", &run.Out);
    return run;
}

double Duration(const std::string& path) {
    const auto values = test::Probe(path, "format=duration");
    return values.empty() ? 0.0 : std::stod(values[0]);
}

class CliEndToEnd : public ::testing::Test {
protected:
    std::string out_ = test::TempDir("cli-out");
    std::string video_ = test::SmallRmVideo();
    std::string audio_ = test::SmallRaAudio();
};

TEST_F(CliEndToEnd, ConvertsToSeveralFormats) {
    struct Case {
        const char* format;
        const char* extension;
        const char* streams;  // codec names ffprobe finds, in order
    };
    const Case cases[] = {
        {"MP4 - MPEG4 Video", ".mp4", "mpeg4,aac"},
        {"iPod (*.mp4)", ".mp4", "mpeg4,aac"},
        {"AVI - XviD", ".avi", "mpeg4,mp3"},
        {"MPEG-2 Movie", ".mpg", "mpeg2video,mp2"},
        {"3GP - Mobile", ".3gp", "mpeg4,amr_nb"},
        {"MP3", ".mp3", "mp3"},
        {"WAV", ".wav", "pcm_s16le"},
    };
    for (const Case& c : cases) {
        const std::string folder =
            out_ + "/" + std::string(c.extension + 1) + std::to_string(&c - cases);
        fs::create_directories(folder);
        const CliRun run =
            RunCli("--format " + Quote(c.format) + " -o " + Quote(folder) + " " + Quote(video_));
        EXPECT_EQ(run.Status, 0) << c.format << "\n" << run.Out;
        const std::string output = folder + "/small_rv20_ac3" + c.extension;
        ASSERT_TRUE(fs::exists(output)) << c.format;
        std::string codecs;
        for (const auto& name : test::Probe(output, "stream=codec_name"))
            codecs += (codecs.empty() ? "" : ",") + name;
        EXPECT_EQ(codecs, c.streams) << c.format;
        EXPECT_NEAR(Duration(output), 2.0, 0.3) << c.format;
        EXPECT_NE(run.Out.find("Done"), std::string::npos);
    }
}

TEST_F(CliEndToEnd, SizeQualityAndAudioOnlyInput) {
    const CliRun run = RunCli("-f WMV --size '176 x 144' --video-quality Highest -o " +
                              Quote(out_) + " " + Quote(video_) + " " + Quote(audio_));
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(test::Probe(out_ + "/small_rv20_ac3.wmv", "stream=width,height"),
              (std::vector<std::string>{"176", "144"}));
    EXPECT_EQ(test::Probe(out_ + "/small_ac3.wmv", "stream=codec_name"),
              std::vector<std::string>{"wmav2"});
}

TEST_F(CliEndToEnd, TwoJobsAndJsonResults) {
    const std::string in = test::TempDir("cli-in");
    for (const char* name : {"a.rm", "b.rm", "c.rm"}) fs::copy_file(video_, in + "/" + name);
    fs::create_directories(in + "/sub");
    fs::copy_file(audio_, in + "/sub/d.ra");
    std::ofstream(in + "/notes.txt") << "not media";
    const CliRun run = RunCli("-f 'MP4 - MPEG4' --jobs 2 --json -o " + Quote(out_) + " " +
                              Quote(in) + " " + Quote(in + "/missing.rm"));
    EXPECT_EQ(run.Status, 1) << run.Out;  // the missing file failed
    std::istringstream lines(run.Out);
    std::vector<std::string> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(line);
    ASSERT_EQ(objects.size(), 5u) << run.Out;
    EXPECT_EQ(objects[0], "{\"file\": \"" + in + "/a.rm\", \"result\": \"Done\", \"output\": \"" +
                              out_ + "/a.mp4\", \"reason\": \"\"}");
    EXPECT_NE(objects[3].find("\"file\": \"" + in + "/sub/d.ra\", \"result\": \"Done\""),
              std::string::npos);
    EXPECT_NE(objects[4].find("\"result\": \"Fail\""), std::string::npos);
    EXPECT_NE(objects[4].find("missing.rm: no such file or directory"), std::string::npos);
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
        EXPECT_NEAR(Duration(out_ + "/" + name), 2.0, 0.3) << name;
}

TEST_F(CliEndToEnd, ExistingOutputsAreKeptUnlessOverwriting) {
    std::ofstream(out_ + "/small_rv20_ac3.mp4") << "old";
    EXPECT_EQ(RunCli("-f 'MP4 - MPEG4' -o " + Quote(out_) + " " + Quote(video_)).Status, 0);
    EXPECT_EQ(fs::file_size(out_ + "/small_rv20_ac3.mp4"), 3u);
    EXPECT_GT(Duration(out_ + "/small_rv20_ac3-1.mp4"), 1.5);
    EXPECT_EQ(RunCli("-f 'MP4 - MPEG4' --overwrite -o " + Quote(out_) + " " + Quote(video_)).Status,
              0);
    EXPECT_GT(Duration(out_ + "/small_rv20_ac3.mp4"), 1.5);
    EXPECT_FALSE(fs::exists(out_ + "/small_rv20_ac3-2.mp4"));
}

TEST_F(CliEndToEnd, RmvbInputsGoThroughTheirScript) {
    const std::string in = test::TempDir("cli-rmvb") + "/clip.RMVB";
    fs::copy_file(video_, in);
    const CliRun run = RunCli("-f 'MP4 - MPEG4' -o " + Quote(out_) + " " + Quote(in));
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(test::Probe(out_ + "/clip.mp4", "stream=r_frame_rate").at(0), "25/1");
}

TEST_F(CliEndToEnd, RelativeNamesThatLookLikeAddressesAreFiles) {
    // "concat:" would make the library read several files; "rtmp:" would go to the network.
    const std::string dir = test::TempDir("cli-colon");
    fs::copy_file(video_, dir + "/concat:clip.rm");
    fs::copy_file(video_, dir + "/rtmp:talk.rm");
    CliRun inDir;
    inDir.Status = test::RunCommand("cd " + Quote(dir) + " && mkdir -p out: && " +
                                        Quote(VELLASTO_CLI_PATH) +
                                        " -f 'MP4 - MPEG4' -o out: concat:clip.rm rtmp:talk.rm"
                                        " 2>/dev/null",
                                    &inDir.Out);
    EXPECT_EQ(inDir.Status, 0) << inDir.Out;
    EXPECT_NEAR(Duration(dir + "/out:/concat:clip.mp4"), 2.0, 0.2);
    EXPECT_NEAR(Duration(dir + "/out:/rtmp:talk.mp4"), 2.0, 0.2);
}

TEST_F(CliEndToEnd, ShowOptionsPrintsTheRecordAndConvertsNothing) {
    const CliRun run =
        RunCli("-f iPod --volume 10 --show-options -o " + Quote(out_) + " " + Quote(video_));
    EXPECT_EQ(run.Status, 0);
    for (const char* line :
         {"Output=", "VideoCodec=mpeg4\n", "AudioCodec=libfaac\n", "FrameSize=320x240\n",
          "AudioVolume=600\n", "FrameRate=25\n", "FrameAspectRatio=1.2222\n", "RecordingTime=-1\n"})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(CliEndToEnd, ExitStatusesOfUsageAndListing) {
    EXPECT_EQ(RunCli("--bogus x.rm").Status, 2);
    EXPECT_EQ(RunCli("-f Betamax x.rm").Status, 2);
    EXPECT_EQ(RunCli("-f AVI x.rm").Status, 2);  // ambiguous
    EXPECT_EQ(RunCli("-o " + Quote(out_ + "/none") + " " + Quote(video_)).Status, 2);
    const CliRun list = RunCli("--list-formats");
    EXPECT_EQ(list.Status, 0);
    EXPECT_EQ(std::count(list.Out.begin(), list.Out.end(), '\n'), 44);
    EXPECT_EQ(RunCli("--help").Status, 0);
    EXPECT_EQ(RunCli("--version").Out.rfind("vellasto-cli ", 0), 0u);
}

TEST_F(CliEndToEnd, CtrlCAbortsWithACompleteOutput) {
    // Long enough that the conversion is still running when the signal comes.
    const std::string longVideo =
        test::MakeFixture("long_rv20_ac3_40s.rm",
                          "-f lavfi -i testsrc=size=640x352:rate=25:duration=40 "
                          "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=40 "
                          "-c:v rv20 -b:v 800k -c:a ac3 -b:a 64k -ac 2 -f rm");
    const std::string errors = out_ + "/stderr.txt";
    const std::string results = out_ + "/stdout.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        freopen(errors.c_str(), "w", stderr);
        freopen(results.c_str(), "w", stdout);
        execl(VELLASTO_CLI_PATH, VELLASTO_CLI_PATH, "-f", "MP4 - MPEG4", "-o", out_.c_str(),
              longVideo.c_str(), longVideo.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Interrupt once a progress line shows the conversion under way.
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(errors);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("%, frame") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::ifstream in(results);
    const std::string summary((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(summary.find("Abort"), std::string::npos) << summary;
    // Whatever was written is a whole file a player reads.
    for (const auto& entry : fs::directory_iterator(out_)) {
        if (entry.path().extension() != ".mp4") continue;
        EXPECT_GT(Duration(entry.path()), 0.0) << entry.path();
        EXPECT_EQ(test::Probe(entry.path(), "stream=codec_name"),
                  (std::vector<std::string>{"mpeg4", "aac"}));
    }
}

}  // namespace
}  // namespace vellasto
