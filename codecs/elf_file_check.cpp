/*
 * Compares the ranges named by a 64-bit ELF file's headers with the file's real size. BindLibrary
 * runs it just before dlopen on a library found in the given folder. Files that cannot be opened
 * or are not regular files pass, so that the loader gives the verdict on them.
 */
#include "codecs/elf_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vellasto {

namespace {

bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    return pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Subtracting avoids the wrap-around that offset + size could have: in a file of 100 bytes, offset
// 90 with size 20 fails because 20 exceeds 10.
bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

bool ElfFileComplete(const std::string& path, std::string* reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // the loader reports what cannot be opened
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return true;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    Elf64_Ehdr header{};
    if (!ReadAt(fd, &header, sizeof header, 0)) {
        *reason = "the file is cut short: shorter than an ELF header";
        // A short file passes only if it has at least four bytes and they are not the ELF magic.
        // `reason` is then already set, so it means something only when the result is false.
        return fileSize >= SELFMAG && std::memcmp(&header, ELFMAG, SELFMAG) != 0;
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return true;
    const uint64_t headersSize = uint64_t{header.e_phnum} * header.e_phentsize;
    if (header.e_phentsize < sizeof(Elf64_Phdr) || !Inside(header.e_phoff, headersSize, fileSize)) {
        *reason = "the file is cut short: its program headers are missing";
        return false;
    }
    if (header.e_shnum > 0 &&
        !Inside(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize, fileSize)) {
        *reason = "the file is cut short: its section headers are missing";
        return false;
    }
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!ReadAt(fd, &segment, sizeof segment,
                    header.e_phoff + uint64_t{i} * header.e_phentsize))
            return true;
        // p_filesz is used and not p_memsz, because the rest of a segment in memory is zero-filled
        // and takes no bytes from the file.
        if (segment.p_type == PT_LOAD && !Inside(segment.p_offset, segment.p_filesz, fileSize)) {
            *reason = "the file is cut short: " + std::to_string(fileSize) + " bytes of at least " +
                      std::to_string(segment.p_offset + segment.p_filesz);
            return false;
        }
    }
    return true;
}

}  // namespace vellasto
