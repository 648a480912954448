// The window in daily use: where its dialogs open, what the end of a batch says, a second
// Start, the list during a batch, closing, the remembered choices and the texts.
#include <QStandardPaths>
#include <filesystem>

#include "app/core/batch_driver.h"
#include "app/core/list_texts.h"
#include "app/core/volume_levels.h"
#include "app/gui/about_window.h"
#include "app/gui/desktop_settings.h"
#include "app/gui/dialog_start_folder.h"
#include "app/gui/file_list_model.h"
#include "gui_test_support.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

namespace {

// The answer is withdrawn after the press, so that later folder prompts find no choice left over.
void ChooseFolder(WindowUnderTest& w, const std::string& folder) {
    w.Dialogs.FolderChoice = QString::fromStdString(folder);
    w->ButtonBrowseForFolderClick();
    w.Dialogs.FolderChoice.reset();
}

// Fills the list directly, without files on disk. The paths made here are what the engine's
// FailRun is matched against.
void AddRows(TForm1& w, int count, const std::string& prefix = "/tmp/clip-") {
    for (int i = 0; i < count; ++i) {
        FileRow row;
        row.Caption = prefix + std::to_string(i) + ".rm";
        row.Columns = {"320x240", "25", "00:00:02", w.Model().OutputExt(), "", ""};
        w.List().Add(row);
    }
}

QString Cell(TForm1& w, int row, TListColumn column) {
    return QString::fromStdString(w.List().Text(row, column));
}

// A home folder of its own, with or without a Videos folder in it.
QString VolumeLabel(int position) {
    // Takes the text from the program's own table, so a test states a position and not a copy of
    // the label.
    return QString(VolumeLevelAt(position).Label);
}

// Points HOME at a new folder and drops XDG_VIDEOS_DIR, so the user's real folders play no part.
// This changes the whole process's environment, so call it before anything looks up the home or
// the videos folder.
QString TempHome(bool withVideos) {
    const QString home = QString::fromStdString(TempDir("gui-home"));
    qputenv("HOME", home.toLocal8Bit());
    qunsetenv("XDG_VIDEOS_DIR");
    if (withVideos) QDir(home).mkdir("Videos");
    return home;
}

}  // namespace

// The tests drive one window through its buttons, actions and keys, with dialogs that answer from
// a script and record what they were asked. Tests of remembered choices close a first window and
// open a second on the same TempConfig. Tests of batches use a FakeEngine, with Hold set where the
// state in the middle of a batch matters.
class DailyUseTest : public QObject {
    Q_OBJECT
private slots:
    void PseudoFileSystemsAreKnown() {
        std::set<unsigned long> magics;
        for (const PseudoFileSystem& fs : kPseudoFileSystems) {
            QVERIFY(!QString(fs.Name).isEmpty());
            // insert reports false for a value already in the set, so a magic number listed twice
            // fails with the name of its second entry.
            QVERIFY2(magics.insert(fs.Magic).second, fs.Name);
        }
        for (const char* folder : {"/proc", "/proc/self", "/sys/kernel", "/dev", "/dev/shm"})
            QVERIFY2(IsPseudoFileSystemFolder(folder), folder);
        QVERIFY(!IsPseudoFileSystemFolder(QDir::tempPath()));
        // The root folder contains /proc and /dev but is no pseudo file system itself, so it must
        // stay allowed.
        QVERIFY(!IsPseudoFileSystemFolder("/"));
    }

    void DialogsOpenInAFolderOfOurs_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("videos");
        // A word and not a path, because the home folder of a table row is not created until the
        // test itself runs.
        QTest::addColumn<QString>("expected");  // "output", "added", "videos" or "home"
        const QString existing = QString::fromStdString(TempDir("gui-start"));
        const QString other = QString::fromStdString(TempDir("gui-added"));
        QTest::newRow("the output folder") << existing << other << true << "output";
        QTest::newRow("output deleted: the folder files came from")
            << existing + "/gone" << other << true << "added";
        QTest::newRow("output in /proc") << "/proc" << other << true << "added";
        QTest::newRow("both in pseudo file systems: Videos") << "/proc/self"
                                                             << "/sys/kernel" << true << "videos";
        QTest::newRow("nothing usable, no Videos: home") << ""
                                                         << "/dev" << false << "home";
    }
    // The order is the output folder, the folder files were added from, the videos folder and last
    // the home; one that is gone or lies in a pseudo file system is passed over. The rule is
    // checked on DialogStartFolder first and then through the window's two dialogs.
    void DialogsOpenInAFolderOfOurs() {
        QFETCH(QString, output);
        QFETCH(QString, added);
        QFETCH(bool, videos);
        QFETCH(QString, expected);
        // Must come before the videos folder is looked up below, because that answer depends on
        // HOME.
        const QString home = TempHome(videos);
        const QString want = expected == "output"  ? output
                             : expected == "added" ? added
                             : expected == "videos"
                                 ? QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)
                                 : home;
        QCOMPARE(DialogStartFolder(output, added), want);

        // The window hands the same folder to both of its dialogs.
        TempConfig config;
        {
            // The added folder is written and flushed, and the store closed, before the window is
            // built, so that the window finds it at its start.
            JsonSettingsStore store(config.SettingsPath());
            DesktopSettings desktop;
            desktop.AddFolder = added;
            WriteDesktopSettings(store, desktop);
            store.Flush();
        }
        WindowUnderTest w;
        // Typed into the field rather than browsed for, so that StartFolders holds just the two
        // calls below.
        w->EditOutputFolder->setText(output);
        w->ButtonAddFileClick();
        w->ButtonBrowseForFolderClick();
        QCOMPARE(w.Dialogs.StartFolders, (QStringList{want, want}));
    }

    // The first window adds a file and closes. The second, which shares nothing with it but the
    // stored settings, must open its dialog in that file's folder. No output folder is set, so the
    // added folder comes first.
    void TheFolderFilesCameFromIsRemembered() {
        TempHome(false);
        TempConfig config;
        const QString folder = QString::fromStdString(TempDir("gui-from"));
        {
            WindowUnderTest w;
            w.Dialogs.FileChoice = {folder + "/a.rm"};
            w->ButtonAddFileClick();
            QVERIFY(AddingEnded(*w));
            // Closed explicitly, and checked to have closed, before the second window opens.
            QVERIFY(w->close());
        }
        WindowUnderTest again;
        again->ButtonAddFileClick();
        QCOMPARE(again.Dialogs.StartFolders, QStringList{folder});
    }

    void TheEndOfABatchSaysWhatFailed_data() {
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << QList<int>{} << "All Conversions Completed";
        // Listed in falling order on purpose: the row to be selected is the lowest, 2, not the
        // first in this list. 7 - 2 leaves the 5 of the message.
        QTest::newRow("two of seven") << QList<int>{5, 2} << "5 of 7 files converted, 2 failed";
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5, 6}
                             << "0 of 7 files converted, 7 failed";
    }
    // Lets chosen rows fail, then checks the one end message, the rows' cells, the selection and
    // the details.
    void TheEndOfABatchSaysWhatFailed() {
        QFETCH(QList<int>, failing);
        QFETCH(QString, message);
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        AddRows(*w, 7);
        for (int row : failing) engine.FailRun.insert("/tmp/clip-" + std::to_string(row) + ".rm");
        // The last row is selected beforehand. It must stay selected if all went well, and
        // otherwise give way to the first failed row.
        w->ListView1->selectRow(6);
        w->ButtonConvertClick();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        QCOMPARE(w.Dialogs.Informations, QStringList{message});
        for (int row : failing) QCOMPARE(Cell(*w, row, lcProgress), QString("Fail"));
        if (failing.isEmpty()) {
            QVERIFY(w.Dialogs.Details.isEmpty());
            QCOMPARE(w->SelectedRow(), 6);
            return;
        }
        // The first failed row is shown, and every reason is in the message's details.
        QCOMPARE(w->SelectedRow(), *std::min_element(failing.begin(), failing.end()));
        QCOMPARE(w.Dialogs.Details.size(), 1);
        QStringList lines = w.Dialogs.Details.first().split('\n');
        // The same number of lines, and below a line for each failed row, together mean that the
        // details hold these reasons and nothing else.
        QCOMPARE(lines.size(), failing.size());
        for (int row : failing)
            QVERIFY(lines.contains(QString("/tmp/clip-%1.rm: Run failed").arg(row)));
    }

    // A second Start converts only the rows not done; their old cells are cleared, and the
    // rows done keep their outcome, also when files are added.
    void StartAgainConvertsOnlyWhatIsLeft() {
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        AddRows(*w, 3);
        engine.FailRun.insert("/tmp/clip-1.rm");
        w->ButtonConvertClick();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        QCOMPARE(Cell(*w, 1, lcProgress), QString("Fail"));
        // The failed row shows frames as well, so the clearing checked at the second Start has
        // something to clear.
        QCOMPARE(Cell(*w, 1, lcFrames), QString("12"));
        for (int row : {0, 2}) {
            QCOMPARE(Cell(*w, row, lcProgress), QString("Done"));
            // A finished row loses its check mark and a failed one keeps it; this is how the next
            // Start finds what is left.
            QVERIFY(!w->List().Row(row).Checked);
        }
        QVERIFY(w->List().Row(1).Checked);

        // The file does not exist, so its row is added with "Error". The rows before it must keep
        // their outcome.
        w.Dialogs.FileChoice = {"/tmp/no-such-clip.rm"};
        w->ButtonAddFileClick();
        QVERIFY(AddingEnded(*w));
        QCOMPARE(w->List().Count(), 4);
        QCOMPARE(Cell(*w, 0, lcProgress), QString("Done"));
        QCOMPARE(Cell(*w, 1, lcProgress), QString("Fail"));
        QCOMPARE(Cell(*w, 3, lcProgress), QString("Error"));
        // Unchecked, so that the second Start passes over this row and its "Error" stays readable.
        w->List().SetChecked(3, false);

        engine.FailRun.clear();
        // Held, so that the cells can be seen after they are cleared and before the new result
        // fills them.
        engine.Hold = true;
        // Outputs keeps growing over both batches, so the second is measured from this count:
        // exactly one more, for clip-1.
        const size_t before = engine.Outputs.size();
        w->ButtonConvertClick();
        QVERIFY(w->Driver().Converting());
        QCOMPARE(Cell(*w, 1, lcProgress), QString(""));
        QCOMPARE(Cell(*w, 1, lcFrames), QString(""));
        QCOMPARE(Cell(*w, 0, lcProgress), QString("Done"));
        QCOMPARE(Cell(*w, 3, lcProgress), QString("Error"));
        engine.Release();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        QCOMPARE(engine.Outputs.size(), before + 1);
        QCOMPARE(engine.Outputs.back().Input, std::string("/tmp/clip-1.rm"));
        QCOMPARE(Cell(*w, 1, lcProgress), QString("Done"));
    }

    // Row 0 finishes, row 1 is stopped while it runs and row 2 is never reached. The next Start
    // must take rows 1 and 2 in that order and leave row 0 alone.
    void StartAfterAStopConvertsTheRest() {
        TempConfig config;
        FakeEngine engine;
        engine.Hold = true;
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        AddRows(*w, 3);
        w->ButtonConvertClick();
        engine.Release();
        // Waits for the running task as well as for the row number, so that Stop meets a
        // conversion and not the start of one.
        QVERIFY(WaitFor([&] { return w->Driver().CurrentRow() == 1 && engine.Running() == 1; }));
        w.Dialogs.Answer = true;
        w->ButtonStopConvertClick();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        QCOMPARE(Cell(*w, 0, lcProgress), QString("Done"));
        QCOMPARE(Cell(*w, 1, lcProgress), QString("Abort"));

        // From here the tasks end by themselves.
        engine.Hold = false;
        std::vector<std::string> inputs;
        const size_t before = engine.Outputs.size();
        w->ButtonConvertClick();
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        for (size_t i = before; i < engine.Outputs.size(); ++i)
            inputs.push_back(engine.Outputs[i].Input);
        QCOMPARE(inputs, (std::vector<std::string>{"/tmp/clip-1.rm", "/tmp/clip-2.rm"}));
        // A single message for two batches: the stopped one said nothing.
        QCOMPARE(w.Dialogs.Informations, QStringList{"All Conversions Completed"});
    }

    // The list follows the running row until the user scrolls away, and again once the
    // followed row is scrolled back into view.
    void TheListFollowsTheBatchOnlyUntilTheUserScrollsAway() {
        TempConfig config;
        FakeEngine engine;
        engine.Hold = true;
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        // Enough rows that the list has to scroll.
        AddRows(*w, 60);
        // Leaves rows 0 and 45 checked, so the batch jumps from one end of the list to a row far
        // from it.
        for (int row = 1; row < 60; ++row) w->List().SetChecked(row, row == 45);
        QScrollBar* bar = w->ListView1->verticalScrollBar();
        auto visible = [&](int row) {
            // A row counts as visible even if only a part of it lies in the viewport.
            const QRect rect = w->ListView1->visualRect(w->ListView1->model()->index(row, 0));
            return w->ListView1->viewport()->rect().intersects(rect);
        };
        // A failed check leaves no task held for ever.
        const std::shared_ptr<void> release(nullptr, [&](void*) {
            engine.Hold = false;
            engine.Release();
        });
        w->ButtonConvertClick();
        // The scroll range appears once the list is laid out; before that, maximum() would be 0
        // and the next step would move nothing.
        QVERIFY(WaitFor([&] { return bar->maximum() > 0; }));
        bar->setValue(bar->maximum());  // the user looks at the end of the list
        QVERIFY(!visible(0));
        engine.Release();  // row 0 reports its progress and ends
        QVERIFY(WaitFor([&] { return Cell(*w, 0, lcProgress) == "Done"; }));
        // Following row 0 would have pulled the bar back to the top, so an unmoved bar shows that
        // the user's position was respected.
        QCOMPARE(bar->value(), bar->maximum());

        QVERIFY(WaitFor([&] { return w->Driver().CurrentRow() == 45 && engine.Running() == 1; }));
        bar->setValue(0);  // back to the row followed last: following resumes
        engine.Release();
        QVERIFY(WaitFor([&] { return Cell(*w, 45, lcProgress) == "Done"; }));
        // From position 0 row 45 is out of view, so it can only be visible because the list
        // followed it.
        QVERIFY(visible(45));
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
    }

    void ClosingDuringABatchAsks_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    // close() reports whether the window agreed to close, so it must equal the answer. No leaves
    // the window and the batch as they were; Yes stops the task, hides the window and saves the
    // settings.
    void ClosingDuringABatchAsks() {
        QFETCH(bool, yes);
        TempConfig config;
        FakeEngine engine;
        engine.Hold = true;
        // A shared_ptr calls its deleter even when it holds a null pointer, so this serves as a
        // guard at the end of the scope. A failed QVERIFY and the early return for No both leave
        // the function with the task held, and the guard releases it. As it is declared before the
        // window, it runs after the window is gone.
        const std::shared_ptr<void> release(nullptr, [&](void*) {
            engine.Hold = false;
            engine.Release();
        });
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        AddRows(*w, 2);
        w->ButtonConvertClick();
        QVERIFY(w->Driver().Converting());
        w.Dialogs.Answer = yes;
        QCOMPARE(w->close(), yes);
        QCOMPARE(w.Dialogs.Confirmations, QStringList{"Stop the conversions and quit?"});
        if (!yes) {
            QVERIFY(w->isVisible());
            QVERIFY(w->Driver().Converting());
            return;
        }
        QVERIFY(!w->isVisible());
        QVERIFY(!w->Driver().Converting());
        QVERIFY(engine.StopCalls > 0);
        QVERIFY(WaitFor([&] { return engine.Running() == 0; }));  // stopped, not released
        QTest::qWait(600);
        QCOMPARE(engine.StartCalls.size(), size_t(1));  // the second row never starts
        // Reads the settings file afresh. The window's position may be stored as a string or as a
        // number, and either one proves that closing saved it.
        JsonSettingsStore stored(config.SettingsPath());
        QVERIFY(stored.Load());
        QVERIFY(stored.ReadString("Window Left").has_value() ||
                stored.ReadInteger("Window Left").has_value());
    }

    // Sets the last size, the last rate and volume 8, leaves through the Exit action and expects a
    // new window to show the same.
    void VideoSizeFrameRateAndVolumeAreRemembered() {
        TempConfig config;
        QString size, rate;
        {
            WindowUnderTest w;
            w->ComboOutputFormat->setCurrentIndex(1);
            // Guards the test itself: with the size list disabled or nearly empty, the choice
            // below would prove nothing.
            QVERIFY(w->ComboVideoSize->isEnabled() && w->ComboVideoSize->count() > 2);
            w->ComboVideoSize->setCurrentIndex(w->ComboVideoSize->count() - 1);
            w->ComboVideoFramerate->setCurrentIndex(w->ComboVideoFramerate->count() - 1);
            w->TrackBar1->setValue(8);
            // The texts are kept rather than the indexes, so the comparison is on what the user
            // sees.
            size = w->ComboVideoSize->currentText();
            rate = w->ComboVideoFramerate->currentText();
            w->Exit1->trigger();
        }
        WindowUnderTest again;
        QCOMPARE(again->ComboVideoSize->currentText(), size);
        QCOMPARE(again->ComboVideoFramerate->currentText(), rate);
        QCOMPARE(again->TrackBar1->value(), 8);
        // The label must follow the restored position too, not just the bar.
        QCOMPARE(again->LabelVolume->text(), VolumeLabel(8));
    }

    // The texts that were wrong, and one version from the build in About and the program.
    void TextsAndVersion() {
        TempConfig config;
        WindowUnderTest w;
        QCOMPARE(w->ComboAspectRatio->itemText(1), QString("4:3 (Standard)"));
        // A format with video sizes, so that the list read below is filled.
        w->ComboOutputFormat->setCurrentIndex(1);
        QStringList sizes;
        for (int i = 0; i < w->ComboVideoSize->count(); ++i)
            sizes << w->ComboVideoSize->itemText(i);
        QVERIFY(sizes.contains("320 x 240 (QVGA)"));
        // The opening bracket matters: "(QVGA)" does not contain "(VGA)", so the right label
        // passes.
        QVERIFY(!sizes.join(',').contains("(VGA)"));
        QStringList labels;
        // Collects all labels in the About window, so the test does not depend on which of them
        // shows the version.
        for (QLabel* label : w->AboutWindow().findChildren<QLabel*>()) labels << label->text();
        QVERIFY2(labels.contains(QString("Version ") + VELLASTO_VERSION),
                 qPrintable(labels.join('|')));
        QVERIFY(!labels.contains("Version 2.0"));
        // The command line answers with the same version.
        QProcess cli;
        cli.start(QCoreApplication::applicationDirPath() + "/vellasto-cli", {"--version"});
        QVERIFY(cli.waitForFinished(20000));
        QVERIFY(QString(cli.readAllStandardOutput())
                    .startsWith(QString("vellasto-cli ") + VELLASTO_VERSION + "\n"));
    }

    // A 1366x768 screen at 125 % leaves 1093x614 points, less the panel and the title bar.
    void TheWindowFitsASmallScreenAndGrows() {
        TempConfig config;
        WindowUnderTest w;
        // A window can be limited by its layout's hint or by a set minimum, so the larger of the
        // two counts in each direction.
        const QSize smallest = w->minimumSizeHint().expandedTo(w->minimumSize());
        qInfo() << "smallest" << smallest << "default" << w->size();
        // 1366 / 1.25 is about 1093 and 768 / 1.25 about 614; the height limit of 560 leaves 54
        // points for the panel and the title bar.
        QVERIFY2(smallest.width() <= 1093 && smallest.height() <= 560,
                 qPrintable(QString("%1x%2").arg(smallest.width()).arg(smallest.height())));
        QVERIFY(w->maximumSize().width() > smallest.width());
        w->resize(smallest);
        // The layout runs in the event loop, so the sizes are read after it has had its turn.
        QCoreApplication::processEvents();
        const int listHeight = w->ListView1->height();
        const int nameWidth = w->ListView1->columnWidth(0);
        w->resize(smallest + QSize(400, 300));
        QCoreApplication::processEvents();
        // Of the 300 points added in height the list must get at least 250, and of the 400 in
        // width the name column at least 350.
        QVERIFY(w->ListView1->height() >= listHeight + 250);  // the list takes the extra room
        QVERIFY(w->ListView1->columnWidth(0) >= nameWidth + 350);
        QCOMPARE(w->ListView1->textElideMode(), Qt::ElideLeft);  // the folder part goes first
    }

    void KeyboardMap_data() {
        // Holds the key and its modifiers in one value. The effect beside it is a word that the
        // test turns into a check.
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("effect");
        QTest::newRow("F5 starts") << QKeyCombination(Qt::Key_F5) << "start";
        QTest::newRow("Insert adds") << QKeyCombination(Qt::Key_Insert) << "add";
        QTest::newRow("Ctrl+O adds") << QKeyCombination(Qt::CTRL | Qt::Key_O) << "add";
        QTest::newRow("Ctrl+Shift+Delete clears")
            << QKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete) << "clear";
        QTest::newRow("Delete removes") << QKeyCombination(Qt::Key_Delete) << "remove";
        QTest::newRow("Shift+F10 opens the list's menu")
            << QKeyCombination(Qt::SHIFT | Qt::Key_F10) << "list menu";
        QTest::newRow("Alt+F opens File") << QKeyCombination(Qt::ALT | Qt::Key_F) << "file menu";
        // F10 goes to the menu bar, whose first menu is File, so the effect is the same as for
        // Alt+F.
        QTest::newRow("F10 opens the menu bar") << QKeyCombination(Qt::Key_F10) << "file menu";
    }
    // Sends the key to the focused widget, with the list focused and row 1 of three selected, and
    // looks for the effect the table names.
    void KeyboardMap() {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, effect);
        TempConfig config;
        WindowUnderTest w;
        AddRows(*w, 3);
        w->activateWindow();
        // Shortcuts work in the active window only, so the key must wait for the activation.
        QVERIFY(QTest::qWaitForWindowActive(w.Window.get()));
        w->ListView1->setFocus();
        w->ListView1->selectRow(1);
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
        // No folder is chosen, so the folder message proves that Start ran without needing an
        // engine. value(0) gives an empty string if there was no message, where first() would not
        // allow an empty list.
        if (effect == "start")
            QCOMPARE(w.Dialogs.Informations.value(0), QString("Please select an output folder!"));
        else if (effect == "add")
            QCOMPARE(w.Dialogs.FileFilters.size(), 1);
        else if (effect == "clear")
            QCOMPARE(w->List().Count(), 0);
        else if (effect == "remove")
            QCOMPARE(w->List().Count(), 2);
        else if (effect == "list menu")
            QVERIFY(WaitFor([&] { return w->PopupMenu1->isVisible(); }, 2000));
        else if (effect == "file menu")
            QVERIFY(WaitFor([&] { return w->File1->isVisible(); }, 2000));
        // Closes a menu the key may have opened, so it does not stay open into the next table row.
        for (QMenu* menu : {w->PopupMenu1, w->File1}) menu->hide();
    }

    // F5 starts the batch and Shift+F5 asks to stop it. Both keys go to the list, so they must
    // work from there, the second one while the controls are locked.
    void StopHasAKeyDuringABatch() {
        TempConfig config;
        FakeEngine engine;
        engine.Hold = true;
        // The same guard as in the closing test: the held task is released however the test ends.
        const std::shared_ptr<void> release(nullptr, [&](void*) {
            engine.Hold = false;
            engine.Release();
        });
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        AddRows(*w, 1);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.Window.get()));
        w->ListView1->setFocus();
        QTest::keyClick(w->ListView1, Qt::Key_F5);
        QVERIFY(w->Driver().Converting());
        QTest::keyClick(w->ListView1, Qt::Key_F5, Qt::ShiftModifier);
        QCOMPARE(w.Dialogs.Confirmations, QStringList{"Stop all conversions?"});
    }
};

VELLASTO_GUI_TEST_MAIN(DailyUseTest)
#include "daily_use_test.moc"
