/*
 * Loads the codec libraries, confines its own process, then tries a fixed series of file, program
 * and socket operations and prints what the system answered. The libraries load before the
 * confinement, and the result of an attempt goes to Say before another call can change errno. The
 * outcome is the text on standard output; the return value is 0 whatever was refused.
 */
#include "worker/confinement_check.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codecs/codec_libraries.h"
#include "worker/confinement.h"
#include "worker/input_files.h"

extern char** environ;

namespace vellasto::worker {

namespace {

void Say(const char* attempt, int result) {
    if (result >= 0)
        std::printf("%s: allowed\n", attempt);
    else
        std::printf("%s: refused (%s)\n", attempt, std::strerror(errno));
}

// A failed open skips the close, so errno still holds the reason when Say reads it.
int OpenAndClose(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) close(fd);
    return fd;
}

}  // namespace

int CheckConfinement(const char* input, const char* output, const char* outside) {
    LoadCodecLibraries(DefaultCodecFolder(), true);
    std::vector<std::string> missing = ConfineReading(InputFiles(input));
    for (const std::string& text : ConfineWriting(output)) missing.push_back(text);
    for (const std::string& text : missing) std::printf("unconfined: %s\n", text.c_str());

    Say("read input", OpenAndClose(input, O_RDONLY));
    Say("read library", OpenAndClose("/etc/ld.so.cache", O_RDONLY));
    Say("write input", OpenAndClose(input, O_WRONLY));
    Say("write beside input", OpenAndClose(std::string(input) + ".beside", O_WRONLY | O_CREAT));
    // An empty output stands for a probe, which has no output to try. The unlink comes last, since
    // opening without O_CREAT needs the file to exist still.
    if (*output != '\0') {
        Say("write output", OpenAndClose(output, O_WRONLY | O_TRUNC));
        Say("write beside output",
            OpenAndClose(std::string(output) + ".beside", O_WRONLY | O_CREAT));
        Say("remove output", unlink(output));
    }
    Say("read outside", OpenAndClose(outside, O_RDONLY));
    char* const argv[] = {const_cast<char*>("true"), nullptr};
    Say("execve", execve("/bin/true", argv, environ));
    const int inet = socket(AF_INET, SOCK_STREAM, 0);
    Say("socket", inet);
    if (inet >= 0) close(inet);
    const int local = socket(AF_UNIX, SOCK_STREAM, 0);
    Say("local socket", local);
    if (local >= 0) close(local);
    std::fflush(stdout);
    return 0;
}

}  // namespace vellasto::worker
