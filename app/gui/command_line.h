// The window's command line: `vellasto [FILE|FOLDER...]` opens with those files in the list;
// --help and --version answer on standard output before anything needs a display.
#pragma once

#include <QStringList>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vellasto {

// Answers --help (-h) and --version on `out` and returns the exit status; nullopt when
// neither is given (the toolkit's own options are left to it).
std::optional<int> AnswerInformationOptions(int argc, char** argv, std::FILE* out);

// The files named by the arguments after the program's name, as a drop of them would add
// them: RealMedia files as given, folders as the RealMedia files in them, sorted.
std::vector<std::string> CommandLineFiles(const QStringList& arguments);

}  // namespace vellasto
