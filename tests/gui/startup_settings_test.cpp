// Start-up order, restored and saved settings, closing and "Exit".
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>

#include "app/core/app_settings.h"
#include "app/gui/desktop_settings.h"
#include "app/gui/options_dialog.h"
#include "engine/ffmpeg_engine.h"
#include "gui_test_support.h"
#include "profiles/format_list.h"
#include "tests/core/fake_batch.h"

using namespace vellasto;
using namespace vellasto::test;

namespace {

// Checks how the window starts from its settings file and what it writes back. Many tests write a
// JSON text through TempConfig before creating the window, because the settings are read during
// start-up, and then look at widgets, model and driver or reopen the file with a second
// JsonSettingsStore. SettingsJson builds that text; overwrite goes in unquoted, so a caller can
// pass a quoted value to get the wrong JSON type. Its fixed values differ from the first-start
// defaults, for example 30 lines against 26, so a restored value can be told from a default.
std::string SettingsJson(int format, const std::string& overwrite = "0") {
    return "{\"Output Folder\": \"/tmp\", \"ComboOutputFormat\": " + std::to_string(format) +
           ", \"Overwrite\": " + overwrite +
           ", \"DropDownItems\": 30, \"LetterBox\": 1, \"VideoQuality\": 0, \"AudioQuality\": 4}";
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot with a matching _data slot once per data
// row. ShownLines is not a slot and so is not run as a test.
class StartupSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void BindingFailureShowsTheMessageAndNoWindow() {
        TempConfig config;
        ScriptedDialogs dialogs;
        JsonSettingsStore store(config.SettingsPath());
        WindowServices services;
        services.Dialogs = &dialogs;
        services.Store = &store;
        // Answering false makes Create take its failure path: one message and a null window.
        services.BindLibraries = [](TFFmpegEngine&) { return false; };
        const auto window = TForm1::Create(services);
        QVERIFY(window == nullptr);
        QCOMPARE(dialogs.Informations,
                 QStringList{"Some files are missing. Please re-install this software"});
        // Nothing else was set up: the settings were not even read.
        QVERIFY(!config.Exists());
    }

    void FirstStartStoresTheDefaultsAndShowsThem() {
        TempConfig config;
        WindowUnderTest w;
        QVERIFY(w.Window);
        // A second store reads the file itself while the window is still open, so the defaults
        // must have been written during start-up and not at closing.
        JsonSettingsStore stored(config.SettingsPath());
        QVERIFY(stored.Load());
        QCOMPARE(stored.ReadString("Output Folder"), std::optional<std::string>(""));
        const std::pair<const char*, int> integers[] = {
            {"ComboOutputFormat", 0}, {"Overwrite", 0},    {"DropDownItems", 26},
            {"LetterBox", 0},         {"VideoQuality", 2}, {"AudioQuality", 2}};
        for (const auto& [name, value] : integers)
            QCOMPARE(stored.ReadInteger(name), std::optional<int32_t>(value));

        QCOMPARE(w->windowTitle(), QString("Vellasto"));
        QCOMPARE(w->ComboOutputFormat->currentText(), QString("3GP - Mobile Video Format (*.3gp)"));
        QCOMPARE(QString::fromStdString(w->Model().OutputExt()), QString("3GP"));
        QCOMPARE(w->ComboVideoQuality->currentText(), QString("Normal"));
        QCOMPARE(w->ComboAudioQuality->currentText(), QString("Normal"));
        // Slider position 5, the label's 100% and the driver's 255 are the same volume seen in
        // three places.
        QCOMPARE(w->TrackBar1->value(), 5);
        QCOMPARE(w->LabelVolume->text(), QString("100%"));
        QCOMPARE(w->Driver().OutputVolume(), 255);
        QCOMPARE(w->StatusText(0), QString("Ready"));
        QCOMPARE(w->OptionsDialog().SpinEdit1->value(), 26);
        QCOMPARE(w->ComboOutputFormat->count(), 56);
        QVERIFY(!w->isWindowModified());
        // Resizable (the daily-use test checks the sizes).
        QVERIFY(w->minimumSize() != w->maximumSize());
    }

    void SavedSettingsAreRestored() {
        TempConfig config;
        config.Write(SettingsJson(28, "1"));
        WindowUnderTest w;
        QCOMPARE(w->EditOutputFolder->text(), QString("/tmp"));
        QCOMPARE(w->ComboOutputFormat->currentText(), QString("iPod (*.mp4)"));
        QCOMPARE(QString::fromStdString(w->Model().OutputExt()), QString("MP4"));
        QVERIFY(w->OptionsDialog().CheckBoxOverWrite->isChecked());
        QVERIFY(w->Driver().Overwrite());
        // The stored depth has to arrive twice: in the dialog's spin box and in the combo box that
        // uses it.
        QCOMPARE(w->OptionsDialog().SpinEdit1->value(), 30);
        QCOMPARE(w->ComboOutputFormat->maxVisibleItems(), 30);
        QCOMPARE(w->OptionsDialog().ComboLetterBox->currentIndex(), 1);
        // The quality lists run from best to worst: 0 is "Highest", 4 is "Lowest", and the default
        // 2 is "Normal".
        QCOMPARE(w->ComboVideoQuality->currentText(), QString("Highest"));
        QCOMPARE(w->ComboAudioQuality->currentText(), QString("Lowest"));
        // The quality presets were applied at the first show: iPod's highest video rate.
        QCOMPARE(QString::fromStdString(w->Model().ComboVideoBitrate.Text()), QString("1200 Kbps"));
    }

    void ASeparatorIndexIsIgnoredLikeAnInvalidOne_data() {
        QTest::addColumn<int>("index");
        // The list has 56 lines, so valid indexes run from 0 to 55. -1 and 56 lie just outside;
        // the other five fall on separators.
        for (int index : {17, 26, 31, 39, 48, -1, 56}) QTest::addRow("%d", index) << index;
    }
    void ASeparatorIndexIsIgnoredLikeAnInvalidOne() {
        QFETCH(int, index);
        TempConfig config;
        config.Write(SettingsJson(index));
        WindowUnderTest w;
        // A refused index leaves the first format selected, with its extension.
        QCOMPARE(w->ComboOutputFormat->currentIndex(), 0);
        QCOMPARE(QString::fromStdString(w->Model().OutputExt()), QString("3GP"));
        // The rest of the settings still came through.
        QCOMPARE(w->OptionsDialog().SpinEdit1->value(), 30);
    }

    void AMistypedValueStopsTheReadingAndRewritesAll() {
        TempConfig config;
        // Overwrite becomes the string "1" instead of a number. The format, read before it, stays
        // 28; the drop-down depth, read after it, falls back to 26 although the file says 30. The
        // file is then rewritten with Overwrite as the number 0.
        config.Write(SettingsJson(28, "\"1\""));
        WindowUnderTest w;
        QCOMPARE(w->ComboOutputFormat->currentText(), QString("iPod (*.mp4)"));
        QCOMPARE(w->OptionsDialog().SpinEdit1->value(), 26);  // not read
        JsonSettingsStore stored(config.SettingsPath());
        QVERIFY(stored.Load());
        QCOMPARE(stored.ReadInteger("Overwrite"), std::optional<int32_t>(0));
        QCOMPARE(stored.ReadInteger("ComboOutputFormat"), std::optional<int32_t>(28));
    }

    void CloseBoxAndExitSave_data() {
        QTest::addColumn<bool>("exit");
        QTest::newRow("close box") << false;
        QTest::newRow("File, Exit") << true;
    }
    void CloseBoxAndExitSave() {
        QFETCH(bool, exit);
        TempConfig config;
        config.Write(SettingsJson(28));
        {
            // The block ends this window's life before the file is read back and before the next
            // window starts on the same settings.
            WindowUnderTest w;
            w->ComboOutputFormat->setCurrentIndex(21);
            w->OptionsDialog().CheckBoxOverWrite->setChecked(true);
            // 40 lies within the spin box's range of 26 to 47, so it is stored unchanged.
            w->OptionsDialog().SpinEdit1->setValue(40);
            w->move(120, 90);
            if (exit) {
                // Exit is reported through ExitCalled and the process keeps running, so the test
                // can go on to read the file.
                w->Exit1->trigger();
                QVERIFY(w.ExitCalled);
            } else {
                QVERIFY(w->close());
            }
        }
        JsonSettingsStore stored(config.SettingsPath());
        QVERIFY(stored.Load());
        QCOMPARE(stored.ReadInteger("ComboOutputFormat"), std::optional<int32_t>(21));
        QCOMPARE(stored.ReadInteger("Overwrite"), std::optional<int32_t>(1));
        QCOMPARE(stored.ReadInteger("DropDownItems"), std::optional<int32_t>(40));
        const DesktopSettings desktop = ReadDesktopSettings(stored);
        // The position is optional, and this check guards the dereference further down.
        QVERIFY(desktop.WindowPosition.has_value());
        // The next start opens where this one was closed.
        WindowUnderTest again;
        QCOMPARE(again->pos(), *desktop.WindowPosition);
        QCOMPARE(again->ComboOutputFormat->currentText(),
                 QString("MP3 - Mpeg Layer3 Audio (*.mp3)"));
    }

    void CloseIsRefusedWhileConvertingAndCancelsAdding() {
        TempConfig config;
        config.Write(SettingsJson(28));
        // Declared before the window, so it is destroyed after it; the window is given a pointer
        // to this engine.
        FakeEngine engine;
        // Hold keeps the row in conversion until Release, which gives the test time to try
        // closing.
        engine.Hold = true;
        WindowUnderTest w(&engine);
        // The row goes straight into the list; the scripted engine does the converting, so the
        // test creates no /tmp/a.rm.
        w->List().Add(
            FileRow{"/tmp/a.rm", true, {"320x240", "25", "00:00:02", "MP4", "", ""}, {}, {}});
        w->ButtonConvertClick();
        QVERIFY(w->Driver().Converting());
        // Taken once the batch is running: a refused close must not save the settings either.
        const std::string before = config.Read();
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(config.Read(), before);
        engine.Release();
        // Between the row's end and the end of the batch as well.
        QVERIFY(WaitFor([&] { return !w->Driver().Converting(); }));
        // Converting is already false here while the batch is still active, so the refusal must
        // not depend on Converting alone.
        QVERIFY(w->BatchActive());
        QVERIFY(!w->close());
        QVERIFY(WaitFor([&] { return !w->BatchActive(); }));
        QCOMPARE(config.Read(), before);

        // While files are added: Exit and a second "Add File" are ignored; the close box
        // cancels the adding, keeps the rows added so far and closes once it has ended.
        bool closed = true;
        int choosing = 0;
        w.Dialogs.FileChoice = {"/tmp/none-1.rm", "/tmp/none-2.rm"};
        w.Dialogs.WhileChoosingFiles = [&] { ++choosing; };
        int rowsSeen = 0;
        // The handler runs inside the insertion of a row, so adding is certainly under way. It
        // acts on the first row alone; later rows return at once.
        QObject::connect(w->ListView1->model(), &QAbstractItemModel::rowsInserted, w.Window.get(),
                         [&] {
                             if (++rowsSeen != 1) return;
                             w->Exit1Click();
                             w->ButtonAddFileClick();
                             closed = w->close();
                         });
        const int rowsBefore = w->List().Count();
        w->ButtonAddFileClick();
        QVERIFY(AddingEnded(*w));
        QVERIFY(!closed);
        QVERIFY(!w.ExitCalled);
        // The one call is the outer ButtonAddFileClick; the nested one must not get as far as
        // choosing files.
        QCOMPARE(choosing, 1);
        // The cancel may take effect before or after the second file, so one new row is enough.
        QVERIFY(w->List().Count() >= rowsBefore + 1);
        // close() returned false earlier, yet the window has to close by itself afterwards, which
        // is why this waits.
        QVERIFY(WaitFor([&] { return !w->isVisible(); }));
    }

    void DropDownDepthTakesEffect_data() {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("lines");
        QTest::newRow("26") << 26 << 26;
        QTest::newRow("30") << 30 << 30;
        // Numbers out of range move to the nearest limit: 5 becomes 26 and 99 becomes 47.
        QTest::newRow("below the range") << 5 << 26;
        QTest::newRow("above the range") << 99 << 47;
    }
    void DropDownDepthTakesEffect() {
        QFETCH(int, typed);
        QFETCH(int, lines);
        TempConfig config;
        WindowUnderTest w;
        QSpinBox* spin = w->OptionsDialog().SpinEdit1;
        // Selecting the old text makes the typed digits replace it. Typing and Return go through
        // the editor and its range handling, which setValue would bypass.
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(typed));
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(spin->value(), lines);

        // The list really opens that deep. Small rows, so that the whole list would fit on
        // the screen: a list that ignored its depth would show all 48 lines.
        QFont small = w->ComboOutputFormat->font();
        small.setPixelSize(8);
        QCOMPARE(ShownLines(*w->ComboOutputFormat, small), lines);

        // Checks the check: a plain combo of the same style shows more than it was asked to.
        QComboBox plain;
        // The plain combo gets the same items, so the two boxes are measured on equal content.
        for (int i = 0; i < w->ComboOutputFormat->count(); ++i)
            plain.addItem(w->ComboOutputFormat->itemText(i));
        plain.setMaxVisibleItems(kDropDownItemsMin);
        plain.show();
        QVERIFY(ShownLines(plain, small) > kDropDownItemsMin);
    }

private:
    // Opens the list, measures it and closes it again. The view gets the font as well as the box,
    // because the rows are measured in the view.
    static int ShownLines(QComboBox& box, const QFont& font) {
        box.setFont(font);
        box.view()->setFont(font);
        box.showPopup();
        QAbstractItemView* view = box.view();
        // Sizes are taken once the view is visible, since the pop-up gets its final height when
        // shown.
        WaitFor([&] { return view->isVisible(); });
        const int rowHeight = view->sizeHintForRow(0);
        // Adding half a row rounds to the nearest whole line: with 8-pixel rows and a height of
        // 210, (210 + 4) / 8 gives 26. A row height of 0 or less gives 0 lines and avoids the
        // division.
        const int shown =
            rowHeight > 0 ? (view->viewport()->height() + rowHeight / 2) / rowHeight : 0;
        box.hidePopup();
        return shown;
    }
};

VELLASTO_GUI_TEST_MAIN(StartupSettingsTest)
#include "startup_settings_test.moc"
