// The figures of one progress report of a running task. One value travels from the task's
// thread to the front end's row unchanged; each hop that knows the task by another number
// rewrites Index alone.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vellasto {

struct ProgressFigures {
    // The task, in the numbering of whoever hands the figures on: the engine's list position,
    // then the batch engine's task number.
    int Index = -1;
    int FrameNumber = -1;         // frames encoded in the first video output; -1 without video
    int FPS = 0;                  // encoding speed: 0 in the first second, -1 without video
    int CurrentDuration = 0;      // ms of output written
    float Quality = -1.0f;        // current video quantiser; -1 without video or when copied
    float BitRate = 0.0f;         // average output kbit/s
    int64_t CurrentSize = 0;      // output bytes
    int TotalOutputDuration = 0;  // the task's expected output length, ms; 0 or less: unknown

    // Whole percent of the expected length written, 0 to 100; 0 while the length is unknown.
    int Percent() const {
        if (TotalOutputDuration <= 0) return 0;
        const int64_t percent = static_cast<int64_t>(CurrentDuration) * 100 / TotalOutputDuration;
        return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
    }
    // The share of the expected length written, 0 to 1; 0 while the length is unknown.
    double Fraction() const {
        if (TotalOutputDuration <= 0) return 0.0;
        return std::clamp(
            static_cast<double>(CurrentDuration) / static_cast<double>(TotalOutputDuration), 0.0,
            1.0);
    }
};

}  // namespace vellasto
