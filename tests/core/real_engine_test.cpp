// The batch driver, the file list and the profiles' settings on the real engine and probe,
// with small generated fixtures; outputs checked with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/core/batch_driver.h"
#include "app/core/engine_batch_engine.h"
#include "app/core/file_adding.h"
#include "app/core/list_texts.h"
#include "app/core/profile_format_choice.h"
#include "app/core/worker_batch_engine.h"
#include "codecs/codec_libraries.h"
#include "engine/ffmpeg_engine.h"
#include "engine/loop_dispatcher.h"
#include "profiles/format_list.h"
#include "profiles/settings_model.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// Run on the in-process engine (false) and on worker processes (true): the driver must see
// the same events either way.
class RealEngineBatch : public ::testing::TestWithParam<bool> {
protected:
    // The fixture's members already exist here. A failed ASSERT in SetUp makes the framework skip
    // the test body, so no test runs on an engine without its libraries.
    void SetUp() override {
        test::RequireCodecLibraries();
        ASSERT_TRUE(engine_.LoadLibraries(DefaultCodecFolder(), true)) << engine_.LastError();
        model_.SelectOutputFormat(std::string_view("MP4 - MPEG4 Video (*.mp4)"));
        // The presets belong to the chosen format, so they are applied after the selection. Tests
        // that change the format repeat both steps in this order.
        model_.ApplyQualityPresets();
        driver_.SetOutputFolder(out_);
        driver_.SetScriptFolder(test::TempDir("real-scripts") + "/$$7777a/");
    }

    // Goes through the same action as the button, with a lambda in place of the file dialog.
    void Add(const std::vector<std::string>& files) {
        actions_.ButtonAddFileClick([&] { return files; }, model_.OutputExt());
    }

    // The batch goes on only while the dispatcher runs, so the click alone finishes nothing. Both
    // conditions are awaited because the batch and its tasks are tracked separately. A failed
    // ASSERT here leaves just this helper, not the calling test.
    void RunBatch() {
        driver_.ButtonConvertClick();
        ASSERT_TRUE(dispatcher_.RunUntil(
            [&] { return !driver_.BatchActive() && !driver_.TasksRunning(); }, 60000));
        // Handles what is still queued after the last task, so the view and the list are up to
        // date when the test reads them.
        dispatcher_.RunPending();
    }

    std::vector<std::string> Statuses() const {
        std::vector<std::string> result;
        for (int i = 0; i < list_.Count(); ++i) result.push_back(list_.Text(i, lcProgress));
        return result;
    }

    // The output takes its name from the input, so copying under a chosen name fixes what will
    // appear in the output folder.
    std::string Copy(const std::string& source, const std::string& name) {
        const std::string path = in_ + "/" + name;
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        return path;
    }

    std::string in_ = test::TempDir("real-in");
    std::string out_ = test::TempDir("real-out");
    std::string video_ = test::SmallRmVideo();
    std::string audio_ = test::SmallRaAudio();
    // The order of these members matters: the later ones hold references to the earlier ones, and
    // destruction runs in reverse, so the driver and the actions go before the list, engines and
    // dispatcher they use.
    LoopDispatcher dispatcher_;
    TFFmpegEngine engine_{dispatcher_};
    SettingsModel model_;
    FileList list_;
    // Both branches need a common type, so the first is converted to the base pointer explicitly
    // and the second follows. engine_ is needed in either mode, because the actions use its probe.
    std::unique_ptr<BatchEngine> batchEngine_ =
        GetParam()
            ? std::unique_ptr<BatchEngine>(std::make_unique<WorkerBatchEngine>(WorkerSettings{}))
            : std::make_unique<EngineBatchEngine>(engine_);
    ProfileFormatChoice format_{model_};
    test::FakeView view_;
    BatchDriver driver_{list_, *batchEngine_, format_, view_, dispatcher_};
    FileListActions actions_{list_, driver_, engine_.Probe()};
};

TEST_P(RealEngineBatch, AddingFilesFillsTheColumns) {
    const std::string bad = in_ + "/bad.rm";
    std::ofstream(bad) << "not a media file at all";
    Add({video_, audio_, bad, in_ + "/missing.rm", video_});
    ASSERT_EQ(list_.Count(), 5);
    const auto& row = list_.Row(0);
    EXPECT_EQ(row.Caption, video_);
    EXPECT_TRUE(row.Checked);
    // Columns leaves out the caption, so its six texts are size, frame rate, duration, output,
    // progress and frames.
    EXPECT_EQ(row.Columns,
              (std::array<std::string, 6>{"176x144", "25", "00:00:02", "MP4", "", ""}));
    // A file with sound but no video gets a single blank for size and rate, unlike the empty texts
    // of a file that could not be read.
    EXPECT_EQ(list_.Row(1).Columns,
              (std::array<std::string, 6>{" ", " ", "00:00:02", "MP4", "", ""}));
    // The garbage file and the missing one still get rows, so the user can see which files failed.
    // They stay checked and would take part in a batch.
    for (int i : {2, 3}) {
        EXPECT_EQ(list_.Row(i).Columns, (std::array<std::string, 6>{"", "", "", "", "Error", ""}));
        EXPECT_TRUE(list_.Row(i).Checked);
    }
    EXPECT_EQ(list_.Text(4, lcVideoSize), "176x144");  // the same file twice: two rows
    EXPECT_FALSE(list_.AddFilesBusy());
}

TEST_P(RealEngineBatch, CheckedRowsOneAndThreeOfFourWithAFailingRow) {
    const std::string bad = in_ + "/bad.rm";
    std::ofstream(bad) << "garbage";
    Add({Copy(video_, "one.rm"), Copy(video_, "two.rm"), bad, Copy(audio_, "four.ra")});
    // Indexes start at 0, so this leaves the first row and the garbage file to be converted.
    list_.SetChecked(1, false);
    list_.SetChecked(3, false);
    RunBatch();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Done", "", "Fail", ""}));
    EXPECT_FALSE(list_.Row(2).FailReason.empty());
    // The clip lasts two seconds at 25 frames a second: 2 * 25 = 50.
    EXPECT_EQ(list_.Text(0, lcFrames), "50");
    EXPECT_NEAR(std::stod(test::Probe(out_ + "/one.mp4", "format=duration").at(0)), 2.0, 0.3);
    EXPECT_FALSE(fs::exists(out_ + "/two.mp4"));
    // The total counts the checked rows, 2, and not the 4 in the list.
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"1 of 2 files converted, 1 failed"});
    EXPECT_EQ(view_.EnableCount, 1);
}

TEST_P(RealEngineBatch, NumberedNamesThenOverwrite) {
    Add({Copy(video_, "movie.rm")});
    std::ofstream(out_ + "/movie.mp4") << "old";
    RunBatch();
    EXPECT_TRUE(fs::exists(out_ + "/movie-1.mp4"));
    // The row is still checked after "Done", so a second click converts it again, and with
    // movie.mp4 and movie-1.mp4 taken it lands on movie-2.mp4.
    RunBatch();
    EXPECT_TRUE(fs::exists(out_ + "/movie-2.mp4"));
    // Still the three bytes of "old": neither run touched the file that was there first.
    EXPECT_EQ(fs::file_size(out_ + "/movie.mp4"), 3u);
    driver_.SetOverwrite(true);
    RunBatch();
    // Far more than three bytes, so the old content was replaced, and no movie-3.mp4 appears
    // beside it.
    EXPECT_GT(fs::file_size(out_ + "/movie.mp4"), 1000u);
    EXPECT_FALSE(fs::exists(out_ + "/movie-3.mp4"));
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Done"});
}

TEST_P(RealEngineBatch, RmvbThroughItsScriptAtTwentyFiveFrames) {
    Add({Copy(video_, "clip.RMVB")});
    RunBatch();
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Done"});
    EXPECT_EQ(test::Probe(out_ + "/clip.mp4", "stream=r_frame_rate").at(0), "25/1");
}

TEST_P(RealEngineBatch, StopAnsweredNoThenYes) {
    // Forty seconds of video keep the conversion busy long enough for both questions to be asked
    // while it runs.
    const std::string longVideo =
        test::MakeFixture("long_rv20_ac3_40s.rm",
                          "-f lavfi -i testsrc=size=640x352:rate=25:duration=40 "
                          "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=40 "
                          "-c:v rv20 -b:v 800k -c:a ac3 -b:a 64k -ac 2 -f rm");
    Add({Copy(longVideo, "long.rm"), Copy(video_, "after.rm")});
    driver_.ButtonConvertClick();
    // Wait for the first progress, then ask to stop and say No: it carries on.
    ASSERT_TRUE(dispatcher_.RunUntil([&] { return !list_.Text(0, lcFrames).empty(); }, 60000));
    // Set before the click, because the driver takes the answer while it handles the click.
    view_.Answer = false;
    driver_.ButtonStopConvertClick();
    EXPECT_EQ(view_.Questions, std::vector<std::string>{"Stop all conversions?"});
    EXPECT_TRUE(driver_.Converting());
    const std::string framesBefore = list_.Text(0, lcFrames);
    // A change in the frame count proves that the conversion went on after the No, which
    // Converting() alone would not.
    ASSERT_TRUE(
        dispatcher_.RunUntil([&] { return list_.Text(0, lcFrames) != framesBefore; }, 60000));
    // Now Yes: the running file ends as "Abort", complete; the next one never starts.
    view_.Answer = true;
    driver_.ButtonStopConvertClick();
    ASSERT_TRUE(dispatcher_.RunUntil(
        [&] { return !driver_.BatchActive() && !driver_.TasksRunning(); }, 60000));
    dispatcher_.RunPending();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Abort", ""}));
    // A stopped batch gives no closing summary, unlike one that runs to its end.
    EXPECT_TRUE(view_.Messages.empty());
    // The part written before the stop is finished into a proper file: ffprobe can open it and
    // reads a duration above zero.
    EXPECT_GT(std::stod(test::Probe(out_ + "/long.mp4", "format=duration").at(0)), 0.0);
    EXPECT_FALSE(fs::exists(out_ + "/after.mp4"));
}

TEST_P(RealEngineBatch, RemoveAndClearAreIgnoredWhileABatchRuns) {
    Add({video_, audio_});
    driver_.ButtonConvertClick();
    // The loop has not run since the click, so these calls meet a batch that is still active.
    actions_.ClearAllItems();
    actions_.DeleteSelectedItem(0);
    EXPECT_EQ(list_.Count(), 2);
    // Adding is refused too.
    EXPECT_EQ(actions_.ButtonAddFileClick([&] { return std::vector<std::string>{video_}; }, "MP4"),
              -1);
    ASSERT_TRUE(dispatcher_.RunUntil(
        [&] { return !driver_.BatchActive() && !driver_.TasksRunning(); }, 60000));
    EXPECT_EQ(list_.Text(0, lcProgress), "Done");
    // The same calls work once the batch is over, which shows that it was the running batch that
    // blocked them.
    actions_.DeleteSelectedItem(0);
    EXPECT_EQ(list_.Count(), 1);
    actions_.ClearAllItems();
    EXPECT_EQ(list_.Count(), 0);
}

// Linux lists a process's open descriptors in this folder. The count includes the one used for the
// listing itself, which cancels out when two counts are subtracted.
int OpenFileCount() {
    return static_cast<int>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A long list with two at once: each row's files are opened only when a worker takes it, so
// the open files stay a handful however long the list is.
TEST_P(RealEngineBatch, AQueuedBatchKeepsAHandfulOfFilesOpen) {
    std::vector<std::string> files;
    // Forty different names give forty outputs, and more rows than the allowed number of open
    // files.
    for (int i = 0; i < 40; ++i) files.push_back(Copy(audio_, "q" + std::to_string(i) + ".ra"));
    ASSERT_TRUE(model_.SelectOutputFormat(std::string_view("WAV - Waveform Audio (*.wav)")));
    model_.ApplyQualityPresets();
    Add(files);
    driver_.SetConcurrency(2);
    // Taken after the files were added, so what adding leaves open is not charged to the batch.
    const int before = OpenFileCount();
    int most = before;
    driver_.ButtonConvertClick();
    ASSERT_TRUE(dispatcher_.RunUntil(
        [&] {
            // Sampled whenever the loop checks its condition, so the value is the highest count
            // seen during the run and not just the one at its end.
            most = std::max(most, OpenFileCount());
            return !driver_.BatchActive() && !driver_.TasksRunning();
        },
        120000));
    dispatcher_.RunPending();
    EXPECT_EQ(Statuses(), std::vector<std::string>(40, "Done"));
    // Opening every input up front would take at least 40 descriptors. Two running rows have to
    // stay within 12, whatever the list's length.
    EXPECT_LE(most - before, 12);
    EXPECT_EQ(engine_.TaskCount(), 0);  // every ended task was freed
    EXPECT_EQ(view_.Messages, std::vector<std::string>{"All Conversions Completed"});
}

// Every format the list offers, with the settings it selects, is accepted and converts.
TEST_P(RealEngineBatch, EveryOfferedFormatConverts) {
    const std::string tiny =
        test::MakeFixture("core_tiny_rv20_ac3.rm",
                          "-f lavfi -i testsrc=size=176x144:rate=25:duration=1 "
                          "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                          "-c:v rv20 -b:v 200k -c:a ac3 -b:a 64k -ac 2 -f rm");
    Add({tiny});
    driver_.SetConcurrency(1);
    // The index runs over separators too, because the model selects by position in the full list.
    // Skipping them without counting would shift every later format.
    for (size_t index = 0; index < FormatListLines.size(); ++index) {
        if (IsSeparatorLine(FormatListLines[index])) continue;
        ASSERT_TRUE(model_.SelectOutputFormat(static_cast<int>(index)));
        model_.ApplyQualityPresets();
        RunBatch();
        // The single row is reused for each format, so the message names the format and the
        // reason: the row itself would not tell which one failed.
        EXPECT_EQ(list_.Text(0, lcProgress), "Done")
            << FormatListLines[index] << ": " << list_.Row(0).FailReason;
    }
}

// Bool() supplies false and then true, so each test runs once in process and once on workers, with
// the mode in its name.
INSTANTIATE_TEST_SUITE_P(Engines, RealEngineBatch, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Worker" : "InProcess");
                         });

}  // namespace
}  // namespace vellasto
