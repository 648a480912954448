/*
 * Collects FFmpeg's log lines for tests while a LogCapture exists. The callback gets no pointer to
 * the capture, so the lines sit in one list for the whole process, under a mutex, and a new
 * capture empties it.
 */
#include "tests/codecs/log_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "codecs/codec_libraries.h"

namespace vellasto::test {

namespace {
std::mutex gMutex;
std::vector<LogCapture::Line> gLines;

void Collect(void*, int level, const char* format, va_list args) {
    char text[1024];
    // Longer texts are cut to 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard lock(gMutex);
    gLines.push_back({level, text});
}
}  // namespace

LogCapture::LogCapture() {
    {
        std::lock_guard lock(gMutex);
        gLines.clear();
    }
    ff::av_log_set_callback(Collect);
}

LogCapture::~LogCapture() {
    ff::av_log_set_callback(ff::av_log_default_callback);
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard lock(gMutex);
    return gLines;
}

bool LogCapture::Contains(int level, const std::string& text) const {
    for (const Line& line : Lines())
        if (line.level == level && line.text == text) return true;
    return false;
}

}  // namespace vellasto::test
