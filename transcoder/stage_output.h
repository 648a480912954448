// Where an encoding stage's results go: its packets, in the order made, and its log lines.
// The run writes them at once or, for a stage on the audio worker, keeps them until their
// turn comes.
#pragma once

#include <string>

#include "codecs/codec_libraries.h"

namespace vellasto {

class TStageOutput {
public:
    // Takes over pkt's reference (pkt is left blank), stream index and times set for the
    // output stream.
    virtual void Write(AVPacket* pkt) = 0;
    // A log line; level 0 error, 1 information.
    virtual void Log(int level, const std::string& line) = 0;

protected:
    ~TStageOutput() = default;
};

}  // namespace vellasto
