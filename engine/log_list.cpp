/*
 * Keeps one text item per thread in a singly linked chain whose head is stored inside the list, so
 * a single logging thread needs no item allocated.
 */
#include "engine/log_list.h"

namespace vellasto {

TLogItem& TLogList::Find(std::thread::id threadID) {
    if (first_.ThreadID == std::thread::id{} || first_.ThreadID == threadID) {
        first_.ThreadID = threadID;
        return first_;
    }
    for (TLogItem* item = first_.Next.get(); item; item = item->Next.get()) {
        if (item->ThreadID == threadID) return *item;
    }
    auto item = std::make_unique<TLogItem>();
    item->ThreadID = threadID;
    // The old chain must move to the new item before first_.Next is replaced, or it would be
    // freed. Threads A, B, C end up in the order A, C, B.
    item->Next = std::move(first_.Next);
    first_.Next = std::move(item);
    return *first_.Next;
}

void TLogList::Clear() {
    first_.ThreadID = std::thread::id{};
    first_.Text.clear();
    // Unlink iteratively so that a long chain cannot exhaust the stack.
    auto next = std::move(first_.Next);
    while (next) next = std::move(next->Next);
}

int TLogList::Count() const {
    int count = first_.ThreadID == std::thread::id{} ? 0 : 1;
    for (const TLogItem* item = first_.Next.get(); item; item = item->Next.get()) ++count;
    return count;
}

}  // namespace vellasto
