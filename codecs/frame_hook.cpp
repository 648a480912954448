/*
 * Loads plug-in modules and runs their entry points as a chain of hooks. Modules sit in one
 * process-wide list guarded by a mutex, while a chain owns its nodes and their contexts. Adding a
 * hook makes the path absolute, finds or loads the module, looks up the entry points, configures,
 * and only then appends. Pictures pass through the nodes in order, and ReleaseFrameHooks, which
 * the chain's destructor also runs, hands the contexts back.
 */
#include "codecs/frame_hook.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <new>

#include "codecs/codec_libraries.h"

namespace vellasto {

namespace {

// Modules loaded by any task, kept for the life of the process: a hook's code must stay
// mapped while any chain may still call it, and unloading is rarely safe for plug-ins.
class LoadedHookModules {
public:
    // The handle of `path` (letter case ignored), loading it on first use; nullptr with
    // `error` set when it cannot be loaded.
    void* Find(const std::string& path, std::string& error) {
        // Held across dlopen as well, so two tasks asking for one path at the same time add a
        // single entry.
        std::lock_guard lock(mutex_);
        for (const Module& module : modules_)
            if (SameIgnoringCase(module.path, path)) return module.handle;
        // Clears any older message, so the one read after a failure belongs to this dlopen.
        dlerror();
        // RTLD_LOCAL keeps the modules' identically named entry points from being bound to one
        // another.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* message = dlerror();
            error = message ? message : path + ": cannot be loaded";
            return nullptr;
        }
        modules_.push_back({path, handle});
        return handle;
    }

private:
    struct Module {
        std::string path;
        void* handle;
    };

    static bool SameIgnoringCase(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const auto lower = [](char c) {
                return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    }

    std::mutex mutex_;
    std::vector<Module> modules_;
};

LoadedHookModules& HookModules() {
    static LoadedHookModules modules;
    return modules;
}

template <typename... Args>
void LogError(const char* format, Args... args) {
    // While the table entry is null the message is dropped; the caller still gets its return code.
    if (ff::av_log) ff::av_log(nullptr, AV_LOG_ERROR, format, args...);
}

// dlopen searches the system's library folders for a bare name; a hook is always the file
// the user named, so the path is made absolute first.
std::string ModulePath(const char* given) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    return error ? std::string(given) : absolute.string();
}

template <typename Fn>
Fn Symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

TFrameHookChain::~TFrameHookChain() {
    ReleaseFrameHooks(*this);
}

int AddFrameHook(TFrameHookChain& chain, int argc, char* argv[]) {
    return detail::AddFrameHook(chain, argc, argv, nullptr);
}

int AddFrameHook(TFrameHookChain& chain, const std::vector<std::string>& args) {
    // The node shares ownership of these strings, so the char pointers given to Configure stay
    // valid while the hook lives; the argv array itself lasts only for this call.
    auto arguments = std::make_shared<std::vector<std::string>>(args);
    std::vector<char*> argv;
    for (std::string& arg : *arguments) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return detail::AddFrameHook(chain, static_cast<int>(args.size()), argv.data(),
                                std::move(arguments));
}

int detail::AddFrameHook(TFrameHookChain& chain, int argc, char* argv[],
                         std::shared_ptr<const std::vector<std::string>> arguments) {
    if (argc < 1 || !argv || !argv[0]) return -2;

    const std::string path = ModulePath(argv[0]);
    std::string loadError;
    void* module = HookModules().Find(path, loadError);
    if (!module) {
        LogError("%s\n", loadError.c_str());
        return -1;
    }

    TFrameHookNode node;
    node.Arguments = std::move(arguments);
    node.Configure = Symbol<FrameHookConfigureFn>(module, "Configure");
    node.Process = Symbol<FrameHookProcessFn>(module, "Process");
    node.Release = Symbol<FrameHookReleaseFn>(module, "Release");
    // Entry points are checked before Configure runs, so a module turned down here has no context
    // to release.
    if (!node.Process) {
        LogError("Failed to find Process entrypoint in %s\n", argv[0]);
        return -2;
    }
    if (!node.Configure && argc > 1) {
        LogError("Failed to find Configure entrypoint in %s\n", argv[0]);
        return -2;
    }
    if (node.Configure && node.Configure(&node.Context, argc, argv) != 0) {
        LogError("Failed to Configure %s\n", argv[0]);
        return -22;
    }
    try {
        // Until the push succeeds the chain does not own the context, so a failed push has to
        // release it here.
        chain.nodes_.push_back(node);
    } catch (const std::bad_alloc&) {
        if (node.Release) node.Release(node.Context);
        return -12;
    }
    return 0;
}

void ProcessFrameHooks(const TFrameHookChain& chain, THookPicture& picture, int pixelFormat,
                       int width, int height, int64_t pts) {
    // The hooks share one record, so plane pointers changed by one are what the next one sees.
    for (const TFrameHookNode& node : chain.Nodes())
        node.Process(node.Context, &picture, pixelFormat, width, height, pts);
}

void ReleaseFrameHooks(TFrameHookChain& chain) {
    for (TFrameHookNode& node : chain.nodes_)
        if (node.Release) node.Release(node.Context);
    // Cleared last, because the nodes hold the arguments a plug-in may still read in Release; a
    // second call finds an empty chain and does nothing.
    chain.nodes_.clear();
}

}  // namespace vellasto
