// The worker's list of output-record fields and the record --show-options prints name the
// same fields in the same order: a field added to the record and not to the worker's list
// would silently stay behind in the program.
#include <gtest/gtest.h>

#include "cli/option_record_text.h"
#include "worker/option_record_wire.h"

namespace vellasto {
namespace {

TEST(OptionRecordNames, TheWorkerSendsEveryFieldTheRecordShows) {
    TOutputOptions options;
    InitOutputOptions(options);
    std::vector<std::string> shown;
    for (const std::string& line : cli::OptionRecordLines(options))
        shown.push_back(line.substr(0, line.find('=')));
    std::vector<std::string> sent;
    for (const auto& field : worker::OutputRecordFields()) sent.push_back(field.Name);
    EXPECT_EQ(sent, shown);
}

}  // namespace
}  // namespace vellasto
