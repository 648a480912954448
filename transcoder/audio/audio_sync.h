// The audio timeline decision made for every decoded block: how far the output lags the
// input and whether to drop, pad with silence or stretch through the resampler.
#pragma once

#include <cstdint>
#include <string>

namespace vellasto {

// The largest block accepted for padding with silence, in bytes.
constexpr int kMaxPaddedBlockBytes = 131072;

struct TAudioSyncInput {
    int syncMethod = 0;           // 0 clock from input, 1 drop/pad, > 1 also stretch
    double driftThreshold = 0.1;  // seconds
    double inputSeconds = 0;      // (sync input Pts - start time) / 1e6
    int encRate = 0, encChannels = 0;
    int decRate = 0, decChannels = 0;
    int64_t syncPts = 0;    // output sample frames written
    int64_t fifoBytes = 0;  // S16 bytes waiting in the output FIFO
    int blockBytes = 0;     // bytes of the decoded block
    bool isStart = false;
};

struct TAudioSyncDecision {
    enum Kind { kNone, kSetClock, kDrop, kPad, kCompensate } kind = kNone;
    int64_t syncPts = 0;   // kSetClock: the new output clock
    int bytes = 0;         // kDrop: leading bytes removed; kPad: bytes of silence added
    int compensation = 0;  // kCompensate: samples to stretch by over encRate samples
    double delta = 0;      // output frames the output lags behind the input
    bool clearIsStart = false;
    bool dropAll = false;  // kDrop removed the whole block
    std::string message;   // log line (level 1, shown when verbose > 2); empty for none
};

TAudioSyncDecision DecideAudioSync(const TAudioSyncInput& in);

}  // namespace vellasto
