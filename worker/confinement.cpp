/*
 * Limits what the calling thread, and whatever it starts later, may do: a seccomp filter refuses
 * some system calls, and Landlock layers restrict file access to given paths. None of it can be
 * undone, and layers add up, so a later one can only narrow access. Failures do not throw; the
 * public functions return a text for each step that failed. ConfineCalls sets no_new_privs, which
 * the kernel demands of an unprivileged process before a Landlock layer, so it must run before
 * ConfineFileReading or ConfineWriting.
 */
#include "worker/confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "codecs/codec_libraries.h"

#ifdef VELLASTO_HAVE_SECCOMP
#include <seccomp.h>
#endif

namespace vellasto::worker {

namespace {

// Rights of later Landlock versions than the system's header knows.
constexpr uint64_t kTruncate = 1ULL << 14;  // ABI 3

constexpr uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_EXECUTE;
// Renaming across folders and truncation depend on the Landlock version, so ConfineWriting adds
// them itself.
constexpr uint64_t kWriteRights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                  LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                  LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                  LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                  LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
// Rights that make sense on a file (the others only on a folder).
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_EXECUTE | kTruncate;

// Calls refused to a worker, with the reason a person reads in the list.
constexpr const char* kRefusedCalls[] = {
    "execve",      "execveat", "socket",  "socketpair", "connect",          "bind",
    "listen",      "accept",   "accept4", "ptrace",     "process_vm_readv", "process_vm_writev",
    "personality",
};

// With the version flag and no attributes, the call returns the ABI number instead of a
// descriptor. A failure comes back as a negative errno, so one int carries both.
int LandlockAbi() {
    const long abi =
        syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? -errno : static_cast<int>(abi);
}

// ENOSYS means the kernel lacks Landlock, EOPNOTSUPP that it is disabled.
std::string LandlockMissing(int error) {
    if (error == ENOSYS || error == EOPNOTSUPP)
        return std::string("Landlock: not available in this kernel (") + std::strerror(error) + ")";
    return std::string("Landlock: refused (") + std::strerror(error) + ")";
}

// Adds one Landlock layer that handles `handled` and allows `allowed` below each path.
// Paths that do not exist are skipped. Returns 0 or an errno value.
int AddLandlockLayer(uint64_t handled, const std::vector<std::string>& paths, uint64_t allowed) {
    const int abi = LandlockAbi();
    if (abi < 0) return -abi;
    // The kernel refuses a ruleset with rights it does not know, so ABI 1 loses both REFER and
    // truncation, and ABI 2 only truncation.
    if (abi < 2) handled &= ~LANDLOCK_ACCESS_FS_REFER;
    if (abi < 3) {
        handled &= ~kTruncate;
        allowed &= ~kTruncate;
    }
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = handled;
    const int ruleset =
        static_cast<int>(syscall(__NR_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0) return errno;
    int result = 0;
    for (const std::string& path : paths) {
        // O_PATH only names the place, so the path need not be readable.
        const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) continue;
        landlock_path_beneath_attr rule{};
        rule.parent_fd = fd;
        struct stat info {};
        const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        // The kernel refuses folder rights on a file: for /etc/ld.so.cache, READ_DIR is dropped
        // while reading and executing stay. A failed fstat counts as a file.
        rule.allowed_access = allowed & handled & (folder ? ~0ULL : kFileRights);
        if (rule.allowed_access != 0 &&
            syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
            result = errno;
        close(fd);
        if (result != 0) break;
    }
    // The rules take effect only here, so an error before this point leaves the thread without
    // this layer.
    if (result == 0 && syscall(__NR_landlock_restrict_self, ruleset, 0) != 0) result = errno;
    close(ruleset);
    return result;
}

// Returns an empty string once the filter is loaded, otherwise the reason it is not.
std::string ApplySeccomp() {
#ifdef VELLASTO_HAVE_SECCOMP
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) return "seccomp: the filter could not be made";
    int error = 0;
    for (const char* name : kRefusedCalls) {
        const int call = seccomp_syscall_resolve_name(name);
        // A name libseccomp cannot resolve is passed over, so the other rules still load.
        if (call == __NR_SCMP_ERROR) continue;
        // A refused call fails with EPERM and the worker keeps running. libseccomp returns
        // negative errno values, hence the changed sign in the message below.
        error = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0);
        if (error != 0) break;
    }
    if (error == 0) error = seccomp_load(filter);
    seccomp_release(filter);
    if (error != 0) return std::string("seccomp: refused (") + std::strerror(-error) + ")";
    return {};
#else
    return "seccomp: this build has no libseccomp";
#endif
}

}  // namespace

// Each entry opens everything below it for reading, except the two files under /etc, which stand
// for themselves.
std::vector<std::string> LibraryFolders() {
    std::vector<std::string> folders = {
        "/usr",           "/lib",  "/lib64", "/lib32", "/etc/ld.so.cache",
        "/etc/localtime", "/proc", "/sys",   "/dev"};
    const std::string common = DefaultCodecFolder();
    if (!common.empty()) folders.push_back(common);
    return folders;
}

std::vector<std::string> ConfineCalls() {
    std::vector<std::string> missing;
    // Nothing this process starts may gain rights; seccomp filters need it too.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        missing.push_back(std::string("no_new_privs: refused (") + std::strerror(errno) + ")");
    const std::string seccomp = ApplySeccomp();
    if (!seccomp.empty()) missing.push_back(seccomp);
    return missing;
}

// Writing is not among the handled rights, so this layer leaves it as it was.
std::vector<std::string> ConfineFileReading(const std::vector<std::string>& readable) {
    std::vector<std::string> paths = LibraryFolders();
    paths.insert(paths.end(), readable.begin(), readable.end());
    if (const int error = AddLandlockLayer(kReadRights, paths, kReadRights); error != 0)
        return {LandlockMissing(error)};
    return {};
}

// The order matters: ConfineCalls sets no_new_privs for the Landlock layer that follows.
std::vector<std::string> ConfineReading(const std::vector<std::string>& readable) {
    std::vector<std::string> missing = ConfineCalls();
    for (std::string& text : ConfineFileReading(readable)) missing.push_back(std::move(text));
    return missing;
}

// The output must already exist: creating files is refused everywhere, and a missing path is
// skipped, which would leave nothing writable. Descriptors opened earlier keep their access.
std::vector<std::string> ConfineWriting(const std::string& output) {
    std::vector<std::string> missing;
    const uint64_t handled = kWriteRights | LANDLOCK_ACCESS_FS_REFER | kTruncate;
    if (const int error =
            AddLandlockLayer(handled, {output}, LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncate);
        error != 0)
        missing.push_back(LandlockMissing(error));
    return missing;
}

}  // namespace vellasto::worker
