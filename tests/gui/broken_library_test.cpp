// A codec library cut short beside the program: the window says which file is broken
// instead of the process dying in the loader. Its own program, so no earlier test has bound
// the libraries already.
#include <filesystem>

#include "engine/ffmpeg_engine.h"
#include "gui_test_support.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

// The first test goes the whole way, from a damaged library file to the message and the window
// that is not created. The second feeds error texts alone to MissingLibraryName, which finds the
// file to name.
class BrokenLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void ATruncatedLibraryIsNamed() {
        const char* system = "/usr/lib/x86_64-linux-gnu/libavcodec.so.59";
        if (!std::filesystem::exists(system)) QSKIP("libavcodec.so.59 is not installed");
        const std::string common = TempDir("gui-common");
        const std::string copy = common + "/libavcodec.so.59";
        // copy_file follows a symbolic link and writes a regular file, so the cut below changes
        // the copy and not the system's library.
        std::filesystem::copy_file(system, copy);
        // Leaves 1 << 20 = 1048576 bytes: the file is still there under its right name, but
        // incomplete.
        std::filesystem::resize_file(copy, 1 << 20);

        TempConfig config;
        ScriptedDialogs dialogs;
        JsonSettingsStore store(config.SettingsPath());
        WindowServices services;
        services.Dialogs = &dialogs;
        services.Store = &store;
        // Binds from the temporary folder instead of the usual place. The lambda holds references
        // to locals, which must live until Create returns.
        services.BindLibraries = [&](TFFmpegEngine& engine) {
            return engine.LoadLibraries(common, true);
        };
        const auto window = TForm1::Create(services);
        QVERIFY(window == nullptr);
        QCOMPARE(dialogs.Informations,
                 QStringList{"Some files are missing. Please re-install this software\n\r"
                             "libavcodec.so.59"});
    }

    void TheLibraryOfABindingError_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("name");
        QTest::newRow("library") << "Load libraray libavcodec.so.59 error: cut short"
                                 << "libavcodec.so.59";
        // In this form the library is the part after the @, not the function before it.
        QTest::newRow("function") << "Load function av_malloc@libavutil.so.57 error: undefined"
                                  << "libavutil.so.57";
        // An error that names no library gives an empty name.
        QTest::newRow("other") << "Version mismatch"
                               << "";
    }
    void TheLibraryOfABindingError() {
        QFETCH(QString, error);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(MissingLibraryName(error.toStdString())), name);
    }
};

VELLASTO_GUI_TEST_MAIN(BrokenLibraryTest)
#include "broken_library_test.moc"
