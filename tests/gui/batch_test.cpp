// The batch as the window shows it, on a scripted engine: Start's messages, the locked
// controls, progress texts, Stop with its question, and the selection across a batch.
#include "app/core/batch_driver.h"
#include "app/core/list_texts.h"
#include "app/gui/file_list_model.h"
#include "app/gui/options_dialog.h"
#include "app/gui/qt_ui_dispatcher.h"
#include "gui_test_support.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

namespace {

// Puts rows straight into the list without going through the add path, so the clips need not exist
// on disk. The names run /tmp/clip-0.rm, /tmp/clip-1.rm and so on; tests use the same paths to
// pick rows that fail. The extension column is read from the model here, so choose the output
// format before calling this.
void AddRows(TForm1& w, int count) {
    for (int i = 0; i < count; ++i) {
        FileRow row;
        row.Caption = "/tmp/clip-" + std::to_string(i) + ".rm";
        row.Columns = {"320x240", "25", "00:00:02", w.Model().OutputExt(), "", ""};
        w.List().Add(row);
    }
}

// Reads the text from the window's list rather than from the table widget, so a check does not
// depend on what is scrolled into view.
QString Cell(TForm1& w, int row, TListColumn column) {
    return QString::fromStdString(w.List().Text(row, column));
}

// Scripts the folder dialog's answer, presses the browse button and then withdraws the answer, so
// a later prompt cannot pick it up by accident. The call leaves an entry in FolderHeadlines; tests
// that count prompts must clear it or allow for it.
void ChooseFolder(WindowUnderTest& w, const std::string& folder) {
    w.Dialogs.FolderChoice = QString::fromStdString(folder);
    w->ButtonBrowseForFolderClick();
    w.Dialogs.FolderChoice.reset();
}

// Sets Hold and returns the pointer in a single expression, so that HeldBatch can do it in its
// initializer list, before the window is built on the engine.
FakeEngine* Holding(FakeEngine& engine) {
    engine.Hold = true;
    return &engine;
}

// A batch of `rows` scripted rows started into a fresh folder, its engine holding each task
// until released.
struct HeldBatch {
    // Member order matters: the settings and the engine are built before the window that uses them
    // and, as members are destroyed in reverse, outlive it.
    TempConfig Config;
    FakeEngine Engine;
    WindowUnderTest Window;

    // The folder and the rows must be in place before the press, or Start would answer with a
    // message instead of a batch. When the constructor returns, row 0 is converting and held.
    explicit HeldBatch(int rows) : Window(Holding(Engine)) {
        ChooseFolder(Window, TempDir("gui-out"));
        AddRows(*Window, rows);
        Window->ButtonConvertClick();
    }
};

// Both answers to "Stop all conversions?", as a test's data.
void StopQuestionAnswers() {
    // The column name has to match the QFETCH(bool, yes) of the tests that borrow this table.
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name, which then runs once per table row. The tests build their own settings, engine
// and window, so no batch state passes between them. An engine with Hold set waits for Release,
// which lets a test look at the window in the middle of a batch; without it the rows run through
// by themselves.
class BatchTest : public QObject {
    Q_OBJECT
private slots:
    void StartMessages_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("asksForFolder");
        // The folder is valid here, so the missing rows are the sole reason for the refusal, and
        // no folder prompt follows.
        QTest::newRow("no rows") << 0 << "/tmp"
                                 << "Please Add Files To Convert!" << false;
        QTest::newRow("no folder") << 1 << ""
                                   << "Please select an output folder!" << true;
        QTest::newRow("missing folder") << 1 << "/tmp/no such folder"
                                        << "The output folder \"/tmp/no such folder\"\n\rdoes not "
                                           "exist or has been deleted!\n\r"
                                           "Please choose a new output folder."
                                        << true;
        // A name that ends with a blank is a name of its own, not the folder without it.
        QTest::newRow("folder name with a trailing blank")
            << 1 << "/tmp "
            << "The output folder \"/tmp \"\n\rdoes not exist or has been deleted!\n\r"
               "Please choose a new output folder."
            << true;
    }
    // Presses Start with something missing and checks the message. Where a folder is what is
    // missing, the prompt that follows gets a good one and the batch must run to its end from that
    // single press.
    void StartMessages() {
        QFETCH(int, rows);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(bool, asksForFolder);
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(&engine);
        if (!folder.isEmpty()) ChooseFolder(w, folder.toStdString());
        // ChooseFolder has already produced a headline; clearing it leaves just the prompts that
        // Start itself causes.
        w.Dialogs.FolderHeadlines.clear();
        AddRows(*w, rows);
        const QString chosen = QString::fromStdString(TempDir("gui-chosen"));
        // Staged after ChooseFolder, which resets the choice. From here on the answer is there for
        // the prompt inside Start.
        w.Dialogs.FolderChoice = chosen;
        w->ButtonConvert->trigger();
        // Looks at the first message because the end of the batch adds a second one, which is
        // checked further down.
        QCOMPARE(w.Dialogs.Informations.first(), message);
        QCOMPARE(w.Dialogs.FolderHeadlines,
                 asksForFolder ? QStringList{"Choose the required output folder below :"}
                               : QStringList{});
        if (asksForFolder) {
            // The folder chosen at the prompt starts the batch without a second press.
            QCOMPARE(w->EditOutputFolder->text(), chosen);
            QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
            QCOMPARE(w.Dialogs.Informations, (QStringList{message, "All Conversions Completed"}));
            QCOMPARE(Cell(*w, 0, lcProgress), QString("Done"));
        } else {
            QCOMPARE(w.Dialogs.Informations, QStringList{message});
            QVERIFY(!w->BatchActive());
            // No task reached the engine, so the refusal came before any conversion work.
            QVERIFY(engine.StartCalls.empty());
        }
        QVERIFY(!w->ControlsLocked());
    }

    // Follows a batch of two rows through three states: converting, between the rows, and over.
    // The engine is held so that the test decides when each row ends.
    void ABatchLocksExactlyItsControls() {
        TempConfig config;
        FakeEngine engine;
        engine.Hold = true;
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        // Chosen before AddRows, because the rows copy their extension from the model.
        w->ComboOutputFormat->setCurrentIndex(21);  // MP3: the video controls are off
        AddRows(*w, 2);
        // A spy counts only what is emitted after it is attached, so it has to exist before Start
        // is pressed.
        QSignalSpy previewStops(w.Window.get(), &TForm1::PreviewStopRequested);
        w->ButtonConvertClick();
        // Checked without waiting: the first row is already converting when the click handler
        // returns.
        QVERIFY(w->Driver().Converting());
        QCOMPARE(previewStops.count(), 1);

        // With MP3 chosen the video controls were off before the batch, so for them this shows
        // that they stay off; the others are switched off by the batch.
        const QList<QWidget*> locked = {
            w->ComboOutputFormat,   w->ComboVideoSize,    w->ComboVideoBitrate,
            w->ComboVideoFramerate, w->ComboAudioBitrate, w->ComboAudioChannels,
            w->ComboVideoCodec,     w->ComboSamplingRate, w->ComboAudioCodec,
            w->ComboAspectRatio,    w->ComboLetterBox,    w->ComboVideoQuality,
            w->ComboAudioQuality,   w->TrackBar1};
        for (QWidget* widget : locked)
            QVERIFY2(!widget->isEnabled(), qPrintable(widget->metaObject()->className()));
        for (QAction* action :
             {w->ButtonAddFile, w->ButtonRemoveFile, w->ButtonClearAll, w->ButtonConvert})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        // A menu in the menu bar is switched off through its menuAction, so that is where the
        // state is read.
        for (QMenu* menu : {w->File1, w->Options1, w->Help1})
            QVERIFY(!menu->menuAction()->isEnabled());
        // Never locked: both Stop buttons, the folder field's button (it refuses instead).
        QVERIFY(w->ButtonStopConvert->isEnabled());
        QVERIFY(w->ButtonStopSmall->isEnabled());
        QVERIFY(w->ButtonBrowseForFolder->isEnabled());
        // The options dialog cannot change the running batch, and shows the shared choices.
        TForm4& options = w->OptionsDialog();
        // The element type is spelled out because the controls have different classes, and a plain
        // braced list needs one common type.
        for (QWidget* widget :
             std::initializer_list<QWidget*>{options.CheckBoxOverWrite, options.SpinEdit1,
                                             options.ComboLetterBox, options.ComboAspectRatio})
            QVERIFY(!widget->isEnabled());
        QVERIFY(options.Button1->isEnabled());

        // Between the rows Converting is clear, but the batch is still on: the folder, the
        // list and "Add File" (Ctrl+O too) stay as they are.
        engine.Release();
        // Ending row 0 opens the short gap before the timer starts row 1. BatchActive must bridge
        // it, while Converting does not.
        QVERIFY(WaitFor([&] { return !w->Driver().Converting(); }));
        QVERIFY(w->BatchActive());
        const QString folder = w->EditOutputFolder->text();
        // A real answer is staged on purpose: if the browse button did ask, the field would change
        // to /tmp and the comparison below would fail.
        w.Dialogs.FolderChoice = QString("/tmp");
        w->ButtonBrowseForFolderClick();
        w->ButtonAddFileClick();
        QCOMPARE(w->EditOutputFolder->text(), folder);
        QVERIFY(w.Dialogs.FolderHeadlines.size() == 1);  // only the one of ChooseFolder above
        // No file dialog was opened, so Add File refused before asking.
        QVERIFY(w.Dialogs.FileFilters.isEmpty());

        // The second Release is meant for row 1, so the test waits until that row converts. The
        // other condition ends the wait if the batch is already over.
        QVERIFY(WaitFor([&] { return w->Driver().Converting() || !w->BatchActive(); }));
        engine.Release();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        // One message for the whole batch, not one per row.
        QCOMPARE(w.Dialogs.Informations, QStringList{"All Conversions Completed"});
        QCOMPARE(Cell(*w, 0, lcProgress), QString("Done"));
        QCOMPARE(Cell(*w, 1, lcProgress), QString("Done"));
        // The casts serve the same end as the explicit list type above: the elements need one
        // common type.
        for (QWidget* widget :
             {static_cast<QWidget*>(w->ComboOutputFormat),
              static_cast<QWidget*>(w->ComboAudioQuality), static_cast<QWidget*>(w->TrackBar1)})
            QVERIFY(widget->isEnabled());
        // The format's rule applies again: MP3 keeps the video controls off.
        QVERIFY(!w->ComboVideoQuality->isEnabled());
        QVERIFY(w->File1->menuAction()->isEnabled());
        // The options dialog was opened during the batch and still exists, so it has to be
        // unlocked together with the window.
        QVERIFY(options.ComboLetterBox->isEnabled());
    }

    void ProgressTexts_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("frame");
        // Qt Test checks the type of the data against the column, so the sizes below are written
        // as qint64(...) and not as plain int literals.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("frames");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("bar");
        // 1500 of 3000 is 50 %. The size is counted in thousands of bytes: 123456 gives 123, where
        // a division by 1024 would give 120.
        QTest::newRow("half") << 1500 << 3000 << 12 << qint64(123456) << "50%"
                              << "12"
                              << "File Size : 123 KBytes" << 50;
        // 5000 of 3000 would be 166 %, so both the text and the bar stop at 100. The 2500 bytes
        // are exactly 2.5 and show as 2; compare the next row.
        QTest::newRow("past the end") << 5000 << 3000 << 99 << qint64(2500) << "100%"
                                      << "99"
                                      << "File Size : 2 KBytes" << 100;
        // Frame -1 means there is no frame number, and the cell holds one blank rather than "-1".
        // 1000 of 3000 is 33.3, shown as 33. The 3500 bytes are 3.5 and show as 4, so together
        // with the row above halves go to the even number.
        QTest::newRow("no video") << 1000 << 3000 << -1 << qint64(3500) << "33%"
                                  << " "
                                  << "File Size : 4 KBytes" << 33;
        // A total of 0 must give 0 % and an empty bar, not a division by zero.
        QTest::newRow("unknown total") << 1000 << 0 << 5 << qint64(0) << "0%"
                                       << "5"
                                       << "File Size : 0 KBytes" << 0;
    }
    // Hands made-up figures to the driver while row 0 is held, then compares the row's cells, the
    // status text and the bar.
    void ProgressTexts() {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(int, frame);
        QFETCH(qint64, size);
        QFETCH(QString, percent);
        QFETCH(QString, frames);
        QFETCH(QString, status);
        QFETCH(int, bar);
        HeldBatch batch(1);
        FakeEngine& engine = batch.Engine;
        WindowUnderTest& w = batch.Window;
        ProgressFigures figures;
        figures.Index = 0;
        figures.FrameNumber = frame;
        figures.CurrentDuration = current;
        figures.TotalOutputDuration = total;
        figures.CurrentSize = size;
        // Called directly on the test's thread, so the results can be compared at once without
        // waiting.
        w->Driver().EngineProgress(figures);
        QCOMPARE(Cell(*w, 0, lcProgress), percent);
        QCOMPARE(Cell(*w, 0, lcFrames), frames);
        QCOMPARE(w->StatusText(1), status);
        QCOMPARE(w->ProgressBar1->value(), bar);
        // Lets the held task finish, so the batch is over before the window and the engine are
        // destroyed.
        engine.Release();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
    }

    void StopAnswered_data() { StopQuestionAnswers(); }
    // The engine is paused for the question. After No it resumes and the batch runs on to its
    // usual end; after Yes the running row is aborted and the rest never starts.
    void StopAnswered() {
        QFETCH(bool, yes);
        HeldBatch batch(2);
        FakeEngine& engine = batch.Engine;
        WindowUnderTest& w = batch.Window;
        // Set before the click, because the question is asked and answered inside it.
        w.Dialogs.Answer = yes;
        w->ButtonStopSmall->click();
        QCOMPARE(w.Dialogs.Confirmations, QStringList{"Stop all conversions?"});
        QCOMPARE(engine.PauseCalls, 1);
        if (!yes) {
            QCOMPARE(engine.ResumeCalls, 1);
            QVERIFY(w->Driver().Converting());
            QVERIFY(w->ControlsLocked());
            engine.Release();
            // Waiting for row 1 itself keeps the next Release from coming in the gap between the
            // rows.
            QVERIFY(
                WaitFor([&] { return w->Driver().Converting() && w->Driver().CurrentRow() == 1; }));
            engine.Release();
            QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
            QCOMPARE(w.Dialogs.Informations, QStringList{"All Conversions Completed"});
            QCOMPARE(Cell(*w, 1, lcProgress), QString("Done"));
        } else {
            QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
            QTest::qWait(600);  // three timer intervals: nothing more starts
            // The stopped row is marked, while the row not yet reached stays blank and so still
            // counts as waiting. A stopped batch gives no end message.
            QCOMPARE(Cell(*w, 0, lcProgress), QString("Abort"));
            QCOMPARE(Cell(*w, 1, lcProgress), QString(""));
            QVERIFY(w.Dialogs.Informations.isEmpty());
            QVERIFY(!w->ControlsLocked());
            QCOMPARE(engine.StartCalls.size(), size_t(1));
        }
    }

    void TheTaskEndsWhileTheQuestionIsOpen_data() { StopQuestionAnswers(); }
    // While the question is open nothing may move on, even if the running task ends by itself: no
    // next row and no end message. The answer then decides whether the batch continues.
    void TheTaskEndsWhileTheQuestionIsOpen() {
        QFETCH(bool, yes);
        HeldBatch batch(2);
        FakeEngine& engine = batch.Engine;
        WindowUnderTest& w = batch.Window;
        // A failing QVERIFY only returns from the function it stands in, which would be the
        // lambda. The findings are therefore kept in flags and checked after the click.
        bool startedMeanwhile = false, messageMeanwhile = false;
        w.Dialogs.Answer = yes;
        // Runs inside the Stop click, before the scripted answer is given.
        w.Dialogs.WhileAsking = [&] {
            // The task ends and the question stays open for several timer intervals, in a
            // nested event loop as a real message box runs one.
            engine.Release();
            WaitFor([&] { return !engine.Running(); }, 5000);
            QTest::qWait(800);
            // Two signs of a start are taken together: a second call to the engine, or any text in
            // the progress cell of row 1.
            startedMeanwhile = engine.StartCalls.size() > 1 || !Cell(*w, 1, lcProgress).isEmpty();
            messageMeanwhile = !w.Dialogs.Informations.isEmpty();
        };
        w->ButtonStopConvertClick();
        QVERIFY(!startedMeanwhile);
        QVERIFY(!messageMeanwhile);
        if (!yes) {
            // The batch goes on as it was: the ended row is done, the next one starts.
            QVERIFY(WaitFor([&] { return engine.StartCalls.size() == 2; }));
            QCOMPARE(Cell(*w, 0, lcProgress), QString("Done"));
            engine.Release();
            QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
            QCOMPARE(w.Dialogs.Informations, QStringList{"All Conversions Completed"});
        } else {
            // The task had ended by itself, yet Yes still ends the batch: row 1 does not start and
            // no completion message appears.
            QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
            QTest::qWait(600);
            QCOMPARE(engine.StartCalls.size(), size_t(1));
            QVERIFY(w.Dialogs.Informations.isEmpty());
            QVERIFY(!w->ControlsLocked());
        }
    }

    // Row 1 of three is chosen because it is neither the first nor the last, so a selection that
    // is reset or follows the batch would show. It is checked right after the press and again
    // after the end.
    void SelectionSurvivesStart() {
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        AddRows(*w, 3);
        w->ListView1->selectRow(1);
        w->ButtonConvertClick();
        QCOMPARE(w->SelectedRow(), 1);
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        QCOMPARE(w->SelectedRow(), 1);
        QCOMPARE(Cell(*w, 2, lcProgress), QString("Done"));
    }

    // The rows fail at two different points, on opening and while running. Both show "Fail", and
    // the tooltip tells them apart.
    void FailedRowsTellWhyInTheirTooltip() {
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(&engine);
        const std::string folder = TempDir("gui-out");
        ChooseFolder(w, folder);
        AddRows(*w, 2);
        // The engine matches on the input path, so these must equal the names AddRows makes.
        engine.FailOpen.insert("/tmp/clip-0.rm");
        engine.FailRun.insert("/tmp/clip-1.rm");
        w->ButtonConvertClick();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        const QAbstractItemModel* model = w->ListView1->model();
        // The table's column number is asked from the model, since it need not equal the value of
        // the TListColumn.
        const int progress = FileListModel::ColumnOf(lcProgress);
        QCOMPARE(Cell(*w, 0, lcProgress), QString("Fail"));
        QCOMPARE(model->data(model->index(0, progress), Qt::ToolTipRole).toString(),
                 QString("/tmp/clip-0.rm: no such file or directory"));
        QCOMPARE(Cell(*w, 1, lcProgress), QString("Fail"));
        QCOMPARE(model->data(model->index(1, progress), Qt::ToolTipRole).toString(),
                 QString("Run failed"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated code must be included after the
// class, as the next line does.
VELLASTO_GUI_TEST_MAIN(BatchTest)
#include "batch_test.moc"
