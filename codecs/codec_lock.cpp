#include "codecs/codec_lock.h"

namespace vellasto {

std::mutex& CodecLock() {
    // A function-local static is constructed once, thread-safely, on first use.
    static std::mutex lock;
    return lock;
}

}  // namespace vellasto
