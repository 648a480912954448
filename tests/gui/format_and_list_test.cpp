// Format and settings choices, the volume, and the file list: adding files (with an unreadable
// one), tooltips of failed rows, removing, drops, and the selection across changes.
#include <QMimeData>
#include <filesystem>
#include <fstream>

#include "app/core/list_texts.h"
#include "app/gui/dropped_files.h"
#include "app/gui/file_list_model.h"
#include "app/gui/icons.h"
#include "gui_test_support.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

// Drives the real window through its widgets, actions and events, then compares the model behind
// it with what the table shows. Each window test makes a TempConfig before its WindowUnderTest,
// because the window loads its settings from the folder the former sets up. Tests that need only
// rows put them straight into the list with AddRow, while those about adding files go through the
// dialog or a drop and wait for AddingEnded before they look. Cell reads the table's own model, so
// the checks see the displayed text.
class FormatAndListTest : public QObject {
    Q_OBJECT
private slots:
    void FormatChoices_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("videoEnabled");
        QTest::newRow("AAC") << "AAC - Advance Audio Coding (*.aac)"
                             << "AAC" << false;
        QTest::newRow("MP3") << "MP3 - Mpeg Layer3 Audio (*.mp3)"
                             << "MP3" << false;
        QTest::newRow("WMA") << "WMA - Windows Media Audio (*.wma)"
                             << "WMA" << false;
        QTest::newRow("ASF") << "ASF - Advance Streaming Format (*.asf)"
                             << "ASF" << true;
        QTest::newRow("iPod") << "iPod (*.mp4)"
                              << "MP4" << true;
        QTest::newRow("last") << "Zune WMV Windows Media Video (*.wmv)"
                              << "WMV" << true;
        QTest::newRow("H.264") << "MP4 - H.264 / AAC (any device)"
                               << "MP4" << true;
        QTest::newRow("lossless") << "MKV - Lossless archive (FFV1 + FLAC)"
                                  << "MKV" << true;
        QTest::newRow("Opus") << "Opus - Audio"
                              << "OPUS" << false;
    }
    // Runs once for each data row. The file row is added before the format changes, so its output
    // cell can only match if the change reaches rows already in the list.
    void FormatChoices() {
        QFETCH(QString, format);
        QFETCH(QString, ext);
        QFETCH(bool, videoEnabled);
        TempConfig config;
        WindowUnderTest w;
        AddRow(*w, "/tmp/x.rm");
        // From an audio-only format first, so that enabling is seen too.
        w->ComboOutputFormat->setCurrentIndex(
            w->ComboOutputFormat->findText("MP3 - Mpeg Layer3 Audio (*.mp3)"));
        w->ComboOutputFormat->setCurrentIndex(w->ComboOutputFormat->findText(format));
        QCOMPARE(w->ComboOutputFormat->currentText(), format);
        QCOMPARE(QString::fromStdString(w->Model().OutputExt()), ext);
        QCOMPARE(Cell(*w, 0, lcOutput), ext);
        // The three video boxes follow the format together, whereas the audio quality box stays
        // usable for audio-only and video formats alike.
        for (QComboBox* video : {w->ComboVideoQuality, w->ComboVideoSize, w->ComboVideoFramerate})
            QCOMPARE(video->isEnabled(), videoEnabled);
        QVERIFY(w->ComboAudioQuality->isEnabled());
        // The box on screen must offer as many sizes as the model holds for this format, which
        // shows that the widget was refilled and not just the model.
        QCOMPARE(w->ComboVideoSize->count(),
                 static_cast<int>(w->Model().ComboVideoSize.Items().size()));
    }

    void SeparatorLinesCannotBeChosen() {
        TempConfig config;
        WindowUnderTest w;
        QComboBox* formats = w->ComboOutputFormat;
        formats->setCurrentIndex(16);  // WMV, just above the first separator
        // Taken while WMV is chosen, so the comparison below shows that landing on the line did
        // not disturb the size choices either.
        const auto sizes = w->Model().ComboVideoSize.Items();
        // Set from code (as a stray index would be), the line restores the previous format.
        formats->setCurrentIndex(17);
        QCOMPARE(formats->currentIndex(), 16);
        QCOMPARE(QString::fromStdString(w->Model().OutputExt()), QString("WMV"));
        QCOMPARE(w->Model().ComboVideoSize.Items(), sizes);
        // The arrow keys step over every separator line, which keeps its text and place.
        for (int separator : {17, 26, 31, 39, 48}) {
            QVERIFY(formats->itemText(separator).startsWith("              ----"));
            // Starts right above the line and walks over it both ways: for 17, Down goes from 16
            // to 18 and Up goes from 18 back to 16. A new separator or format in the list shifts
            // these indexes.
            formats->setCurrentIndex(separator - 1);
            formats->setFocus();
            QTest::keyClick(formats, Qt::Key_Down);
            QCOMPARE(formats->currentIndex(), separator + 1);
            QTest::keyClick(formats, Qt::Key_Up);
            QCOMPARE(formats->currentIndex(), separator - 1);
        }
    }

    void QualityHintShowsTheBitrateInUse() {
        TempConfig config;
        WindowUnderTest w;
        w->ComboOutputFormat->setCurrentIndex(28);  // iPod
        QCOMPARE(w->ComboOutputFormat->currentText(), QString("iPod (*.mp4)"));
        QEvent enter(QEvent::Enter);
        // Sent straight to the box, so no real pointer is needed. It is sent again after the
        // quality changes, so that the hint is read after a fresh entry and not left over from the
        // first one.
        QCoreApplication::sendEvent(w->ComboVideoQuality, &enter);
        QCOMPARE(w->ComboVideoQuality->toolTip(), QString("512 Kbps"));
        w->ComboVideoQuality->setCurrentIndex(0);  // Highest
        QCoreApplication::sendEvent(w->ComboVideoQuality, &enter);
        QCOMPARE(w->ComboVideoQuality->toolTip(), QString("1200 Kbps"));
        QCOMPARE(w->ComboVideoQuality->toolTipDuration(), 30000);
    }

    void VolumePositions_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("volume");
        // The scale is not linear: the middle position gives 255 and the top one 600, though their
        // labels read 100% and 200%. The lowest position is labelled 0% but yields 1, not 0.
        QTest::newRow("0") << 0 << "0%" << 1;
        QTest::newRow("5") << 5 << "100%" << 255;
        QTest::newRow("10") << 10 << "200%" << 600;
    }
    void VolumePositions() {
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(int, volume);
        TempConfig config;
        WindowUnderTest w;
        // Moves the slider somewhere else first, because setting a Qt slider to the value it
        // already has signals no change. Position 5 is reached from 0, and the positions 0 and 10
        // are reached from 5.
        w->TrackBar1->setValue(position == 5 ? 0 : 5);
        w->TrackBar1->setValue(position);
        QCOMPARE(w->LabelVolume->text(), label);
        QCOMPARE(w->Driver().OutputVolume(), volume);
    }

    void AddingFilesProbesEachAndMarksTheUnreadable() {
        TempConfig config;
        WindowUnderTest w;
        const std::string folder = TempDir("gui-add");
        const std::string broken = folder + "/broken.rm";
        std::ofstream(broken) << "not a media file";
        const QString video = QString::fromStdString(SmallRmVideo());
        const QString audio = QString::fromStdString(SmallRaAudio());
        // The unreadable file sits between two good ones, so the checks below also show that a
        // failure neither stops the files after it nor shifts their rows.
        w.Dialogs.FileChoice = {video, QString::fromStdString(broken), audio};
        w->ButtonAddFileClick();
        // Files are still being added after the click returns, so the rows may be counted only
        // once the list is no longer busy.
        QVERIFY(AddingEnded(*w));
        QCOMPARE(w.Dialogs.FileFilters,
                 QStringList{"All Supported Files (*.rm *.rmvb *.ra *.RM *.RMVB *.RA)"});
        QCOMPARE(w->List().Count(), 3);
        QCOMPARE(w->RowFileName(0), video);
        QCOMPARE(Cell(*w, 0, lcVideoSize), QString("176x144"));
        QCOMPARE(Cell(*w, 0, lcFrameRate), QString("25"));
        QCOMPARE(Cell(*w, 0, lcDuration), QString("00:00:02"));
        QCOMPARE(Cell(*w, 0, lcOutput), QString("3GP"));
        QCOMPARE(Cell(*w, 1, lcProgress), QString("Error"));
        // An audio file has no picture size, and its cell holds a single blank rather than an
        // empty text.
        QCOMPARE(Cell(*w, 2, lcVideoSize), QString(" "));
        // The failed row stays checked like the others; the error shows in its progress cell and
        // does not clear the check box.
        for (int row = 0; row < 3; ++row) QVERIFY(w->List().Row(row).Checked);
        // The reason shows as the tooltip of the "Error" cell, and only there.
        const QAbstractItemModel* model = w->ListView1->model();
        const QString why =
            model->data(model->index(1, FileListModel::ColumnOf(lcProgress)), Qt::ToolTipRole)
                .toString();
        QVERIFY2(!why.isEmpty(), "no reason for the unreadable file");
        QVERIFY(model->data(model->index(0, FileListModel::ColumnOf(lcProgress)), Qt::ToolTipRole)
                    .toString()
                    .isEmpty());
        // The header and the check boxes.
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Video File Name"));
        QCOMPARE(model->headerData(6, Qt::Horizontal).toString(), QString("Frames"));
        QCOMPARE(model->data(model->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    void RemovingRowsByKeyAndMenu() {
        TempConfig config;
        WindowUnderTest w;
        for (const char* name : {"/tmp/a.rm", "/tmp/b.rm", "/tmp/c.rm"}) AddRow(*w, name);
        // Counts signals, not rows: the Delete key removes one row and the clear action two, yet
        // the total expected at the end is 2, one for each action.
        QSignalSpy removed(w.Window.get(), &TForm1::RowsRemoved);
        w->ListView1->selectRow(1);
        w->ListView1->setFocus();
        QTest::keyClick(w->ListView1, Qt::Key_Delete);
        QCOMPARE(w->List().Count(), 2);
        // The row below moves up into the gap, so index 1 now names the third file that was added.
        QCOMPARE(w->RowFileName(1), QString("/tmp/c.rm"));
        w->UncheckAllItems1->trigger();
        QVERIFY(!w->List().Row(0).Checked && !w->List().Row(1).Checked);
        w->CheckAllItems1->trigger();
        QVERIFY(w->List().Row(0).Checked && w->List().Row(1).Checked);
        w->ClearAllItems1->trigger();
        QCOMPARE(w->List().Count(), 0);
        QCOMPARE(removed.count(), 2);
        // Ctrl+O is the "Add Files" item.
        QCOMPARE(w->AddFiles1->shortcut(), QKeySequence(QKeySequence::Open));
    }

    void DroppedFoldersBringTheirRealMediaFiles() {
        TempConfig config;
        const std::string folder = TempDir("gui-drop");
        std::filesystem::create_directories(folder + "/sub");
        // The names cover an upper-case ending, a file of another kind and a subfolder, and they
        // are not created in alphabetical order, so the sorted result expected below cannot come
        // from the order of creation.
        for (const char* name : {"/b.RMVB", "/a.rm", "/notes.txt", "/sub/c.ra"})
            std::ofstream(folder + name) << "x";
        const QList<QUrl> urls = {QUrl::fromLocalFile(QString::fromStdString(folder)),
                                  QUrl::fromLocalFile("/tmp/single.Rm"),
                                  QUrl::fromLocalFile("/tmp/skip.mp4")};
        // A dropped folder is replaced by its matching files, those in the subfolder last, and the
        // dropped single file follows in drop order. The ending is matched without regard to case,
        // as "single.Rm" shows, and the .mp4 is left out even though it was dropped directly.
        const std::vector<std::string> expected = {folder + "/a.rm", folder + "/b.RMVB",
                                                   folder + "/sub/c.ra", "/tmp/single.Rm"};
        QCOMPARE(DroppedRealMediaFiles(urls), expected);

        WindowUnderTest w;
        // Both events keep only a pointer to this data, so it has to outlive them.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(w.Window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Window.get(), &drop);
        QVERIFY(AddingEnded(*w));
        QCOMPARE(w->List().Count(), 4);
        QCOMPARE(Cell(*w, 0, lcProgress), QString("Error"));  // "x" is no media file
    }

    void SelectionSurvivesAFormatChange() {
        TempConfig config;
        WindowUnderTest w;
        for (const char* name : {"/tmp/a.rm", "/tmp/b.rm", "/tmp/c.rm"}) AddRow(*w, name);
        w->ListView1->selectRow(2);
        // Index 21 is an MP3 format, as the next check confirms. That check also proves that the
        // selected row was really rewritten, without which the kept selection would show little.
        w->ComboOutputFormat->setCurrentIndex(21);
        QCOMPARE(Cell(*w, 2, lcOutput), QString("MP3"));
        QCOMPARE(w->SelectedRow(), 2);
    }

    void EveryToolIconHasAPicture() {
        QList<QImage> drawings;
        for (const ToolIconInfo& info : kToolIcons) {
            // The built-in drawing is tested on its own, since MakeToolIcon further down may
            // return another picture for the same icon.
            const QImage drawing = FallbackToolIcon(info.Icon).pixmap(32, 32).toImage();
            QVERIFY(!drawing.isNull());
            QVERIFY2(IsDrawnOnClear(drawing), info.ThemeName);
            // Each button keeps a picture of its own.
            QVERIFY2(!drawings.contains(drawing), info.ThemeName);
            // Added only after the search above, or each drawing would find itself. QImage
            // compares pixels, so two icons that look alike are caught even when they are separate
            // objects.
            drawings.append(drawing);
            QVERIFY(!MakeToolIcon(info.Icon).isNull());
            QVERIFY(!QString(info.ThemeName).isEmpty());
        }
        QVERIFY(!ProgramIcon().pixmap(48, 48).isNull());
        for (int size : {16, 32, 48, 64}) {
            const QImage picture = ProgramIcon().pixmap(size, size).toImage();
            QCOMPARE(picture.size(), QSize(size, size));
            QVERIFY2(IsDrawnOnClear(picture), qPrintable(QString::number(size)));
        }
    }

private:
    // Something is painted, and the corner is left see-through for the toolbar behind it.
    static bool IsDrawnOnClear(const QImage& picture) {
        // Tests one corner pixel, which must be fully transparent. The loops then stop at the
        // first fully opaque pixel, so a picture made only of half-transparent pixels does not
        // count as drawn.
        if (picture.pixelColor(0, 0).alpha() != 0) return false;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y).alpha() == 255) return true;
        return false;
    }

    // Puts a ready-made row into the list without probing, so the captions need not name existing
    // files.
    static void AddRow(TForm1& w, const char* caption) {
        FileRow row;
        row.Caption = caption;
        // The fourth value is the output ending at the time of the call, so a row starts out in
        // step with the chosen format and a later change of format has something to update.
        row.Columns = {"320x240", "25", "00:00:02", w.Model().OutputExt(), "", ""};
        w.List().Add(row);
    }
    // Goes through ColumnOf because the table's column numbers need not equal the TListColumn
    // values. With no role given, Qt returns the display text.
    static QString Cell(TForm1& w, int row, TListColumn column) {
        const QAbstractItemModel* model = w.ListView1->model();
        return model->data(model->index(row, FileListModel::ColumnOf(column))).toString();
    }
};

VELLASTO_GUI_TEST_MAIN(FormatAndListTest)
#include "format_and_list_test.moc"
