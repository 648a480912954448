// A short batch of real RealMedia samples through the real engine, driven from the window.
#include <cstdlib>
#include <filesystem>

#include "app/core/list_texts.h"
#include "gui_test_support.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

// Runs real conversions from the window's own handlers and checks the rows and the written files.
// Both tests take the same path: script the folder choice, script the file choice, wait for
// AddingEnded, start the batch, and wait until BatchActive turns false before reading any result.
// Adding and converting go on after the click handlers return, so reading earlier would see
// unfinished rows.
class RealBatchTest : public QObject {
    Q_OBJECT
private slots:
    void TwoSamplesConvertToDone() {
        const std::string audio = Sample("cook_stereo.rm");
        const std::string video = Sample("rv30_cook_bframes.rm");
        // Sample gives an empty path for an absent file; skipping here comes before anything is
        // created or copied.
        if (audio.empty() || video.empty()) QSKIP("the RealMedia samples are absent");
        TempConfig config;
        WindowUnderTest w;
        QVERIFY(w.Window);
        // The video sample under an upper-case .RMVB name goes through the wrapper script.
        const std::string inputs = TempDir("gui-real-in");
        const std::string renamed = inputs + "/clip.RMVB";
        std::filesystem::copy_file(video, renamed);
        const std::string out = TempDir("gui-real-out");
        w.Dialogs.FolderChoice = QString::fromStdString(out);
        w->ButtonBrowseForFolderClick();
        w->ComboOutputFormat->setCurrentIndex(w->ComboOutputFormat->findText("iPod (*.mp4)"));
        w.Dialogs.FileChoice = {QString::fromStdString(audio), QString::fromStdString(renamed)};
        w->ButtonAddFileClick();
        QVERIFY(AddingEnded(*w));
        QCOMPARE(w->List().Count(), 2);
        QCOMPARE(QString::fromStdString(w->List().Text(1, lcOutput)), QString("MP4"));

        w->ButtonConvertClick();
        QVERIFY(w->BatchActive());
        // The 120000 ms are an upper limit of two minutes, not a fixed delay.
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }, 120000));
        QCOMPARE(w.Dialogs.Informations, QStringList{"All Conversions Completed"});
        for (int row = 0; row < 2; ++row)
            QCOMPARE(QString::fromStdString(w->List().Text(row, lcProgress)), QString("Done"));
        QVERIFY(!w->ControlsLocked());
        // The bar goes back to 0 after the batch; it does not stay at its end value.
        QCOMPARE(w->ProgressBar1->value(), 0);
        // What was written plays: ffprobe finds a duration in both.
        for (const char* name : {"/cook_stereo.mp4", "/clip.mp4"}) {
            // The emptiness check has to come first, since front() on an empty result is
            // undefined. The output keeps the input's base name: clip.RMVB becomes clip.mp4.
            const auto duration = Probe(out + name, "format=duration");
            QVERIFY2(!duration.empty() && std::stod(duration.front()) > 0.5, name);
        }
    }

    // A file whose conversion crashes fails its row with the reason; the rows around it
    // convert and the window stays usable.
    void ACrashingFileFailsOnlyItsRow() {
        TempConfig config;
        WindowUnderTest w;
        QVERIFY(w.Window);
        const std::string inputs = TempDir("gui-crash-in");
        QStringList files;
        for (const char* name : {"/a.rm", "/b.rm", "/c.rm"}) {
            // The three inputs are copies of one video, so nothing but the name sets the crashing
            // row apart.
            std::filesystem::copy_file(SmallRmVideo(), inputs + name);
            files << QString::fromStdString(inputs + name);
        }
        const std::string out = TempDir("gui-crash-out");
        w.Dialogs.FolderChoice = QString::fromStdString(out);
        w->ButtonBrowseForFolderClick();
        w.Dialogs.FileChoice = files;
        w->ButtonAddFileClick();
        QVERIFY(AddingEnded(*w));
        QCOMPARE(w->List().Count(), 3);

        // The value names /b.rm, the middle file, so that there is a row before and a row after
        // the crash to check.
        setenv("VELLASTO_WORKER_FAULT", "crash:/b.rm", 1);
        w->ButtonConvertClick();
        // The result is kept and checked after unsetenv: a failing QVERIFY returns at once and
        // would leave the variable set for whatever runs next in this process.
        const bool ended = WaitFor([&] { return !w->BatchActive(); }, 120000);
        unsetenv("VELLASTO_WORKER_FAULT");
        QVERIFY(ended);
        QCOMPARE(QString::fromStdString(w->List().Text(0, lcProgress)), QString("Done"));
        QCOMPARE(QString::fromStdString(w->List().Text(1, lcProgress)), QString("Fail"));
        QCOMPARE(QString::fromStdString(w->List().Row(1).FailReason),
                 QString("The converter stopped unexpectedly (segmentation fault) while reading "
                         "this file"));
        QCOMPARE(QString::fromStdString(w->List().Text(2, lcProgress)), QString("Done"));
        QVERIFY(!w->ControlsLocked());
        // FileChoice still holds the same three paths. They are added again as new rows, so 3
        // becomes 6.
        w->ButtonAddFileClick();
        QVERIFY(AddingEnded(*w));
        QCOMPARE(w->List().Count(), 6);
    }
};

VELLASTO_GUI_TEST_MAIN(RealBatchTest)
#include "real_batch_test.moc"
