/*
 * Builds the FFmpeg part of the version report. Each library's function pointer serves twice:
 * called, it gives the version, and looked up with dladdr, it gives the file it came from, so both
 * facts describe the same loaded library.
 */
#include "cli/library_versions.h"

#include <dlfcn.h>

#include "codecs/codec_libraries.h"

namespace vellasto::cli {

namespace {

// The file of the library that holds `function`.
std::string LibraryFile(void* function) {
    Dl_info info{};
    // dladdr returns 0 when no loaded object contains the address.
    if (!function || dladdr(function, &info) == 0 || !info.dli_fname) return "unknown file";
    return info.dli_fname;
}

}  // namespace

// Major sits above bit 16, minor and micro take eight bits each: 3876196 gives 59, 37 and 100.
std::string VersionText(unsigned packed) {
    return std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 0xFF) + "." +
           std::to_string(packed & 0xFF);
}

std::string LoadedLibraryVersions() {
    struct Library {
        const char* name;
        unsigned version;
        void* function;
    };
    const Library libraries[] = {
        {"libavutil", AVUtilTable().avutil_version(),
         reinterpret_cast<void*>(AVUtilTable().avutil_version)},
        {"libavcodec", AVCodecTable().avcodec_version(),
         reinterpret_cast<void*>(AVCodecTable().avcodec_version)},
        {"libavformat", AVFormatTable().avformat_version(),
         reinterpret_cast<void*>(AVFormatTable().avformat_version)},
        {"libswscale", SwScaleTable().swscale_version(),
         reinterpret_cast<void*>(SwScaleTable().swscale_version)},
        {"libswresample", SwResampleTable().swresample_version(),
         reinterpret_cast<void*>(SwResampleTable().swresample_version)},
    };
    // Installed under /usr there is no Common/ folder: every library is the system's.
    const std::string folder = DefaultCodecFolder();
    // The closing slash keeps a sibling such as "Common2" from matching "Common".
    const std::string common = folder.empty() ? std::string() : folder + "/";
    std::string text = "FFmpeg " + std::string(AVUtilTable().av_version_info()) + "\n";
    for (const Library& library : libraries) {
        const std::string file = LibraryFile(library.function);
        // A prefix test on the path text. An empty prefix would match every file, so it is ruled
        // out first.
        const bool fromCommon = !common.empty() && file.rfind(common, 0) == 0;
        text += std::string(library.name) + " " + VersionText(library.version) + "  " + file +
                (fromCommon ? " (Common)" : " (system)") + "\n";
    }
    return text;
}

}  // namespace vellasto::cli
