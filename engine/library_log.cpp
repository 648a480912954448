/*
 * Collects the codec libraries' message fragments into lines and passes them to the registered
 * engines. The callback filters by level, formats, joins the text to the calling thread's pending
 * item under the log list lock, and delivers completed lines after releasing it. Delivery works on
 * a copy of the engine list and counts itself per engine in `busy`. Unregistering waits for that
 * count to vanish, so no delivery still uses the engine when UnregisterEngine returns.
 */
#include "engine/library_log.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "codecs/codec_libraries.h"
#include "codecs/library_log_levels.h"
#include "engine/ffmpeg_engine.h"

namespace vellasto {

namespace {

struct EngineList {
    std::mutex mutex;
    std::condition_variable idle;
    std::vector<TCustomFFmpegEngine*> engines;
    // Deliveries in progress per engine.
    std::map<TCustomFFmpegEngine*, int> busy;
};

struct SharedLogList {
    std::mutex mutex;
    TLogList list;
};

// Never destroyed: worker threads may still log while the process ends.
EngineList& Engines() {
    static EngineList* list = new EngineList;
    return *list;
}

SharedLogList& LogList() {
    static SharedLogList* list = new SharedLogList;
    return *list;
}

void Deliver(int level, const std::vector<std::string>& lines) {
    EngineList& list = Engines();
    std::vector<TCustomFFmpegEngine*> engines;
    {
        std::lock_guard lock(list.mutex);
        engines = list.engines;
        // Counted under the same lock as the copy: an engine is either counted here or already
        // gone from the list.
        for (TCustomFFmpegEngine* engine : engines) ++list.busy[engine];
    }
    const TThreadID thread = std::this_thread::get_id();
    for (const std::string& line : lines) {
        for (TCustomFFmpegEngine* engine : engines) DeliverLog(*engine, thread, level, line);
    }
    {
        std::lock_guard lock(list.mutex);
        for (TCustomFFmpegEngine* engine : engines) {
            // Erasing at zero matters, as the waiter tests for a missing entry, not for a zero
            // count.
            if (--list.busy[engine] == 0) list.busy.erase(engine);
        }
    }
    list.idle.notify_all();
}

}  // namespace

void RegisterEngine(TCustomFFmpegEngine* engine) {
    EngineList& list = Engines();
    std::lock_guard lock(list.mutex);
    list.engines.push_back(engine);
}

void UnregisterEngine(TCustomFFmpegEngine* engine) {
    EngineList& list = Engines();
    std::unique_lock lock(list.mutex);
    // Removed first, so that no new delivery can pick the engine up during the wait. Calling this
    // from inside a delivery to the same engine would wait forever.
    std::erase(list.engines, engine);
    list.idle.wait(lock, [&] { return list.busy.count(engine) == 0; });
}

void ClearLogList() {
    SharedLogList& shared = LogList();
    std::lock_guard lock(shared.mutex);
    shared.list.Clear();
}

std::vector<std::string> JoinLogText(TLogItem& item, const char* className,
                                     const void* classAddress, const std::string& message) {
    std::string text;
    if (className && item.Text.empty()) {
        char prefix[128];
        std::snprintf(prefix, sizeof prefix, "[%s @ %08jX]", className,
                      static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(classAddress)));
        text = prefix;
    } else {
        text = std::move(item.Text);
    }
    text.append(message);
    // With 2000 characters pending and 100 new ones, the last 52 are lost; if the 2048 kept hold
    // no line feed or zero, they go out below as one line.
    if (text.size() > static_cast<size_t>(kLogBufferSize)) text.resize(kLogBufferSize);
    // The library's text stops at a zero character.
    text.resize(std::min(text.size(), text.find('\0')));

    std::vector<std::string> lines;
    size_t start = 0;
    // "a\nb\nc" yields "a" and "b"; "c" stays pending.
    for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1)
        lines.push_back(text.substr(start, feed - start));
    item.Text = text.substr(start);
    if (item.Text.size() >= static_cast<size_t>(kLogBufferSize)) {
        lines.push_back(std::move(item.Text));
        item.Text.clear();
    }
    return lines;
}

void LibraryLogCallback(void* context, int level, const char* format, va_list arguments) {
    // The shared level counts in the option model's steps (codecs/library_log_levels.h).
    const int modelLevel = ModelLevelOfLibraryLevel(level);
    if (CodecLogLevel() < modelLevel || !format) return;
    char message[kLogBufferSize + 1];
    // Returns the full length even when the output was cut, hence the minimum taken below.
    const int length = std::vsnprintf(message, sizeof message, format, arguments);
    if (length < 0) return;

    const char* className = nullptr;
    const void* classAddress = nullptr;
    if (context) {
        // By libavutil's convention a logging context starts with a pointer to its AVClass.
        const AVClass* avClass = *static_cast<const AVClass* const*>(context);
        if (avClass) {
            className = avClass->item_name ? avClass->item_name(context) : avClass->class_name;
            classAddress = avClass;
        }
    }

    std::vector<std::string> lines;
    {
        SharedLogList& shared = LogList();
        std::lock_guard lock(shared.mutex);
        // The reference is used only under the lock, since ClearLogList may free the item.
        TLogItem& item = shared.list.Find(std::this_thread::get_id());
        lines = JoinLogText(item, className, classAddress,
                            std::string(message, std::min(length, kLogBufferSize)));
    }
    if (!lines.empty()) Deliver(modelLevel, lines);
}

void InstallLibraryLogCallback() {
    ff::av_log_set_callback(&LibraryLogCallback);
}

}  // namespace vellasto
