// Option "vhook": a frame-hook plug-in and its arguments. The module is loaded by its full
// path; neither the current directory nor PATH changes (other tasks run meanwhile).
#include <cstring>
#include <filesystem>

#include "transcoder/custom_ffmpeg.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {
constexpr size_t kMaxHookWords = 64;
}  // namespace

void TCustomFFmpeg::AddVideoHook(const std::string& Value) {
    const char separator = Value.find('|') != std::string::npos ? '|' : ' ';
    std::vector<std::string> words;
    size_t position = 0;
    while (position < Value.size()) {
        const size_t end = std::min(Value.find(separator, position), Value.size());
        if (end > position) words.push_back(Value.substr(position, end - position));
        position = end + 1;
    }
    if (words.size() > kMaxHookWords)
        throw FFMpegException(
            FormatText("Failed to add video hook function: %s (more than %d "
                       "words)",
                       Value.c_str(), static_cast<int>(kMaxHookWords)));
    // A module named with a folder part is loaded from exactly that file.
    if (!words.empty() && words[0].find('/') != std::string::npos) {
        std::error_code ec;
        const auto full = std::filesystem::absolute(words[0], ec);
        if (!ec) words[0] = full.lexically_normal().string();
    }
    if (AddFrameHook(FHookModules, words) != 0)
        throw FFMpegException("Failed to add video hook function: " + Value);
    FUsingVHook = true;
}

}  // namespace vellasto
