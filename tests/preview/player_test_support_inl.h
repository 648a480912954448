/*
 * Moves the manual clock in small steps, or polls in real time, until a condition holds.
 */
#pragma once

#include <chrono>
#include <thread>

namespace vellasto::test {

template <typename Condition>
bool LetTimePass(ManualClock& clock, int64_t us, Condition until) {
    // With 5 ms of clock time for each 1 ms sleep, 1000000 us take 200 steps.
    constexpr int64_t kStepUs = 5000;
    for (int64_t passed = 0; passed < us; passed += kStepUs) {
        if (until()) return true;
        clock.Advance(kStepUs);
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
    }
    // Checks once more, as the last step may have fulfilled the condition.
    return until();
}

inline bool LetTimePass(ManualClock& clock, int64_t us) {
    return LetTimePass(clock, us, [] { return false; });
}

template <typename Condition>
bool WaitFor(Condition condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vellasto::test
