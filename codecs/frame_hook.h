// Frame-hook plug-ins: shared objects loaded by path that see (and may change) every
// decoded picture of a task. A plug-in exports, with C linkage:
//   int  Configure(void** context, int argc, char* argv[]);   // 0 on success; optional
//   void Process(void* context, THookPicture* picture, int pixelFormat,
//                int width, int height, int64_t pts);           // required
//   void Release(void* context);                                // optional
// argv[0] is the module path, the entries after it the hook's own arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vellasto {

// The picture record handed to Process: four plane pointers and four line sizes, the layout
// plug-ins were written against. A plug-in may change the planes in place or repoint them.
struct THookPicture {
    uint8_t* data[4];
    int linesize[4];
};

// A record over the first four planes of a frame (e.g. AVFrame::data / linesize).
inline THookPicture HookPictureOf(uint8_t* const* data, const int* linesize) {
    THookPicture picture{};
    for (int i = 0; i < 4; ++i) {
        picture.data[i] = data[i];
        picture.linesize[i] = linesize[i];
    }
    return picture;
}

extern "C" {
using FrameHookConfigureFn = int (*)(void** context, int argc, char* argv[]);
using FrameHookProcessFn = void (*)(void* context, THookPicture* picture, int pixelFormat,
                                    int width, int height, int64_t pts);
using FrameHookReleaseFn = void (*)(void* context);
}

// One configured hook: the module's entry points and the context its Configure made.
struct TFrameHookNode {
    FrameHookConfigureFn Configure = nullptr;
    FrameHookProcessFn Process = nullptr;
    FrameHookReleaseFn Release = nullptr;  // may be absent
    void* Context = nullptr;
    // Arguments copied for the plug-in, kept while the hook lives: a plug-in may keep
    // pointers into argv.
    std::shared_ptr<const std::vector<std::string>> Arguments;
};

class TFrameHookChain;
namespace detail {
int AddFrameHook(TFrameHookChain& chain, int argc, char* argv[],
                 std::shared_ptr<const std::vector<std::string>> arguments);
}

// The hooks of one task, in the order they were added. Releases its hooks when destroyed.
class TFrameHookChain {
public:
    TFrameHookChain() = default;
    ~TFrameHookChain();
    TFrameHookChain(const TFrameHookChain&) = delete;
    TFrameHookChain& operator=(const TFrameHookChain&) = delete;

    bool Empty() const { return nodes_.empty(); }
    size_t Size() const { return nodes_.size(); }
    const std::vector<TFrameHookNode>& Nodes() const { return nodes_; }

private:
    friend int detail::AddFrameHook(TFrameHookChain&, int, char*[],
                                    std::shared_ptr<const std::vector<std::string>>);
    friend void ReleaseFrameHooks(TFrameHookChain&);
    std::vector<TFrameHookNode> nodes_;
};

// Loads (once per process) the module argv[0] and appends a hook configured with argc/argv.
// Returns 0, or: -2 no module path, or no Process entry point, or arguments for a module
// without Configure; -1 the module cannot be loaded; -12 out of memory; -22 Configure
// refused. Failures are written to the library log at the error level. Thread-safe.
int AddFrameHook(TFrameHookChain& chain, int argc, char* argv[]);
int AddFrameHook(TFrameHookChain& chain, const std::vector<std::string>& args);

// Runs every hook of the chain, in order, on one picture.
void ProcessFrameHooks(const TFrameHookChain& chain, THookPicture& picture, int pixelFormat,
                       int width, int height, int64_t pts);

// Calls each hook's Release (when it has one) and empties the chain. The modules stay
// loaded for the life of the process.
void ReleaseFrameHooks(TFrameHookChain& chain);

}  // namespace vellasto
