/*
 * Writes the facts of one probe as ten fields and reads them back in the same order. The fields
 * carry no marks, so a change to one function needs the same change in the other.
 */
#include "worker/probe_facts.h"

namespace vellasto::worker {

void PutProbeFacts(WireWriter& writer, const ProbeFacts& facts) {
    writer.PutBool(facts.Loaded);
    writer.PutString(facts.Error);
    writer.PutI32(facts.Streams);
    writer.PutI32(facts.VideoStreams);
    writer.PutI32(facts.Width);
    writer.PutI32(facts.Height);
    writer.PutI32(facts.FrameRateNum);
    writer.PutI32(facts.FrameRateDen);
    writer.PutF32(facts.DisplayAspect);
    writer.PutI64(facts.Duration);
}

// Does not check the reader; a caller must test its Ok() before relying on the facts.
ProbeFacts GetProbeFacts(WireReader& reader) {
    ProbeFacts facts;
    facts.Loaded = reader.GetBool();
    facts.Error = reader.GetString();
    facts.Streams = reader.GetI32();
    facts.VideoStreams = reader.GetI32();
    facts.Width = reader.GetI32();
    facts.Height = reader.GetI32();
    facts.FrameRateNum = reader.GetI32();
    facts.FrameRateDen = reader.GetI32();
    facts.DisplayAspect = reader.GetF32();
    facts.Duration = reader.GetI64();
    return facts;
}

}  // namespace vellasto::worker
