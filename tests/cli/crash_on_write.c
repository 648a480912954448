// Preloaded into vellasto-cli by the tests: a write into a file whose path contains
// $VELLASTO_CRASH_ON_WRITE ends the process with a segmentation fault, as a fault inside
// a muxer would. Whichever process writes the output file is the one that crashes.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const char* mark = getenv("VELLASTO_CRASH_ON_WRITE");
    if (mark && *mark && fd > 2) {
        char link[64];
        char path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, path, sizeof path - 1);
        if (length > 0) {
            path[length] = '\0';
            if (strstr(path, mark)) raise(SIGSEGV);
        }
    }
    return real(fd, data, size);
}
