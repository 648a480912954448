// What lands under an output's final name, and what --skip-existing makes of it: killed,
// stopped, failed and concurrent runs, odd names and odd inputs. Each case runs the program;
// the kill cases end a real child process with SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/core/json_value.h"
#include "app/core/output_record.h"
#include "app/core/output_writer.h"
#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::Duration;
using test::LongVideo;
using test::Quote;
using test::ReadFile;
using test::StartCli;
using test::WaitForExit;
using test::WaitForText;

// True when the ffmpeg program decodes the whole file without one error.
bool DecodesCleanly(const std::string& path) {
    std::string out;
    return test::RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) + " -f null - 2>&1",
                            &out) == 0 &&
           out.empty();
}

// Runs the program to its end; returns its exit status, the JSON objects in `objects`.
int RunJson(const std::vector<std::string>& args, std::vector<JsonValue>* objects,
            const std::string& folder) {
    std::vector<std::string> all = {"--json"};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t child = StartCli(all, folder + "/json.txt", folder + "/json-err.txt");
    const int status = WaitForExit(child);
    objects->clear();
    std::istringstream lines(ReadFile(folder + "/json.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (auto value = ParseJson(line)) objects->push_back(*value);
    }
    return status;
}

// Starts a conversion and stops it once it is under way: SIGKILL (or SIGINT) of the child.
void StopMidway(const std::vector<std::string>& args, const std::string& folder, int signal) {
    const pid_t child = StartCli(args, folder + "/stop-out.txt", folder + "/stop-err.txt");
    ASSERT_TRUE(WaitForText(folder + "/stop-err.txt", " KiB"));  // a progress line
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, signal);
    WaitForExit(child);
    // A killed writer's temporary file is taken for dead once it is a few seconds old.
    if (signal == SIGKILL) std::this_thread::sleep_for(std::chrono::seconds(kNewTemporarySeconds));
}

// The files of `folder` that are not ours to count (the runs' own texts).
std::vector<std::string> Outputs(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (entry.path().extension() != ".txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Twenty seconds: two conversions of it overlap.
std::string MediumVideo() {
    return test::MakeFixture(
        "medium_rv20_ac3_20s.rm",
        "-f lavfi -i testsrc2=size=480x272:rate=25:duration=20,noise=alls=8:allf=t "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 "
        "-c:v rv20 -b:v 600k -c:a ac3 -b:a 64k -ac 2 -f rm");
}

// Five minutes of audio in a .ra whose header tells no length (written to a pipe, so the
// muxer could not go back to fill it in).
std::string LongRaWithoutLength() {
    return test::MakeFixture("long_ac3_300s_nolength.ra",
                             "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=300 "
                             "-c:a ac3 -b:a 64k -ac 2 -f rm pipe:1 >");
}

class CliTrust : public ::testing::Test {
protected:
    std::string out_ = test::TempDir("trust-out");
    std::string in_ = test::TempDir("trust-in");
    std::string video_ = test::SmallRmVideo();
    std::string audio_ = test::SmallRaAudio();
};

// Fault 1: --skip-existing skips exactly the inputs whose complete output is recorded, and
// nothing a killed, stopped or other conversion left.
TEST_F(CliTrust, SkipExistingIsNotFooled) {
    struct Case {
        const char* what;
        const char* format;
        std::string input;  // copied into in_ under `name`
        const char* name;
        // Prepares the folder: runs a first conversion, stops it, or plants files.
        std::function<void(const std::string& input, const std::string& out)> before;
        const char* result;  // of the --skip-existing run
        const char* output;  // its output's name
        double seconds;      // the output's length afterwards
    };
    const Case cases[] = {
        {"a RM output killed mid-write (its header tells the planned length)", "RM", LongVideo(),
         "long.rm",
         [](const std::string& input, const std::string& out) {
             StopMidway({"-f", "RM", "-o", out, input}, out, SIGKILL);
         },
         "Done", "long.rm", 120},
        {"a stopped conversion of an input whose header tells no length", "MP3",
         LongRaWithoutLength(), "talk.ra",
         [](const std::string& input, const std::string& out) {
             StopMidway({"-f", "MP3", "-o", out, input}, out, SIGINT);
         },
         "Done", "talk.mp3", 300},
        {"another input's output of the same name", "WAV", audio_, "part1.ra",
         [this](const std::string&, const std::string& out) {
             fs::create_directories(in_ + "/week1");
             fs::copy_file(video_, in_ + "/week1/part1.rm");
             ASSERT_EQ(test::RunCommand(Quote(VELLASTO_CLI_PATH) + " -f WAV -o " + Quote(out) +
                                        " " + Quote(in_ + "/week1/part1.rm") + " >/dev/null 2>&1"),
                       0);
         },
         "Done", "part1-1.wav", 2},
        {"RM to RM into the input's own folder", "RM", video_, "self.rm",
         [](const std::string&, const std::string&) {}, "Done", "self-1.rm", 2},
        {"an input whose header overstates its length, converted before", "MP3",
         test::Sample("cook_stereo.rm"), "cook.rm",
         [](const std::string& input, const std::string& out) {
             ASSERT_EQ(test::RunCommand(Quote(VELLASTO_CLI_PATH) + " -f MP3 -o " + Quote(out) +
                                        " " + Quote(input) + " >/dev/null 2>&1"),
                       0);
         },
         "Skip", "cook.mp3", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.input.empty()) continue;  // a sample not present
        const std::string out = test::TempDir("trust-skip");
        const bool ownFolder = std::string(c.what).find("own folder") != std::string::npos;
        const std::string folder = ownFolder ? out : test::TempDir("trust-skip-in");
        const std::string input = folder + "/" + c.name;
        fs::copy_file(c.input, input);
        c.before(input, out);
        std::vector<JsonValue> objects;
        EXPECT_EQ(RunJson({"--skip-existing", "-f", c.format, "-o", out, input}, &objects, out), 0);
        if (objects.size() != 1u) {
            ADD_FAILURE() << objects.size() << " results";
            continue;
        }
        EXPECT_EQ(objects[0].Find("result")->Text(), c.result) << objects[0].Find("reason")->Text();
        EXPECT_EQ(objects[0].Find("output")->Text(), out + "/" + c.output);
        const std::string output = out + "/" + c.output;
        if (c.seconds > 0) {
            EXPECT_NEAR(Duration(output), c.seconds, 1.5);
        }
        EXPECT_TRUE(DecodesCleanly(output));
        const auto record = ReadOutputRecord(output);
        EXPECT_TRUE(record && record->Complete && record->Input == input);
        // No temporary file stays behind the second run.
        for (const std::string& name : Outputs(out)) EXPECT_FALSE(IsTemporaryOutputName(name));
        // And a third run finds it done.
        EXPECT_EQ(RunJson({"--skip-existing", "-f", c.format, "-o", out, input}, &objects, out), 0);
        if (objects.size() != 1u) {
            ADD_FAILURE() << objects.size() << " results";
            continue;
        }
        EXPECT_EQ(objects[0].Find("result")->Text(), "Skip");
        EXPECT_EQ(objects[0].Find("output")->Text(), output);
    }
}

// A stopped conversion keeps its playable file under the final name, recorded as partial;
// --skip-existing replaces it (and says so), and leaves a file that is not ours alone.
TEST_F(CliTrust, PartialAndForeignOutputsUnderSkipExisting) {
    const std::string input = in_ + "/long.rm";
    fs::copy_file(LongVideo(), input);
    StopMidway({"-f", "MP4 - MPEG4", "-o", out_, input}, out_, SIGINT);
    const auto partial = ReadOutputRecord(out_ + "/long.mp4");
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->Complete);
    EXPECT_GT(Duration(out_ + "/long.mp4"), 0.0);
    // Not ours: a file of the same name without a record and not a conversion of it.
    const std::string other = in_ + "/other.ra";
    fs::copy_file(audio_, other);
    std::ofstream(out_ + "/other.mp4") << "the user's own file";
    std::vector<JsonValue> objects;
    EXPECT_EQ(
        RunJson({"--skip-existing", "-f", "MP4 - MPEG4", "-o", out_, input, other}, &objects, out_),
        0);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].Find("result")->Text(), "Done");
    EXPECT_EQ(objects[0].Find("output")->Text(), out_ + "/long.mp4");
    EXPECT_NE(objects[0].Find("reason")->Text().find("replaces its partial output long.mp4"),
              std::string::npos);
    EXPECT_NEAR(Duration(out_ + "/long.mp4"), 120, 1);
    EXPECT_EQ(objects[1].Find("result")->Text(), "Done");
    EXPECT_EQ(objects[1].Find("output")->Text(), out_ + "/other-1.mp4");
    EXPECT_NE(objects[1].Find("reason")->Text().find("other.mp4 is not a complete output"),
              std::string::npos);
    EXPECT_EQ(ReadFile(out_ + "/other.mp4"), "the user's own file");
}

// Fault 3: a name beginning or ending with a blank is that file, not the trimmed one.
TEST_F(CliTrust, NamesWithBlanksAtTheirEndsAreUsedExactly) {
    // clip.rm is the video; the names with blanks hold the 2-second audio.
    fs::copy_file(video_, in_ + "/clip.rm");
    for (const char* name : {" clip.rm", "clip.rm ", "\tclip.rm"}) {
        SCOPED_TRACE(std::string("'") + name + "'");
        const std::string input = in_ + "/" + name;
        fs::copy_file(audio_, input, fs::copy_options::overwrite_existing);
        const std::string out = test::TempDir("trust-blank");
        std::vector<JsonValue> objects;
        EXPECT_EQ(RunJson({"-f", "WAV", "-o", out, input}, &objects, out), 0);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].Find("file")->Text(), input);
        const std::string output = objects[0].Find("output")->Text();
        EXPECT_EQ(fs::path(output).filename().string(), fs::path(input).stem().string() + ".wav");
        EXPECT_EQ(objects[0].Find("input_size")->IntegerValue(),
                  static_cast<long long>(fs::file_size(input)));
        EXPECT_EQ(ReadOutputRecord(output)->Input, input);
    }
}

// Faults 4 and 5: overwriting replaces only by the final rename.
TEST_F(CliTrust, OverwriteReplacesOnlyACompleteFile) {
    const std::string input = in_ + "/clip.rm";
    fs::copy_file(LongVideo(), input);
    const std::string output = out_ + "/clip.mp4";
    const std::vector<std::string> args = {"--overwrite", "-f", "MP4 - MPEG4", "-o", out_, input};
    {
        SCOPED_TRACE("killed mid-overwrite: the old file stays whole");
        std::ofstream(output) << "old";
        StopMidway(args, out_, SIGKILL);
        EXPECT_EQ(ReadFile(output), "old");
    }
    {
        SCOPED_TRACE("a failed overwrite keeps the old file");
        const std::string broken = in_ + "/broken.rm";
        fs::copy_file(test::HeadersOnlyRm(), broken);
        std::ofstream(out_ + "/broken.mp4") << "old";
        std::vector<JsonValue> objects;
        EXPECT_EQ(RunJson({"--overwrite", "-f", "MP4 - MPEG4", "-o", out_, broken}, &objects, out_),
                  1);
        EXPECT_EQ(ReadFile(out_ + "/broken.mp4"), "old");
    }
    {
        SCOPED_TRACE("a symlink at the name is replaced, its target untouched");
        const std::string target = in_ + "/precious.txt";
        std::ofstream(target) << "keep me";
        fs::remove(output);
        fs::create_symlink(target, output);
        std::vector<JsonValue> objects;
        const std::vector<std::string> small = {"--overwrite", "-f", "MP4 - MPEG4",
                                                "-o",          out_, in_ + "/small.rm"};
        fs::copy_file(video_, in_ + "/small.rm");
        fs::create_symlink(target, out_ + "/small.mp4");
        EXPECT_EQ(RunJson(small, &objects, out_), 0);
        EXPECT_FALSE(fs::is_symlink(out_ + "/small.mp4"));
        EXPECT_TRUE(DecodesCleanly(out_ + "/small.mp4"));
        EXPECT_EQ(ReadFile(target), "keep me");
    }
    {
        SCOPED_TRACE("two overwriting runs at once");
        fs::copy_file(MediumVideo(), in_ + "/medium.rm");
        const std::vector<std::string> two = {"--overwrite", "-f", "MP4 - MPEG4",
                                              "-o",          out_, in_ + "/medium.rm"};
        // Different settings, so the two files differ byte for byte.
        std::vector<std::string> lower = two;
        lower.insert(lower.begin(), {"--video-quality", "Lowest"});
        const pid_t one = StartCli(two, out_ + "/one.txt", out_ + "/one-err.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const pid_t other = StartCli(lower, out_ + "/two.txt", out_ + "/two-err.txt");
        EXPECT_EQ(WaitForExit(one), 0);
        EXPECT_EQ(WaitForExit(other), 0);
        EXPECT_TRUE(DecodesCleanly(out_ + "/medium.mp4"));
        EXPECT_NEAR(Duration(out_ + "/medium.mp4"), 20.0, 0.5);
    }
    // The killed run's temporary file went with the next run into the folder.
    for (const std::string& name : Outputs(out_)) EXPECT_FALSE(IsTemporaryOutputName(name));
}

// Fault 6: past a file-size limit one file fails and the batch goes on to its summary.
TEST_F(CliTrust, AFileSizeLimitFailsOneFileNotTheBatch) {
    const std::string big = in_ + "/big.rm";
    fs::copy_file(LongVideo(), big);
    std::string out;
    // 2048 blocks of 512 bytes (1 MiB) in sh: the small audio fits, the long video not.
    const int status = test::RunCommand(
        "sh -c " +
            Quote("ulimit -f 2048; exec " + Quote(VELLASTO_CLI_PATH) + " --json -f WAV -o " +
                  Quote(out_) + " " + Quote(big) + " " + Quote(audio_)) +
            " 2>/dev/null",
        &out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("\"result\": \"Fail\""), std::string::npos) << out;
    EXPECT_NE(out.find("File too large"), std::string::npos) << out;
    EXPECT_NE(out.find("\"file\": \"" + audio_ + "\", \"result\": \"Done\""), std::string::npos)
        << out;
    EXPECT_EQ(Outputs(out_), std::vector<std::string>{"small_ac3.wav"});
}

// Fault 7: a FIFO is refused with its reason (nothing waits for a writer); a 255-byte name
// gives an output name cut to fit, with its extension, and the row says so.
TEST_F(CliTrust, FifosAreRefusedAndLongNamesShortened) {
    const std::string fifo = in_ + "/pipe.rm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string longName = in_ + "/" + std::string(252, 'n') + ".ra";  // 255 bytes
    fs::copy_file(audio_, longName);
    std::vector<JsonValue> objects;
    const int status = RunJson({"-f", "WAV", "-o", out_, fifo, longName}, &objects, out_);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(objects.size(), 2u);  // and no wait for ever on the FIFO
    EXPECT_EQ(objects[0].Find("result")->Text(), "Fail");
    EXPECT_NE(objects[0].Find("reason")->Text().find("not a regular file (a FIFO)"),
              std::string::npos)
        << objects[0].Find("reason")->Text();
    EXPECT_EQ(objects[1].Find("result")->Text(), "Done") << objects[1].Find("reason")->Text();
    const std::string expected = out_ + "/" + std::string(251, 'n') + ".wav";
    EXPECT_EQ(objects[1].Find("output")->Text(), expected);
    EXPECT_NE(objects[1].Find("reason")->Text().find("name shortened"), std::string::npos);
    EXPECT_NEAR(Duration(expected), 2.0, 0.3);
}

}  // namespace
}  // namespace vellasto
