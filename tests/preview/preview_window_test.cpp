// The preview pane in a window stand-in, on the offscreen platform: the rules of Play, Pause,
// Stop, Snapshot and the volume menu, the seek bar, and what the window's events do to it.
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "app/gui/preview/button_pictures.h"
#include "app/gui/preview/play_time_text.h"
#include "app/gui/preview/preview_panel.h"
#include "app/gui/preview/preview_volume_levels.h"
#include "app/gui/preview/preview_window_link.h"
#include "app/gui/preview/video_window.h"
#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// Stands in for the main window. Tests set the public fields, and the pane reads them through the
// overridden methods. Changing a field notifies nobody, so a test that needs the pane told at once
// calls the pane's event method itself.
class FakeWindow : public PreviewWindowLink {
public:
    bool BatchActive() const override { return batchActive; }
    bool CheckOutputFolder() override {
        // Counted so that tests can show that a refused snapshot did not ask for the folder at
        // all.
        ++folderChecks;
        return folderOk;
    }
    QString OutputFolderText() const override { return folder; }
    int SelectedRow() const override { return selected; }
    QString RowFileName(int row) const override {
        // Any row outside the list, including the -1 of no selection, gives an empty name.
        return row >= 0 && row < rows.size() ? rows[row] : QString();
    }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    void ShowStatusMessage(const QString& text) override { messages << text; }

    bool batchActive = false;
    bool folderOk = true;
    int folderChecks = 0;
    QString folder;
    QStringList rows;
    int selected = -1;
    QStringList messages;  // the status bar's messages, in order
};

QString Sample(const char* name) {
    return QString::fromStdString(test::Sample(name));
}

// Both sides are converted to one format because QImage's comparison also takes the format into
// account, so equal pixels in different formats would count as different.
bool SameImage(const QIcon& icon, const QPixmap& pixmap) {
    return icon.pixmap(pixmap.size()).toImage().convertToFormat(QImage::Format_ARGB32) ==
           pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A file that cannot be opened reads as empty, so a comparison with expected contents fails
// instead of crashing.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each test gets a new pane, built by init() and destroyed by cleanup(), which Qt Test calls
// around every test. Playback follows the manual clock, while the pane's own timers need the real
// event loop. Tests therefore advance the one with Pass() and run the other with qWait().
class PreviewWindowTest : public QObject {
    Q_OBJECT

private:
    // The clock and the window are declared before host_, so they are destroyed after it. The pane
    // inside host_ is given both and must not outlive them.
    ManualClock clock_;
    FakeWindow window_;
    std::unique_ptr<QWidget> host_;
    // Owned by host_ as its child widget; this pointer is only for access.
    TPreviewPanel* panel_ = nullptr;
    QString folder_;

    // Lets manual time pass while the event loop runs (the seek bar follows on a timer).
    void Pass(int64_t us) {
        // Moves in steps of 10 ms with 2 ms of real time after each, so a second of playback takes
        // 100 steps. An amount that is not a multiple of 10 ms is rounded up.
        for (int64_t done = 0; done < us; done += 10000) {
            clock_.Advance(10000);
            QTest::qWait(2);
        }
    }
    // Waits for `condition` while manual time passes, up to 20 s of it.
    template <typename Condition>
    bool PassUntil(Condition condition) {
        // The condition is tested before each step, so nothing advances when it already holds.
        // 2000 steps of 10 ms make the 20 s.
        for (int step = 0; step < 2000 && !condition(); ++step) {
            clock_.Advance(10000);
            QTest::qWait(2);
        }
        // Asked again because the loop may have ended on its step count with the condition just
        // fulfilled.
        return condition();
    }
    bool HasSamples() const { return !test::SamplesDir().empty(); }
    // Copies a sample into the test folder under another name (it is never modified there
    // either).
    QString CopySample(const char* name, const QString& as) {
        const QString target = folder_ + "/" + as;
        // Fails with an exception if the target already exists, so a test must use a new name for
        // each copy.
        std::filesystem::copy_file(test::Sample(name), target.toStdString());
        return target;
    }

private slots:
    // Runs once before all tests. If it fails, Qt Test runs none of them, so the tests can rely on
    // the codec libraries being loaded.
    void initTestCase() { QVERIFY2(LoadCodecLibraries(""), CodecLibrariesError().c_str()); }

    void init() {
        // Puts the flags, rows, counters and messages back to their defaults, so that nothing from
        // the previous test remains.
        window_ = FakeWindow();
        folder_ = QString::fromStdString(test::TempDir("preview_window"));
        window_.folder = folder_;
        host_ = std::make_unique<QWidget>();
        PreviewPanelServices services;
        // With this clock the player's time stands still until a test advances it, which makes
        // exact positions testable.
        services.PlayerClock = &clock_;
        services.AudioOutput = MakeSilentAudioOutput;
        panel_ = new TPreviewPanel(window_, host_.get(), services);
        host_->show();
    }

    void cleanup() {
        // Deletes the pane together with its parent. This has to happen before the next init()
        // resets the window that the pane refers to.
        host_.reset();
        panel_ = nullptr;
    }

    void paneIsBlackAndSized() {
        QCOMPARE(panel_->VideoWindow1->size(), QSize(170, 141));
        QVERIFY(panel_->VideoWindow1->CurrentImage().isNull());
        const QImage shown = panel_->VideoWindow1->grab().toImage();
        // The middle of the 170 x 141 pane, where a picture would be if one were shown.
        QCOMPARE(shown.pixelColor(85, 70), QColor(Qt::black));
        QCOMPARE(panel_->DSTrackBar1->tickPosition(), QSlider::NoTicks);
        for (auto [hint, button] : {std::pair{"Play", panel_->ButtonPlay},
                                    {"Pause", panel_->ButtonPause},
                                    {"Stop", panel_->ButtonStop},
                                    {"Volume", panel_->ButtonVolume},
                                    {"Snapshot", panel_->ButtonSnapshot}})
            QCOMPARE(button->toolTip(), QString(hint));
    }

    void picturesKeepTheirAspectInThePane_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("pixelAspect");
        QTest::addColumn<QSize>("shown");
        // The width is the limit here: 170 * 240 / 352 is 115.9, rounded to 116.
        QTest::newRow("352x240") << 352 << 240 << 1.0 << QSize(170, 116);
        // Exactly 127.5, which shows that halves are rounded up.
        QTest::newRow("320x240") << 320 << 240 << 1.0 << QSize(170, 128);
        QTest::newRow("640x352") << 640 << 352 << 1.0 << QSize(170, 94);
        // The height is the limit here: 141 * 100 / 200 is 70.5, rounded to 71.
        QTest::newRow("tall") << 100 << 200 << 1.0 << QSize(71, 141);
        // The pixels are wider than high, so the picture counts as 352 * 16 / 11 = 512 wide, and
        // 170 * 288 / 512 gives 96 rows.
        QTest::newRow("wide pixels") << 352 << 288 << 16.0 / 11 << QSize(170, 96);
        QTest::newRow("exact fit") << 170 << 141 << 1.0 << QSize(170, 141);
        // A size of zero has no aspect to keep and must give an empty size, not a division by
        // zero.
        QTest::newRow("no picture") << 0 << 0 << 1.0 << QSize(0, 0);
    }
    void picturesKeepTheirAspectInThePane() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, pixelAspect);
        QFETCH(QSize, shown);
        const PictureSize size = FitIntoPane(width, height, pixelAspect);
        QCOMPARE(QSize(size.width, size.height), shown);
    }

    void playWithNoSelectionLoadsNothing() {
        window_.rows = {Sample("rv20_noaudio_index.rm")};
        // There is a row to play but none is selected. Play must not fall back to the first one.
        window_.selected = -1;
        panel_->ButtonPlayClick();
        QVERIFY(!panel_->FilterGraph1().IsOpen());
        QCOMPARE(panel_->PreviewRow, 0);
        QVERIFY(panel_->PreviewFile.isEmpty());
        QVERIFY(!panel_->PreviewStopped);
    }

    void playLoadsTheSelectedRowAndTheSeekBarFollows() {
        if (!HasSamples()) QSKIP("samples absent");
        // The spaces around the second name show that the pane trims what the list gives it before
        // opening the file.
        window_.rows = {Sample("cook_stereo.rm"), "  " + Sample("rv20_noaudio_index.rm") + " "};
        window_.selected = 1;
        panel_->ButtonPlayClick();
        QVERIFY(panel_->FilterGraph1().IsOpen());
        QCOMPARE(panel_->PreviewRow, 1);
        QCOMPARE(panel_->PreviewFile, Sample("rv20_noaudio_index.rm"));  // trimmed
        // The bar runs from 0 to the length in milliseconds, so its value can be compared directly
        // with PositionMs().
        QCOMPARE(panel_->DSTrackBar1->maximum(), 5904);
        QVERIFY(PassUntil([&] { return !panel_->VideoWindow1->CurrentImage().isNull(); }));
        QCOMPARE(panel_->VideoWindow1->CurrentImage().size(), QSize(170, 128));

        // Following playback moves the bar without seeking: it never runs ahead of the
        // clock, and playback goes on from where the bar was set.
        Pass(1000000);
        // Real time for the pane's timer to move the bar, while the manual clock stands still.
        QTest::qWait(150);
        const int followed = panel_->DSTrackBar1->value();
        // One second was passed on purpose, and the wait for the first picture used some steps
        // before it. The limit of 1100 leaves 100 ms, or ten steps, for those.
        QVERIFY2(followed > 0 && followed <= 1100, qPrintable(QString::number(followed)));
        Pass(500000);
        QTest::qWait(150);
        // Had the bar's own movement been taken for a seek, playback would keep being set back to
        // the bar.
        QVERIFY(panel_->FilterGraph1().PositionMs() > followed);

        // A user move seeks; while paused the new picture shows.
        panel_->ButtonPauseClick();
        // Kept for comparison, as a changed image is the sign that the seek's picture has arrived.
        const QImage before = panel_->VideoWindow1->CurrentImage();
        panel_->DSTrackBar1->setValue(4500);
        QVERIFY(QTest::qWaitFor([&] { return panel_->VideoWindow1->CurrentImage() != before; }));
        // Can be exact because playback is paused and nothing advances the clock after the seek.
        QCOMPARE(panel_->FilterGraph1().PositionMs(), 4500);
        // Lets the timer run once more: it must not pull the bar back to an older position.
        QTest::qWait(150);
        QCOMPARE(panel_->DSTrackBar1->value(), 4500);
        QVERIFY(panel_->PreviewPaused);
    }

    void pauseBeforeAnythingPlayedLeavesPlayToPlay() {
        if (!HasSamples()) QSKIP("samples absent");
        window_.rows = {Sample("rv20_noaudio_index.rm"), Sample("cook_stereo.rm")};
        window_.selected = 0;
        // Nothing is loaded, so there is nothing to hold. If this press set PreviewPaused, the
        // next Play could be taken for a resume.
        panel_->ButtonPauseClick();
        QVERIFY(!panel_->PreviewPaused);
        panel_->ButtonPlayClick();  // one press plays
        QVERIFY(panel_->FilterGraph1().IsPlaying());

        // Paused, then another row selected: Pause there holds nothing, Play plays that row.
        panel_->ButtonPauseClick();
        window_.selected = 1;
        panel_->ListView1SelectItem(1);
        // The first file is still open at this point but was stopped by the selection, so Pause
        // must not mark it as paused again.
        panel_->ButtonPauseClick();
        QVERIFY(!panel_->PreviewPaused);
        panel_->ButtonPlayClick();
        QCOMPARE(panel_->PreviewFile, Sample("cook_stereo.rm"));
        QVERIFY(panel_->FilterGraph1().IsPlaying());
    }

    void pauseAfterStopIsIgnoredUntilPlayLoads() {
        if (!HasSamples()) QSKIP("samples absent");
        window_.rows = {Sample("rv20_noaudio_index.rm")};
        window_.selected = 0;
        panel_->ButtonPlayClick();
        panel_->ButtonStopClick();
        QVERIFY(panel_->PreviewStopped);
        // The Stop button closes the file, unlike StopPreviewRequested(), which stops playback but
        // keeps the file open.
        QVERIFY(!panel_->FilterGraph1().IsOpen());
        panel_->ButtonPauseClick();
        QVERIFY(!panel_->PreviewPaused);
        panel_->ButtonPlayClick();
        QVERIFY(!panel_->PreviewStopped);
        QVERIFY(panel_->FilterGraph1().IsPlaying());
        panel_->ButtonPauseClick();
        QVERIFY(panel_->PreviewPaused);
        QVERIFY(panel_->FilterGraph1().IsPaused());
        panel_->ButtonPlayClick();  // resumes without reloading
        QVERIFY(panel_->FilterGraph1().IsPlaying());
    }

    void aFileThatCannotBeOpenedPlaysNothingQuietly() {
        const QString junk = folder_ + "/junk.rm";
        std::ofstream(junk.toStdString()) << "not media";
        // Three ways to fail: contents that are no media, a media file with headers but no data,
        // and a path that does not exist.
        window_.rows = {junk, Sample("headers_only.rm"), folder_ + "/gone.rm"};
        for (int row = 0; row < window_.rows.size(); ++row) {
            // A sample that is absent has an empty path. The other two cases need no samples and
            // still run.
            if (window_.rows[row].isEmpty()) continue;
            window_.selected = row;
            panel_->ButtonPlayClick();
            QVERIFY(!panel_->FilterGraph1().IsOpen());
            // The row is recorded even though opening its file failed.
            QCOMPARE(panel_->PreviewRow, row);
            // With no file open these presses must do nothing. The checks after the loop confirm
            // that no folder was asked for and no bitmap written.
            panel_->ButtonPauseClick();
            panel_->ButtonSnapshotClick();
            panel_->ButtonStopClick();
        }
        QCOMPARE(window_.folderChecks, 0);
        QVERIFY(QDir(folder_).entryList({"*.bmp"}).isEmpty());
    }

    void snapshotTakesTheNextFreeNameAsA24BitBitmap() {
        if (!HasSamples()) QSKIP("samples absent");
        // Copied under a name of its own so that the snapshot's first choice is clip.bmp, which
        // the test occupies next.
        window_.rows = {CopySample("rv30_cook_bframes.rm", "clip.rmvb")};
        window_.selected = 0;
        std::ofstream((folder_ + "/clip.bmp").toStdString()) << "already here";
        panel_->ButtonPlayClick();
        RgbPicture picture;
        // Waits for a decoded picture, since a snapshot taken before that has nothing to save.
        QVERIFY(PassUntil([&] { return panel_->FilterGraph1().GrabPicture(picture); }));

        panel_->ButtonSnapshotClick();
        QCOMPARE(window_.folderChecks, 1);
        // clip.bmp is taken, so a number is added to the name and the existing file stays as it
        // is, which is checked below.
        QCOMPARE(panel_->LastSnapshotPath(), folder_ + "/clip-1.bmp");
        QCOMPARE(window_.messages, QStringList{"Snapshot saved as " + folder_ + "/clip-1.bmp"});
        const QByteArray bytes = ReadAll(folder_ + "/clip-1.bmp");
        QVERIFY(bytes.startsWith("BM"));
        // The low byte of the bitmap's bits per pixel, stored at offset 28.
        QCOMPARE(int(uint8_t(bytes[28])), 24);
        QCOMPARE(test::Probe((folder_ + "/clip-1.bmp").toStdString(), "stream=width,height"),
                 (std::vector<std::string>{"352", "240"}));
        QCOMPARE(ReadAll(folder_ + "/clip.bmp"), QByteArray("already here"));
        // The sound may be counted after the click has returned, so the event loop runs until it
        // is.
        QVERIFY(QTest::qWaitFor([&] { return panel_->SnapshotSoundsPlayed() == 1; }));

        // clip.bmp and clip-1.bmp both exist now, so the numbering has to go on to 2.
        panel_->ButtonSnapshotClick();
        QCOMPARE(panel_->LastSnapshotPath(), folder_ + "/clip-2.bmp");
    }

    void snapshotsThatCannotBeTakenSayWhy() {
        if (!HasSamples()) QSKIP("samples absent");
        // A sound file has no picture: refused in the status bar, no folder asked for.
        window_.rows = {Sample("cook_stereo.rm"), Sample("rv20_noaudio_index.rm")};
        window_.selected = 0;
        panel_->ButtonPlayClick();
        Pass(300000);
        // The button stays on for a sound file, so that pressing it can explain in the status bar
        // why there is no snapshot.
        QVERIFY(panel_->ButtonSnapshot->isEnabled());
        panel_->ButtonSnapshotClick();
        QVERIFY(panel_->LastSnapshotPath().isEmpty());
        QCOMPARE(window_.messages, QStringList{"No snapshot: \"cook_stereo.rm\" has no pictures"});
        // The check for a picture comes before the folder check, so the user is not asked for a
        // folder in vain.
        QCOMPARE(window_.folderChecks, 0);

        // The folder check fails (its own messages are the window's).
        window_.selected = 1;
        panel_->ButtonPlayClick();
        RgbPicture picture;
        // Also proves that Play switched to the newly selected row, as the sound file could not
        // have supplied a picture.
        QVERIFY(PassUntil([&] { return panel_->FilterGraph1().GrabPicture(picture); }));
        window_.folderOk = false;
        panel_->ButtonSnapshotClick();
        QVERIFY(panel_->LastSnapshotPath().isEmpty());
        // The one message is still that of the sound file.
        QCOMPARE(window_.messages.size(), 1);  // the folder check speaks for itself

        // A folder that cannot be written: the path and the system's reason.
        window_.folderOk = true;
        // This folder does not exist, but the folder check is set to pass, so the failure comes
        // from writing the file itself.
        window_.folder = folder_ + "/gone";
        panel_->ButtonSnapshotClick();
        QVERIFY(panel_->LastSnapshotPath().isEmpty());
        // The wording of the reason depends on the system, so the test asks only that some text
        // follows the path and the colon.
        QVERIFY2(
            window_.messages.last().startsWith("The snapshot could not be saved as " + folder_ +
                                               "/gone/rv20_noaudio_index.bmp: ") &&
                window_.messages.last().size() > QString("The snapshot could not be saved as " +
                                                         folder_ + "/gone/rv20_noaudio_index.bmp: ")
                                                     .size(),
            qPrintable(window_.messages.last()));
        QVERIFY(QDir(folder_).entryList({"*.bmp"}).isEmpty());
        // Gives a sound started by mistake the time to be counted before the count is checked.
        QTest::qWait(50);
        QCOMPARE(panel_->SnapshotSoundsPlayed(), 0);
    }

    void playTimeTexts_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0LL << 195000LL << "0:00 / 3:15";
        // Both times are cut to whole seconds: 42999 ms is 42 s and 195600 ms is 195 s, or 3:15.
        QTest::newRow("seconds only, not rounded up") << 42999LL << 195600LL << "0:42 / 3:15";
        QTest::newRow("under a minute") << 5000LL << 5904LL << "0:05 / 0:05";
        // The last millisecond before the hour is still written without hours: 3599999 ms is 3599
        // s, or 59:59.
        QTest::newRow("ten minutes and more") << 754000LL << 3599999LL << "12:34 / 59:59";
        // The length decides the form of both times, so a position of 42 s also gets an hours
        // part.
        QTest::newRow("an hour: both with hours") << 42000LL << 3600000LL << "0:00:42 / 1:00:00";
        QTest::newRow("long") << 7384000LL << 36000000LL << "2:03:04 / 10:00:00";
        // A position past the stated length is shown as the length: 7000 ms becomes 5904 ms, or
        // 0:05.
        QTest::newRow("past the header's length") << 7000LL << 5904LL << "0:05 / 0:05";
        // A length of 0 means that it is not known, so the position stands alone, and its own size
        // decides whether hours are written: 3725 s in the next row is 1:02:05.
        QTest::newRow("length unknown") << 61000LL << 0LL << "1:01";
        QTest::newRow("length unknown, long") << 3725000LL << 0LL << "1:02:05";
        // A negative position is shown as zero.
        QTest::newRow("before the start") << -40LL << 5904LL << "0:00 / 0:05";
    }
    void playTimeTexts() {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(QString, text);
        QCOMPARE(PlayTimeText(position, duration), text);
    }

    void theTimeBesideTheSeekBarFollowsPlayback() {
        if (!HasSamples()) QSKIP("samples absent");
        QVERIFY(panel_->LabelTime->text().isEmpty());
        window_.rows = {Sample("rv20_noaudio_index.rm")};
        window_.selected = 0;
        panel_->ButtonPlayClick();
        // The text is there as soon as Play returns, without waiting for the timer.
        QCOMPARE(panel_->LabelTime->text(), QString("0:00 / 0:05"));
        Pass(2100000);
        QVERIFY(QTest::qWaitFor([&] { return panel_->LabelTime->text() == "0:02 / 0:05"; }));
        panel_->ButtonPauseClick();
        panel_->DSTrackBar1->setValue(4500);
        // Moving the bar updates the time at once, with no event loop run in between. 4500 ms is
        // cut to 4 s.
        QCOMPARE(panel_->LabelTime->text(), QString("0:04 / 0:05"));
        // Beside the seek bar: under its right end, within the pane's width.
        const QRect bar = panel_->DSTrackBar1->geometry();
        const QRect time = panel_->LabelTime->geometry();
        // QRect's bottom() is the last row inside the rectangle, so >= also lets the label start
        // on that row. The right edges must match exactly.
        QVERIFY(time.top() >= bar.bottom() && time.right() == bar.right());
        QVERIFY(panel_->LabelTime->isVisible());
        panel_->ButtonStopClick();
        QVERIFY(panel_->LabelTime->text().isEmpty());
    }

    void aSoundFileShowsItsNameAndASpeaker() {
        if (!HasSamples()) QSKIP("samples absent");
        // Counts the pixels brighter than middle grey in the drawn pane. An all black pane gives
        // 0, so the count shows whether a name and speaker are drawn without depending on the
        // font.
        const auto lightPixels = [&] {
            const QImage shown = panel_->VideoWindow1->grab().toImage();
            int light = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (qGray(shown.pixel(x, y)) > 128) ++light;
            return light;
        };
        window_.rows = {CopySample("cook_stereo.rm", "a talk with a long name, part 1.ra"),
                        Sample("rv20_noaudio_index.rm")};
        window_.selected = 0;
        panel_->ButtonPlayClick();
        QCOMPARE(panel_->VideoWindow1->SoundOnlyName(),
                 QString("a talk with a long name, part 1.ra"));
        // The tooltip holds the full path, which helps when the pane is too narrow for a long
        // name.
        QCOMPARE(panel_->VideoWindow1->toolTip(), window_.rows[0]);
        const int soundOnly = lightPixels();
        QVERIFY2(soundOnly > 300, qPrintable(QString::number(soundOnly)));
        // The drawing is on the pane's black ground, so the corner stays black.
        QCOMPARE(panel_->VideoWindow1->grab().toImage().pixelColor(0, 0), QColor(Qt::black));

        // A file with pictures plays in its place: no name over the picture.
        window_.selected = 1;
        panel_->ListView1SelectItem(1);
        panel_->ButtonPlayClick();
        QVERIFY(panel_->VideoWindow1->SoundOnlyName().isEmpty());
        // Stop: black again.
        window_.selected = 0;
        panel_->ListView1SelectItem(0);
        panel_->ButtonPlayClick();
        QVERIFY(!panel_->VideoWindow1->SoundOnlyName().isEmpty());
        panel_->ButtonStopClick();
        QCOMPARE(lightPixels(), 0);
    }

    void buttonsAreOnOnlyWhenTheyDoSomething() {
        if (!HasSamples()) QSKIP("samples absent");
        // Which of Play, Pause, Stop, Snapshot, Volume are enabled.
        const auto enabled = [&] {
            QString state;
            for (QToolButton* button : {panel_->ButtonPlay, panel_->ButtonPause, panel_->ButtonStop,
                                        panel_->ButtonSnapshot, panel_->ButtonVolume})
                state += button->isEnabled() ? '1' : '0';
            return state;
        };
        window_.rows = {Sample("rv20_noaudio_index.rm")};
        QCOMPARE(enabled(), QString("00001"));  // nothing selected
        window_.selected = 0;
        panel_->ListView1SelectItem(0);
        QCOMPARE(enabled(), QString("10001"));
        panel_->ButtonPlayClick();
        QCOMPARE(enabled(), QString("11111"));
        QVERIFY(panel_->DSTrackBar1->isEnabled());
        panel_->ButtonPauseClick();
        // Pause goes off once playback is paused, while Play stays on to resume it.
        QCOMPARE(enabled(), QString("10111"));
        panel_->ButtonStopClick();
        // Stop has closed the file but the row is still selected, so Play remains on.
        QCOMPARE(enabled(), QString("10001"));
        QVERIFY(!panel_->DSTrackBar1->isEnabled());
        // A selection that goes away is noticed without being told.
        window_.selected = -1;
        // No handler is called here. The pane has to find out by asking the window again, so the
        // test waits for it.
        QVERIFY(QTest::qWaitFor([&] { return enabled() == "00001"; }));

        // A batch: the file is released and only the volume stays.
        window_.selected = 0;
        panel_->ButtonPlayClick();
        // Unlike a changed batchActive flag, this call takes effect before it returns, so the
        // release is checked without waiting.
        panel_->SetBatchRunning(true);
        QVERIFY(!panel_->FilterGraph1().IsOpen());
        QCOMPARE(enabled(), QString("00001"));
        // The window's batchActive is still false here. The timer must go by what
        // SetBatchRunning() said and not switch the buttons back on.
        QTest::qWait(150);  // the pane's own timer agrees
        QCOMPARE(enabled(), QString("00001"));
        panel_->ButtonPlayClick();
        QVERIFY(!panel_->FilterGraph1().IsOpen());
        panel_->SetBatchRunning(false);
        QCOMPARE(enabled(), QString("10001"));
    }

    void buttonsDoNothingDuringABatch() {
        if (!HasSamples()) QSKIP("samples absent");
        window_.rows = {Sample("rv20_noaudio_index.rm")};
        window_.selected = 0;
        // Just the window's flag is set, without SetBatchRunning(), so the click handlers
        // themselves have to ask the window before acting.
        window_.batchActive = true;
        panel_->ButtonPlayClick();
        QVERIFY(!panel_->FilterGraph1().IsOpen());

        window_.batchActive = false;
        panel_->ButtonPlayClick();
        RgbPicture picture;
        QVERIFY(PassUntil([&] { return panel_->FilterGraph1().GrabPicture(picture); }));
        // Now a file is already playing when the flag goes up. Pause, Stop and Snapshot must leave
        // the playback and its flags untouched.
        window_.batchActive = true;
        panel_->ButtonPauseClick();
        QVERIFY(!panel_->PreviewPaused);
        QVERIFY(panel_->FilterGraph1().IsPlaying());
        panel_->ButtonStopClick();
        QVERIFY(!panel_->PreviewStopped);
        QVERIFY(panel_->FilterGraph1().IsOpen());
        panel_->ButtonSnapshotClick();
        QCOMPARE(window_.folderChecks, 0);
        QVERIFY(QDir(folder_).entryList({"*.bmp"}).isEmpty());

        // Start asks the preview to stop, then its batch begins: the file is released.
        window_.batchActive = false;
        // The order matters: the request comes while no batch is active yet, and the pane has to
        // look again afterwards to see that one has begun. The release therefore happens in the
        // event loop, and the test waits for it.
        panel_->StopPreviewRequested();
        window_.batchActive = true;
        QVERIFY(QTest::qWaitFor([&] { return !panel_->FilterGraph1().IsOpen(); }));
    }

    void addingFilesStopsButKeepsTheFile() {
        if (!HasSamples()) QSKIP("samples absent");
        window_.rows = {Sample("rv20_noaudio_index.rm")};
        window_.selected = 0;
        panel_->ButtonPlayClick();
        panel_->ButtonPauseClick();
        // The same request that starting a batch makes, but here no batch follows. Playback and
        // pause end, and the file stays open.
        panel_->StopPreviewRequested();
        QVERIFY(!panel_->PreviewPaused);
        QVERIFY(panel_->FilterGraph1().IsOpen());
        QVERIFY(!panel_->FilterGraph1().IsPlaying());
        // Time for the pane's later look at the batch state, which must find none and keep the
        // file.
        QTest::qWait(20);
        QVERIFY(panel_->FilterGraph1().IsOpen());  // no batch followed
    }

    void selectingAnotherRowStopsThePreview() {
        if (!HasSamples()) QSKIP("samples absent");
        window_.rows = {Sample("rv20_noaudio_index.rm"), Sample("cook_stereo.rm")};
        window_.selected = 0;
        panel_->ButtonPlayClick();
        panel_->ButtonPauseClick();
        panel_->ListView1SelectItem(0);  // the same row: nothing
        QVERIFY(panel_->PreviewPaused);
        QVERIFY(panel_->FilterGraph1().IsPaused());
        panel_->ListView1SelectItem(1);
        QVERIFY(!panel_->PreviewPaused);
        QVERIFY(!panel_->FilterGraph1().IsPlaying());
        QVERIFY(panel_->FilterGraph1().IsOpen());  // stays built; Play loads the new row
        window_.selected = 1;
        panel_->ButtonPlayClick();
        QCOMPARE(panel_->PreviewFile, Sample("cook_stereo.rm"));
    }

    void thePreviewFollowsItsFileWhenRowsGo() {
        if (!HasSamples()) QSKIP("samples absent");
        window_.rows = {Sample("cook_stereo.rm"), Sample("rv20_noaudio_index.rm")};
        window_.selected = 1;
        panel_->ButtonPlayClick();
        // The row above goes: the file is now row 0 and keeps playing.
        window_.rows.removeFirst();
        window_.selected = -1;
        panel_->RowsRemoved();
        QCOMPARE(panel_->PreviewRow, 0);
        QVERIFY(panel_->FilterGraph1().IsPlaying());
        // Another file takes its place at the same index: the preview's file is gone.
        window_.rows = {Sample("cook_stereo.rm")};
        panel_->RowsRemoved();
        QVERIFY(!panel_->FilterGraph1().IsPlaying());
        // The list cleared.
        window_.rows = {Sample("rv20_noaudio_index.rm")};
        window_.selected = 0;
        panel_->ButtonPlayClick();
        window_.rows.clear();
        panel_->RowsRemoved();
        QVERIFY(!panel_->FilterGraph1().IsPlaying());
    }

    void volumeMenuSetsTheLevelAndTheButtonPicture() {
        const QList<QAction*> items = panel_->PopupMenuSpeaker->actions();
        QCOMPARE(items.size(), int(kPreviewVolumeLevels.size()));
        // One level is marked at a time, first the one the player starts with.
        const auto marked = [&] {
            QString state;
            for (QAction* item : items) state += item->isChecked() ? '1' : '0';
            return state;
        };
        QVERIFY(panel_->VolumeLevels->isExclusive());
        QCOMPARE(marked(), QString("001"));
        // The volume the player reports after each choice, on a scale that ends at 10000. Mute
        // leaves it at 10, not 0.
        const int inEffect[] = {10, 6000, 10000};
        const char* markedAfter[] = {"100", "010", "001"};
        for (size_t i = 0; i < kPreviewVolumeLevels.size(); ++i) {
            // The menu items must be in the same order as the table of levels, because both are
            // read with the same index.
            const PreviewVolumeLevel& level = kPreviewVolumeLevels[i];
            QCOMPARE(items[int(i)]->text(), QString(level.Caption));
            QVERIFY(items[int(i)]->isCheckable());
            items[int(i)]->trigger();
            QCOMPARE(panel_->FilterGraph1().Volume(), inEffect[i]);
            QVERIFY(SameImage(panel_->ButtonVolume->icon(), SpeakerPixmap(level.Picture)));
            QCOMPARE(marked(), QString(markedAfter[i]));
        }
        // Choosing the marked level again keeps it marked.
        items[2]->trigger();
        QCOMPARE(marked(), QString("001"));
        QCOMPARE(QStringList({"Mute", "Half Volume", "Full Volume"}),
                 QStringList({items[0]->text(), items[1]->text(), items[2]->text()}));
        // The three pictures differ from each other.
        QVERIFY(SpeakerPixmap(SpeakerPicture::spkMute).toImage() !=
                SpeakerPixmap(SpeakerPicture::spkHalf).toImage());
        QVERIFY(SpeakerPixmap(SpeakerPicture::spkHalf).toImage() !=
                SpeakerPixmap(SpeakerPicture::spkFull).toImage());

        // The choice stays when another file is played.
        panel_->HalfVolume1Click();
        QCOMPARE(marked(), QString("010"));
        if (HasSamples()) {
            window_.rows = {Sample("cook_stereo.rm")};
            window_.selected = 0;
            panel_->ButtonPlayClick();
            // Loading a file must apply the level chosen before it and not go back to full volume.
            QCOMPARE(panel_->FilterGraph1().Volume(), 6000);
        }

        panel_->ButtonVolumeClick();
        // The click returns while the menu is open, so the test can go on to check its place and
        // hide it.
        QVERIFY(QTest::qWaitFor([&] { return panel_->PopupMenuSpeaker->isVisible(); }));
        // The menu opens 40 pixels to the left of and above the button's top left corner, in
        // screen coordinates.
        QCOMPARE(panel_->SpeakerMenuPosition(),
                 panel_->ButtonVolume->mapToGlobal(QPoint(0, 0)) - QPoint(40, 40));
        panel_->PopupMenuSpeaker->hide();
    }

    void closingTheWindowReleasesThePlayer() {
        if (!HasSamples()) QSKIP("samples absent");
        window_.rows = {Sample("rv30_cook_bframes.rm")};
        window_.selected = 0;
        panel_->ButtonPlayClick();
        // Closing has to release the file and clear the picture by itself, while the pane still
        // exists and before its parent is destroyed.
        panel_->WindowClosing();
        QVERIFY(!panel_->FilterGraph1().IsOpen());
        QVERIFY(panel_->VideoWindow1->CurrentImage().isNull());
    }
};

}  // namespace vellasto

// Supplies main() with a QApplication, which the widgets need, and runs the private slots of the
// class as tests.
QTEST_MAIN(vellasto::PreviewWindowTest)
#include "preview_window_test.moc"
