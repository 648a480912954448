// Some encoder libraries keep process-wide state that every encoder open re-initialises:
// libxvidcore rebuilds its function tables (plain C first, then the CPU's SIMD versions) and
// its code tables in xvid_global(XVID_GBL_INIT), which libavcodec's libxvid wrapper calls
// on each open. An encoder of the same library that is encoding meanwhile on another thread
// then runs on half-built tables and writes a damaged stream without any error.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <span>
#include <string_view>

namespace vellasto {

// The libavcodec encoder names whose open re-initialises such state.
std::span<const std::string_view> EncodersWithSharedLibraryState();

bool HasSharedLibraryState(std::string_view encoderName);

// Opening one of those encoders excludes encoding with any of them; encoders of different
// conversions still encode side by side. An open waiting for its turn holds back new
// encoding calls, so that it is not starved by several jobs. Take it after CodecLock when
// both are needed. Both guards do nothing when `needed` is false.
class EncoderOpenGuard {
public:
    explicit EncoderOpenGuard(bool needed);
    ~EncoderOpenGuard();
    EncoderOpenGuard(const EncoderOpenGuard&) = delete;
    EncoderOpenGuard& operator=(const EncoderOpenGuard&) = delete;

private:
    bool needed_;
};

class EncoderUseGuard {
public:
    explicit EncoderUseGuard(bool needed);
    ~EncoderUseGuard();
    EncoderUseGuard(const EncoderUseGuard&) = delete;
    EncoderUseGuard& operator=(const EncoderUseGuard&) = delete;

private:
    bool needed_;
};

}  // namespace vellasto
