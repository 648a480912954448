// Adding files on a thread of their own: rows in the order given, each as soon as it is
// probed; Cancel keeps what was added and gives up the probe under way.
#include "app/core/background_adding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/list_texts.h"
#include "engine/loop_dispatcher.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

class BackgroundAddingTest : public ::testing::Test {
protected:
    BackgroundAddingTest() {
        for (const char* name : {"a.rm", "slow.rm", "c.rm"}) {
            files_.push_back(folder_ + "/" + name);
            std::ofstream(files_.back()) << "x";
        }
    }

    // Probes in a blink, except slow.rm, which waits until cancelled.
    static worker::ProbeFacts Probe(const std::string& path, const std::atomic<bool>& cancel) {
        worker::ProbeFacts facts;
        if (!std::filesystem::exists(path)) {
            facts.Error = path + ": No such file or directory";
            return facts;
        }
        // Once cancelled, this probe still returns Loaded = true. The row for slow.rm therefore
        // stays out of the list because the job drops the result, not because the probe reports a
        // failure.
        if (path.find("slow") != std::string::npos)
            while (!cancel) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        facts.Loaded = true;
        facts.Duration = 2000;
        return facts;
    }

    std::string folder_ = test::TempDir("background-adding");
    std::vector<std::string> files_;
    FileList list_;
    LoopDispatcher dispatcher_;
    std::vector<std::string> progress_;
    // Starts at -1 so that a finish callback that never ran differs from one that reported 0 files
    // added.
    int added_ = -1;
    bool cancelled_ = false;
};

TEST_F(BackgroundAddingTest, RowsComeInOrderAndCancelKeepsThem) {
    BackgroundAdding adding(list_, dispatcher_);
    ASSERT_TRUE(adding.Start(
        files_, "MP4", Probe,
        [&](int done, int total) {
            progress_.push_back(std::to_string(done) + "/" + std::to_string(total));
        },
        [&](int added, bool cancelled) {
            added_ = added;
            cancelled_ = cancelled;
        }));
    EXPECT_TRUE(list_.AddFilesBusy());
    EXPECT_TRUE(adding.Running());
    // A second job waits its turn.
    EXPECT_FALSE(adding.Start(files_, "MP4", Probe, {}, {}));
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return list_.Count() == 1; }, 10000));
    dispatcher_.RunFor(100);  // slow.rm is still being probed
    EXPECT_EQ(list_.Count(), 1);
    EXPECT_EQ(list_.Row(0).Caption, files_[0]);
    EXPECT_EQ(list_.Text(0, lcOutput), "MP4");
    adding.Cancel();
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return !adding.Running(); }, 10000));
    EXPECT_EQ(list_.Count(), 1);
    // One report for three files: the probe given up on slow.rm does not count as done, and c.rm
    // is never reached.
    EXPECT_EQ(progress_, std::vector<std::string>{"1/3"});
    EXPECT_EQ(added_, 1);
    EXPECT_TRUE(cancelled_);
    EXPECT_FALSE(list_.AddFilesBusy());

    // Without cancelling, every file; a missing one gets its "Error" row.
    std::vector<std::string> again = {files_[0], folder_ + "/missing.rm", files_[2]};
    // The same object takes a new job once the first has ended. Row 0 is still there from that
    // job, so the three new paths become rows 1 to 3 and the missing file is row 2.
    ASSERT_TRUE(adding.Start(again, "AVI", Probe, {}, [&](int added, bool cancelled) {
        added_ = added;
        cancelled_ = cancelled;
    }));
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return !adding.Running(); }, 10000));
    ASSERT_EQ(list_.Count(), 4);
    EXPECT_EQ(list_.Row(2).Caption, again[1]);
    EXPECT_EQ(list_.Text(2, lcProgress), kStatusError);
    EXPECT_EQ(list_.Row(2).FailReason, again[1] + ": No such file or directory");
    EXPECT_EQ(list_.Row(3).Caption, again[2]);
    // The error row counts as added too: two good files and one missing give 3.
    EXPECT_EQ(added_, 3);
    EXPECT_FALSE(cancelled_);
}

TEST_F(BackgroundAddingTest, GoingAwayMidJobEndsItAndRunsNothingLater) {
    bool finished = false;
    {
        // The inner block ends while slow.rm is still being probed, so the destructor has to
        // cancel that probe and clear the list's busy state by itself.
        BackgroundAdding adding(list_, dispatcher_);
        ASSERT_TRUE(adding.Start(files_, "MP4", Probe, {}, [&](int, bool) { finished = true; }));
        ASSERT_TRUE(dispatcher_.RunUntil([&] { return list_.Count() == 1; }, 10000));
    }
    EXPECT_FALSE(list_.AddFilesBusy());
    // Gives a callback left in the dispatcher the chance to run, which would set finished or add a
    // row.
    dispatcher_.RunFor(100);
    EXPECT_FALSE(finished);
    EXPECT_EQ(list_.Count(), 1);
}

}  // namespace
}  // namespace vellasto
