// The bash completion in a real interactive bash (tmux: keys in, screen out): what readline
// inserts must be what the program then accepts. COMPREPLY alone cannot show how readline
// quotes a reply or whether a name arrived in one piece.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::Quote;

// An interactive bash in a tmux server of its own, stopped with the test.
class InteractiveShell {
public:
    explicit InteractiveShell(const std::string& folder)
        : server_("vellasto-completion-" + std::to_string(getpid()) + "-" +
                  std::to_string(++count_)) {
        const std::string bin = fs::path(VELLASTO_CLI_PATH).parent_path().string();
        const std::string rc = folder + "/.test-bashrc";
        std::ofstream(rc) << "PS1='ready$ '\ncd " << Quote(folder) << "\nsource "
                          << Quote(std::string(VELLASTO_SOURCE_DIR) + "/cli/doc/vellasto-cli.bash")
                          << "\n";
        const std::string shell = "env -i HOME=" + Quote(folder) + " PATH=" + Quote(bin) +
                                  ":/usr/bin:/bin TERM=xterm LANG=C.UTF-8 bash --rcfile " +
                                  Quote(rc) + " --noprofile -i";
        started_ = Tmux("new-session -d -x 220 -y 50 " + Quote(shell)) == 0;
    }
    ~InteractiveShell() { Tmux("kill-server"); }

    bool Started() const { return started_; }
    void Type(const std::string& text) { Tmux("send-keys -l " + Quote(text)); }
    void Keys(const std::string& keys) { Tmux("send-keys " + keys); }
    std::string Screen() {
        std::string out;
        test::RunCommand(TmuxCommand("capture-pane -p -J -S -"), &out);
        return out;
    }
    // Waits up to 15 s for `text` on the screen; the screen as it was last.
    std::string WaitFor(const std::string& text) {
        std::string screen;
        for (int i = 0; i < 150; ++i) {
            screen = Screen();
            if (screen.find(text) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return screen;
    }

private:
    std::string TmuxCommand(const std::string& args) const {
        return "tmux -L " + server_ + " -f /dev/null " + args + " 2>/dev/null";
    }
    int Tmux(const std::string& args) const { return test::RunCommand(TmuxCommand(args)); }

    static inline int count_ = 0;
    std::string server_;
    bool started_ = false;
};

TEST(CliCompletion, WhatTabInsertsTheProgramAccepts) {
    if (test::RunCommand("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "no tmux";
    const std::string folder = test::TempDir("cli-completion");
    const std::string audio = test::SmallRaAudio();
    fs::copy_file(audio, folder + "/clip.ra");
    fs::create_directories(folder + "/in");
    fs::copy_file(audio, folder + "/in/my lecture (1).ra");
    std::ofstream(folder + "/in/notes.txt") << "not media";
    const struct {
        std::string typed;     // then Tab
        std::string inserted;  // the command line after Tab
        std::string shown;     // after Enter
    } cases[] = {
        // A format name with blanks and brackets, quoted once.
        {"vellasto-cli --show-options clip.ra -f Apple",
         "vellasto-cli --show-options clip.ra -f Apple\\ TV\\ \\(\\*.mp4\\)",
         "Output=" + folder + "/clip.mp4"},
        // A level.
        {"vellasto-cli --show-options -f MP3 clip.ra --audio-quality Lowes",
         "--audio-quality Lowest", "AudioBitrate=64000"},
        // A file name with blanks: one word; the text file is not offered.
        {"vellasto-cli --show-options -f WAV in/m", "-f WAV in/my\\ lecture\\ \\(1\\).ra",
         "File=in/my lecture (1).ra"},
    };
    for (const auto& c : cases) {
        InteractiveShell shell(folder);
        ASSERT_TRUE(shell.Started());
        ASSERT_NE(shell.WaitFor("ready$ ").find("ready$ "), std::string::npos);
        shell.Type(c.typed);
        shell.Keys("Tab");
        const std::string line = shell.WaitFor(c.inserted);
        EXPECT_NE(line.find(c.inserted), std::string::npos) << c.typed << "\n" << line;
        shell.Keys("Enter");
        const std::string screen = shell.WaitFor(c.shown);
        EXPECT_NE(screen.find(c.shown), std::string::npos) << c.typed << "\n" << screen;
        EXPECT_EQ(screen.find("vellasto-cli:"), std::string::npos) << screen;  // no complaint
    }
}

}  // namespace
}  // namespace vellasto
