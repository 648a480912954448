// Preloaded into vellasto-cli by the tests: a write into a regular file by a process that has
// a file whose path contains $VELLASTO_CRASH_ON_WRITE open ends that process with a
// segmentation fault, as a fault inside a muxer would. The process converting that input is
// the one that crashes, whatever (temporary) name its output has.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int HoldsMarkedFile(const char* mark) {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return 0;
    int found = 0;
    for (struct dirent* entry; !found && (entry = readdir(folder));) {
        char link[300];
        char path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
        const ssize_t length = readlink(link, path, sizeof path - 1);
        if (length <= 0) continue;
        path[length] = '\0';
        found = strstr(path, mark) != NULL;
    }
    closedir(folder);
    return found;
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const char* mark = getenv("VELLASTO_CRASH_ON_WRITE");
    struct stat facts;
    if (mark && *mark && fd > 2 && fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) &&
        HoldsMarkedFile(mark))
        raise(SIGSEGV);
    return real(fd, data, size);
}
