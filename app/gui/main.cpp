// vellasto: the window. Binds the codec libraries, restores the settings and shows the
// main window; without the libraries it says so and ends.
#include <signal.h>

#include <QApplication>

#include "app/core/settings_store.h"
#include "app/gui/main_window.h"
#include "app/gui/window_dialogs.h"

int main(int argc, char** argv) {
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

    vellasto::WindowServices services;
    services.Dialogs = &dialogs;
    services.Store = &store;
    auto window = vellasto::TForm1::Create(services);
    if (!window) return 1;
    window->show();
    return QApplication::exec();
}
