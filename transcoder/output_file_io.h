// The output file's bytes go through a descriptor of our own under the library's
// AVIOContext. The library reduces a failed write to a code and forgets where it came
// from; here the first failure of the system keeps its errno, a file whose name was taken
// away while it was written (its folder removed) is noticed, and a failed run's file can be
// removed without touching another file that has since taken the name.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "codecs/codec_libraries.h"

namespace vellasto {

class OutputFileIO {
public:
    // Creates or truncates `path` for writing. Returns the errno of a refusal (0 on success).
    static int Open(const std::string& path, std::unique_ptr<OutputFileIO>& io);
    ~OutputFileIO();
    OutputFileIO(const OutputFileIO&) = delete;
    OutputFileIO& operator=(const OutputFileIO&) = delete;

    AVIOContext* Context() const { return context_; }
    const std::string& Path() const { return path_; }
    // errno of the first write or seek the system refused; 0 when none was.
    int SystemError() const { return error_; }
    // Writes out what is buffered, closes the file and checks that the data reached it and
    // that its name still leads to it. Returns SystemError() afterwards.
    int Finish();
    // Removes the file when its name still leads to it (after Finish or instead of it).
    void Remove();
    // Removes the file when nothing was ever written into it.
    void RemoveIfEmpty();
    // "Could not write '<path>': <the system's reason>".
    std::string FailureText() const;

private:
    OutputFileIO(int fd, std::string path);
    static int Write(void* opaque, uint8_t* data, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
    void Close();
    bool NameLeadsHere() const;
    bool Empty() const;

    int fd_ = -1;
    std::string path_;
    bool regular_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int error_ = 0;
    AVIOContext* context_ = nullptr;
};

}  // namespace vellasto
