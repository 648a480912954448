/*
 * Names, creates and reads back the text files holding the encoder's first-pass statistics; the
 * opened log is an owning handle, while the text read back is a raw buffer that passes to the
 * caller.
 */
#include "transcoder/run/pass_log.h"

namespace vellasto {

std::string PassLogFileName(const std::string& prefix, int position) {
    std::string name = (prefix.empty() ? std::string("ffmpeg2pass") : prefix) + "-" +
                       std::to_string(position) + ".log";
    if (name.size() >= 1024) name.resize(1023);
    return name;
}

FilePtr CreatePassLog(const std::string& fileName) {
    return FilePtr(std::fopen(fileName.c_str(), "w"));
}

char* ReadPassLog(const std::string& fileName, std::string& error) {
    FilePtr file(std::fopen(fileName.c_str(), "r"));
    if (!file) {
        error = "creat open fail: " + fileName;
        return nullptr;
    }
    std::fseek(file.get(), 0, SEEK_END);
    long size = std::ftell(file.get());
    // A stream that cannot report its length counts as empty, which yields an empty string, not an
    // error.
    if (size < 0) size = 0;
    std::fseek(file.get(), 0, SEEK_SET);
    char* text = static_cast<char*>(ff::av_malloc(static_cast<size_t>(size) + 1));
    if (!text) {
        error = "Could not allocate log buffer";
        return nullptr;
    }
    const size_t got = std::fread(text, 1, static_cast<size_t>(size), file.get());
    // In text mode fewer bytes can arrive than were measured, so the terminator follows the bytes
    // really read; the extra byte allocated covers got equal to size.
    text[got] = '\0';
    return text;
}

void AppendPassLog(std::FILE* log, const char* statsOut) {
    if (log && statsOut) std::fprintf(log, "%s", statsOut);
}

}  // namespace vellasto
