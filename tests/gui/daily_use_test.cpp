// The window in daily use: where its dialogs open, what the end of a batch says, a second
// Start, the list during a batch, closing, the remembered choices and the texts.
#include <QStandardPaths>
#include <filesystem>

#include "app/core/batch_driver.h"
#include "app/core/list_texts.h"
#include "app/gui/desktop_settings.h"
#include "app/gui/dialog_start_folder.h"
#include "app/gui/file_list_model.h"
#include "gui_test_support.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

namespace {

void ChooseFolder(WindowUnderTest& w, const std::string& folder) {
    w.Dialogs.FolderChoice = QString::fromStdString(folder);
    w->ButtonBrowseForFolderClick();
    w.Dialogs.FolderChoice.reset();
}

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
QString TempHome(bool withVideos) {
    const QString home = QString::fromStdString(TempDir("gui-home"));
    qputenv("HOME", home.toLocal8Bit());
    qunsetenv("XDG_VIDEOS_DIR");
    if (withVideos) QDir(home).mkdir("Videos");
    return home;
}

}  // namespace

class DailyUseTest : public QObject {
    Q_OBJECT
private slots:
    void PseudoFileSystemsAreKnown() {
        std::set<unsigned long> magics;
        for (const PseudoFileSystem& fs : kPseudoFileSystems) {
            QVERIFY(!QString(fs.Name).isEmpty());
            QVERIFY2(magics.insert(fs.Magic).second, fs.Name);
        }
        for (const char* folder : {"/proc", "/proc/self", "/sys/kernel", "/dev", "/dev/shm"})
            QVERIFY2(IsPseudoFileSystemFolder(folder), folder);
        QVERIFY(!IsPseudoFileSystemFolder(QDir::tempPath()));
        QVERIFY(!IsPseudoFileSystemFolder("/"));
    }

    void DialogsOpenInAFolderOfOurs_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("videos");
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
    void DialogsOpenInAFolderOfOurs() {
        QFETCH(QString, output);
        QFETCH(QString, added);
        QFETCH(bool, videos);
        QFETCH(QString, expected);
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
            JsonSettingsStore store(config.SettingsPath());
            DesktopSettings desktop;
            desktop.AddFolder = added;
            WriteDesktopSettings(store, desktop);
            store.Flush();
        }
        WindowUnderTest w;
        w->EditOutputFolder->setText(output);
        w->ButtonAddFileClick();
        w->ButtonBrowseForFolderClick();
        QCOMPARE(w.Dialogs.StartFolders, (QStringList{want, want}));
    }

    void TheFolderFilesCameFromIsRemembered() {
        TempHome(false);
        TempConfig config;
        const QString folder = QString::fromStdString(TempDir("gui-from"));
        {
            WindowUnderTest w;
            w.Dialogs.FileChoice = {folder + "/a.rm"};
            w->ButtonAddFileClick();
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
        QTest::newRow("two of seven") << QList<int>{5, 2} << "5 of 7 files converted, 2 failed";
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5, 6}
                             << "0 of 7 files converted, 7 failed";
    }
    void TheEndOfABatchSaysWhatFailed() {
        QFETCH(QList<int>, failing);
        QFETCH(QString, message);
        TempConfig config;
        FakeEngine engine;
        WindowUnderTest w(&engine);
        ChooseFolder(w, TempDir("gui-out"));
        AddRows(*w, 7);
        for (int row : failing) engine.FailRun.insert("/tmp/clip-" + std::to_string(row) + ".rm");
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
        QCOMPARE(lines.size(), failing.size());
        for (int row : failing)
            QVERIFY(lines.contains(QString("/tmp/clip-%1.rm: Run failed").arg(row)));
    }
};

VELLASTO_GUI_TEST_MAIN(DailyUseTest)
#include "daily_use_test.moc"
