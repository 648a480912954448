/*
 * Makes one pass over a file with the caller's probe, copying what it reports into a ProbeFacts; a
 * failed load ends the pass early with only the error text.
 */
#include "worker/read_probe_facts.h"

namespace vellasto::worker {

ProbeFacts ReadProbeFacts(TAVProbe& probe, const std::string& path) {
    ProbeFacts facts;
    facts.Loaded = probe.LoadFile(path);
    if (!facts.Loaded) {
        facts.Error = probe.LastError();
        return facts;
    }
    facts.Streams = probe.StreamCount();
    facts.VideoStreams = probe.VideoStreamCount();
    // Without a video stream these fields keep their initial values, so check VideoStreams before
    // using them.
    if (facts.VideoStreams > 0) {
        const TAVVideoStreamInfo video = probe.GetVideoStreamInfo(-1);
        facts.Width = video.Width;
        facts.Height = video.Height;
        facts.FrameRateNum = video.FrameRateNum;
        facts.FrameRateDen = video.FrameRateDen;
        facts.DisplayAspect = video.DisplayAspect;
    }
    facts.Duration = probe.GetFileInfo().Duration;
    probe.CloseFile();
    return facts;
}

}  // namespace vellasto::worker
