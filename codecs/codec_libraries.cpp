/*
 * Opens five FFmpeg shared libraries at run time and fills the function tables that calls through
 * ff:: read. LoadCodecLibraries walks the modules in dependency order under gLoadMutex, and
 * BindLibrary writes each symbol's address through its slot into a table. The first failure is
 * kept as the error text and all modules are unbound again. Calls through the tables take no lock,
 * so no library call may be running when UnloadCodecLibraries clears them.
 */
#include "codecs/codec_libraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "codecs/elf_file_check.h"
#include "codecs/library_log_levels.h"

namespace vellasto {

namespace detail {
// The slots hold null before a load and after an unload, so a call through ff:: at those times
// goes through a null pointer.
AVUtilFunctions gAVUtil;
SwResampleFunctions gSwResample;
AVCodecFunctions gAVCodec;
AVFormatFunctions gAVFormat;
SwScaleFunctions gSwScale;
}  // namespace detail

namespace {

// Table is not a parameter here: it is whichever macro of that name is defined where the list is
// expanded. With detail::gAVUtil in force, av_malloc gives the string "av_malloc" and the address
// of gAVUtil.av_malloc, so symbol and slot cannot drift apart.
#define VELLASTO_SLOT_ENTRY(name) \
    TLibraryModule::Slot{#name, reinterpret_cast<void**>(&Table.name)},

#define VELLASTO_DEFINE_SLOTS(var, Table, LIST)                     \
    const TLibraryModule::Slot var[] = {LIST(VELLASTO_SLOT_ENTRY)}; \
    constexpr int var##Count = sizeof(var) / sizeof(var[0]);

#define Table detail::gAVUtil
VELLASTO_DEFINE_SLOTS(kAVUtilSlots, Table, VELLASTO_AVUTIL_FUNCTIONS)
#undef Table
#define Table detail::gSwResample
VELLASTO_DEFINE_SLOTS(kSwResampleSlots, Table, VELLASTO_SWRESAMPLE_FUNCTIONS)
#undef Table
#define Table detail::gAVCodec
VELLASTO_DEFINE_SLOTS(kAVCodecSlots, Table, VELLASTO_AVCODEC_FUNCTIONS)
#undef Table
#define Table detail::gAVFormat
VELLASTO_DEFINE_SLOTS(kAVFormatSlots, Table, VELLASTO_AVFORMAT_FUNCTIONS)
#undef Table
#define Table detail::gSwScale
VELLASTO_DEFINE_SLOTS(kSwScaleSlots, Table, VELLASTO_SWSCALE_FUNCTIONS)
#undef Table

std::mutex gLoadMutex;
// This flag and gLoadError are read and written only under gLoadMutex.
bool gLoaded = false;
std::string gLoadError;
// Written on the UI thread, read by the log callback on workers.
std::atomic<int> gLogLevel{0};

// dlerror() clears the message it returns, so it is called once and its result kept.
std::string LastLoaderError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// The result is cut at 2047 characters. A format with two %s simply ignores `c`.
std::string FormatText(const char* format, const std::string& a, const std::string& b,
                       const std::string& c = {}) {
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str(), c.c_str());
    return buffer;
}

}  // namespace

// The name and the slot array are kept as pointers, not copied, so both must outlive the module.
// There is no destructor that closes the handle; only UnbindLibrary does.
TLibraryModule::TLibraryModule(const char* baseName, int headerMajor, const Slot* slots,
                               int slotCount)
    : baseName_(baseName), headerMajor_(headerMajor), slots_(slots), slotCount_(slotCount) {}

std::string TLibraryModule::LibraryFileName(bool versioned) const {
    std::string name = std::string("lib") + baseName_ + ".so";
    if (versioned) name += "." + std::to_string(headerMajor_);
    return name;
}

// A failure after dlopen leaves the handle open and some slots possibly filled, so the caller must
// run UnbindLibrary, as LoadCodecLibraries does through UnloadLocked. While a handle is held,
// `folder` no longer matters.
bool TLibraryModule::BindLibrary(const std::string& folder, bool versioned) {
    versioned_ = versioned;
    const std::string fileName = LibraryFileName(versioned);
    if (!handle_) {
        // A full path in the given folder wins; otherwise the system's loader searches.
        std::string path = fileName;
        if (!folder.empty()) {
            std::error_code ec;
            const auto candidate = std::filesystem::path(folder) / fileName;
            if (std::filesystem::exists(candidate, ec)) path = candidate.string();
        }
        std::string incomplete;
        // The two differ only when the file was found in `folder`. A bare name is left for the
        // loader to search, so there is no known file to check.
        if (path != fileName && !ElfFileComplete(path, &incomplete)) {
            bindError_ = FormatText("Load libraray %s error: %s: %s", fileName, path, incomplete);
            return false;
        }
        dlerror();
        // RTLD_NOW makes unresolved symbols fail here rather than at a first call later.
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are looked up
        // through the handle.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            bindError_ = FormatText("Load libraray %s error: %s", fileName, LastLoaderError());
            return false;
        }
    }
    if (bound_) return true;
    for (int i = 0; i < slotCount_; ++i) {
        dlerror();
        void* address = dlsym(handle_, slots_[i].name);
        if (!address) {
            bindError_ = FormatText("Load function %s@%s error: %s", slots_[i].name, fileName,
                                    LastLoaderError());
            return false;
        }
        *slots_[i].address = address;
    }
    // Every list starts with the library's version function.
    using VersionFn = unsigned (*)();
    // The version is packed as major, minor and micro: 59.37.100 is 0x3B2564, and shifting right
    // by 16 gives 59. The major must match because structure layouts were compiled in from the
    // headers.
    const unsigned version = reinterpret_cast<VersionFn>(*slots_[0].address)();
    const int major = static_cast<int>(version >> 16);
    if (major != headerMajor_) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "version %d.%d.%d found, this program needs major version %d", major,
                      static_cast<int>((version >> 8) & 0xff), static_cast<int>(version & 0xff),
                      headerMajor_);
        bindError_ = FormatText("Load libraray %s error: %s", fileName, text);
        return false;
    }
    bound_ = true;
    return true;
}

// Also cleans up a module that was opened but not fully bound, since it tests the handle and not
// bound_.
void TLibraryModule::UnbindLibrary() {
    if (!handle_) return;
    dlclose(handle_);
    handle_ = nullptr;
    bound_ = false;
    for (int i = 0; i < slotCount_; ++i) *slots_[i].address = nullptr;
}

AVUtilFunctions& AVUtilTable() {
    return detail::gAVUtil;
}
SwResampleFunctions& SwResampleTable() {
    return detail::gSwResample;
}
AVCodecFunctions& AVCodecTable() {
    return detail::gAVCodec;
}
AVFormatFunctions& AVFormatTable() {
    return detail::gAVFormat;
}
SwScaleFunctions& SwScaleTable() {
    return detail::gSwScale;
}

TLibraryModule& AVUtilHlpr() {
    static TLibraryModule m("avutil", LIBAVUTIL_VERSION_MAJOR, kAVUtilSlots, kAVUtilSlotsCount);
    return m;
}
TLibraryModule& SwResampleHlpr() {
    static TLibraryModule m("swresample", LIBSWRESAMPLE_VERSION_MAJOR, kSwResampleSlots,
                            kSwResampleSlotsCount);
    return m;
}
TLibraryModule& AVCodecHlpr() {
    static TLibraryModule m("avcodec", LIBAVCODEC_VERSION_MAJOR, kAVCodecSlots, kAVCodecSlotsCount);
    return m;
}
TLibraryModule& AVFormatHlpr() {
    static TLibraryModule m("avformat", LIBAVFORMAT_VERSION_MAJOR, kAVFormatSlots,
                            kAVFormatSlotsCount);
    return m;
}
TLibraryModule& SwScaleHlpr() {
    static TLibraryModule m("swscale", LIBSWSCALE_VERSION_MAJOR, kSwScaleSlots, kSwScaleSlotsCount);
    return m;
}

namespace {
// Dependency order: a library loaded by full path satisfies the ones loaded after it.
TLibraryModule* const kLoadOrder[] = {&AVUtilHlpr(), &SwResampleHlpr(), &AVCodecHlpr(),
                                      &AVFormatHlpr(), &SwScaleHlpr()};

// The caller must hold gLoadMutex, which is not recursive; that is why LoadCodecLibraries calls
// this and not UnloadCodecLibraries. Modules that were never opened are skipped.
void UnloadLocked() {
    gLoaded = false;
    for (TLibraryModule* m :
         {&AVCodecHlpr(), &AVFormatHlpr(), &AVUtilHlpr(), &SwScaleHlpr(), &SwResampleHlpr()})
        m->UnbindLibrary();
}
}  // namespace

bool LoadCodecLibraries(const std::string& folder, bool versioned) {
    std::lock_guard lock(gLoadMutex);
    if (gLoaded) return true;
    gLoadError.clear();
    bool ok = true;
    for (TLibraryModule* module : kLoadOrder) {
        if (!module->BindLibrary(folder, versioned)) {
            gLoadError = module->BindError();
            ok = false;
            break;
        }
    }
    gLoaded = ok;
    // The level can be read only now that av_log_get_level is bound. After a failed load the
    // previous level stays.
    if (ok)
        gLogLevel = ModelLevelOfLibraryLevel(detail::gAVUtil.av_log_get_level());
    else
        UnloadLocked();
    return gLoaded;
}

void UnloadCodecLibraries() {
    std::lock_guard lock(gLoadMutex);
    UnloadLocked();
}

bool CodecLibrariesLoaded() {
    std::lock_guard lock(gLoadMutex);
    return gLoaded;
}

std::string CodecLibrariesError() {
    std::lock_guard lock(gLoadMutex);
    return gLoadError;
}

int CodecLogLevel() {
    return gLogLevel;
}
// Stores the number only; the library's own level is not changed here.
void SetCodecLogLevel(int level) {
    gLogLevel = level;
}

std::string DefaultCodecFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "Common";
    return CodecFolderFor(exe.string());
}

// "/opt/app/bin/tool" gives "/opt/app/bin/Common", while "/usr/bin/tool" and "/usr/local/bin/tool"
// both give an empty string.
std::string CodecFolderFor(const std::string& executablePath) {
    if (executablePath.rfind("/usr/", 0) == 0) return "";
    return (std::filesystem::path(executablePath).parent_path() / "Common").string();
}

namespace ff {
std::string ErrorString(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Works without loaded libraries too: a null slot, or a code av_strerror does not know, gives
    // the numbered text.
    if (!detail::gAVUtil.av_strerror || detail::gAVUtil.av_strerror(code, text, sizeof text) < 0)
        std::snprintf(text, sizeof text, "Error number %d occurred", code);
    return text;
}
}  // namespace ff

}  // namespace vellasto
