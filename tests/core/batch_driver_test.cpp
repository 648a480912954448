// The batch driver against a scripted engine whose events come from another thread.
#include "app/core/batch_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/core/file_names.h"
#include "app/core/list_texts.h"
#include "app/core/output_record.h"
#include "engine/loop_dispatcher.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

using test::FakeEngine;
using test::FakeFormat;
using test::FakeView;
namespace fs = std::filesystem;

// Drives BatchDriver with a real file list and real temporary folders, while the engine, format
// and view are fakes that record what they are asked to do. A test adds rows, clicks Convert and
// runs the dispatcher until the batch and its tasks are over. It then compares the list's columns,
// the engine's records and the view's messages. Setting Hold on the fake engine keeps tasks from
// finishing until Release or a stop, which lets a test look at a batch midway. Some tests build
// further drivers on the same list and dispatcher.
void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

class BatchDriverTest : public ::testing::Test {
protected:
    BatchDriverTest() {
        driver_.SetOutputFolder(out_);
        driver_.SetScriptFolder(test::TempDir("driver-scripts") + "/$$7777a/");
        driver_.SetProgramFolder("/opt/vellasto/");
    }

    // A row as the file list adds it.
    int AddRow(const std::string& name, bool checked = true,
               const std::string& duration = "00:00:02", const std::string& size = "176x144") {
        FileRow row;
        row.Caption = in_ + "/" + name;
        row.Checked = checked;
        // An existing file is left alone, because Touch would truncate it and write "x" over
        // content that a test prepared.
        if (!fs::exists(row.Caption)) Touch(row.Caption);
        row.Columns[lcVideoSize] = size;
        row.Columns[lcFrameRate] = "25";
        row.Columns[lcDuration] = duration;
        row.Columns[lcOutput] = "MP4";
        return list_.Add(row);
    }

    // Runs the UI loop until the batch is over and its tasks have ended.
    void RunBatch() {
        // Both conditions are needed: after a confirmed stop the batch is no longer active while
        // its tasks are still ending, and their last status arrives through the dispatcher. A
        // failed ASSERT here leaves only this helper, so the calling test goes on to its own
        // checks.
        ASSERT_TRUE(dispatcher_.RunUntil(
            [&] { return !driver_.BatchActive() && !driver_.TasksRunning(); }, 20000));
        // Handles what the last task posted just before the wait ended, so that the checks see the
        // final texts.
        dispatcher_.RunPending();
    }

    std::vector<std::string> Statuses() const {
        std::vector<std::string> result;
        for (int i = 0; i < list_.Count(); ++i) result.push_back(list_.Text(i, lcProgress));
        return result;
    }

    std::string in_ = test::TempDir("driver-in");
    std::string out_ = test::TempDir("driver-out");
    FileList list_;
    FakeEngine engine_;
    FakeFormat format_;
    FakeView view_;
    LoopDispatcher dispatcher_;
    // Declared last because it is built from references to the members above: they exist before it
    // and are destroyed after it.
    BatchDriver driver_{list_, engine_, format_, view_, dispatcher_};
};

// The checks come in a fixed order: rows first, then an empty folder setting, then a folder that
// does not exist. A click that ends in the browse dialog takes over the chosen folder but does not
// go on to convert, so the user has to click again.
TEST_F(BatchDriverTest, NoRowsOrNoFolderStartsNothing) {
    driver_.ButtonConvertClick();
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"Please Add Files To Convert!"});

    AddRow("a.rm");
    driver_.SetOutputFolder("");
    view_.FolderChoice = out_;
    driver_.ButtonConvertClick();
    EXPECT_EQ(view_.Messages.back(), "Please select an output folder!");
    EXPECT_EQ(driver_.OutputFolder(), out_);  // the browse dialog chose it

    driver_.SetOutputFolder(out_ + "/gone");
    // With no choice the dialog counts as dismissed, and the click ends with the message alone.
    view_.FolderChoice.reset();
    driver_.ButtonConvertClick();
    EXPECT_EQ(view_.Messages.back(),
              "The output folder \"" + out_ +
                  "/gone\"\n\rdoes not exist or has been deleted!\n\rPlease choose a new output "
                  "folder.");
    EXPECT_FALSE(driver_.Converting());
    EXPECT_FALSE(driver_.TimerEnabled());
    EXPECT_TRUE(engine_.StartCalls.empty());
}

TEST_F(BatchDriverTest, AllRowsUncheckedEndsTheBatchAtOnce) {
    AddRow("a.rm", false);
    AddRow("b.rm", false);
    driver_.ButtonConvertClick();
    EXPECT_TRUE(driver_.BatchFinished());
    // The search for a checked row ran through the whole list within the click and stopped at the
    // last index, 1 of 0 and 1.
    EXPECT_EQ(driver_.CurrentRow(), 1);
    EXPECT_EQ(view_.DisableCount, 1);
    RunBatch();
    EXPECT_TRUE(engine_.Outputs.empty());
    // A batch that converted nothing still reports completion and enables the window again, so the
    // controls disabled by the click do not stay that way.
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"All Conversions Completed"});
    EXPECT_EQ(view_.EnableCount, 1);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"", ""}));
}

TEST_F(BatchDriverTest, CheckedRowsOneAndThreeOfFour) {
    AddRow("one.rm");
    AddRow("two.rm", false);
    AddRow("three.rm");
    AddRow("four.rm", false);
    driver_.ButtonConvertClick();
    RunBatch();
    ASSERT_EQ(engine_.Outputs.size(), 2u);
    EXPECT_EQ(view_.StartedOutputs[0], out_ + "/one.mp4");
    EXPECT_EQ(view_.StartedOutputs[1], out_ + "/three.mp4");
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Done", "", "Done", ""}));
    EXPECT_EQ(list_.Text(0, lcFrames), "12");
    EXPECT_EQ(view_.StatusText1, "File Size : 123 KBytes");
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"All Conversions Completed"});
    EXPECT_EQ(engine_.StartCalls, (std::vector<int>{1, 1, 1}));  // the last step starts none
    // The records: input defaults with the path, output with volume and aspect of the row.
    const auto& first = engine_.Outputs[0];
    EXPECT_EQ(first.InputOptions.FileName, in_ + "/one.rm");
    EXPECT_EQ(first.InputOptions.StartTime, -1);
    EXPECT_EQ(first.OutputOptions.AudioVolume, 255);
    EXPECT_EQ(first.OutputOptions.FrameRate, "25");
    EXPECT_EQ(first.OutputOptions.VideoCodec, "mpeg4");
    // The value comes from the row's size column: 176 / 144 = 1.2222.
    EXPECT_EQ(first.OutputOptions.FrameAspectRatio, "1.2222");
    // The row's length is known, 00:00:02, so no limit is set. An unknown or zero length gets a
    // limit of ten hours instead.
    EXPECT_EQ(first.OutputOptions.RecordingTime, -1);
}

TEST_F(BatchDriverTest, ExistingOutputsGetNumberedNames) {
    Touch(out_ + "/movie.mp4");
    AddRow("movie.rm");
    driver_.ButtonConvertClick();
    RunBatch();
    Touch(out_ + "/movie-1.mp4");
    // A row marked "Done" stays checked, so a second click converts it again. By then movie.mp4
    // and movie-1.mp4 are both taken, which leaves movie-2.mp4.
    driver_.ButtonConvertClick();
    RunBatch();
    ASSERT_EQ(engine_.Outputs.size(), 2u);
    EXPECT_EQ(view_.StartedOutputs[0], out_ + "/movie-1.mp4");
    EXPECT_EQ(view_.StartedOutputs[1], out_ + "/movie-2.mp4");
}

TEST_F(BatchDriverTest, OverwriteReplacesOldFilesButNeverAnInputOrThisBatchsOutput) {
    Touch(out_ + "/movie.mp4");
    driver_.SetOverwrite(true);
    AddRow("movie.rm");
    // Same name from another folder: must not overwrite what the first row wrote.
    FileRow other;
    // Filled in by hand because AddRow puts its files in the input folder, while this source has
    // to lie in the output folder. Its extension differs from the output's, so only the name
    // written by the first row stands in its way.
    other.Caption = out_ + "/movie.rmvb";
    Touch(other.Caption);
    list_.Add(other);
    // An input in the output folder with the output's own name.
    Touch(out_ + "/song.mp4");
    FileRow song;
    song.Caption = out_ + "/song.mp4";
    list_.Add(song);
    driver_.ButtonConvertClick();
    RunBatch();
    ASSERT_EQ(engine_.Outputs.size(), 3u);
    EXPECT_EQ(view_.StartedOutputs[0], out_ + "/movie.mp4");
    EXPECT_EQ(view_.StartedOutputs[1], out_ + "/movie-1.mp4");
    EXPECT_EQ(view_.StartedOutputs[2], out_ + "/song-1.mp4");
}

// Issue-style case: a.rm and a.rmvb in one batch with overwriting on. A run again must
// replace the same two files, not add another name each time.
TEST_F(BatchDriverTest, OverwriteTakesTheFirstNameNotWrittenByThisBatch) {
    driver_.SetOverwrite(true);
    AddRow("a.rm");
    AddRow("a.rmvb");
    AddRow("a.ra");
    // The set of names written by a batch has to start empty on each click. If it were kept, the
    // second run would find a.mp4, a-1.mp4 and a-2.mp4 all used and move on to a-3.mp4.
    for (int run = 0; run < 3; ++run) {
        driver_.ButtonConvertClick();
        RunBatch();
        for (const char* name : {"a.mp4", "a-1.mp4", "a-2.mp4"}) Touch(out_ + "/" + name);
    }
    ASSERT_EQ(engine_.Outputs.size(), 9u);
    // Three rows in each of three runs give nine outputs, so every step of 3 begins a new run.
    for (size_t i = 0; i < engine_.Outputs.size(); i += 3) {
        EXPECT_EQ(view_.StartedOutputs[i], out_ + "/a.mp4");
        EXPECT_EQ(view_.StartedOutputs[i + 1], out_ + "/a-1.mp4");
        EXPECT_EQ(view_.StartedOutputs[i + 2], out_ + "/a-2.mp4");
    }
}

// Two programs naming at the same moment both choose the free name; each writes its own
// temporary file, and the one finishing second takes the next name instead of replacing.
TEST_F(BatchDriverTest, TwoProgramsNamingAtOnceEachKeepTheirOutput) {
    FakeEngine otherEngine;
    FakeView otherView;
    FileList otherList;
    BatchDriver other(otherList, otherEngine, format_, otherView, dispatcher_);
    other.SetOutputFolder(out_);
    other.SetStartAtOnce(true);
    driver_.SetStartAtOnce(true);
    AddRow("movie.rm");
    // Both lists hold the same source, so both drivers derive the name movie.mp4 in the shared
    // folder.
    otherList.Add(list_.Row(0));
    engine_.Hold = true;
    otherEngine.Hold = true;
    driver_.ButtonConvertClick();
    other.ButtonConvertClick();
    EXPECT_EQ(view_.StartedOutputs, std::vector<std::string>{out_ + "/movie.mp4"});
    EXPECT_EQ(otherView.StartedOutputs, std::vector<std::string>{out_ + "/movie.mp4"});
    // The engines are given different temporary paths. With one shared path the two conversions
    // would write into each other's file.
    EXPECT_NE(engine_.Outputs.at(0).Output, otherEngine.Outputs.at(0).Output);
    EXPECT_FALSE(fs::exists(out_ + "/movie.mp4"));  // nothing under the name while writing
    // Naming only to show it (--show-options) creates nothing.
    EXPECT_EQ(other.OutputPathFor(in_ + "/show.rm", ".mp4"), out_ + "/show.mp4");
    EXPECT_FALSE(fs::exists(out_ + "/show.mp4"));
    // The order of release decides who gets the plain name. The first driver finishes and takes
    // movie.mp4, and the second then finds it used and ends as movie-1.mp4, although it had
    // announced movie.mp4 at its start.
    engine_.Release();
    RunBatch();
    otherEngine.Release();
    // RunBatch waits for the fixture's driver only, so the second one needs a wait of its own.
    ASSERT_TRUE(
        dispatcher_.RunUntil([&] { return !other.BatchActive() && !other.TasksRunning(); }, 20000));
    dispatcher_.RunPending();
    EXPECT_EQ(view_.Written, std::vector<std::string>{out_ + "/movie.mp4"});
    EXPECT_EQ(otherView.Written, std::vector<std::string>{out_ + "/movie-1.mp4"});
}

TEST_F(BatchDriverTest, ARowThatFailsToStartLeavesNoFileBehind) {
    AddRow("output.rm");
    AddRow("format.rm");
    engine_.FailOutput.insert(in_ + "/output.rm");
    format_.ThrowForWidth = 13;
    // The source width cannot be set through AddRow, so the row is copied, deleted and added
    // again. It was the last row, so it returns to index 1.
    FileRow unreadable = list_.Row(1);
    list_.Delete(1);
    unreadable.Source.Width = 13;
    list_.Add(unreadable);
    driver_.SetStartAtOnce(true);
    driver_.ButtonConvertClick();
    RunBatch();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Fail", "Fail"}));
    // One row fails in the engine and the other in the format's settings. Whatever either had set
    // up in the output folder must be gone again.
    EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(BatchDriverTest, SkipExistingAsksAboutEveryNameUpToTheFirstFreeOne) {
    // a: a complete a-1; b: only an incomplete b; c: nothing. Overwriting off.
    Touch(out_ + "/a.mp4");
    Touch(out_ + "/a-1.mp4");
    Touch(out_ + "/b.mp4");
    std::vector<std::string> asked;
    // Returning true means that the output is complete and its row can be skipped. For a.rm the
    // answers are false for a.mp4 and true for a-1.mp4, so the row is skipped. For b.rm the answer
    // for b.mp4 is false and b-1.mp4 does not exist, so the row converts to that name without
    // another question.
    driver_.SetSkipExisting([&](int, const std::string& output) {
        asked.push_back(fs::path(output).filename());
        return output == out_ + "/a-1.mp4";
    });
    driver_.SetStartAtOnce(true);
    for (const char* name : {"a.rm", "b.rm", "c.rm"}) AddRow(name);
    driver_.ButtonConvertClick();
    RunBatch();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Skip", "Done", "Done"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"a.mp4", "a-1.mp4", "b.mp4"}));
    ASSERT_EQ(engine_.Outputs.size(), 2u);
    EXPECT_EQ(view_.StartedOutputs[0], out_ + "/b-1.mp4");
    EXPECT_EQ(view_.StartedOutputs[1], out_ + "/c.mp4");
}

// An .rmvb source, matched whatever its letter case, is not opened directly: the engine is given
// the script r.avs, which names the source. The output's name still has to come from the row, or
// every such file would be called r.mp4.
TEST_F(BatchDriverTest, RmvbGoesThroughAScriptAndKeepsItsOwnName) {
    AddRow("clip.RMVB", true, "Unknown", " ");
    std::vector<std::string> progressTexts;
    // "Loading" is soon replaced by later texts, so it can only be seen by noting the column at
    // each change.
    list_.SetListener([&](FileList::Change, int row) {
        if (row == 0) progressTexts.push_back(list_.Text(0, lcProgress));
    });
    Touch(driver_.ScriptFolderPath() + "r.avs");  // a stale script is cleared first
    driver_.ButtonConvertClick();
    ASSERT_EQ(engine_.Outputs.size(), 1u);
    EXPECT_EQ(engine_.Outputs[0].Input, driver_.ScriptFolderPath() + "r.avs");
    EXPECT_EQ(view_.StartedOutputs[0], out_ + "/clip.mp4");
    // Opened in binary mode so that the \r\n line ends are compared as they were written.
    std::ifstream script(driver_.ScriptFolderPath() + "r.avs", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(script), {});
    // The comparison covers the whole file, so text left over from the stale script would show.
    // The 25 in fps=25 is the row's frame rate column.
    EXPECT_EQ(text, "LoadPlugin(\"/opt/vellasto/DirectShowSource.dll\")\r\nDirectShowSource(\"" +
                        in_ + "/clip.RMVB\", fps=25, convertfps=true)\r\n");
    // No picture: the aspect falls back; unknown length: ten hours.
    EXPECT_EQ(engine_.Outputs[0].OutputOptions.FrameAspectRatio, "1.3333");
    // Ten hours in milliseconds: 10 * 3600 * 1000 = 36000000.
    EXPECT_EQ(engine_.Outputs[0].OutputOptions.RecordingTime, 36000000);
    RunBatch();
    EXPECT_NE(std::find(progressTexts.begin(), progressTexts.end(), "Loading"),
              progressTexts.end());
    EXPECT_EQ(list_.Text(0, lcProgress), "Done");
}

TEST_F(BatchDriverTest, AnUnsafeScriptPathFailsOnlyThatRow) {
    // The quote would end the quoted path inside the script, so the row is refused before an
    // output is created for it. good.rm needs no script and converts as usual.
    AddRow("bad\".rmvb");
    AddRow("good.rm");
    driver_.ButtonConvertClick();
    RunBatch();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Fail", "Done"}));
    EXPECT_NE(list_.Row(0).FailReason.find("cannot be passed on safely"), std::string::npos);
    ASSERT_EQ(engine_.Outputs.size(), 1u);
    EXPECT_EQ(view_.StartedOutputs[0], out_ + "/good.mp4");
}

// The rows fail at three different stages: opening the input, creating the output and running the
// conversion. Each keeps the reason given at its own stage, and the batch moves on to the next row
// every time.
TEST_F(BatchDriverTest, FailingRowsLetTheBatchContinue) {
    AddRow("open.rm");
    AddRow("output.rm");
    AddRow("run.rm");
    AddRow("fine.rm", true, "00:00:00");
    engine_.FailOpen.insert(in_ + "/open.rm");
    engine_.FailOutput.insert(in_ + "/output.rm");
    engine_.FailRun.insert(in_ + "/run.rm");
    driver_.ButtonConvertClick();
    RunBatch();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Fail", "Fail", "Fail", "Done"}));
    EXPECT_EQ(list_.Row(0).FailReason, in_ + "/open.rm: no such file or directory");
    EXPECT_EQ(list_.Row(1).FailReason, "Frame size must be a multiple of 2");
    EXPECT_EQ(list_.Row(2).FailReason, "Run failed");
    EXPECT_EQ(engine_.RemoveCalls, 1);  // the task without output never starts
    // A length of 00:00:00 counts as unknown and gets the same ten-hour limit as "Unknown".
    EXPECT_EQ(engine_.Outputs.back().OutputOptions.RecordingTime, 36000000);
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"1 of 4 files converted, 3 failed"});
}

TEST_F(BatchDriverTest, AFailingLastRowEndsTheBatchWithItsMessage) {
    AddRow("a.rm");
    engine_.FailOpen.insert(in_ + "/a.rm");
    driver_.ButtonConvertClick();
    // Checked without running the dispatcher: when the only row fails to open, the batch ends and
    // reports within the click itself. The word "file" is singular for a total of one.
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"0 of 1 file converted, 1 failed"});
    EXPECT_FALSE(driver_.BatchActive());
    EXPECT_EQ(list_.Text(0, lcProgress), "Fail");
}

TEST_F(BatchDriverTest, AFormatSettingThatCannotBeReadFailsTheRowAndRemovesItsTask) {
    AddRow("a.rm");
    format_.Throws = true;
    driver_.ButtonConvertClick();
    RunBatch();
    EXPECT_EQ(list_.Text(0, lcProgress), "Fail");
    EXPECT_EQ(list_.Row(0).FailReason, "'' is not a valid integer value");
    // The task already exists when the format's settings throw, so the driver has to take it out
    // of the engine again. Otherwise it would stay there without an output.
    EXPECT_EQ(engine_.RemoveCalls, 1);
    EXPECT_TRUE(engine_.Tasks.empty());
}

TEST_F(BatchDriverTest, AspectChoicesReplaceTheFormatsValue) {
    for (int aspect : {1, 2}) {
        format_.Aspect = aspect;
        // Each pass starts from an empty list, so it converts one row and adds one output: index 0
        // belongs to choice 1 and index 1 to choice 2.
        list_.Clear();
        AddRow("a.rm");
        driver_.ButtonConvertClick();
        RunBatch();
    }
    ASSERT_EQ(engine_.Outputs.size(), 2u);
    EXPECT_EQ(engine_.Outputs[0].OutputOptions.FrameAspectRatio, "4:3");
    EXPECT_EQ(engine_.Outputs[1].OutputOptions.FrameAspectRatio, "16:9");
}

TEST_F(BatchDriverTest, LetterboxedFrameKeepsItsOwnShapeWhateverTheAspectChoice) {
    format_.LetterBox = true;
    // Choice 0 would otherwise give the source's 1.2222, and choices 1 and 2 would give 4:3 and
    // 16:9. With letterboxing on, the ratio is that of the padded frame in all three cases.
    for (int aspect : {0, 1, 2}) {
        format_.Aspect = aspect;
        list_.Clear();
        AddRow("a.rm");
        driver_.ButtonConvertClick();
        RunBatch();
    }
    ASSERT_EQ(engine_.Outputs.size(), 3u);
    for (const auto& output : engine_.Outputs)
        EXPECT_EQ(output.OutputOptions.FrameAspectRatio, "320:240");
}

// The window's way (one row at a time, "Overwrite" on): the old file is replaced only by the
// final rename of a finished conversion; a failed one leaves it, a stopped one replaces it
// with a playable file recorded as partial.
TEST_F(BatchDriverTest, TheWindowsOverwriteReplacesOnlyByTheFinalRename) {
    struct Case {
        const char* what;
        bool fails, stops;
        const char* content;  // of movie.mp4 afterwards
        const char* status;
        bool recordedComplete;
    };
    const Case cases[] = {
        {"finished", false, false, "x", "Done", true},
        {"failed", true, false, "old", "Fail", false},
        {"stopped", false, true, "x", "Abort", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty folder for each case keeps the file and its record from the case before out of
        // this one.
        fs::remove_all(out_);
        fs::create_directories(out_);
        std::ofstream(out_ + "/movie.mp4") << "old";
        list_.Clear();
        AddRow("movie.rm");
        engine_.FailRun.clear();
        if (c.fails) engine_.FailRun.insert(in_ + "/movie.rm");
        // Holds the task so that the old file can be read while the conversion is still under way.
        engine_.Hold = true;
        driver_.SetOverwrite(true);
        driver_.ButtonConvertClick();
        // While it converts, the old file is whole and the engine writes elsewhere.
        ASSERT_EQ(engine_.Outputs.size(), 1u);
        EXPECT_NE(engine_.Outputs[0].Output, out_ + "/movie.mp4");
        // The temporary file lies in the output folder itself, so the final rename stays within
        // one file system and can replace the old file in a single step.
        EXPECT_EQ(fs::path(engine_.Outputs[0].Output).parent_path(), fs::path(out_));
        std::ifstream during(out_ + "/movie.mp4");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(during), {}), "old");
        if (c.stops) driver_.ButtonStopConvertClick();
        engine_.Release();
        RunBatch();
        EXPECT_EQ(Statuses(), std::vector<std::string>{c.status});
        std::ifstream after(out_ + "/movie.mp4");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), c.content);
        const auto record = ReadOutputRecord(out_ + "/movie.mp4");
        // The old file was written without a record, so a failed conversion, which leaves that
        // file in place, must leave none. A stopped one has a record, but one marked as not
        // complete.
        EXPECT_EQ(record.has_value(), !c.fails);
        if (record) {
            EXPECT_EQ(record->Complete, c.recordedComplete);
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out_)) left.push_back(entry.path());
        // Nothing else may remain in the folder, neither the temporary file nor a separate file
        // for the record.
        EXPECT_EQ(left, std::vector<std::string>{out_ + "/movie.mp4"});
        // The next case expects exactly one output, so the ones recorded here are dropped.
        engine_.Outputs.clear();
        engine_.Hold = false;
    }
}

TEST_F(BatchDriverTest, StopAnsweredNoResumesTheBatch) {
    engine_.Hold = true;
    AddRow("a.rm");
    AddRow("b.rm");
    view_.Answer = false;
    driver_.ButtonConvertClick();
    driver_.ButtonStopConvertClick();
    EXPECT_EQ(view_.Questions, std::vector<std::string>{"Stop all conversions?"});
    EXPECT_EQ(engine_.PauseCalls, 1);
    EXPECT_EQ(engine_.ResumeCalls, 1);
    EXPECT_TRUE(driver_.Converting());
    // Hold stays on for the whole batch, so b.rm would also wait when its turn comes. Calling
    // Release on every pass lets go of whichever row is running by then.
    ASSERT_TRUE(dispatcher_.RunUntil(
        [&] {
            engine_.Release();
            return !driver_.BatchActive() && !driver_.TasksRunning();
        },
        20000));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Done", "Done"}));
}

TEST_F(BatchDriverTest, StopAnsweredYesAbortsAndStartsNothingMore) {
    engine_.Hold = true;
    AddRow("a.rm");
    AddRow("b.rm");
    driver_.ButtonConvertClick();
    driver_.ButtonStopConvertClick();
    EXPECT_TRUE(driver_.StopRequested());
    EXPECT_FALSE(driver_.Converting());
    EXPECT_FALSE(driver_.TimerEnabled());
    EXPECT_EQ(view_.EnableCount, 1);
    // The window is enabled again before the task has really ended. The "Abort" status comes later
    // through the dispatcher, and the held task needs no Release to get there.
    RunBatch();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Abort", ""}));
    EXPECT_TRUE(view_.Messages.empty());  // no "All Conversions Completed" after a stop
    EXPECT_EQ(engine_.Outputs.size(), 1u);
}

TEST_F(BatchDriverTest, ALateEndOfAStoppedBatchNeverMarksTheNextOne) {
    engine_.Hold = true;
    AddRow("a.rm");
    driver_.ButtonConvertClick();
    driver_.ButtonStopConvertClick();
    // Start again before the stopped task's events were handled.
    engine_.Hold = false;
    // The stopped task's end is still waiting in the dispatcher when the new batch begins on the
    // same row. If it were matched by row alone, it would turn the new conversion's status into
    // "Abort".
    driver_.ButtonConvertClick();
    EXPECT_TRUE(driver_.Converting());
    RunBatch();
    EXPECT_EQ(list_.Text(0, lcProgress), "Done");
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"All Conversions Completed"});
}

TEST_F(BatchDriverTest, ProgressTextsAndTheirLimits) {
    AddRow("a.rm");
    driver_.ButtonConvertClick();
    struct Case {
        int current, total, frame;
        int64_t size;
        const char* progress;
        const char* frames;
        const char* sizeText;
    };
    const Case cases[] = {
        {1500, 3000, 10, 2500, "50%", "10", "File Size : 2 KBytes"},  // 2.5 rounds to even
        {4000, 3000, 11, 3500, "100%", "11", "File Size : 4 KBytes"},
        {1500, 0, -1, 499, "0%", " ", "File Size : 0 KBytes"},  // unknown total: no division
        {1500, -1, 7, 1500, "0%", "7", "File Size : 2 KBytes"},
    };
    for (const Case& c : cases) {
        // Events are passed in directly and the dispatcher is not run, so the texts come from
        // these numbers and not from the fake engine's own events. 1500 of 3000 gives 50%, and
        // 4000 of 3000 would be 133% but stops at 100%. A total of 0 or -1 gives 0%, and a frame
        // of -1 gives a blank. Sizes are divided by 1000: 3500 is 3.5 and becomes 4, and 499
        // becomes 0.
        driver_.EngineProgress({0, c.frame, 25, c.current, 1.0f, 1.0f, c.size, c.total});
        EXPECT_EQ(list_.Text(0, lcProgress), c.progress);
        EXPECT_EQ(list_.Text(0, lcFrames), c.frames);
        EXPECT_EQ(view_.StatusText1, c.sizeText);
    }
    // The batch is left unfinished here, so its task is cleared away before the fixture is
    // destroyed.
    engine_.ClearTasks();
}

TEST_F(BatchDriverTest, SeveralAtOnceConvertsEveryCheckedRowAndMapsEventsToRows) {
    driver_.SetConcurrency(2);
    AddRow("a.rm");
    AddRow("b.rm", false);
    AddRow("c.rm");
    AddRow("d.rm");
    AddRow("e.rm");
    AddRow("f.rm");
    engine_.FailOutput.insert(in_ + "/c.rm");
    engine_.FailRun.insert(in_ + "/d.rm");
    // A row whose settings cannot be read fails alone; the rows before it still run.
    FileRow unreadable = list_.Row(4);
    format_.ThrowForWidth = 13;
    // Deleting index 4 and adding the copy moves e.rm to the end, so f.rm becomes row 4 and the
    // unreadable row is row 5. The expected statuses follow that order.
    list_.Delete(4);
    unreadable.Source.Width = 13;
    list_.Add(unreadable);
    driver_.ButtonConvertClick();
    RunBatch();
    EXPECT_TRUE(engine_.StartCalls.empty());  // each task is started on its own
    // Of the five checked rows, c.rm has no output and e.rm no settings, so three tasks run: a.rm,
    // d.rm and f.rm. d.rm then fails while running, which leaves 2 converted and 3 failed.
    EXPECT_EQ(engine_.RunCalls, 3);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Done", "", "Fail", "Fail", "Done", "Fail"}));
    EXPECT_EQ(list_.Row(3).FailReason, "Run failed");
    EXPECT_EQ(list_.Row(5).FailReason, "'' is not a valid integer value");
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"2 of 5 files converted, 3 failed"});
    EXPECT_EQ(view_.EnableCount, 1);
}

TEST_F(BatchDriverTest, QueuedRowsGetATaskOnlyWhenAWorkerIsFree) {
    for (int jobs : {1, 2, 3}) {
        FakeEngine engine;
        // A driver and engine for each job count keep the engine's counters separate. The list,
        // view and dispatcher are shared with the fixture's driver, which stays idle in this test.
        BatchDriver driver(list_, engine, format_, view_, dispatcher_);
        driver.SetOutputFolder(out_);
        driver.SetConcurrency(jobs);
        driver.SetStartAtOnce(true);
        list_.Clear();
        for (int i = 0; i < 7; ++i) AddRow("q" + std::to_string(i) + ".rm");
        view_.Messages.clear();
        engine.Hold = true;
        driver.ButtonConvertClick();
        // Nothing is opened or created for a row before its turn.
        EXPECT_EQ(engine.Outputs.size(), static_cast<size_t>(jobs)) << jobs;
        EXPECT_EQ(engine.Tasks.size(), static_cast<size_t>(jobs)) << jobs;
        ASSERT_TRUE(dispatcher_.RunUntil(
            [&] {
                engine.Release();
                return !driver.BatchActive() && !driver.TasksRunning();
            },
            20000));
        EXPECT_EQ(Statuses(), std::vector<std::string>(7, "Done")) << jobs;
        EXPECT_EQ(engine.RunCalls, 7);
        // The peak equals the number of jobs, so an ended task is freed before the next row gets
        // its own. Adding first and freeing afterwards would show jobs + 1.
        EXPECT_EQ(engine.MostTasksListed, static_cast<size_t>(jobs)) << jobs;
        EXPECT_LE(engine.MostRunning(), jobs);
        EXPECT_TRUE(engine.Tasks.empty());  // every ended task was freed
        EXPECT_EQ(view_.Messages, std::vector<std::string>{"All Conversions Completed"});
        // The batch ended on the last task's end: no timer tick is left to come.
        EXPECT_FALSE(driver.TimerEnabled());
        // The driver is destroyed at the end of this pass while the dispatcher lives on, so
        // nothing may be left waiting that would call into it.
        EXPECT_EQ(dispatcher_.PendingCount(), 0) << jobs;
    }
}

TEST_F(BatchDriverTest, StoppingAQueuedBatchStartsNoQueuedRow) {
    driver_.SetConcurrency(2);
    engine_.Hold = true;
    for (const char* name : {"a.rm", "b.rm", "c.rm", "d.rm"}) AddRow(name);
    driver_.ButtonConvertClick();
    driver_.ButtonStopConvertClick();
    RunBatch();
    // Only the two rows that had a task are marked. The queued ones keep an empty status, as if
    // the batch had not reached them.
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Abort", "Abort", "", ""}));
    EXPECT_EQ(engine_.Outputs.size(), 2u);
    EXPECT_TRUE(view_.Messages.empty());
}

TEST_F(BatchDriverTest, ClosingIsRefusedWhileConverting) {
    engine_.Hold = true;
    AddRow("a.rm");
    driver_.ButtonConvertClick();
    EXPECT_FALSE(driver_.FormCloseQuery());
    driver_.ButtonStopConvertClick();
    // Closing is allowed as soon as the stop is confirmed, without waiting for the task to end.
    EXPECT_TRUE(driver_.FormCloseQuery());
    engine_.ClearTasks();
}

// Pausing holds the running rows and starts no other until Resume, one at a time and several
// at once alike; the position counts what has ended meanwhile.
TEST_F(BatchDriverTest, APausedBatchStartsNoRowUntilResumed) {
    for (const int jobs : {1, 2}) {
        FakeEngine engine;
        BatchDriver driver(list_, engine, format_, view_, dispatcher_);
        driver.SetOutputFolder(out_);
        driver.SetConcurrency(jobs);
        list_.Clear();
        for (int i = 0; i < 5; ++i) AddRow("p" + std::to_string(i) + ".rm");
        view_.Messages.clear();
        engine.Hold = true;
        driver.ButtonConvertClick();
        EXPECT_EQ(driver.Position().Files, 5);
        EXPECT_EQ(driver.Position().Running, jobs) << jobs;
        driver.PauseBatch();
        EXPECT_TRUE(driver.Paused());
        // Stop answered No leaves the batch paused.
        view_.Answer = false;
        driver.ButtonStopConvertClick();
        view_.Answer = true;
        // Stop pauses the engine for its question, and answering No normally resumes it. Here the
        // pause was the user's own, so the driver must not lift it.
        EXPECT_EQ(engine.ResumeCalls, 0);
        EXPECT_TRUE(driver.Paused());
        // The held rows end; the timer ticks on, and still nothing else starts.
        engine.Release();
        // The condition is never met, so this simply runs the loop for a full second, long enough
        // for a wrongly started row to show up.
        dispatcher_.RunUntil([] { return false; }, 1000);
        EXPECT_EQ(engine.Outputs.size(), static_cast<size_t>(jobs)) << jobs;
        EXPECT_EQ(driver.Position().Ended, jobs) << jobs;
        EXPECT_EQ(driver.Position().Running, 0) << jobs;
        // Ended rows count in full and waiting ones not at all: 1 of 5 is 0.2 with one job, and 2
        // of 5 is 0.4 with two.
        EXPECT_DOUBLE_EQ(driver.Position().Fraction, jobs / 5.0);
        EXPECT_TRUE(driver.BatchActive());
        // Cleared before resuming so that the remaining rows run through without a Release for
        // each.
        engine.Hold = false;
        driver.ResumeBatch();
        EXPECT_EQ(engine.ResumeCalls, 1);
        ASSERT_TRUE(dispatcher_.RunUntil(
            [&] { return !driver.BatchActive() && !driver.TasksRunning(); }, 20000));
        EXPECT_EQ(Statuses(), std::vector<std::string>(5, "Done")) << jobs;
        EXPECT_EQ(driver.Position().Fraction, 1.0);
        EXPECT_FALSE(driver.Paused());
    }
}

TEST_F(BatchDriverTest, ABatchWhoseLastRowsEndWhilePausedEndsAsUsual) {
    for (const int jobs : {1, 2}) {
        FakeEngine engine;
        BatchDriver driver(list_, engine, format_, view_, dispatcher_);
        driver.SetOutputFolder(out_);
        driver.SetConcurrency(jobs);
        list_.Clear();
        // As many rows as jobs, so all of them are running when the pause comes and none is
        // waiting for Resume. The batch has to end on its own, because nobody may ever press
        // Resume.
        for (int i = 0; i < jobs; ++i) AddRow("l" + std::to_string(i) + ".rm");
        view_.Messages.clear();
        engine.Hold = true;
        driver.ButtonConvertClick();
        driver.PauseBatch();
        engine.Release();
        ASSERT_TRUE(dispatcher_.RunUntil(
            [&] { return !driver.BatchActive() && !driver.TasksRunning(); }, 20000))
            << jobs;
        EXPECT_EQ(view_.Messages, std::vector<std::string>{"All Conversions Completed"});
        EXPECT_FALSE(driver.Paused());
        // Pausing without a batch does nothing.
        driver.PauseBatch();
        EXPECT_FALSE(driver.Paused());
        EXPECT_EQ(engine.PauseCalls, 1);
        // The next batch is not held by the old pause.
        engine.Hold = false;
        driver.ButtonConvertClick();
        // The engine was paused once in the first batch and must be resumed once by now. Left
        // paused, it would hold the rows of this batch.
        EXPECT_EQ(engine.ResumeCalls, 1);
        ASSERT_TRUE(dispatcher_.RunUntil(
            [&] { return !driver.BatchActive() && !driver.TasksRunning(); }, 20000));
    }
}

// Stop pauses the engine while it asks; a confirmed Stop, of a batch the user had paused or
// not, leaves the engine resumed, so the next batch runs with its stall watch on.
TEST_F(BatchDriverTest, AConfirmedStopLeavesTheEngineResumed) {
    for (const bool pausedFirst : {false, true}) {
        FakeEngine engine;
        BatchDriver driver(list_, engine, format_, view_, dispatcher_);
        driver.SetOutputFolder(out_);
        list_.Clear();
        AddRow("s.rm");
        engine.Hold = true;
        driver.ButtonConvertClick();
        if (pausedFirst) driver.PauseBatch();
        driver.ButtonStopConvertClick();
        // One resume in both cases: Stop does not resume twice when the user had already paused.
        // This differs from a Stop answered No, which leaves a paused batch as it is.
        EXPECT_EQ(engine.ResumeCalls, 1) << pausedFirst;
        EXPECT_FALSE(driver.Paused());
        // No Release is called, because the confirmed stop itself ends the held task.
        ASSERT_TRUE(dispatcher_.RunUntil(
            [&] { return !driver.BatchActive() && !driver.TasksRunning(); }, 20000));
    }
}

}  // namespace
}  // namespace vellasto
