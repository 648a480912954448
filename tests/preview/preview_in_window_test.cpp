// The pane inside the real main window: it is there, "Play Selected File" plays the selected
// row, and the window's own events (another row, clearing the list, a batch, closing) stop or
// release it.
#include "app/gui/preview/preview_panel.h"
#include "gui_test_support.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

namespace vellasto {

// Qt Test runs the private slots as tests. Each one builds its own window, so no selection, list
// or batch carries over to the next.
class PreviewInWindowTest : public QObject {
    Q_OBJECT

    static void AddSampleRow(TForm1& w, const char* name) {
        // The row is put straight into the list, without the window's own way of adding files. The
        // columns are filled by hand, and the preview takes the file from Caption.
        FileRow row;
        row.Caption = test::Sample(name);
        row.Columns = {"320x240", "15", "00:00:05", w.Model().OutputExt(), "", ""};
        w.List().Add(row);
    }

private slots:
    void thePaneFollowsTheWindow() {
        if (test::SamplesDir().empty()) QSKIP("samples absent");
        test::TempConfig config;
        test::FakeEngine engine;
        // Holds the fake batch open, so that the pane can be examined while the batch is running.
        // Release() further down lets it finish.
        engine.Hold = true;
        test::WindowUnderTest w(&engine);
        auto* panel = w->PreviewHost()->findChild<TPreviewPanel*>();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        AddSampleRow(*w, "rv20_noaudio_index.rm");
        AddSampleRow(*w, "cook_stereo.rm");

        w->ListView1->selectRow(0);
        w->PlaySelectedFileAction()->trigger();
        QVERIFY(panel->FilterGraph1().IsPlaying());
        // The pane must have taken the path from the row's caption, not just started something.
        QCOMPARE(panel->PreviewFile, QString::fromStdString(test::Sample("rv20_noaudio_index.rm")));

        w->ListView1->selectRow(1);  // another row: stopped, still loaded
        QVERIFY(!panel->FilterGraph1().IsPlaying());
        QVERIFY(panel->FilterGraph1().IsOpen());
        // The first file is still open here, so Play has to notice that the selection moved to row
        // 1 and load that row instead of resuming.
        panel->ButtonPlayClick();
        QCOMPARE(panel->PreviewRow, 1);
        QVERIFY(panel->FilterGraph1().IsPlaying());

        w->ClearAllItems1Click();  // its file left the list
        QVERIFY(!panel->FilterGraph1().IsPlaying());

        // A batch: Start stops the preview and, once the batch runs, releases the file.
        AddSampleRow(*w, "rv20_noaudio_index.rm");
        w->ListView1->selectRow(0);
        panel->ButtonPlayClick();
        QVERIFY(panel->FilterGraph1().IsPlaying());
        // Converting needs an output folder, so the folder dialog's answer is prepared before
        // Browse is clicked.
        w.Dialogs.FolderChoice = QString::fromStdString(test::TempDir("preview-out"));
        w->ButtonBrowseForFolderClick();
        w->ButtonConvertClick();
        QVERIFY(w->Driver().Converting());
        // The file need not be released yet when the click returns, so this waits for it.
        QVERIFY(test::WaitFor([&] { return !panel->FilterGraph1().IsOpen(); }));
        panel->ButtonPlayClick();  // inert during the batch
        QVERIFY(!panel->FilterGraph1().IsOpen());
        for (QToolButton* button :
             {panel->ButtonPlay, panel->ButtonPause, panel->ButtonStop, panel->ButtonSnapshot})
            QVERIFY(!button->isEnabled());
        engine.Release();
        // The batch ends some time after Release(), and the buttons are checked only once the
        // window no longer reports it as active.
        QVERIFY(test::WaitFor([&] { return !w->BatchActive(); }));
        QVERIFY(panel->ButtonPlay->isEnabled());
        panel->ButtonPlayClick();  // after the batch it plays again
        QVERIFY(panel->FilterGraph1().IsPlaying());
    }

    void snapshotsAreReportedInTheStatusBar() {
        if (test::SamplesDir().empty()) QSKIP("samples absent");
        test::TempConfig config;
        test::WindowUnderTest w;
        auto* panel = w->PreviewHost()->findChild<TPreviewPanel*>();
        const QString out = QString::fromStdString(test::TempDir("preview-snapshots"));
        w.Dialogs.FolderChoice = out;
        w->ButtonBrowseForFolderClick();
        AddSampleRow(*w, "cook_stereo.rm");
        AddSampleRow(*w, "rv20_noaudio_index.rm");

        w->ListView1->selectRow(0);
        // The sound file goes first: its refusal has to reach the real status bar through the
        // window, not just the pane.
        panel->ButtonPlayClick();
        panel->ButtonSnapshotClick();
        QCOMPARE(w->statusBar()->currentMessage(),
                 QString("No snapshot: \"cook_stereo.rm\" has no pictures"));

        w->ListView1->selectRow(1);
        panel->ButtonPlayClick();
        // A snapshot needs a decoded picture, and decoding takes a moment after Play. Without this
        // wait the click could come too early.
        QVERIFY(test::WaitFor([&] {
            RgbPicture picture;
            return panel->FilterGraph1().GrabPicture(picture);
        }));
        panel->ButtonSnapshotClick();
        // The name is that of the media file with its extension replaced, in the folder chosen
        // above.
        QCOMPARE(w->statusBar()->currentMessage(),
                 "Snapshot saved as " + out + "/rv20_noaudio_index.bmp");
        QVERIFY(QFileInfo::exists(out + "/rv20_noaudio_index.bmp"));
    }
};

}  // namespace vellasto

VELLASTO_GUI_TEST_MAIN(vellasto::PreviewInWindowTest)
#include "preview_in_window_test.moc"
