// Saves screenshots of the window in its main states into the folder given as the argument:
// idle, a filled list with an unreadable file, mid-batch, the format list open, the options
// dialog, a message box, About, the help page in its own window, a batch that ended with
// failures, and the batch overview of two files at once, running and paused. With "small" as
// the second argument only the window filling the screen (run on 1366x768 at 1.25).
// scripts/screenshots.sh runs it on a virtual display.
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <fstream>

#include "app/core/file_names.h"
#include "app/core/list_texts.h"
#include "app/gui/about_window.h"
#include "app/gui/batch_overview_bar.h"
#include "app/gui/options_dialog.h"
#include "gui_test_support.h"
#include "tests/core/fake_batch.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

namespace {

QString gFolder;

void Settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(60);
}

void Save(QWidget& widget, const char* name) {
    Settle();
    const QString path = gFolder + "/" + name;
    if (!widget.grab().save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

void SaveScreen(const QRect& area, const char* name) {
    Settle();
    const QString path = gFolder + "/" + name;
    QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(path);
    std::printf("%s\n", qPrintable(path));
}

void AddSampleFiles(WindowUnderTest& w) {
    const std::string broken = TempDir("shots") + "/damaged lecture.rm";
    std::ofstream(broken) << "not a media file";
    QStringList files = {QString::fromStdString(SmallRmVideo()), QString::fromStdString(broken),
                         QString::fromStdString(SmallRaAudio())};
    for (const char* sample : {"rv30_cook_bframes.rm", "cook_stereo.rm", "ra288_v4.ra"}) {
        const std::string path = Sample(sample);
        if (!path.empty()) files << QString::fromStdString(path);
    }
    w.Dialogs.FileChoice = files;
    w->ButtonAddFileClick();
    AddingEnded(*w);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    gFolder = argc > 1 ? QString(argv[1]) : QString("screenshots");
    QDir().mkpath(gFolder);
    TempConfig config;

    if (argc > 2 && QString(argv[2]) == "small") {
        // The whole screen: the window as large as the screen lets it be.
        WindowUnderTest w;
        AddSampleFiles(w);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        w->setGeometry(screen);
        Settle();
        std::printf("screen %dx%d, window minimum %dx%d\n", screen.width(), screen.height(),
                    w->minimumSizeHint().width(), w->minimumSizeHint().height());
        SaveScreen(QGuiApplication::primaryScreen()->geometry(), "9-window-1366x768-125.png");
        return 0;
    }

    {
        WindowUnderTest w;
        w->move(0, 0);
        Save(*w.Window, "1-idle.png");
        AddSampleFiles(w);
        w->ListView1->selectRow(0);
        Save(*w.Window, "2-list-with-error-row.png");

        w->ComboOutputFormat->showPopup();
        Settle();
        QWidget* popup = w->ComboOutputFormat->view()->window();
        SaveScreen(popup->frameGeometry().united(w->frameGeometry()), "3-format-list-open.png");
        w->ComboOutputFormat->hidePopup();

        w->OptionsDialog().ShowCentred();
        Save(w->OptionsDialog(), "5-options-dialog.png");
        w->OptionsDialog().hide();

        auto question = MakeConfirmationBox(w.Window.get(), "Stop all conversions?");
        question->show();
        Save(*question, "6-message-box.png");
        question->hide();
        auto missing = MakeInformationBox(
            w.Window.get(),
            QString::fromStdString(MissingOutputFolderMessage("/media/usb/videos")));
        missing->show();
        Save(*missing, "6-message-box-folder.png");
        missing->hide();

        w->AboutWindow().Centre();
        w->AboutWindow().show();
        Save(w->AboutWindow(), "7-about.png");
        w->AboutWindow().hide();

        // Help on a desktop without a browser: the page in the program's own window.
        w.Dialogs.OpenUrlWorks = false;
        w->OpenHelpFile1Click();
        if (auto* help = w->findChild<QDialog*>("HelpWindow")) {
            Save(*help, "7-help-without-browser.png");
            help->hide();
        }
    }
    {
        // Mid-batch on a scripted engine: the first row has finished, the second is at 42%.
        FakeEngine engine;
        engine.Hold = true;
        WindowUnderTest w(&engine);
        w->move(0, 0);
        w.Dialogs.FolderChoice = QString::fromStdString(TempDir("shots-out"));
        w->ButtonBrowseForFolderClick();
        w->ComboOutputFormat->setCurrentIndex(28);
        AddSampleFiles(w);
        w->ButtonConvertClick();
        engine.Release();
        WaitFor([&] { return w->Driver().CurrentRow() == 1 && w->Driver().Converting(); });
        ProgressFigures figures;
        figures.Index = 0;
        figures.FrameNumber = 1234;
        figures.CurrentDuration = 4200;
        figures.TotalOutputDuration = 10000;
        figures.CurrentSize = 1845000;
        w->Driver().EngineProgress(figures);
        Save(*w.Window, "4-mid-batch.png");
        w.Dialogs.Answer = true;
        w->ButtonStopConvertClick();
        WaitFor([&] { return !w->BatchActive(); });
    }
    {
        // The batch overview mid-batch, two files at once: which files, the time left (the
        // clock says 90 s have passed), then the same batch paused.
        FakeEngine engine;
        engine.Hold = true;
        WindowUnderTest w(&engine);
        w->move(0, 0);
        double now = 0.0;
        w->Overview().SetClock([&] { return now; });
        w.Dialogs.FolderChoice = QString::fromStdString(TempDir("shots-out"));
        w->ButtonBrowseForFolderClick();
        w->OptionsDialog().SpinSimultaneous->setValue(2);
        AddSampleFiles(w);
        w->ButtonConvertClick();
        for (const auto& [task, percent] : {std::pair{0, 80}, std::pair{1, 40}}) {
            ProgressFigures figures;
            figures.Index = task;
            figures.FrameNumber = percent * 10;
            figures.CurrentDuration = percent * 100;
            figures.TotalOutputDuration = 10000;
            figures.CurrentSize = 1845000;
            w->Driver().EngineProgress(figures);
        }
        now = 90.0;
        w->Overview().Refresh();
        Save(*w.Window, "10-batch-overview-mid-batch.png");
        w->PauseBatchClick();
        Save(*w.Window, "11-batch-paused.png");
        w.Dialogs.Answer = true;
        w->ButtonStopConvertClick();
        engine.Release();
        WaitFor([&] { return !w->BatchActive(); });
    }
    {
        // A batch that ended with failures: the first failed row shown, the summary with its
        // details open.
        FakeEngine engine;
        WindowUnderTest w(&engine);
        w->move(0, 0);
        const std::string out = TempDir("shots-out");
        w.Dialogs.FolderChoice = QString::fromStdString(out);
        w->ButtonBrowseForFolderClick();
        AddSampleFiles(w);
        engine.FailRun.insert(AbsolutePath(SmallRaAudio()));
        w->ButtonConvertClick();
        WaitFor([&] { return !w->BatchActive(); });
        Save(*w.Window, "8-batch-ended-with-failures.png");
        if (!w.Dialogs.Details.isEmpty()) {
            auto summary = MakeInformationBox(w.Window.get(), w.Dialogs.Informations.last());
            summary->setDetailedText(w.Dialogs.Details.last());
            summary->show();
            // The details open, as after a press on "Show Details...".
            for (QAbstractButton* button : summary->buttons())
                if (summary->buttonRole(button) == QMessageBox::ActionRole) button->click();
            Save(*summary, "8-batch-ended-with-failures-message.png");
        }
    }
    return 0;
}
