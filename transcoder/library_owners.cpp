// Deleters of the owners of the transcoder's output contexts.

#include "transcoder/library_owners.h"

namespace vellasto {

void OutputContextDeleter::operator()(AVFormatContext* context) const {
    if (!context) return;
    ff::avformat_free_context(context);  // the I/O context under it is ours
    if (!io) return;
    // An output that never received a byte is not a result: remove it.
    io->RemoveIfEmpty();
    io.reset();
}

void FormatContextDeleter::operator()(AVFormatContext* context) const {
    if (context) ff::avformat_free_context(context);
}

}  // namespace vellasto
