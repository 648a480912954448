// vellasto-cli run as a program on small fixtures; outputs checked with ffprobe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/core/json_value.h"
#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::CliRun;
using test::Duration;
using test::kLongSeconds;
using test::LongVideo;
using test::Quote;
using test::ReadFile;
using test::RunCli;
using test::StartCli;
using test::WaitForExit;
using test::WaitForText;

// A line that does not parse fails the test but is left out of the result, so callers check the
// number of objects before they index them.
std::vector<JsonValue> JsonLines(const std::string& text) {
    std::vector<JsonValue> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto value = ParseJson(line);
        EXPECT_TRUE(value) << line;
        if (value) objects.push_back(*value);
    }
    return objects;
}

// GoogleTest makes a new fixture object for each test, so these fields are set anew every time.
// Some tests require out_ to be empty or count its entries, so it has to start without files of an
// earlier run.
class CliEndToEnd : public ::testing::Test {
protected:
    std::string out_ = test::TempDir("cli-out");
    std::string video_ = test::SmallRmVideo();
    std::string audio_ = test::SmallRaAudio();
};

// Converts one video into containers of different kinds and compares the streams found. The MP3
// and WAV cases expect a single codec: the picture is dropped there.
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
        // The case's index keeps folders of one extension apart: the two .mp4 cases use "mp40" and
        // "mp41". In a shared folder the second output would be named small_rv20_ac3-1.mp4 and not
        // be found below.
        const std::string folder =
            out_ + "/" + std::string(c.extension + 1) + std::to_string(&c - cases);
        fs::create_directories(folder);
        const CliRun run =
            RunCli("--format " + Quote(c.format) + " -o " + Quote(folder) + " " + Quote(video_));
        EXPECT_EQ(run.Status, 0) << c.format << "\n" << run.Out;
        const std::string output = folder + "/small_rv20_ac3" + c.extension;
        // Ends the test here, since probing a file that does not exist would only add misleading
        // failures.
        ASSERT_TRUE(fs::exists(output)) << c.format;
        std::string codecs;
        for (const auto& name : test::Probe(output, "stream=codec_name"))
            codecs += (codecs.empty() ? "" : ",") + name;
        EXPECT_EQ(codecs, c.streams) << c.format;
        // The tolerance leaves room for codecs that work in whole frames and so do not end exactly
        // at two seconds.
        EXPECT_NEAR(Duration(output), 2.0, 0.3) << c.format;
        EXPECT_NE(run.Out.find("Done"), std::string::npos);
    }
}

// One batch mixes a video and an audio-only input. The second output is expected to hold the sound
// alone, with no video stream made up for it.
TEST_F(CliEndToEnd, SizeQualityAndAudioOnlyInput) {
    const CliRun run = RunCli("-f WMV --size '176 x 144' --video-quality Highest -o " +
                              Quote(out_) + " " + Quote(video_) + " " + Quote(audio_));
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(test::Probe(out_ + "/small_rv20_ac3.wmv", "stream=width,height"),
              (std::vector<std::string>{"176", "144"}));
    EXPECT_EQ(test::Probe(out_ + "/small_ac3.wmv", "stream=codec_name"),
              std::vector<std::string>{"wmav2"});
}

// The input folder is searched with its subfolder, and notes.txt is passed over without a row.
// Three videos, sub/d.ra and the missing file make the five lines expected.
TEST_F(CliEndToEnd, TwoJobsAndJsonResults) {
    const std::string in = test::TempDir("cli-in");
    for (const char* name : {"a.rm", "b.rm", "c.rm"}) fs::copy_file(video_, in + "/" + name);
    fs::create_directories(in + "/sub");
    fs::copy_file(audio_, in + "/sub/d.ra");
    std::ofstream(in + "/notes.txt") << "not media";
    const CliRun run = RunCli("-f 'MP4 - MPEG4' --jobs 2 --json -o " + Quote(out_) + " " +
                              Quote(in) + " " + Quote(in + "/missing.rm"));
    EXPECT_EQ(run.Status, 1) << run.Out;  // the missing file failed
    // Lines come as files end: in the list's order only with one job. Sorted by file here.
    std::istringstream lines(run.Out);
    std::vector<std::string> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(line);
    ASSERT_EQ(objects.size(), 5u) << run.Out;
    // The lines differ first in the file name, so sorting whole lines gives a.rm, b.rm, c.rm,
    // missing.rm and sub/d.ra: index 3 is the missing file and index 4 the one in the subfolder.
    std::sort(objects.begin(), objects.end());
    const auto first = ParseJson(objects[0]);
    ASSERT_TRUE(first) << objects[0];
    EXPECT_EQ(first->Find("file")->Text(), in + "/a.rm");
    EXPECT_EQ(first->Find("result")->Text(), "Done");
    EXPECT_EQ(first->Find("output")->Text(), out_ + "/a.mp4");
    EXPECT_EQ(first->Find("reason")->Text(), "");
    // The probed facts of both files.
    EXPECT_EQ(first->Find("input_size")->Text(), std::to_string(fs::file_size(in + "/a.rm")));
    EXPECT_EQ(first->Find("input_frame_rate")->Text(), "25");
    EXPECT_NEAR(std::stod(first->Find("input_duration")->Text()), 2.0, 0.1);
    EXPECT_EQ(first->Find("output_size")->Text(), std::to_string(fs::file_size(out_ + "/a.mp4")));
    EXPECT_NEAR(std::stod(first->Find("output_duration")->Text()), Duration(out_ + "/a.mp4"), 0.01);
    const auto missing = ParseJson(objects[3]);
    ASSERT_TRUE(missing);
    // Facts that could not be probed are null rather than 0 or an empty text, so a reader of the
    // JSON can tell unknown from empty.
    EXPECT_EQ(missing->Find("input_size")->GetKind(), JsonValue::Kind::Null);
    EXPECT_EQ(missing->Find("output_duration")->GetKind(), JsonValue::Kind::Null);
    // Searched in the raw line, not the parsed object, which also fixes the order of the keys and
    // the blanks between them.
    EXPECT_NE(objects[4].find("\"file\": \"" + in + "/sub/d.ra\", \"result\": \"Done\""),
              std::string::npos);
    EXPECT_NE(objects[3].find("\"result\": \"Fail\", \"output\": \"\""), std::string::npos);
    EXPECT_NE(objects[3].find("missing.rm: no such file or directory"), std::string::npos);
    // Without --keep-folders the file from sub lands beside the others as d.mp4.
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
        EXPECT_NEAR(Duration(out_ + "/" + name), 2.0, 0.3) << name;
}

// A file's JSON line is there when the file ends, while the batch goes on.
TEST_F(CliEndToEnd, JsonLinesAreStreamedAsEachFileEnds) {
    const std::string longVideo = LongVideo();
    // The short audio file comes first, so its line can appear while the long video is still being
    // converted.
    const pid_t child = StartCli({"--json", "-f", "MP4 - MPEG4", "-o", out_, audio_, longVideo},
                                 out_ + "/out.txt", out_ + "/err.txt");
    ASSERT_TRUE(WaitForText(out_ + "/out.txt", "\"result\": \"Done\""));
    int status = 0;
    // With WNOHANG, 0 means the child is still running. Had it ended, its process id would come
    // back and the line would prove nothing about streaming.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the batch ended before its first line";
    const std::vector<JsonValue> first = JsonLines(ReadFile(out_ + "/out.txt"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Find("file")->Text(), audio_);
    EXPECT_EQ(first[0].Find("output")->Text(), out_ + "/small_ac3.mp4");
    kill(child, SIGINT);
    // 130 is 128 plus 2, the number of SIGINT, as shells report it.
    EXPECT_EQ(WaitForExit(child), 130);
    // The file is read again because the child added the row of the interrupted video after the
    // first look.
    const std::vector<JsonValue> all = JsonLines(ReadFile(out_ + "/out.txt"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].Find("result")->Text(), "Abort");
}

// --files-from: a list file or standard input, names as written, empty lines skipped, after
// the arguments' files; a failed row names no output.
TEST_F(CliEndToEnd, FilesFromAListOrStandardInput) {
    const std::string in = test::TempDir("cli-list-in");
    for (const char* name : {"one.ra", "two words.ra", "three.ra"})
        fs::copy_file(audio_, in + "/" + name);
    const std::string list = in + "/list.txt";
    // The list has an empty line in the middle and no line break at its end, so gone.ra also
    // checks that an unfinished last line counts.
    std::ofstream(list) << in << "/two words.ra\n\n" << in << "/three.ra\n" << in << "/gone.ra";
    const struct {
        std::string prefix;
        std::string args;
    } cases[] = {
        {"", "--files-from " + Quote(list)},
        {"cat " + Quote(list) + " |", "--files-from -"},
    };
    // The same list is given once as a file and once through a pipe; both must lead to the same
    // rows. A new output folder per case keeps the names free of numbers.
    for (const auto& c : cases) {
        const std::string folder = test::TempDir("cli-list-out");
        const CliRun run = test::RunCliIn(c.prefix, "--json -f WAV -o " + Quote(folder) + " " +
                                                        Quote(in + "/one.ra") + " " + c.args);
        EXPECT_EQ(run.Status, 1) << run.Out;  // gone.ra failed
        const std::vector<JsonValue> rows = JsonLines(run.Out);
        ASSERT_EQ(rows.size(), 4u) << run.Out;
        // The file given as an argument comes before those of the list, and the rows follow that
        // order.
        const char* expected[][3] = {{"one.ra", "Done", "one.wav"},
                                     {"two words.ra", "Done", "two words.wav"},
                                     {"three.ra", "Done", "three.wav"},
                                     {"gone.ra", "Fail", ""}};
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Find("file")->Text(), in + "/" + expected[i][0]) << c.args;
            EXPECT_EQ(rows[i].Find("result")->Text(), expected[i][1]) << c.args;
            const std::string output = expected[i][2];
            // A failed row has an empty output, not the bare folder, so the folder is put in front
            // only when a name is expected.
            EXPECT_EQ(rows[i].Find("output")->Text(), output.empty() ? "" : folder + "/" + output);
        }
    }
    // A list that cannot be read is a usage error with status 2, unlike a missing input named in
    // it, which fails its own row and gives status 1.
    const CliRun unreadable = RunCli("-f WAV --files-from " + Quote(in + "/no-list.txt"));
    EXPECT_EQ(unreadable.Status, 2);
}

// A conversion that fails after it started names no output in its JSON line.
TEST_F(CliEndToEnd, AFailedConversionNamesNoOutput) {
    const CliRun run =
        RunCli("--json -f MP3 -o " + Quote(out_) + " " + Quote(test::HeadersOnlyRm()));
    EXPECT_EQ(run.Status, 1);
    const std::vector<JsonValue> rows = JsonLines(run.Out);
    ASSERT_EQ(rows.size(), 1u) << run.Out;
    // The reason may have any wording but must not be empty, so the user learns why there is no
    // output.
    EXPECT_EQ(rows[0].Find("result")->Text(), "Fail");
    EXPECT_EQ(rows[0].Find("output")->Text(), "");
    EXPECT_NE(rows[0].Find("reason")->Text(), "");
}

// Progress lines count frames only where there are some.
TEST_F(CliEndToEnd, ProgressLinesOfAudioOutputsShowNoFrameCount) {
    // The output decides, not the input: the same video shows frames when it becomes MP4 and none
    // when it becomes MP3.
    const struct {
        std::string input;
        const char* format;
        bool frames;
    } cases[] = {{video_, "MP3", false}, {audio_, "WAV", false}, {video_, "MP4 - MPEG4", true}};
    for (const auto& c : cases) {
        const std::string errors = out_ + "/err.txt";
        // The shell empties the error file at each redirection, so the text read below belongs to
        // this case alone.
        ASSERT_EQ(
            test::RunCommand(Quote(VELLASTO_CLI_PATH) + " --overwrite -f " + Quote(c.format) +
                             " -o " + Quote(out_) + " " + Quote(c.input) + " 2>" + Quote(errors)),
            0);
        const std::string text = ReadFile(errors);
        EXPECT_NE(text.find("%, "), std::string::npos) << text;
        // An unknown count must be left out, not printed as a dash.
        EXPECT_EQ(text.find("frame -"), std::string::npos) << text;
        EXPECT_EQ(text.find("%, frame ") != std::string::npos, c.frames) << text;
    }
}

// On a terminal (a pseudo-terminal made by script(1)): live lines with escape codes unless
// TERM=dumb or NO_COLOR asks for none; --quiet leaves only failures and the summary.
TEST_F(CliEndToEnd, TerminalLinesFollowTermNoColorAndQuiet) {
    const struct {
        std::string env;
        std::string args;
        bool escapes;
        bool fileLines;  // "Done  ..." on standard error
    } cases[] = {
        {"TERM=xterm", "", true, true},
        {"TERM=dumb", "", false, true},
        {"TERM=xterm NO_COLOR=1", "", false, true},
        {"TERM=xterm", "-q", false, false},
        {"TERM=dumb", "--quiet", false, false},
    };
    for (const auto& c : cases) {
        std::string out;
        // The second input does not exist, so every case has one success and one failure to show.
        // --overwrite lets the cases share a folder without numbered outputs piling up.
        const std::string command = Quote(VELLASTO_CLI_PATH) + " " + c.args +
                                    " --overwrite -f WAV -o " + Quote(out_) + " " + Quote(audio_) +
                                    " " + Quote(out_ + "/missing.ra");
        // NO_COLOR is first removed from the environment, so a setting of the machine running the
        // tests cannot decide a case. With -e, script returns the status of the command it runs.
        // The terminal joins standard output and standard error, so both are in out.
        EXPECT_EQ(
            test::RunCommand(
                "env -u NO_COLOR " + c.env + " script -qec " + Quote(command) + " /dev/null", &out),
            1);  // the program's status: missing.ra failed
        EXPECT_EQ(out.find('\x1b') != std::string::npos, c.escapes) << c.env << c.args << out;
        EXPECT_EQ(out.find("Done  " + audio_) != std::string::npos, c.fileLines)
            << c.env << c.args << out;
        EXPECT_NE(out.find("Fail  "), std::string::npos) << out;  // failures always
        EXPECT_NE(out.find("1 of 2 file(s) converted."), std::string::npos) << out;
    }
}

// --dry-run: a readable line per file; nothing converted, no folder made.
TEST_F(CliEndToEnd, DryRunShowsEachOutputAndItsSettings) {
    const std::string folder = out_ + "/not-made";
    const CliRun run =
        RunCli("--dry-run -f ipod --audio-quality Lowest -o " + Quote(folder) + " " +
               Quote(video_) + " " + Quote(audio_) + " " + Quote(out_ + "/missing.rm"));
    // The status is 0 although missing.rm cannot be converted: a dry run reports that on the
    // file's line and does not count it as a failure, where a real run would end with 1.
    EXPECT_EQ(run.Status, 0) << run.Out;
    // "ipod" in lower case has to find "iPod (*.mp4)". The expected texts for the audio file and
    // the missing one stop early, leaving the rest of those lines open.
    const std::string lines[] = {
        "Format: iPod (*.mp4)\n",
        video_ + " -> " + folder +
            "/small_rv20_ac3.mp4: video mpeg4, 320x240, 25 fps, 512 kb/s; audio libfaac, "
            "44100 Hz, stereo, 64 kb/s\n",
        audio_ + " -> " + folder + "/small_ac3.mp4: video mpeg4,",
        out_ + "/missing.rm: not converted: ",
    };
    for (const std::string& line : lines)
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CliEndToEnd, ExistingOutputsAreKeptUnlessOverwriting) {
    // Three bytes stand in for an earlier output, so the size tells whether the file was touched.
    std::ofstream(out_ + "/small_rv20_ac3.mp4") << "old";
    EXPECT_EQ(RunCli("-f 'MP4 - MPEG4' -o " + Quote(out_) + " " + Quote(video_)).Status, 0);
    EXPECT_EQ(fs::file_size(out_ + "/small_rv20_ac3.mp4"), 3u);
    // The first run leaves the old file alone and takes the next free name, with -1 added.
    EXPECT_GT(Duration(out_ + "/small_rv20_ac3-1.mp4"), 1.5);
    EXPECT_EQ(RunCli("-f 'MP4 - MPEG4' --overwrite -o " + Quote(out_) + " " + Quote(video_)).Status,
              0);
    // With --overwrite the plain name is written again; a -2 file would mean that the run had
    // looked for a free name instead.
    EXPECT_GT(Duration(out_ + "/small_rv20_ac3.mp4"), 1.5);
    EXPECT_FALSE(fs::exists(out_ + "/small_rv20_ac3-2.mp4"));
}

TEST_F(CliEndToEnd, RmvbInputsGoThroughTheirScript) {
    // This is the .rm fixture under another name, so the extension alone marks it as RMVB, and its
    // capitals check that case is ignored.
    const std::string in = test::TempDir("cli-rmvb") + "/clip.RMVB";
    fs::copy_file(video_, in);
    const CliRun run = RunCli("-f 'MP4 - MPEG4' -o " + Quote(out_) + " " + Quote(in));
    EXPECT_EQ(run.Status, 0) << run.Out;
    // at(0) throws when no stream is found, which GoogleTest reports as a failure of this test
    // instead of reading past the end.
    EXPECT_EQ(test::Probe(out_ + "/clip.mp4", "stream=r_frame_rate").at(0), "25/1");
}

TEST_F(CliEndToEnd, RelativeNamesThatLookLikeAddressesAreFiles) {
    // "concat:" would make the library read several files; "rtmp:" would go to the network.
    const std::string dir = test::TempDir("cli-colon");
    // Colons are allowed in file names on Linux, so these are ordinary files whose names begin
    // like a protocol.
    fs::copy_file(video_, dir + "/concat:clip.rm");
    fs::copy_file(video_, dir + "/rtmp:talk.rm");
    CliRun inDir;
    // Run through the shell because the names must be relative: an absolute path begins with a
    // slash and cannot be taken for a protocol. The output folder "out:" puts the output names to
    // the same test.
    inDir.Status =
        test::RunCommand("cd " + Quote(dir) + " && mkdir -p out: && " + Quote(VELLASTO_CLI_PATH) +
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
    // The line break after a value makes the match cover its end, so "FrameRate=25" cannot be met
    // by a longer number. "Output=" stands without one because the path differs from run to run.
    for (const char* line :
         {"Output=", "VideoCodec=mpeg4\n", "AudioCodec=libfaac\n", "FrameSize=320x240\n",
          "AudioVolume=600\n", "FrameRate=25\n", "FrameAspectRatio=1.2222\n", "RecordingTime=-1\n"})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    // An empty folder shows that printing the record started no conversion.
    EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(CliEndToEnd, ShowOptionsPrintsATodaysFormatsRecordOneFieldALine) {
    const CliRun run = RunCli("-f 'H.264' --video-quality Highest --show-options -o " +
                              Quote(out_) + " " + Quote(video_));
    EXPECT_EQ(run.Status, 0);
    // ExtraOptions holds several options separated by line breaks. They are printed as a backslash
    // and an n, which keeps the record at one field a line. The Highest level shows up as crf=18
    // at the end.
    for (const char* line :
         {"FileFormat=mp4\n", "VideoCodec=libx264\n", "AudioCodec=aac\n", "FrameRate=\n",
          "VideoSyncMethod=2\n", "AudioVolume=256\n",
          "ExtraOptions=preset=medium\\nprofile=high\\nmovflags=+faststart\\ncrf=18\n"})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(CliEndToEnd, ExitStatusesOfUsageAndListing) {
    // x.rm does not exist, yet the status is 2 and not the 1 of a failed file: the arguments are
    // judged before any input is opened.
    EXPECT_EQ(RunCli("--bogus x.rm").Status, 2);
    EXPECT_EQ(RunCli("-f Betamax x.rm").Status, 2);
    EXPECT_EQ(RunCli("-f AVI x.rm").Status, 2);  // ambiguous
    std::ofstream(out_ + "/plain-file") << "x";
    // The output folder names an existing plain file, which is refused for the whole run instead
    // of failing file by file.
    EXPECT_EQ(RunCli("-o " + Quote(out_ + "/plain-file") + " " + Quote(video_)).Status, 2);
    const CliRun list = RunCli("--list-formats");
    EXPECT_EQ(list.Status, 0);
    // Counts printed lines, so a change to the list of formats has to be matched here.
    EXPECT_EQ(std::count(list.Out.begin(), list.Out.end(), '\n'), 51);
    const CliRun help = RunCli("--help");
    EXPECT_EQ(help.Status, 0);
    std::istringstream helpLines(help.Out);
    // At most 79 characters, so that help fits a terminal of 80 columns without wrapping.
    for (std::string line; std::getline(helpLines, line);) EXPECT_LT(line.size(), 80u) << line;
    // rfind with position 0 can match only at the start, which makes this a test for a prefix.
    EXPECT_EQ(RunCli("--version").Out.rfind("vellasto-cli ", 0), 0u);
}

TEST_F(CliEndToEnd, CtrlCAbortsWithACompleteOutput) {
    // Long enough that the conversion is still running when the signal comes.
    const std::string longVideo = LongVideo();
    const std::string errors = out_ + "/stderr.txt";
    const std::string results = out_ + "/stdout.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both streams go to files before the program is started, because the parent polls one
        // while the child runs and reads the other at the end.
        freopen(errors.c_str(), "w", stderr);
        freopen(results.c_str(), "w", stdout);
        // The same video is given twice, so the signal has to end a batch with work still waiting,
        // not just the file in progress.
        execl(VELLASTO_CLI_PATH, VELLASTO_CLI_PATH, "-f", "MP4 - MPEG4", "-o", out_.c_str(),
              longVideo.c_str(), longVideo.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the test program's own exit
        // handlers in the forked copy.
        _exit(127);
    }
    // Interrupt once a progress line shows the conversion under way.
    for (int i = 0; i < 600; ++i) {
        // Opened anew in each round to read the growing file from its start. 600 rounds of 50 ms
        // give up after 30 seconds, and the signal is then sent all the same.
        std::ifstream in(errors);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find("%, frame") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The program must catch the signal and exit by itself. A process killed by SIGINT also shows
    // as 130 in a shell, but here WIFEXITED would be false.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::ifstream in(results);
    const std::string summary((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(summary.find("Abort"), std::string::npos) << summary;
    // Whatever was written is a whole file a player reads.
    for (const auto& entry : fs::directory_iterator(out_)) {
        // The folder also holds the two text files with the program's own output.
        if (entry.path().extension() != ".mp4") continue;
        // An ordinary MP4 gets its index when the file is closed, so a readable duration shows
        // that the output was finished properly after the signal.
        EXPECT_GT(Duration(entry.path()), 0.0) << entry.path();
        EXPECT_EQ(test::Probe(entry.path(), "stream=codec_name"),
                  (std::vector<std::string>{"mpeg4", "aac"}));
    }
}

// Signals close together count as one request to stop. A second one must not cut short the closing
// of the output file, and SIGTERM is handled like SIGINT.
TEST_F(CliEndToEnd, OneSignalDeliveredTwiceOrSigtermStopsWithASummary) {
    struct Case {
        std::vector<int> signals;  // sent within a few milliseconds
    };
    const Case cases[] = {{{SIGINT, SIGINT}}, {{SIGTERM}}, {{SIGTERM, SIGINT}}};
    const std::string longVideo = LongVideo();
    for (const Case& c : cases) {
        const std::string folder = test::TempDir("cli-signal");
        const pid_t child = StartCli({"-f", "MP4 - MPEG4", "-o", folder, longVideo},
                                     folder + "/out.txt", folder + "/err.txt");
        // Without this wait the signal could arrive before the conversion has started, and there
        // would be no output to check.
        ASSERT_TRUE(WaitForText(folder + "/err.txt", "%, frame"));
        // Signals of one kind do not queue: two SIGINTs may reach the program as one if the first
        // is still pending. Either way the same ending is expected.
        for (int signal : c.signals) kill(child, signal);
        // 130 is expected for SIGTERM as well, not the 143 that a shell reports for a process
        // killed by it.
        EXPECT_EQ(WaitForExit(child), 130);
        // The summary is there: the program stopped as asked instead of ending at once.
        EXPECT_NE(ReadFile(folder + "/out.txt").find("Abort"), std::string::npos);
        EXPECT_EQ(test::Probe(folder + "/long_rv20_ac3_120s.mp4", "stream=codec_name"),
                  (std::vector<std::string>{"mpeg4", "aac"}));
    }
}

TEST_F(CliEndToEnd, MissingOutputFolderIsCreatedWithANote) {
    // Neither of the two levels exists, so the program has to create the parent as well.
    const std::string folder = out_ + "/new/deeper";
    const std::string errors = out_ + "/err.txt";
    std::string out;
    const int status = test::RunCommand(Quote(VELLASTO_CLI_PATH) + " -f WAV -o " + Quote(folder) +
                                            " " + Quote(audio_) + " 2>" + Quote(errors),
                                        &out);
    EXPECT_EQ(status, 0) << out;
    // The note goes to standard error, which leaves standard output to the results.
    EXPECT_NE(ReadFile(errors).find("created the output folder " + folder), std::string::npos);
    EXPECT_GT(Duration(folder + "/small_ac3.wav"), 1.5);
}

TEST_F(CliEndToEnd, VersionNamesTheLoadedLibrariesAndWhereFrom) {
    const CliRun run = RunCli("--version");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.rfind("vellasto-cli ", 0), 0u);
    // The line break in front of a name makes it match at the start of a line only.
    for (const char* library :
         {"\nlibavutil ", "\nlibavcodec ", "\nlibavformat ", "\nlibswscale ", "\nlibswresample "}) {
        const auto at = run.Out.find(library);
        ASSERT_NE(at, std::string::npos) << library << run.Out;
        // Cuts out the line without its line breaks: with one at 10 and the next at 30, it takes
        // the 19 characters from 11 to 29.
        const std::string line = run.Out.substr(at + 1, run.Out.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(".so"), std::string::npos) << line;
        EXPECT_TRUE(line.find("(system)") != std::string::npos ||
                    line.find("(Common)") != std::string::npos)
            << line;
    }
}

TEST_F(CliEndToEnd, LogFileAndVerboseLinesNameTheirFile) {
    const std::string log = out_ + "/run.log";
    const std::string errors = out_ + "/err.txt";
    std::string out;
    // Verbose lines go to two places here, the log file and standard error, so each is read by
    // itself.
    ASSERT_EQ(
        test::RunCommand(Quote(VELLASTO_CLI_PATH) + " -v -f WAV --log " + Quote(log) + " -o " +
                             Quote(out_) + " " + Quote(audio_) + " 2>" + Quote(errors),
                         &out),
        0);
    const std::string logText = ReadFile(log);
    EXPECT_NE(logText.find(audio_ + ": "), std::string::npos) << logText;
    std::istringstream lines(logText);
    // Whatever is not a "# " line of the log itself must begin with the input's full name, so that
    // lines of different files can be told apart in a batch.
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) continue;  // the log's own lines
        EXPECT_EQ(line.rfind(audio_ + ": ", 0), 0u) << line;
    }
    EXPECT_NE(ReadFile(errors).find("small_ac3.ra: Stream mapping"), std::string::npos);
    // Without -v, standard error carries no log lines.
    ASSERT_EQ(test::RunCommand(Quote(VELLASTO_CLI_PATH) + " -f WAV --overwrite -o " + Quote(out_) +
                                   " " + Quote(audio_) + " 2>" + Quote(errors),
                               &out),
              0);
    EXPECT_EQ(ReadFile(errors).find("Stream mapping"), std::string::npos);
}

TEST_F(CliEndToEnd, ShardsTogetherConvertEveryFileOnce) {
    const std::string in = test::TempDir("cli-shard-in");
    // Created out of order and with one file in a subfolder, so the split cannot lean on the order
    // in which the files were made.
    for (const char* name : {"e.ra", "a.ra", "d.ra", "sub/b.ra", "c.ra"}) {
        fs::create_directories(fs::path(in + "/" + name).parent_path());
        fs::copy_file(audio_, in + "/" + name);
    }
    const int count = 3;
    std::vector<std::string> converted;
    // Shards are numbered from 1. The three runs see the same folder and have to agree on the
    // split without knowing of each other.
    for (int index = 1; index <= count; ++index) {
        const CliRun run = RunCli("-f WAV --json --shard " + std::to_string(index) + "/" +
                                  std::to_string(count) + " -o " + Quote(out_) + " " + Quote(in));
        EXPECT_EQ(run.Status, 0) << run.Out;
        for (const JsonValue& object : JsonLines(run.Out)) {
            EXPECT_EQ(object.Find("result")->Text(), "Done");
            converted.push_back(object.Find("file")->Text());
        }
    }
    std::sort(converted.begin(), converted.end());
    // The list is not made unique, so a file converted by two shards would appear twice here, and
    // one left out by all of them would be missing.
    EXPECT_EQ(converted, (std::vector<std::string>{in + "/a.ra", in + "/c.ra", in + "/d.ra",
                                                   in + "/e.ra", in + "/sub/b.ra"}));
    // Five entries in the output folder also rule out numbered copies such as a-1.wav.
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 5);
    // More shards than files: the extra ones have nothing to do, and say so.
    EXPECT_EQ(RunCli("-f WAV --shard 7/7 -o " + Quote(out_) + " " + Quote(in + "/a.ra")).Status, 0);
}

TEST_F(CliEndToEnd, SkipExistingConvertsOnlyWhatAnInterruptedRunLeftUndone) {
    const std::string in = test::TempDir("cli-skip-in");
    fs::copy_file(video_, in + "/a.rm");
    fs::copy_file(video_, in + "/b.rm");
    fs::copy_file(LongVideo(), in + "/c.rm");
    const std::vector<std::string> args = {"-f",         "MP4 - MPEG4", "-o",        out_,
                                           in + "/a.rm", in + "/b.rm",  in + "/c.rm"};
    // The first run is stopped while it converts c.rm: a.mp4 and b.mp4 are whole, c.mp4 short
    // (and recorded as partial).
    const pid_t first = StartCli(args, out_ + "/out1.txt", out_ + "/err1.txt");
    // Inputs are taken in the order given, so a line about c.rm means that a.rm and b.rm are
    // finished.
    ASSERT_TRUE(WaitForText(out_ + "/err1.txt", "c.rm: "));
    kill(first, SIGINT);
    ASSERT_EQ(WaitForExit(first), 130);
    // Makes sure that the interruption really cut the file short. A complete c.mp4 would leave the
    // second run nothing to redo, and the checks below would lose their meaning.
    ASSERT_LT(Duration(out_ + "/c.mp4"), kLongSeconds - 5);
    // Kept to show later that skipping leaves a finished file untouched, not written again with
    // the same content.
    const auto writtenA = fs::last_write_time(out_ + "/a.mp4");

    std::vector<std::string> again = args;
    // The options go in front and the rest stays the same, as when a user repeats the command of
    // the interrupted run.
    again.insert(again.begin(), {"--skip-existing", "--json"});
    const pid_t second = StartCli(again, out_ + "/out2.txt", out_ + "/err2.txt");
    EXPECT_EQ(WaitForExit(second), 0);
    const auto objects = JsonLines(ReadFile(out_ + "/out2.txt"));
    ASSERT_EQ(objects.size(), 3u);
    // c.mp4 is recorded as partial: converted again under its name.
    const std::string expected[][2] = {
        {"Skip", out_ + "/a.mp4"}, {"Skip", out_ + "/b.mp4"}, {"Done", out_ + "/c.mp4"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[i].Find("result")->Text(), expected[i][0]) << i;
        EXPECT_EQ(objects[i].Find("output")->Text(), expected[i][1]) << i;
    }
    EXPECT_EQ(fs::last_write_time(out_ + "/a.mp4"), writtenA);
    EXPECT_NEAR(Duration(out_ + "/c.mp4"), kLongSeconds, 0.5);
    // The partial file is replaced under its own name; a numbered copy beside it would mean that
    // it had been taken for a finished output.
    EXPECT_FALSE(fs::exists(out_ + "/c-1.mp4"));
    // A third run finds everything done.
    const CliRun third = RunCli("--skip-existing -f 'MP4 - MPEG4' -o " + Quote(out_) + " " +
                                Quote(in + "/a.rm") + " " + Quote(in + "/c.rm"));
    // Skipping everything is a success, although no file was converted.
    EXPECT_EQ(third.Status, 0);
    EXPECT_NE(third.Out.find("0 of 2 file(s) converted, 2 skipped."), std::string::npos)
        << third.Out;
}

// Two programs converting the same names into one folder at the same moment: each keeps its
// own wrapper scripts and takes its own output names, so nothing is lost.
TEST_F(CliEndToEnd, TwoProgramsIntoOneFolderLoseNothing) {
    const std::string in = test::TempDir("cli-two-in");
    std::vector<std::string> inputs;
    for (const char* name : {"x.rmvb", "y.rmvb", "z.rm"}) {
        fs::copy_file(video_, in + "/" + name);
        inputs.push_back(in + "/" + name);
    }
    std::vector<std::string> args = {"-f", "MP4 - MPEG4", "--json", "-o", out_};
    args.insert(args.end(), inputs.begin(), inputs.end());
    // The second program is started before the first is waited for, so that they run side by side.
    // Their results go to separate files.
    const pid_t one = StartCli(args, out_ + "/one.txt", out_ + "/one-err.txt");
    const pid_t two = StartCli(args, out_ + "/two.txt", out_ + "/two-err.txt");
    EXPECT_EQ(WaitForExit(one), 0) << ReadFile(out_ + "/one.txt");
    EXPECT_EQ(WaitForExit(two), 0) << ReadFile(out_ + "/two.txt");
    std::set<std::string> outputs;
    for (const char* results : {"/one.txt", "/two.txt"}) {
        for (const JsonValue& object : JsonLines(ReadFile(out_ + results))) {
            EXPECT_EQ(object.Find("result")->Text(), "Done") << object.Find("reason")->Text();
            outputs.insert(object.Find("output")->Text());
        }
    }
    // Two programs with three inputs make six different names. If both had claimed the same name,
    // the set would hold fewer.
    EXPECT_EQ(outputs.size(), 6u);
    for (const std::string& output : outputs) EXPECT_NEAR(Duration(output), 2.0, 0.3) << output;
}

// Every option of --help is in the manual page and completes; formats and levels complete
// from the program's own lists.
TEST_F(CliEndToEnd, ManualPageAndCompletionKnowEveryOption) {
    const std::string source = VELLASTO_SOURCE_DIR;
    const std::string manual = ReadFile(source + "/cli/doc/vellasto-cli.1");
    const std::string completion = source + "/cli/doc/vellasto-cli.bash";
    const std::string help = RunCli("--help").Out;
    std::set<std::string> options;
    // Collects the option names from the help text: a name runs from "--" to the first character
    // that is neither a small letter nor a hyphen, so "--files-from LIST" gives "--files-from".
    // The set drops repeated mentions.
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        const size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        options.insert(help.substr(at, end - at));
    }
    // Guards the loop below, which would pass without checking anything if no options were found.
    ASSERT_GT(options.size(), 20u);
    std::string out;
    // -z suppresses the formatted page and -ww turns on all warnings. They are sent to standard
    // output, so a clean page leaves out empty.
    ASSERT_EQ(test::RunCommand(
                  "groff -man -ww -z " + Quote(source + "/cli/doc/vellasto-cli.1") + " 2>&1", &out),
              0);
    EXPECT_EQ(out, "");  // no warnings
    // Completes `words` (the last one being typed) through the script, one result a line.
    const auto complete = [&](const std::string& words) {
        std::string result;
        // Sets the variables bash gives a completion function. The program is word 0, so -f 'iPod
        // T' makes three words and COMP_CWORD becomes 2, the word being typed.
        test::RunCommand(
            "bash -c " + Quote("source " + Quote(completion) + "; COMP_WORDS=(" +
                               Quote(VELLASTO_CLI_PATH) + " " + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _vellasto_cli; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\""),
            &result);
        return result;
    };
    const std::string allOptions = complete("--");
    for (const std::string& option : options) {
        std::string escaped;
        // The manual page writes a hyphen as a backslash and a hyphen, so "--log" is looked for as
        // "\-\-log".
        for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find(escaped), std::string::npos) << option;
        // The line break ends the name, so an option cannot pass because a longer one begins with
        // it.
        EXPECT_NE(allOptions.find(option + "\n"), std::string::npos) << option;
    }
    // Blanks, brackets and the asterisk come back escaped, so that the shell reads the inserted
    // name as one word and does not expand it.
    EXPECT_EQ(complete("-f 'iPod T'"), "iPod\\ Touch\\ \\(\\*.mp4\\)\n");
    // "High" fits two levels. Both are offered, from the highest down and not in the order of the
    // alphabet.
    EXPECT_EQ(complete("--video-quality High"), "Highest\nHigher\n");
}

}  // namespace
}  // namespace vellasto
