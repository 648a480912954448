// The wrapper-script folder of one running program, inside the per-user script folder, so
// that two programs converting at once (two command lines, or a window and a command line)
// never delete each other's scripts. The folder carries a lock that its program holds
// while it lives; folders whose lock is free belong to programs that have ended without
// cleaning up (killed), and the next program removes them.
#pragma once

#include <memory>
#include <string>

namespace vellasto {

class ProgramScriptFolder {
public:
    // Creates a new private folder "run-XXXXXX" inside `parent` (which must exist and be
    // private, see PrepareScriptFolder) and takes its lock; removes the folders of ended
    // programs. Nullptr with the reason in `error` on failure.
    static std::unique_ptr<ProgramScriptFolder> Create(const std::string& parent,
                                                       std::string* error);
    // Deletes the folder with its scripts.
    ~ProgramScriptFolder();
    ProgramScriptFolder(const ProgramScriptFolder&) = delete;
    ProgramScriptFolder& operator=(const ProgramScriptFolder&) = delete;

    // With a trailing "/".
    const std::string& Path() const { return path_; }

    // Removes the program folders of `parent` whose lock nobody holds, with their scripts;
    // returns how many.
    static int RemoveEndedFolders(const std::string& parent);

private:
    ProgramScriptFolder(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}

    std::string path_;
    int lockFd_;
};

}  // namespace vellasto
