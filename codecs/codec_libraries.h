// Run-time binding of the FFmpeg libraries. Nothing in the project links them: every
// call goes through the tables below, filled by LoadCodecLibraries(). Call a library
// function as ff::name(...), e.g. ff::av_frame_alloc().
#pragma once

#include <string>

#include "codecs/ffmpeg_function_lists.h"
#include "codecs/ffmpeg_includes.h"

namespace vellasto {

#define VELLASTO_TABLE_SLOT(name) decltype(&::name) name = nullptr;
struct AVUtilFunctions {
    VELLASTO_AVUTIL_FUNCTIONS(VELLASTO_TABLE_SLOT)
};
struct SwResampleFunctions {
    VELLASTO_SWRESAMPLE_FUNCTIONS(VELLASTO_TABLE_SLOT)
};
struct AVCodecFunctions {
    VELLASTO_AVCODEC_FUNCTIONS(VELLASTO_TABLE_SLOT)
};
struct AVFormatFunctions {
    VELLASTO_AVFORMAT_FUNCTIONS(VELLASTO_TABLE_SLOT)
};
struct SwScaleFunctions {
    VELLASTO_SWSCALE_FUNCTIONS(VELLASTO_TABLE_SLOT)
};
#undef VELLASTO_TABLE_SLOT

// One shared library and its function table.
class TLibraryModule {
public:
    struct Slot {
        const char* name;
        void** address;
    };

    TLibraryModule(const char* baseName, int headerMajor, const Slot* slots, int slotCount);
    TLibraryModule(const TLibraryModule&) = delete;
    TLibraryModule& operator=(const TLibraryModule&) = delete;

    // "libavcodec.so.59" when versioned, "libavcodec.so" otherwise.
    std::string LibraryFileName(bool versioned) const;
    // Loads the library (from folder first when it holds the file, else through the
    // system's loader), resolves every slot in list order and checks the major version.
    bool BindLibrary(const std::string& folder, bool versioned);
    bool IsBound() const { return bound_; }
    void UnbindLibrary();
    const std::string& BindError() const { return bindError_; }
    int HeaderMajor() const { return headerMajor_; }

private:
    const char* baseName_;
    int headerMajor_;
    const Slot* slots_;
    int slotCount_;
    void* handle_ = nullptr;
    bool versioned_ = true;
    bool bound_ = false;
    std::string bindError_;
};

// The tables, readable from any thread once LoadCodecLibraries() has succeeded.
AVUtilFunctions& AVUtilTable();
SwResampleFunctions& SwResampleTable();
AVCodecFunctions& AVCodecTable();
AVFormatFunctions& AVFormatTable();
SwScaleFunctions& SwScaleTable();

TLibraryModule& AVUtilHlpr();
TLibraryModule& SwResampleHlpr();
TLibraryModule& AVCodecHlpr();
TLibraryModule& AVFormatHlpr();
TLibraryModule& SwScaleHlpr();

// Binds all five libraries or none. A second call after success returns true at once.
// Neither the working directory nor PATH is touched.
bool LoadCodecLibraries(const std::string& folder, bool versioned = true);
void UnloadCodecLibraries();
bool CodecLibrariesLoaded();
std::string CodecLibrariesError();
// The library log level on the old scale (-1 quiet, 0 error, 1 info, 2 debug, 3 all),
// read after loading and kept current by the engine.
int CodecLogLevel();
void SetCodecLogLevel(int level);

// The folder named "Common" beside the running executable, whose libraries win over the
// system's; "" for a program installed under /usr, which takes the system's libraries only
// (a Common/ folder in /usr/bin is no place for libraries).
std::string DefaultCodecFolder();
// The same for an executable at `executablePath`.
std::string CodecFolderFor(const std::string& executablePath);

namespace detail {
extern AVUtilFunctions gAVUtil;
extern SwResampleFunctions gSwResample;
extern AVCodecFunctions gAVCodec;
extern AVFormatFunctions gAVFormat;
extern SwScaleFunctions gSwScale;
}  // namespace detail

}  // namespace vellasto

// ff::name refers to the bound pointer of the library function `name`.
namespace vellasto::ff {
#define VELLASTO_FF_UTIL(name) inline decltype(&::name)& name = ::vellasto::detail::gAVUtil.name;
#define VELLASTO_FF_SWR(name) inline decltype(&::name)& name = ::vellasto::detail::gSwResample.name;
#define VELLASTO_FF_CODEC(name) inline decltype(&::name)& name = ::vellasto::detail::gAVCodec.name;
#define VELLASTO_FF_FORMAT(name) \
    inline decltype(&::name)& name = ::vellasto::detail::gAVFormat.name;
#define VELLASTO_FF_SWS(name) inline decltype(&::name)& name = ::vellasto::detail::gSwScale.name;
VELLASTO_AVUTIL_FUNCTIONS(VELLASTO_FF_UTIL)
VELLASTO_SWRESAMPLE_FUNCTIONS(VELLASTO_FF_SWR)
VELLASTO_AVCODEC_FUNCTIONS(VELLASTO_FF_CODEC)
VELLASTO_AVFORMAT_FUNCTIONS(VELLASTO_FF_FORMAT)
VELLASTO_SWSCALE_FUNCTIONS(VELLASTO_FF_SWS)
#undef VELLASTO_FF_UTIL
#undef VELLASTO_FF_SWR
#undef VELLASTO_FF_CODEC
#undef VELLASTO_FF_FORMAT
#undef VELLASTO_FF_SWS

// av_err2str needs the library's av_strerror; this one goes through the table.
std::string ErrorString(int code);
}  // namespace vellasto::ff
