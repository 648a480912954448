// Packets between the demux thread and a decoder thread. Not locked: the player guards it
// with its own mutex. An entry without a packet marks the end of the data.
#pragma once

#include <cstddef>
#include <deque>

#include "codecs/library_owners.h"

namespace vellasto::preview_detail {

struct QueuedPacket {
    PacketPtr packet;  // null: end of data
    int serial = 0;    // the seek generation the packet belongs to
};

class PacketQueue {
public:
    void Push(QueuedPacket entry);
    QueuedPacket Pop();
    void Clear();
    bool Empty() const { return entries_.empty(); }
    size_t Count() const { return entries_.size(); }
    size_t Bytes() const { return bytes_; }

private:
    std::deque<QueuedPacket> entries_;
    size_t bytes_ = 0;
};

}  // namespace vellasto::preview_detail
