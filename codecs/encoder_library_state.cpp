#include "codecs/encoder_library_state.h"

#include <algorithm>

namespace vellasto {

namespace {

constexpr std::string_view kEncoders[] = {"libxvid"};

// Encoding calls share `state`; an open holds it alone. `turnstile` is passed by every
// encoding call and held by a waiting open, so that new calls queue behind the open.
std::shared_mutex& State() {
    static std::shared_mutex state;
    return state;
}
std::mutex& Turnstile() {
    static std::mutex turnstile;
    return turnstile;
}

}  // namespace

std::span<const std::string_view> EncodersWithSharedLibraryState() {
    return kEncoders;
}

bool HasSharedLibraryState(std::string_view encoderName) {
    return std::find(std::begin(kEncoders), std::end(kEncoders), encoderName) !=
           std::end(kEncoders);
}

EncoderOpenGuard::EncoderOpenGuard(bool needed) : needed_(needed) {
    if (!needed_) return;
    std::lock_guard<std::mutex> turn(Turnstile());
    State().lock();
}

EncoderOpenGuard::~EncoderOpenGuard() {
    if (needed_) State().unlock();
}

EncoderUseGuard::EncoderUseGuard(bool needed) : needed_(needed) {
    if (!needed_) return;
    { std::lock_guard<std::mutex> turn(Turnstile()); }
    State().lock_shared();
}

EncoderUseGuard::~EncoderUseGuard() {
    if (needed_) State().unlock_shared();
}

}  // namespace vellasto
