/*
 * Runs the command line program for tests, either to its end through a shell or in the background.
 * The shell runs collect status and output in one call; their arguments are pasted in as shell
 * text, so callers quote each path themselves. A background run is started with its output going
 * to files, watched by polling those files for a text, and finally waited for, which also reaps
 * the process.
 */
#include "tests/cli/cli_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace vellasto::test {

// Inside single quotes only the quote itself is special: it closes the string, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CliRun RunCli(const std::string& args) {
    CliRun run;
    run.Status = RunCommand(Quote(VELLASTO_CLI_PATH) + " " + args + " 2>/dev/null", &run.Out);
    return run;
}

// The prefix runs in the same inner shell, so limits and traps it sets reach the program; it may
// end in "exec". The inner command is quoted a second time because the outer shell reads it first.
CliRun RunCliIn(const std::string& shellPrefix, const std::string& args) {
    CliRun run;
    run.Status =
        RunCommand("sh -c " + Quote(shellPrefix + " " + Quote(VELLASTO_CLI_PATH) + " " + args) +
                       " 2>/dev/null",
                   &run.Out);
    return run;
}

Captured RunIn(const std::string& folder, const std::string& args, const std::string& prefix) {
    Captured run;
    // The folder must exist and be absolute: the shell opens this path after its cd, while the
    // test reads it from its own directory.
    const std::string err = folder + "/stderr.txt";
    run.Status = RunCommand("cd " + Quote(folder) + " && " + prefix + " " +
                                Quote(VELLASTO_CLI_PATH) + " " + args + " 2>" + Quote(err),
                            &run.Out);
    run.Err = ReadFile(err);
    return run;
}

// A file that cannot be opened reads as empty, which lets WaitForText poll before the file exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

double Duration(const std::string& path) {
    const auto values = Probe(path, "format=duration");
    return values.empty() || values[0] == "N/A" ? 0.0 : std::stod(values[0]);
}

pid_t StartCli(const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath) {
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen(errPath.c_str(), "w", stderr) || !freopen(outPath.c_str(), "w", stdout))
            _exit(126);
        // execv needs a null-terminated array and returns only on failure; _exit then ends the
        // child without running the test program's exit handlers.
        std::vector<char*> argv = {const_cast<char*>(VELLASTO_CLI_PATH)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(VELLASTO_CLI_PATH, argv.data());
        _exit(127);
    }
    return child;
}

bool WaitForText(const std::string& path, const std::string& text) {
    // 1200 rounds of 50 ms, so about a minute.
    for (int i = 0; i < 1200; ++i) {
        if (ReadFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Gives the exit code, or 128 plus the signal as shells do: SIGKILL (9) gives 137. After about
// five minutes the child is killed and reaped, and the result is -1.
int WaitForExit(pid_t child) {
    int status = 0;
    for (int i = 0; i < 3000; ++i) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (ended < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

std::string LongVideo() {
    return MakeFixture("long_rv20_ac3_120s.rm",
                       "-f lavfi -i testsrc2=size=640x352:rate=25:duration=120,noise=alls=8:allf=t "
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=120 "
                       "-c:v rv20 -b:v 800k -qmin 3 -c:a ac3 -b:a 64k -ac 2 -f rm");
}

}  // namespace vellasto::test
