// The files a command line names: files as given, folders as their RealMedia files.
#pragma once

#include <string>
#include <vector>

namespace vellasto::cli {

// True for names ending in .rm, .rmvb or .ra (any case).
bool IsRealMediaName(const std::string& name);

// A file to convert and the folder its output goes to under --keep-folders, relative to the
// output folder: for a file found in a folder argument, its folder relative to that argument
// ("/srv/ra/a/b/talk.ra" of "/srv/ra" is in "a/b"); for a file named directly, the folder
// part of a relative name as written ("a/b/talk.ra" is in "a/b", "./talk.ra" in ""), like
// cp --parents; an absolute name, or one that climbs with "..", goes into the output folder
// itself. Never absolute, never with a ".." part.
struct InputFile {
    std::string Path;
    std::string Subfolder;
};

// Each argument in order: a folder gives its RealMedia files and those of its subfolders,
// sorted by the bytes of their paths (so the same on every machine, whatever the locale);
// anything else is taken as a file (a missing one too: the list shows it as unreadable and
// the batch reports it failed). A folder that cannot be read adds a line to `problems` (when
// given) and no files.
std::vector<std::string> ExpandInputs(const std::vector<std::string>& arguments,
                                      std::vector<std::string>* problems = nullptr);
// The same files with the folder of each one's output.
std::vector<InputFile> ExpandInputFiles(const std::vector<std::string>& arguments,
                                        std::vector<std::string>* problems = nullptr);
// The paths of the files, in order.
std::vector<std::string> InputPaths(const std::vector<InputFile>& files);

}  // namespace vellasto::cli
