// Per-thread text of library log lines begun but not yet ended by a line feed. The library
// logs in pieces (one call per fragment of a line) from any thread; each thread's pieces are
// joined here until its line is complete.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace vellasto {

struct TLogItem {
    std::thread::id ThreadID{};  // default id: a free item
    std::string Text;            // a line begun but not yet ended by that thread
    std::unique_ptr<TLogItem> Next;
};

// Not locked: the owner serialises access.
class TLogList {
public:
    // The item of `threadID`: the first item when it is free or already that thread's (taking
    // it over when free), else the chained item of that thread, else a new empty item
    // inserted right after the first one.
    TLogItem& Find(std::thread::id threadID);
    // Frees the first item (no thread, no text) and drops the chained items.
    void Clear();
    // Items in use, for tests.
    int Count() const;

private:
    TLogItem first_;
};

}  // namespace vellasto
