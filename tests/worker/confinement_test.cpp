// From inside a confined worker, what a hostile input would try is refused; what a
// conversion needs is not.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// Suits paths that hold no single quote themselves. An empty text becomes a pair of quotes, so the
// shell still passes it as an argument and the ones after it keep their places.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// A conversion may write its output alone; a probe (no output) may write nothing at all.
TEST(WorkerConfinement, OnlyTheInputIsReadAndOnlyTheOutputWritten) {
    const struct {
        const char* What;
        bool HasOutput;
    } cases[] = {{"conversion", true}, {"probe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string in = test::TempDir("confine-in");
        const std::string out = test::TempDir("confine-out");
        const std::string other = test::TempDir("confine-other");
        std::ofstream(in + "/movie.rm") << "input";
        // The output file exists before the worker starts, so the check concerns writing to a file
        // that is already there.
        std::ofstream(out + "/movie.mp4") << "";
        std::ofstream(other + "/secret.txt") << "the user's";
        const std::string output = c.HasOutput ? out + "/movie.mp4" : "";
        std::string report;
        ASSERT_EQ(test::RunCommand(Quote(VELLASTO_WORKER_PATH) + " --confinement-check " +
                                       Quote(in + "/movie.rm") + " " + Quote(output) + " " +
                                       Quote(other + "/secret.txt"),
                                   &report),
                  0);
        std::map<std::string, std::string> results;
        std::string unconfined;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            // Each result line is cut into the name before the colon and the first word after it:
            // "read outside: refused by x" gives "read outside" and "refused". Without a further
            // space, the length is far too large and substr stops at the end of the line.
            const size_t colon = line.find(": ");
            // These lines contain a colon and a space too, so they must be picked out first or
            // they would end up among the results.
            if (line.rfind("unconfined: ", 0) == 0)
                unconfined += line + "\n";
            else if (colon != std::string::npos)
                results[line.substr(0, colon)] =
                    line.substr(colon + 2, line.find(' ', colon + 2) - colon - 2);
        }
        // A system without these two features can't show the refusals, so the test is skipped
        // instead of failed.
        if (unconfined.find("Landlock") != std::string::npos ||
            unconfined.find("seccomp") != std::string::npos)
            GTEST_SKIP() << "this system cannot confine the worker:\n" << unconfined;
        std::map<std::string, std::string> expected = {
            {"read input", "allowed"},   {"read library", "allowed"},
            {"write input", "refused"},  {"write beside input", "refused"},
            {"read outside", "refused"}, {"execve", "refused"},
            {"socket", "refused"},       {"local socket", "refused"},
        };
        // A probe must not report on an output at all. The maps are compared whole, so an extra
        // line fails the test just as a missing one does.
        if (c.HasOutput) {
            expected["write output"] = "allowed";
            expected["write beside output"] = "refused";
            expected["remove output"] = "refused";
        }
        EXPECT_EQ(results, expected) << report;
        // Looks at the file itself from outside the worker, so a wrong "refused" in the report
        // would not hide a changed input.
        std::ifstream input(in + "/movie.rm");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input), {}), "input");
    }
}

}  // namespace
}  // namespace vellasto
