// The encoding figures of one output stream: what the packet loop's choices and the progress
// report read. The stage that encodes a stream keeps them; the loop keeps a copy as of the
// last results written.
#pragma once

#include <array>
#include <cstdint>

#include "codecs/codec_libraries.h"

namespace vellasto {

struct TStreamFigures {
    int FrameNumber = 0;  // frames written (copy) or encoded
    int64_t SyncPts = 0;  // output position in encoder time-base units
    int CodedQuality = 0;
    int CodedPictType = 0;
    std::array<uint64_t, 4> CodedError{};  // of the last packet, per plane
    std::array<uint64_t, 4> TotalError{};  // accumulated, per plane
};

// Quality, picture type and per-plane errors the encoder attached to pkt, into figures.
void ReadQualityStats(TStreamFigures& figures, const AVPacket* pkt);

}  // namespace vellasto
