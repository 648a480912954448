// The batch driver's phase, walked through a batch's events against a scripted engine whose
// tasks run on another thread: each step does one thing (or lets the engine go on) and waits
// for the phase it leads to, where every query of the driver must agree with it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/core/batch_driver.h"
#include "app/core/list_texts.h"
#include "engine/loop_dispatcher.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

struct Step {
    const char* what;
    std::function<void()> act;
    BatchPhase phase;
    bool converting, active, finished, lastItem, timer, stopRequested, paused, tasksRunning;
};

class BatchPhaseTest : public ::testing::Test {
protected:
    BatchPhaseTest() {
        driver_.SetOutputFolder(out_);
        engine_.Hold = true;
    }

    void AddRows(int count) {
        for (int i = 0; i < count; ++i) {
            FileRow row;
            row.Caption = in_ + "/" + std::to_string(i) + ".rm";
            std::ofstream(row.Caption) << "x";
            row.Columns[lcVideoSize] = "176x144";
            row.Columns[lcFrameRate] = "25";
            row.Columns[lcDuration] = "00:00:02";
            list_.Add(row);
        }
    }

    // Runs the UI loop until the driver leaves `phase`.
    std::function<void()> Leave(BatchPhase phase) {
        return [this, phase] {
            ASSERT_TRUE(dispatcher_.RunUntil([&] { return driver_.Phase() != phase; }, 20000));
        };
    }
    std::function<void()> ReleaseAndLeave(BatchPhase phase) {
        return [this, phase] {
            engine_.Release();
            Leave(phase)();
        };
    }
    std::function<void()> TasksEnd() {
        return [this] {
            ASSERT_TRUE(dispatcher_.RunUntil([&] { return !driver_.TasksRunning(); }, 20000));
        };
    }

    void Walk(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act();
            EXPECT_EQ(driver_.Phase(), step.phase);
            EXPECT_EQ(driver_.Converting(), step.converting);
            EXPECT_EQ(driver_.BatchActive(), step.active);
            EXPECT_EQ(driver_.BatchFinished(), step.finished);
            EXPECT_EQ(driver_.LastItemReached(), step.lastItem);
            EXPECT_EQ(driver_.TimerEnabled(), step.timer);
            EXPECT_EQ(driver_.StopRequested(), step.stopRequested);
            EXPECT_EQ(driver_.Paused(), step.paused);
            EXPECT_EQ(driver_.TasksRunning(), step.tasksRunning);
        }
    }

    std::string in_ = test::TempDir("phase-in");
    std::string out_ = test::TempDir("phase-out");
    FileList list_;
    test::FakeEngine engine_;
    test::FakeFormat format_;
    test::FakeView view_;
    LoopDispatcher dispatcher_;
    BatchDriver driver_{list_, engine_, format_, view_, dispatcher_};
};

using P = BatchPhase;

TEST_F(BatchPhaseTest, OneAtATimeFromStartToTheEnd) {
    AddRows(2);
    EXPECT_EQ(driver_.Phase(), P::Idle);
    // clang-format off
    Walk({
        //  what                         act                        phase          conv   active finish last   timer  stop   paused tasks
        {"start",                        [&] { driver_.ButtonConvertClick(); },
                                                                    P::Converting, true,  true,  false, false, true,  false, false, true},
        {"pause",                        [&] { driver_.PauseBatch(); },
                                                                    P::Converting, true,  true,  false, false, true,  false, true,  true},
        {"resume",                       [&] { driver_.ResumeBatch(); },
                                                                    P::Converting, true,  true,  false, false, true,  false, false, true},
        // The engine has yet to report the end of its batch of one.
        {"the first row ends",           ReleaseAndLeave(P::Converting),
                                                                    P::Waiting,    false, true,  false, false, true,  false, false, true},
        {"a tick starts the last row",   Leave(P::Waiting),         P::LastRow,    true,  true,  true,  true,  true,  false, false, true},
        {"the last row ends",            ReleaseAndLeave(P::LastRow),
                                                                    P::Ending,     false, true,  true,  true,  true,  false, false, true},
        {"a tick ends the batch",        Leave(P::Ending),          P::Finished,   false, false, true,  true,  false, false, false, false},
    });
    // clang-format on
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"All Conversions Completed"});
}

TEST_F(BatchPhaseTest, AStopAskedAndConfirmed) {
    AddRows(2);
    // clang-format off
    Walk({
        //  what                         act                        phase          conv   active finish last   timer  stop   paused tasks
        {"start",                        [&] { driver_.ButtonConvertClick(); },
                                                                    P::Converting, true,  true,  false, false, true,  false, false, true},
        {"pause",                        [&] { driver_.PauseBatch(); },
                                                                    P::Converting, true,  true,  false, false, true,  false, true,  true},
        // Ended, while the stopped task has yet to report its end.
        {"stop, answered yes",           [&] { driver_.ButtonStopConvertClick(); },
                                                                    P::Stopped,    false, false, true,  false, false, true,  false, true},
        {"the stopped task ends",        TasksEnd(),                P::Stopped,    false, false, true,  false, false, true,  false, false},
    });
    // clang-format on
    EXPECT_EQ(list_.Text(0, lcProgress), "Abort");
    EXPECT_EQ(list_.Text(1, lcProgress), "");
}

TEST_F(BatchPhaseTest, SeveralAtOnceFromStartToTheEnd) {
    AddRows(3);
    driver_.SetConcurrency(2);
    // clang-format off
    Walk({
        //  what                         act                        phase          conv   active finish last   timer  stop   paused tasks
        {"start",                        [&] { driver_.ButtonConvertClick(); },
                                                                    P::Queue,      true,  true,  false, false, false, false, false, true},
        {"pause",                        [&] { driver_.PauseBatch(); },
                                                                    P::Queue,      true,  true,  false, false, false, false, true,  true},
        // The running rows end; the third waits for Resume.
        {"the running rows end",         [&] { engine_.Release(); TasksEnd()(); },
                                                                    P::Queue,      true,  true,  false, false, false, false, true,  false},
        {"resume starts the third row",  [&] { driver_.ResumeBatch(); },
                                                                    P::Queue,      true,  true,  false, false, false, false, false, true},
        {"the last row ends",            Leave(P::Queue),           P::Finished,   false, false, true,  true,  false, false, false, false},
    });
    // clang-format on
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"All Conversions Completed"});
}

}  // namespace
}  // namespace vellasto
