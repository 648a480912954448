// The one lock that serialises codec open/close and stream-information probing across the
// process: the probe runs on the UI thread while conversions run on worker threads, and
// the libraries' codec setup is not safe to run concurrently on shared state.
#pragma once

#include <mutex>

namespace vellasto {

// Process-wide; hold it with std::lock_guard around avcodec_open2 / avcodec_free_context /
// avformat_find_stream_info. Not recursive: never take it twice on one thread.
std::mutex& CodecLock();

}  // namespace vellasto
