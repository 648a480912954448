#include "app/core/background_adding.h"

#include "app/core/file_adding.h"
#include "app/core/file_names.h"

namespace vellasto {

// Posted work finds the job through this; the job clears it when it goes away.
struct BackgroundAdding::Anchor {
    BackgroundAdding* job = nullptr;
};

BackgroundAdding::BackgroundAdding(FileList& list, UiDispatcher& dispatcher)
    : list_(list), dispatcher_(dispatcher), anchor_(std::make_shared<Anchor>()) {
    anchor_->job = this;
}

BackgroundAdding::~BackgroundAdding() {
    cancel_ = true;
    Join();
    anchor_->job = nullptr;
    if (running_) list_.SetAddFilesBusy(false);
}

void BackgroundAdding::Join() {
    if (thread_.joinable()) thread_.join();
}

bool BackgroundAdding::Start(std::vector<std::string> files, std::string outputExt, Probe probe,
                             Progress progress, Finished finished) {
    if (running_ || list_.AddFilesBusy()) return false;
    Join();  // the thread of the job before has posted its end already
    cancel_ = false;
    running_ = true;
    list_.SetAddFilesBusy(true);
    const int total = static_cast<int>(files.size());
    thread_ = std::thread([this, anchor = anchor_, files = std::move(files),
                           outputExt = std::move(outputExt), probe = std::move(probe),
                           progress = std::move(progress), finished = std::move(finished), total] {
        int handled = 0;
        for (const std::string& path : files) {
            if (cancel_) break;
            // The row is made here, checks of the file included: on a slow folder even
            // asking what kind of file it is takes time.
            worker::ProbeFacts facts;
            if (NonRegularFileReason(path).empty()) facts = probe(path, cancel_);
            if (cancel_) break;
            FileRow row = FileRowOf(facts, path, outputExt);
            const int done = ++handled;
            dispatcher_.PostDelayed(0, [anchor, row = std::move(row), progress, done, total] {
                if (!anchor->job) return;
                anchor->job->list_.Add(row);
                if (progress) progress(done, total);
            });
        }
        const bool cancelled = cancel_;
        const int added = handled;
        dispatcher_.PostDelayed(0, [anchor, finished, added, cancelled] {
            BackgroundAdding* job = anchor->job;
            if (!job) return;
            job->running_ = false;
            job->list_.SetAddFilesBusy(false);
            if (finished) finished(added, cancelled);
        });
    });
    return true;
}

}  // namespace vellasto
