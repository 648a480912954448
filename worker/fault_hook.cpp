#include "worker/fault_hook.h"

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
    if (colon == std::string_view::npos || colon + 1 == text.size()) return Fault::None;
    if (inputName.find(text.substr(colon + 1)) == std::string::npos) return Fault::None;
    std::string_view kind = text.substr(0, colon);
    constexpr std::string_view kProbe = "probe-";
    const bool forProbe = kind.substr(0, kProbe.size()) == kProbe;
    if (forProbe != (stage == FaultStage::Probe)) return Fault::None;
    if (forProbe) kind.remove_prefix(kProbe.size());
    if (kind == "crash") return Fault::Crash;
    if (kind == "hang") return Fault::Hang;
    if (kind == "alloc") return Fault::Alloc;
    return Fault::None;
}

void RaiseFault(Fault fault) {
    switch (fault) {
        case Fault::Crash:
            std::raise(SIGSEGV);
            break;
        case Fault::Hang:
            for (;;) pause();
        case Fault::Alloc: {
            // Address space only: the pages are never touched, so the limit is what stops it.
            std::vector<char*> blocks;
            for (;;) blocks.push_back(new char[256u << 20]);
        }
        case Fault::None:
            break;
    }
    std::abort();
}

}  // namespace vellasto::worker
