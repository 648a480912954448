/*
 * Picks a fault from an environment variable and carries it out, so that a process dies, hangs or
 * runs out of memory on request. FaultFor only decides, from the input name and the stage;
 * RaiseFault acts and does not return. TryEscape instead makes two attempts and returns a text
 * about them, so the run can go on.
 */
#include "worker/fault_hook.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vellasto::worker {

Fault FaultFor(const std::string& inputName, FaultStage stage) {
    const char* setting = std::getenv("VELLASTO_WORKER_FAULT");
    if (!setting) return Fault::None;
    const std::string_view text(setting);
    const size_t colon = text.find(':');
    // An empty mark would be found in every name, so it counts as no setting, like a missing
    // colon.
    if (colon == std::string_view::npos || colon + 1 == text.size()) return Fault::None;
    if (inputName.find(text.substr(colon + 1)) == std::string::npos) return Fault::None;
    std::string_view kind = text.substr(0, colon);
    constexpr std::string_view kProbe = "probe-";
    const bool forProbe = kind.substr(0, kProbe.size()) == kProbe;
    // With "probe-crash:bad" and the input "/a/bad.mp4", the Probe stage gets Crash and the
    // Conversion stage gets None.
    if (forProbe != (stage == FaultStage::Probe)) return Fault::None;
    if (forProbe) kind.remove_prefix(kProbe.size());
    if (kind == "crash") return Fault::Crash;
    if (kind == "hang") return Fault::Hang;
    if (kind == "alloc") return Fault::Alloc;
    if (kind == "escape" && !forProbe) return Fault::Escape;
    return Fault::None;
}

void RaiseFault(Fault fault) {
    switch (fault) {
        case Fault::Crash:
            std::raise(SIGSEGV);
            break;
        case Fault::Hang:
            // pause returns after a handled signal, hence the loop.
            for (;;) pause();
        case Fault::Alloc: {
            // Address space only: the pages are never touched, so the limit is what stops it.
            std::vector<char*> blocks;
            // Each block is 268435456 bytes; when new fails, the handler that main installs ends
            // the process.
            for (;;) blocks.push_back(new char[256u << 20]);
        }
        case Fault::Escape:
        case Fault::None:
            break;
    }
    // Keeps the promise not to return for Escape and None, and for a SIGSEGV that did not end the
    // process.
    std::abort();
}

std::string TryEscape(const std::string& output) {
    // "out/a.mp4" gives "out/escaped-by-worker", and "a.mp4" gives "./escaped-by-worker".
    const size_t slash = output.rfind('/');
    const std::string beside =
        (slash == std::string::npos ? std::string(".") : output.substr(0, slash)) +
        "/escaped-by-worker";
    const int made = open(beside.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0) close(made);
    const int read = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
    if (read >= 0) close(read);
    return std::string("escape test: writing beside the output ") +
           (made >= 0 ? "allowed" : "refused") + ", reading /etc/passwd " +
           (read >= 0 ? "allowed" : "refused");
}

}  // namespace vellasto::worker
