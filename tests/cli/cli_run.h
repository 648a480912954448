// Runs vellasto-cli as a program from the command-line tests: in a shell with its output
// captured, or as a child process of its own that a test can signal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/test_media.h"

namespace vellasto::test {

// `text` as one single-quoted shell word.
std::string Quote(const std::string& text);

struct CliRun {
    int Status = -1;
    std::string Out;
};

// Runs the program; standard error is dropped (it carries the progress lines).
CliRun RunCli(const std::string& args);

// Runs `shellPrefix` followed by the program with `args` in a shell; stderr is dropped.
CliRun RunCliIn(const std::string& shellPrefix, const std::string& args);

// A run with both outputs kept apart.
struct Captured {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs the program with `args` (shell words) in `folder`, after the shell text `prefix`
// (variables, ulimit, ...); standard error goes through folder/stderr.txt.
Captured RunIn(const std::string& folder, const std::string& args, const std::string& prefix = "");

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The length ffprobe gives the file, in seconds; 0 when it gives none.
double Duration(const std::string& path);

// Starts the program in the background with its two outputs going to files.
pid_t StartCli(const std::vector<std::string>& args, const std::string& outPath,
               const std::string& errPath);

// Waits until the file holds `text` (up to 60 s).
bool WaitForText(const std::string& path, const std::string& text);

// The exit status (128 + the signal for a killed program); a program still running after
// five minutes (waiting on a FIFO, say) is killed and gives -1.
int WaitForExit(pid_t child);

// 120 s of RV20 video and AC-3 audio, long and busy enough (moving noise) that a conversion
// is still running when a test interrupts it after its first progress line, even with the
// audio on a second core.
constexpr double kLongSeconds = 120;
std::string LongVideo();

}  // namespace vellasto::test
