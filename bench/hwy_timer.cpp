// Preloaded into the programs that callgrind runs (both sides of a comparison). libhwy, which
// libavcodec loads through libjxl, probes its timer with RDTSCP when it is loaded; the valgrind
// of Debian 12 cannot decode that instruction and every FFmpeg program would die of SIGILL.
// Defining the probe here answers it; no codec's output depends on it.
namespace hwy {
namespace platform {
double TimerResolution() {
    return 1e-9;
}
}  // namespace platform
}  // namespace hwy
