/*
 * Checks how ranges written as text in milliseconds become start and stop pairs in microseconds,
 * and which spellings of a whole number are accepted. Parse turns the result into plain pairs, so
 * each text in a table can be compared directly with what it should give.
 */
#include "engine/hook_time_ranges.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vellasto {
namespace {

using Pairs = std::vector<std::pair<int64_t, int64_t>>;

Pairs Parse(const std::string& text) {
    Pairs pairs;
    for (const THookRange& range : ParseHookTimeRangeText(text))
        pairs.emplace_back(range.Start, range.Stop);
    return pairs;
}

TEST(HookTimeRanges, ReadsMillisecondRangesAsMicroseconds) {
    // Values are multiplied by 1000, so 5000 gives 5000000. The order of the result is compared
    // too: the case with three ranges comes out neither in text order nor sorted by start.
    const struct {
        const char* text;
        Pairs ranges;
    } kCases[] = {
        {"0-5000, 60000-65000", {{0, 5000000}, {60000000, 65000000}}},
        {"  0-5000 ,60000 - 65000  ", {{0, 5000000}, {60000000, 65000000}}},
        {"5000-1000", {}},                 // stop before start
        {"abc-3000", {{-1000, 3000000}}},  // start not a number reads as -1 ms
        {"7000", {}},                      // no stop
        {"1000-abc", {}},                  // stop -1 ms
        {"-5000", {{-1000, 5000000}}},     // empty start
        {"", {}},
        {"0-0", {{0, 0}}},
        {"60000-65000,0-5000,10-20", {{10000, 20000}, {0, 5000000}, {60000000, 65000000}}},
        {"$10-$20", {{16000, 32000}}},   // hexadecimal as in the record's integer reader
        {"0-99999999999999999999", {}},  // too large for 64 bits
    };
    for (const auto& c : kCases) EXPECT_EQ(Parse(c.text), c.ranges) << c.text;
}

TEST(TextToInt64Def, AcceptsWholeNumbersOnly) {
    EXPECT_EQ(TextToInt64Def("42", -1), 42);
    EXPECT_EQ(TextToInt64Def("-42", -1), -42);
    EXPECT_EQ(TextToInt64Def("+7", -1), 7);
    EXPECT_EQ(TextToInt64Def("0x1F", -1), 31);
    EXPECT_EQ(TextToInt64Def("-9223372036854775808", 0), INT64_MIN);
    // One above the largest 64-bit value, so the default is returned instead of a wrapped number.
    EXPECT_EQ(TextToInt64Def("9223372036854775808", -1), -1);
    for (const char* bad : {"", "-", "1.5", "12a", " 1", "--1", "$"})
        EXPECT_EQ(TextToInt64Def(bad, -1), -1) << bad;
}

}  // namespace
}  // namespace vellasto
