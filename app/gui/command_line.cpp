/*
 * Answers the two information options from the raw arguments, and turns the remaining arguments
 * into local URLs that pass through the same folder expansion and name filter as a drop.
 */
#include "app/gui/command_line.h"

#include <QFileInfo>
#include <QUrl>
#include <cstring>

#include "app/gui/dropped_files.h"

namespace vellasto {

namespace {

constexpr const char* kUsage =
    "Usage: vellasto [FILE|FOLDER...]\n"
    "\n"
    "Opens the Vellasto window, the batch converter for RealMedia files (.rm, .rmvb, .ra),\n"
    "with the files given in its list. A folder stands for the RealMedia files in it and\n"
    "in its subfolders.\n"
    "\n"
    "  -h, --help     this text\n"
    "      --version  the program's version\n"
    "\n"
    "vellasto-cli converts without a window.\n";

}  // namespace

std::optional<int> AnswerInformationOptions(int argc, char** argv, std::FILE* out) {
    for (int i = 1; i < argc; ++i) {
        // What follows `--` is a file name, so `vellasto -- --help` prints nothing here.
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, out);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fprintf(out, "vellasto %s\n", VELLASTO_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

std::vector<std::string> CommandLineFiles(const QStringList& arguments) {
    QList<QUrl> urls;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // Before `--`, words with a leading dash are left out; after it, `-clip.rm` counts as a
        // file.
        if (options && argument.startsWith('-')) continue;
        // Relative names are resolved against the working directory, so the list gets absolute
        // paths.
        urls << QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
    }
    return DroppedRealMediaFiles(urls);
}

}  // namespace vellasto
