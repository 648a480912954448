/*
 * Builds the surroundings of a window test: a settings folder reached through the environment, a
 * window wired to scripted services, and waits that keep the event loop running.
 */
#include "gui_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_media.h"

namespace vellasto::test {

TempConfig::TempConfig() {
    const std::string folder = TempDir("gui-config");
    // Replaces any earlier value and is not undone, so it holds for the whole process until the
    // next TempConfig. It must run before a WindowUnderTest looks up its settings path.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

void TempConfig::Write(const std::string& json) const {
    std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
    std::ofstream(SettingsPath(), std::ios::binary) << json;
}

std::string TempConfig::Read() const {
    std::ifstream in(SettingsPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempConfig::Exists() const {
    return std::filesystem::exists(SettingsPath());
}

WindowUnderTest::WindowUnderTest(BatchEngine* engine, bool show) {
    Store = std::make_unique<JsonSettingsStore>(JsonSettingsStore::DefaultPath());
    Store->Load();
    WindowServices services;
    services.Dialogs = &Dialogs;
    services.Store = Store.get();
    services.Engine = engine;
    // The services point into this object, so it must outlive the window; Window is the last
    // member and is therefore destroyed first.
    services.ExitApplication = [this] { ExitCalled = true; };
    Window = TForm1::Create(services);
    if (Window && show) {
        Window->show();
        QCoreApplication::processEvents();
    }
}

bool AddingEnded(TForm1& window, int timeoutMs) {
    return WaitFor([&] { return !window.List().AddFilesBusy(); }, timeoutMs);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QTest::qWait(10);
    // Asked once more, so a condition met during the last wait still counts.
    return done();
}

int RunGuiTest(QObject& test, int argc, char** argv) {
    return QTest::qExec(&test, argc, argv);
}

}  // namespace vellasto::test
