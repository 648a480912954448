// Writing an output so that its final name only ever holds a complete (or recorded partial)
// file. The converter is handed the path of a temporary file in the output folder; once it
// has ended, Finish moves that file to its final name in one rename, with its completion
// record attached (see output_record.h). A failed or killed conversion therefore leaves
// nothing under the final name, an overwritten file survives until its replacement is
// whole, a symbolic link at the name is replaced rather than followed, and two programs
// writing the same name each write their own temporary file.
//
// Temporary files are named ".vellasto-part-<pid>-<n>.<ext>" and are locked (flock) by the
// program that writes them for as long as it lives. The kernel drops the lock however the
// writer ends (kill -9 included), and a lock is seen by every program on every machine
// sharing the folder, where a process number means nothing and can be reused:
// RemoveDeadTemporaries removes exactly the temporary files whose lock nobody holds.
//
// Use:
//     OutputName name{folder, stem, ".mp4"};
//     auto pending = PendingOutput::Create(name, &error);
//     convert into pending->TempPath() ...
//     std::string written = pending->Finish(record, replace, &error);  // or let it go: removed
#pragma once

#include <memory>
#include <string>

#include "app/core/output_record.h"

namespace vellasto {

// Longest name of one folder entry, in bytes.
inline constexpr size_t kMaxNameBytes = 255;

// An output's name: folder + stem + ("-<number>" when number > 0) + extension. A stem too
// long for the extension and number is cut (at a character boundary) so the name fits in
// kMaxNameBytes; the extension is kept.
struct OutputName {
    std::string Folder;     // with or without a trailing "/"
    std::string Stem;       // the input's name without its last extension
    std::string Extension;  // with its dot: ".mp4"
    long Number = 0;

    std::string Path() const;
    // True when Path() had to cut the stem.
    bool Shortened() const;
};

class PendingOutput {
public:
    // Creates and locks a new temporary file in `name`'s folder; nullptr with the reason in
    // `error` when the folder cannot take it.
    static std::unique_ptr<PendingOutput> Create(const OutputName& name, std::string* error);
    // Removes the temporary file unless Finish moved it.
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    const std::string& TempPath() const { return tempPath_; }
    const OutputName& Name() const { return name_; }

    // Checks that the temporary file is there and holds data, flushes it to disk, attaches
    // `record` (its output size and time filled here) and renames it to its final name.
    // `replace`: a file under that name is replaced by the rename; otherwise the first free
    // name of name, name-1, name-2, ... is taken. Returns the final path, or empty with the
    // reason in `error` (the temporary file is then removed).
    std::string Finish(OutputRecord record, bool replace, std::string* error);
    // Removes the temporary file now.
    void Discard();

private:
    PendingOutput(OutputName name, std::string tempPath, int fd);

    OutputName name_;
    std::string tempPath_;
    int fd_ = -1;  // holds the lock
};

// Removes the temporary files in `folder` that their writer left when it ended without
// finishing them (only those whose lock is free). Returns how many were removed.
// Files younger than `minAgeSeconds` are left: one may be between its creation and its lock.
inline constexpr int kNewTemporarySeconds = 3;
int RemoveDeadTemporaries(const std::string& folder, int minAgeSeconds = kNewTemporarySeconds);

// True for the names PendingOutput gives its temporary files (and its record files).
bool IsTemporaryOutputName(const std::string& fileName);

}  // namespace vellasto
