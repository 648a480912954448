// The window's command line: --help and --version on standard output without a display, and
// the files and folders it names.
#include "app/gui/command_line.h"

#include <filesystem>
#include <fstream>

#include "gui_test_support.h"
#include "tests/support/test_media.h"

using namespace vellasto;
using namespace vellasto::test;

// The information options are tested on the real program in a process of its own, the file
// arguments by calling CommandLineFiles directly, and the last test passes such a result on to a
// window.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void InformationWithoutADisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("start");
        QTest::newRow("--help") << "--help"
                                << "Usage: vellasto [FILE|FOLDER...]\n";
        QTest::newRow("-h") << "-h"
                            << "Usage: vellasto [FILE|FOLDER...]\n";
        // The newline belongs to the expected start, so nothing may follow the version on its
        // line.
        QTest::newRow("--version") << "--version" << QString("vellasto %1\n").arg(VELLASTO_VERSION);
    }
    void InformationWithoutADisplay() {
        QFETCH(QString, option);
        QFETCH(QString, start);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these the child finds no display, nor a platform plugin chosen for the test run,
        // so it has to answer before it needs either.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationDirPath() + "/vellasto", {option});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QString(program.readAllStandardOutput()).startsWith(start));
    }

    // A folder is searched with its subfolders and gives its own files first: b.rm, c.ra, then
    // sub/a.RMVB. The extension counts in either case, and notes.txt is passed over. The program
    // name, the options and x.txt add nothing.
    void FilesAndFolders() {
        namespace fs = std::filesystem;
        const std::string folder = TempDir("gui-args");
        fs::create_directories(folder + "/sub");
        for (const char* name : {"/b.rm", "/sub/a.RMVB", "/notes.txt", "/c.ra"})
            std::ofstream(folder + name) << "x";
        // Lies in a separate folder, so that the search of the first one cannot find it too.
        const QString single = QString::fromStdString(TempDir("gui-arg") + "/one.rm");
        std::ofstream(single.toStdString()) << "x";
        const std::vector<std::string> files = CommandLineFiles(
            {"vellasto", QString::fromStdString(folder), "--some-option", single, "--", "x.txt"});
        QCOMPARE(files, (std::vector<std::string>{folder + "/b.rm", folder + "/c.ra",
                                                  folder + "/sub/a.RMVB", single.toStdString()}));
    }

    void TheWindowOpensWithThem() {
        TempConfig config;
        WindowUnderTest w;
        const std::string file = TempDir("gui-open") + "/clip.rm";
        // The content is not media, yet the file must still get its row.
        std::ofstream(file) << "not media";
        w->AddFiles(CommandLineFiles({"vellasto", QString::fromStdString(file)}));
        // Adding goes on after AddFiles returns, so the count is read once it has ended.
        QVERIFY(AddingEnded(*w));
        QCOMPARE(w->List().Count(), 1);
        QCOMPARE(w->RowFileName(0), QString::fromStdString(file));
    }
};

VELLASTO_GUI_TEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
