// Adding files without holding up the UI thread: each file is probed on a thread of this
// job's own, in the order given, and its row is added on the UI thread as soon as it is
// known, so a slow disk or network folder leaves the window responsive. Cancel keeps the
// rows added so far and adds no other; a probe under way is given up.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/file_list.h"
#include "engine/ui_dispatcher.h"
#include "worker/probe_facts.h"

namespace vellasto {

class BackgroundAdding {
public:
    // Probes one file on the job's thread; `cancel` turns true when the job is cancelled.
    using Probe =
        std::function<worker::ProbeFacts(const std::string& path, const std::atomic<bool>& cancel)>;
    // On the UI thread: after each row (`done` of `total` files handled).
    using Progress = std::function<void(int done, int total)>;
    // On the UI thread, once, when the job is over: the rows added, and whether it was
    // cancelled. The list's AddFilesBusy is clear by then.
    using Finished = std::function<void(int added, bool cancelled)>;

    BackgroundAdding(FileList& list, UiDispatcher& dispatcher);
    // Cancels a running job and waits for its thread; nothing it posted runs afterwards.
    ~BackgroundAdding();
    BackgroundAdding(const BackgroundAdding&) = delete;
    BackgroundAdding& operator=(const BackgroundAdding&) = delete;

    // Starts adding `files` (UI thread). The list is AddFilesBusy until Finished; false, and
    // nothing done, while an earlier job runs or the list is busy otherwise.
    bool Start(std::vector<std::string> files, std::string outputExt, Probe probe,
               Progress progress, Finished finished);
    void Cancel() { cancel_ = true; }
    // A job runs (until its Finished has been called).
    bool Running() const { return running_; }

private:
    struct Anchor;
    void Join();

    FileList& list_;
    UiDispatcher& dispatcher_;
    std::shared_ptr<Anchor> anchor_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;  // UI thread only
};

}  // namespace vellasto
