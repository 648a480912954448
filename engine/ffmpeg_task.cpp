/*
 * Sets up a task's records and implements the owning list, where position and FIndex change
 * together. Add and Take keep the two equal. TakeAll and Take hand ownership out, so the
 * destruction of a task, which waits for its worker, happens where the caller chooses.
 */
#include "engine/ffmpeg_task.h"

#include <stdexcept>

namespace vellasto {

TFFmpeg::TFFmpeg() {
    InitInputOptions(FInputOptions);
    InitOutputOptions(FOutputOptions);
}

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> task) {
    task->FIndex = Count();
    tasks_.push_back(std::move(task));
    return tasks_.back()->FIndex;
}

TFFmpeg& TFFmpegList::Items(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *tasks_[static_cast<size_t>(index)];
}

std::vector<std::unique_ptr<TFFmpeg>> TFFmpegList::TakeAll() {
    std::vector<std::unique_ptr<TFFmpeg>> taken;
    taken.swap(tasks_);
    return taken;
}

std::unique_ptr<TFFmpeg> TFFmpegList::Take(int index) {
    Items(index);  // range check
    auto taken = std::move(tasks_[static_cast<size_t>(index)]);
    tasks_.erase(tasks_.begin() + index);
    // Taking 1 from tasks 0, 1, 2 moves the last one to FIndex 1; the taken task still carries 1
    // as well.
    for (int i = index; i < Count(); ++i) tasks_[static_cast<size_t>(i)]->FIndex = i;
    return taken;
}

TFFmpeg* TFFmpegList::FindByThreadID(TThreadID id) const {
    for (const auto& task : tasks_) {
        if (task->FThreadID == id) return task.get();
    }
    return nullptr;
}

}  // namespace vellasto
