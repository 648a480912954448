// vellasto: the window. Answers --help and --version without a display; otherwise binds the
// codec libraries, restores the settings and shows the main window with the files named on
// the command line; without the libraries it says so and ends.
#include <signal.h>

#include <QApplication>

#include "app/core/settings_store.h"
#include "app/core/user_format_files.h"
#include "app/gui/command_line.h"
#include "app/gui/main_window.h"
#include "app/gui/window_dialogs.h"

int main(int argc, char** argv) {
    if (const auto status = vellasto::AnswerInformationOptions(argc, argv, stdout)) return *status;
    // Past a file-size limit a write fails with EFBIG and only that file fails.
    signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellasto"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellasto"));
    QApplication::setApplicationVersion(QStringLiteral(VELLASTO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("vellasto"));

    vellasto::QtWindowDialogs dialogs;
    vellasto::JsonSettingsStore store(vellasto::JsonSettingsStore::DefaultPath());
    store.Load();  // a missing or unreadable file gives the defaults
    // Formats of one's own join the format list; refused files are listed by vellasto-cli.
    vellasto::LoadUserFormats(vellasto::UserFormatsFolder());

    vellasto::WindowServices services;
    services.Dialogs = &dialogs;
    services.Store = &store;
    auto window = vellasto::TForm1::Create(services);
    if (!window) return 1;
    window->show();
    window->AddFiles(vellasto::CommandLineFiles(QApplication::arguments()));
    return QApplication::exec();
}
