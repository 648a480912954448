// vellasto-cli given names and paths that could harm: a log option that swallowed a file
// name, names with control characters, folders the user may not enter. Nothing is changed
// that is not ours, the terminal gets no control characters, and every refusal explains
// itself with exit status 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/core/json_value.h"
#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::Captured;
using test::Quote;
using test::ReadFile;
using test::RunIn;

class CliUntrustedInput : public ::testing::Test {
protected:
    std::string dir_ = test::TempDir("cli-untrusted");
    std::string audio_ = test::SmallRaAudio();
};

// `--log *.rm`: the first input became the log's name. Only a log of ours is ever added to.
TEST_F(CliUntrustedInput, TheLogNeverHarmsAFileThatIsNotALogOfOurs) {
    const std::string input = dir_ + "/first.ra";
    fs::copy_file(audio_, input);
    std::ofstream(dir_ + "/notes.txt") << "my notes\n";
    std::ofstream(dir_ + "/ours.log") << "# vellasto-cli log\nearlier run\n";
    const struct {
        std::string log;
        int status;
        bool keptAsItWas;  // else: the earlier text stays at the start, lines follow
    } cases[] = {
        {input, 2, true},                // the swallowed input
        {dir_ + "/notes.txt", 2, true},  // someone's text
        {dir_ + "/ours.log", 0, false},  // an earlier log of ours: added to
        {dir_ + "/new.log", 0, false},   // a new log
    };
    for (const auto& c : cases) {
        const std::string before = fs::exists(c.log) ? ReadFile(c.log) : "";
        const Captured run = RunIn(dir_, "-f WAV --overwrite --log " + Quote(c.log) + " -o " +
                                             Quote(dir_ + "/out") + " " + Quote(audio_));
        EXPECT_EQ(run.Status, c.status) << c.log << "\n" << run.Err;
        const std::string after = ReadFile(c.log);
        if (c.keptAsItWas) {
            EXPECT_EQ(after, before) << c.log;
            EXPECT_NE(run.Err.find("is not a log of vellasto-cli"), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find("Try 'vellasto-cli --help'"), std::string::npos);
            continue;
        }
        EXPECT_EQ(after.rfind(before.empty() ? "# vellasto-cli log\n" : before, 0), 0u) << after;
        EXPECT_NE(after.find("# run started "), std::string::npos) << after;
        EXPECT_NE(after.find(audio_ + ": "), std::string::npos) << after;
    }
    EXPECT_EQ(fs::file_size(input), fs::file_size(audio_));
}

// A crafted name (title change, screen clear, C1 CSI, a line break) reaches the terminal
// escaped, in the progress lines, the verbose log lines and the table; the JSON line keeps
// the exact name.
TEST_F(CliUntrustedInput, ControlCharactersInNamesAreShownEscaped) {
    const std::string name =
        "t\x1b]0;pwned\x07\x1b[2J\xc2\x9b"
        "31mx\ny.ra";
    fs::copy_file(audio_, dir_ + "/" + name);
    const struct { std::string args; } cases[] = {{"-v"}, {"--json"}, {"--log run.log"}};
    for (const auto& c : cases) {
        const Captured run =
            RunIn(dir_, c.args + " -f WAV --overwrite -o out " + Quote(dir_ + "/" + name));
        EXPECT_EQ(run.Status, 0) << c.args << run.Err;
        for (const std::string* text : {&run.Err, c.args == "--json" ? nullptr : &run.Out}) {
            if (!text) continue;
            for (const char control : {'\x1b', '\x07'})
                EXPECT_EQ(text->find(control), std::string::npos) << c.args << ": " << *text;
            EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos) << c.args;
            EXPECT_NE(text->find("t\\x1b]0;pwned\\x07\\x1b[2J\\u009b31mx\\ny.ra"),
                      std::string::npos)
                << c.args << ": " << *text;
        }
        if (c.args == "--json") {
            const auto row = ParseJson(run.Out.substr(0, run.Out.find('\n')));
            ASSERT_TRUE(row) << run.Out;
            EXPECT_EQ(row->Find("file")->Text(), dir_ + "/" + name);
        }
    }
}

// Paths the user may not use: refused with the system's reason and exit status 2, no abort.
TEST_F(CliUntrustedInput, FoldersTheUserMayNotEnterAreRefusedWithTheReason) {
    const std::string locked = dir_ + "/locked";
    fs::create_directories(locked + "/inside");
    fs::copy_file(audio_, locked + "/inside/a.ra");
    fs::copy_file(audio_, dir_ + "/in.ra");
    fs::permissions(dir_, fs::perms::all);  // the test's user reaches the rest
    fs::permissions(dir_ + "/in.ra", fs::perms::owner_read | fs::perms::others_read);
    // As root the folder is locked to another user; as anyone else to its owner too.
    std::string prefix;
    if (geteuid() == 0) {
        fs::permissions(locked, fs::perms::owner_all);
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    } else {
        fs::permissions(locked, fs::perms::none);
    }
    const struct {
        std::string args;
        const char* expected;
    } cases[] = {
        {"-f MP3 -o " + Quote(locked + "/x") + " in.ra", "cannot use the output folder"},
        {"-f MP3 -o " + Quote(locked + "/inside/x/y") + " in.ra", "cannot use the output folder"},
        {"-f MP3 --log " + Quote(locked + "/run.log") + " in.ra", "cannot write the log file"},
        {"-f MP3 " + Quote(locked), "cannot read the folder"},
        {"-f MP3 --files-from " + Quote(locked + "/list"), "cannot read the file list"},
    };
    for (const auto& c : cases) {
        const Captured run = RunIn(dir_, c.args, prefix);
        EXPECT_EQ(run.Status, 2) << c.args << "\n" << run.Err;
        EXPECT_NE(run.Err.find(c.expected), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("ermission denied"), std::string::npos) << run.Err;
    }
    fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
}  // namespace vellasto
