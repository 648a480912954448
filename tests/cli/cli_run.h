// Runs vellasto-cli as a program from the command-line tests.
#pragma once

#include <string>

#include "tests/support/test_media.h"

namespace vellasto::test {

// `text` as one single-quoted shell word.
inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct CliRun {
    int Status = -1;
    std::string Out;
};

// Runs the program; standard error is dropped (it carries the progress lines).
inline CliRun RunCli(const std::string& args) {
    CliRun run;
    run.Status = RunCommand(Quote(VELLASTO_CLI_PATH) + " " + args + " 2>/dev/null", &run.Out);
    return run;
}

// Runs `shellPrefix` followed by the program with `args` in a shell; stderr is dropped.
inline CliRun RunCliIn(const std::string& shellPrefix, const std::string& args) {
    CliRun run;
    run.Status =
        RunCommand("sh -c " + Quote(shellPrefix + " " + Quote(VELLASTO_CLI_PATH) + " " + args) +
                       " 2>/dev/null",
                   &run.Out);
    return run;
}

}  // namespace vellasto::test
