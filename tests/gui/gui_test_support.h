// Shared pieces of the window tests: scripted dialogs, a private settings folder, the window
// built on them, and a main() that runs one Qt Test class offscreen.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <QtWidgets>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/settings_store.h"
#include "app/gui/main_window.h"
#include "app/gui/window_dialogs.h"

namespace vellasto::test {

// Records every dialog the window opens and answers from a script; nothing blocks.
class ScriptedDialogs : public WindowDialogs {
public:
    QStringList Informations;
    QStringList Details;  // the details text of every message that had one
    QStringList Confirmations;
    QStringList FolderHeadlines;
    QStringList OpenedUrls;
    QStringList FileFilters;
    QStringList StartFolders;  // the folder every file or folder dialog opened in
    int ModalCount = 0;

    bool Answer = false;                       // the answer to every question
    std::function<void()> WhileAsking;         // runs while a question is open
    std::optional<QString> FolderChoice;       // the folder dialog's answer
    QStringList FileChoice;                    // the open dialog's answer
    std::function<void()> WhileChoosingFiles;  // runs while the open dialog is "open"
    bool OpenUrlWorks = true;                  // false: no browser or handler can be started

    void Information(QWidget*, const QString& text) override { Informations << text; }
    void Information(QWidget*, const QString& text, const QString& details) override {
        Informations << text;
        Details << details;
    }
    bool Confirmation(QWidget*, const QString& text) override {
        Confirmations << text;
        if (WhileAsking) WhileAsking();
        return Answer;
    }
    std::optional<QString> ChooseFolder(QWidget*, const QString& headline,
                                        const QString& startFolder) override {
        FolderHeadlines << headline;
        StartFolders << startFolder;
        return FolderChoice;
    }
    QStringList ChooseFiles(QWidget*, const QString& filter, const QString& startFolder) override {
        FileFilters << filter;
        StartFolders << startFolder;
        if (WhileChoosingFiles) WhileChoosingFiles();
        return FileChoice;
    }
    void ShowModal(QDialog&) override { ++ModalCount; }
    bool OpenUrl(const QString& url) override {
        OpenedUrls << url;
        return OpenUrlWorks;
    }
};

// A settings folder of its own for each test ($XDG_CONFIG_HOME points at it).
class TempConfig {
public:
    TempConfig();
    std::string SettingsPath() const { return JsonSettingsStore::DefaultPath(); }
    // Writes the settings file with `json` as its whole content.
    void Write(const std::string& json) const;
    std::string Read() const;
    bool Exists() const;
};

// The window on the scripted dialogs and the store of the current settings folder; `engine`
// replaces the real engine for the batch when given. The window is shown (its first show
// applies the restored format).
struct WindowUnderTest {
    ScriptedDialogs Dialogs;
    std::unique_ptr<JsonSettingsStore> Store;
    bool ExitCalled = false;
    std::unique_ptr<TForm1> Window;

    explicit WindowUnderTest(BatchEngine* engine = nullptr, bool show = true);
    TForm1& operator*() { return *Window; }
    TForm1* operator->() { return Window.get(); }
};

// Spins the event loop until `done` or `timeoutMs`; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);
// Waits until the files being added are all in the list; false on a timeout.
bool AddingEnded(TForm1& window, int timeoutMs = 60000);

int RunGuiTest(QObject& test, int argc, char** argv);

}  // namespace vellasto::test

#define VELLASTO_GUI_TEST_MAIN(TestClass)                    \
    int main(int argc, char** argv) {                        \
        qputenv("QT_QPA_PLATFORM", "offscreen");             \
        QApplication app(argc, argv);                        \
        TestClass test;                                      \
        return vellasto::test::RunGuiTest(test, argc, argv); \
    }
