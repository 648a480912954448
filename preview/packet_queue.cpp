/*
 * A first-in, first-out queue that keeps a running total of its packets' bytes. End markers add
 * none, and Pop needs a queue that is not empty.
 */
#include "preview/packet_queue.h"

namespace vellasto::preview_detail {

void PacketQueue::Push(QueuedPacket entry) {
    if (entry.packet) bytes_ += static_cast<size_t>(entry.packet->size);
    entries_.push_back(std::move(entry));
}

QueuedPacket PacketQueue::Pop() {
    QueuedPacket entry = std::move(entries_.front());
    entries_.pop_front();
    if (entry.packet) bytes_ -= static_cast<size_t>(entry.packet->size);
    return entry;
}

void PacketQueue::Clear() {
    entries_.clear();
    bytes_ = 0;
}

}  // namespace vellasto::preview_detail
