/*
 * Checks how pieces of library log text are collected per thread and turned into whole lines. A
 * list hands each thread its own item, the item holds the text of an unfinished line, and joining
 * returns the lines a new piece completes while keeping the rest. The mapping between the two
 * scales of log levels is checked last.
 */
#include "engine/log_list.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "codecs/ffmpeg_includes.h"
#include "codecs/library_log_levels.h"
#include "engine/library_log.h"

namespace vellasto {
namespace {

// The thread has ended when its id is returned. The id serves only as a key and differs from the
// caller's because both threads existed at once.
std::thread::id OtherThreadId() {
    std::thread::id id;
    std::thread([&] { id = std::this_thread::get_id(); }).join();
    return id;
}

TEST(LogList, FirstThreadTakesTheInlineItemOthersGetTheirOwn) {
    TLogList list;
    const auto me = std::this_thread::get_id();
    const auto other = OtherThreadId();
    TLogItem& mine = list.Find(me);
    mine.Text = "mine";
    TLogItem& theirs = list.Find(other);
    EXPECT_NE(&mine, &theirs);
    EXPECT_TRUE(theirs.Text.empty());
    // Adding the second item must not move the first, since callers hold references to it.
    EXPECT_EQ(&list.Find(me), &mine);
    EXPECT_EQ(&list.Find(other), &theirs);
    EXPECT_EQ(list.Count(), 2);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // After a clear the first item is free again and starts empty.
    TLogItem& again = list.Find(other);
    // The first item is reused at the same address, now for a different thread.
    EXPECT_EQ(&again, &mine);
    EXPECT_TRUE(again.Text.empty());
}

// Only its address matters: it stands in for a class pointer that is printed in the prefix.
int gObject;
const void* const kClass = &gObject;

TEST(JoinLogText, PrefixesALineOnceAndJoinsItsPieces) {
    TLogItem item;
    EXPECT_TRUE(JoinLogText(item, "mp3", kClass, "first half, ").empty());
    // The second piece also comes with a context: no second prefix.
    const auto lines = JoinLogText(item, "mp3", kClass, "second half\n");
    ASSERT_EQ(lines.size(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof expected, "[mp3 @ %08jX]first half, second half",
                  static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(kClass)));
    EXPECT_EQ(lines[0], expected);
    EXPECT_TRUE(item.Text.empty());
}

TEST(JoinLogText, SplitsSeveralLinesAndKeepsTheUnfinishedRest) {
    TLogItem item;
    const auto lines = JoinLogText(item, nullptr, nullptr, "one\n\ntwo\nthree");
    // An empty line between two newlines is kept as a line of its own.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "two"}));
    EXPECT_EQ(item.Text, "three");
    EXPECT_EQ(JoinLogText(item, nullptr, nullptr, "\n"), (std::vector<std::string>{"three"}));
}

TEST(JoinLogText, AnOverlongUnfinishedLineIsDeliveredInsteadOfBlockingTheThread) {
    TLogItem item;
    EXPECT_TRUE(JoinLogText(item, nullptr, nullptr, std::string(2000, 'a')).empty());
    const auto lines = JoinLogText(item, nullptr, nullptr, std::string(100, 'b') + "\n");
    ASSERT_EQ(lines.size(), 1u);
    // The 2100 characters come back as one line cut to kLogBufferSize, and nothing is left over to
    // spill into the next line.
    EXPECT_EQ(lines[0].size(), static_cast<size_t>(kLogBufferSize));
    EXPECT_TRUE(item.Text.empty());
    // The thread's next line arrives normally.
    EXPECT_EQ(JoinLogText(item, nullptr, nullptr, "next\n"), (std::vector<std::string>{"next"}));
}

TEST(LibraryLogLevels, EveryModelLevelRoundTripsThroughTheLibraryScale) {
    for (int model = -1; model <= 3; ++model)
        EXPECT_EQ(ModelLevelOfLibraryLevel(LibraryLogLevel(model)), model) << model;
    // Library levels outside the round trip also land on a model level.
    EXPECT_EQ(ModelLevelOfLibraryLevel(AV_LOG_FATAL), 0);
    EXPECT_EQ(ModelLevelOfLibraryLevel(AV_LOG_WARNING), 1);
    EXPECT_EQ(ModelLevelOfLibraryLevel(AV_LOG_VERBOSE), 2);
}

}  // namespace
}  // namespace vellasto
