// Reading a file's ProbeFacts with the probe: the one place that fills them, for the probe
// server's confined processes and for the front ends' in-process probe alike.
#pragma once

#include <string>

#include "probe/av_probe.h"
#include "worker/probe_facts.h"

namespace vellasto::worker {

// Opens `path` with `probe`, reads its facts and closes it again. When the file cannot be
// read, Loaded is false and Error holds the probe's reason. Exceptions of the probe (libraries
// not bound) pass to the caller.
ProbeFacts ReadProbeFacts(TAVProbe& probe, const std::string& path);

}  // namespace vellasto::worker
