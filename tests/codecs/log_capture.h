// Collects the library log lines written while it lives (process-wide callback).
#pragma once

#include <string>
#include <vector>

namespace vellasto::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Each message as written, with its level.
    struct Line {
        int level;
        std::string text;
    };
    std::vector<Line> Lines() const;
    bool Contains(int level, const std::string& text) const;
};

}  // namespace vellasto::test
