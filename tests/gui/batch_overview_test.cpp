// The batch at a glance on a scripted engine: which file, the time left, Pause/Resume, the
// Stop buttons, "Open Output Folder"; the conversion settings of the options dialog; the
// message after an unreadable settings file; and adding files in the background.
#include <QSignalSpy>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/core/batch_driver.h"
#include "app/core/list_texts.h"
#include "app/core/worker_store_settings.h"
#include "app/gui/batch_overview_bar.h"
#include "app/gui/options_dialog.h"
#include "gui_test_support.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

namespace {

void AddRows(TForm1& w, int count) {
    const std::string folder = TempDir("gui-overview-in");
    for (int i = 0; i < count; ++i) {
        FileRow row;
        row.Caption = folder + "/clip-" + std::to_string(i) + ".rm";
        std::ofstream(row.Caption) << "x";
        row.Columns = {"320x240", "25", "00:00:02", w.Model().OutputExt(), "", ""};
        row.Checked = true;
        w.List().Add(row);
    }
}

void ChooseFolder(WindowUnderTest& w, const std::string& folder) {
    w.Dialogs.FolderChoice = QString::fromStdString(folder);
    w->ButtonBrowseForFolderClick();
    w.Dialogs.FolderChoice.reset();
}

FakeEngine* Holding(FakeEngine& engine) {
    engine.Hold = true;
    return &engine;
}

QString OverviewText(TForm1& w) {
    return w.Overview().LabelOverview->text();
}

}  // namespace

class BatchOverviewTest : public QObject {
    Q_OBJECT
private slots:
    void TheOverviewFollowsTheBatchAndPauseHoldsIt() {
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(Holding(engine));
        double now = 0.0;
        w->Overview().SetClock([&] { return now; });
        // Idle, Stop has nothing to stop.
        QVERIFY(!w->ButtonStopConvert->isEnabled());
        QVERIFY(!w->ButtonStopSmall->isEnabled());
        QVERIFY(w->Overview().ButtonPause->isHidden());

        const std::string out = TempDir("gui-overview-out");
        ChooseFolder(w, out);
        AddRows(*w, 3);
        w->ButtonConvertClick();
        QVERIFY(w->ButtonStopConvert->isEnabled());
        QVERIFY(w->ButtonStopSmall->isEnabled());
        QVERIFY(!w->Overview().ButtonPause->isHidden());
        QVERIFY(w->Overview().ButtonOpenOutputFolder->isHidden());
        // No estimate before anything is done.
        QCOMPARE(OverviewText(*w), QString("File 1 of 3"));

        // The first file ends after 30 s: a third of the batch, so a minute is left.
        engine.Release();
        QVERIFY(WaitFor([&] { return w->Driver().Tally().Total() == 1; }));
        now = 30.0;
        w->Overview().Refresh();
        QVERIFY(OverviewText(*w).endsWith(QString::fromUtf8("\u2014 about 1 min left")));

        // Pause: the running file is held and no other starts, however long it lasts.
        QVERIFY(WaitFor([&] { return w->Driver().Position().Running == 1; }));
        QCOMPARE(OverviewText(*w).left(11), QString("File 2 of 3"));
        w->Overview().ButtonPause->click();
        QCOMPARE(engine.PauseCalls, 1);
        QCOMPARE(w->Overview().ButtonPause->text(), QString("Resume"));
        QCOMPARE(OverviewText(*w), QString::fromUtf8("Paused \u2014 File 2 of 3"));
        engine.Release();
        QVERIFY(WaitFor([&] { return w->Driver().Tally().Total() == 2; }));
        QTest::qWait(700);  // three timer ticks of the driver
        QCOMPARE(engine.Outputs.size(), size_t{2});
        now = 1030.0;

        // Resume: the time paused does not count against the estimate.
        engine.Hold = false;
        w->Overview().ButtonPause->click();
        QCOMPARE(engine.ResumeCalls, 1);
        QCOMPARE(w->Overview().ButtonPause->text(), QString("Pause"));
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));

        // The end: Stop is off again, and the output folder can be opened.
        QVERIFY(!w->ButtonStopConvert->isEnabled());
        QVERIFY(!w->ButtonStopSmall->isEnabled());
        QVERIFY(w->Overview().ButtonPause->isHidden());
        QVERIFY(!w->Overview().ButtonOpenOutputFolder->isHidden());
        QCOMPARE(OverviewText(*w), QString("All Conversions Completed"));
        w->Overview().ButtonOpenOutputFolder->click();
        QCOMPARE(w.Dialogs.OpenedUrls, QStringList{QString::fromStdString(out)});

        // A folder gone meanwhile is said, not handed to the desktop.
        w->EditOutputFolder->setText(QString::fromStdString(out + "/gone"));
        w->OpenOutputFolderClick();
        QCOMPARE(w.Dialogs.OpenedUrls.size(), 1);
        QVERIFY(w.Dialogs.Informations.last().contains("cannot be opened"));
    }

    void StopWhilePausedAsksAndAnswerNoKeepsThePause() {
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(Holding(engine));
        ChooseFolder(w, TempDir("gui-overview-out"));
        AddRows(*w, 2);
        w->ButtonConvertClick();
        w->PauseBatchClick();
        w.Dialogs.Answer = false;
        w->ButtonStopConvertClick();
        QCOMPARE(w.Dialogs.Confirmations, QStringList{"Stop all conversions?"});
        QCOMPARE(engine.ResumeCalls, 0);
        QVERIFY(w->Driver().Paused());
        w.Dialogs.Answer = true;
        w->ButtonStopConvertClick();
        engine.Release();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        QVERIFY(!w->Overview().ButtonOpenOutputFolder->isHidden());
        QCOMPARE(w->Overview().ButtonPause->text(), QString("Pause"));
    }

    void SeveralAtOnceShowEachRunningRowsProgress() {
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(Holding(engine));
        TForm4& options = w->OptionsDialog();
        QCOMPARE(options.SpinSimultaneous->value(), 1);
        QCOMPARE(options.SpinSimultaneous->minimum(), 1);
        QCOMPARE(options.SpinSimultaneous->maximum(), MaxSimultaneousConversions());
        if (MaxSimultaneousConversions() < 2) QSKIP("one processor core: one at a time only");
        options.SpinSimultaneous->setValue(2);
        QCOMPARE(w->Driver().Concurrency(), 2);
        ChooseFolder(w, TempDir("gui-overview-out"));
        AddRows(*w, 3);
        w->ButtonConvertClick();
        QVERIFY(!options.SpinSimultaneous->isEnabled());  // the running batch keeps its count
        QCOMPARE(OverviewText(*w), QString::fromUtf8("Files 1\u20132 of 3"));
        // Both running rows show their own progress; the bar shows the batch's.
        ProgressFigures first{0, 10, 25, 750, 2.0f, 300.0f, 1000, 3000};
        ProgressFigures second{1, 20, 25, 1500, 2.0f, 300.0f, 1000, 3000};
        w->Driver().EngineProgress(first);
        w->Driver().EngineProgress(second);
        QCOMPARE(w->List().Text(0, lcProgress), std::string("25%"));
        QCOMPARE(w->List().Text(1, lcProgress), std::string("50%"));
        QCOMPARE(w->ProgressBar1->value(), 25);
        QCOMPARE(w->List().Text(2, lcProgress), std::string());
        engine.Hold = false;
        engine.Release();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        QCOMPARE(engine.MostRunning(), 2);
        QVERIFY(options.SpinSimultaneous->isEnabled());
    }

    void ConversionSettingsAreStoredAndComeBack() {
        TempConfig config;
        {
            WindowUnderTest w;
            TForm4& options = w->OptionsDialog();
            QCOMPARE(options.SpinStallTimeout->value(), 60);
            QCOMPARE(options.SpinWorkerMemory->value(), 4096);
            options.SpinStallTimeout->setValue(15);
            options.SpinWorkerMemory->setValue(0);  // no limit
            options.SpinSimultaneous->setValue(MaxSimultaneousConversions());
            QCOMPARE(w.Store->ReadInteger("Stall Timeout"), std::optional<int32_t>(15));
            QCOMPARE(w.Store->ReadInteger("Worker Memory MB"), std::optional<int32_t>(0));
            QVERIFY(w->close());
        }
        WindowUnderTest again;
        TForm4& options = again->OptionsDialog();
        QCOMPARE(options.SpinStallTimeout->value(), 15);
        QCOMPARE(options.SpinWorkerMemory->value(), 0);
        QCOMPARE(options.SpinWorkerMemory->text(), QString("No limit"));
        QCOMPARE(options.SpinSimultaneous->value(), MaxSimultaneousConversions());
        QCOMPARE(again->Driver().Concurrency(), MaxSimultaneousConversions());
    }

    void AnUnreadableSettingsFileIsSaidOnceAtStart() {
        TempConfig config;
        config.Write("{ this is not json");
        {
            WindowUnderTest w;
            QVERIFY(WaitFor([&] { return !w.Dialogs.Informations.isEmpty(); }));
            const QString kept = QString::fromStdString(config.SettingsPath() + ".bad");
            QCOMPARE(w.Dialogs.Informations, QStringList{QString(kMsgSettingsFileKept).arg(kept)});
            QVERIFY(QFileInfo::exists(kept));
            QVERIFY(w->close());
        }
        // The next start reads the defaults written back: nothing to say.
        WindowUnderTest again;
        QTest::qWait(50);
        QVERIFY(again.Dialogs.Informations.isEmpty());
    }

    // A file whose probe never answers holds up neither the window nor the files before it;
    // Cancel ends the adding at once and keeps the rows added.
    void AddingRunsInTheBackgroundAndCancelKeepsTheRows() {
        TempConfig config;
        WindowUnderTest w;
        const std::string folder = TempDir("gui-adding");
        for (const char* name : {"a.rm", "slow.rm", "c.rm"})
            std::ofstream(folder + "/" + name) << "not media";
        setenv("VELLASTO_WORKER_FAULT", "probe-hang:/slow.rm", 1);
        w.Dialogs.FileChoice = {QString::fromStdString(folder + "/a.rm"),
                                QString::fromStdString(folder + "/slow.rm"),
                                QString::fromStdString(folder + "/c.rm")};
        w->ButtonAddFileClick();
        QVERIFY(w->List().AddFilesBusy());
        QVERIFY(WaitFor([&] { return w->List().Count() == 1; }, 30000));
        QCOMPARE(w->List().Text(0, lcProgress), std::string("Error"));
        QCOMPARE(OverviewText(*w), QString("Adding files: 1 of 3"));
        QVERIFY(!w->Overview().ButtonCancelAdding->isHidden());
        // Meanwhile the window answers, and refuses to start.
        QTest::qWait(300);
        QVERIFY(w->List().AddFilesBusy());
        w->ButtonConvertClick();
        QVERIFY(!w->BatchActive());
        w->Overview().ButtonCancelAdding->click();
        QVERIFY(AddingEnded(*w, 5000));
        unsetenv("VELLASTO_WORKER_FAULT");
        QCOMPARE(w->List().Count(), 1);
        QVERIFY(w->Overview().ButtonCancelAdding->isHidden());
        QCOMPARE(OverviewText(*w), QString());

        // The next add works as ever.
        w.Dialogs.FileChoice = {QString::fromStdString(folder + "/c.rm")};
        w->ButtonAddFileClick();
        QVERIFY(AddingEnded(*w));
        QCOMPARE(w->List().Count(), 2);
    }
};

VELLASTO_GUI_TEST_MAIN(BatchOverviewTest)
#include "batch_overview_test.moc"
