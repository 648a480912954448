// One decoded audio block on its way through the run's audio stages, and what encoding it
// made: packets tagged with their output stream, log lines and the stages' figures. The
// results wait in the job until the writer reaches the place the block had in the input.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codecs/library_owners.h"
#include "transcoder/stream_figures.h"

namespace vellasto {

struct TAudioJob {
    int InputIndex = 0;           // the input stream the block was decoded from (table index)
    FramePtr Block;               // empty: the input has ended, and the stages give what they hold
    std::vector<int64_t> Clocks;  // every input stream's clock at the block (microseconds)

    // Results, to be read once the job is done. Output streams by table index.
    std::vector<std::pair<int, PacketPtr>> Packets;  // in the order made
    std::vector<std::pair<int, TStreamFigures>> Figures;
    std::vector<std::pair<int, std::string>> LogLines;  // level, text
    int64_t AudioBytes = 0;
    bool Failed = false;
    std::string Error;

    std::atomic<bool> Done{false};
};

// Does audio jobs; owned by the thread that does them.
class TAudioJobRunner {
public:
    virtual ~TAudioJobRunner() = default;
    // Fills in job's results; may throw, the packets made so far kept.
    virtual void Run(TAudioJob& job) = 0;
};

}  // namespace vellasto
