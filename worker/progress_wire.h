// The progress figures as the worker sends them: every field in order, Index first.
#pragma once

#include "engine/progress_figures.h"
#include "worker/wire.h"

namespace vellasto::worker {

void PutProgress(WireWriter& writer, const ProgressFigures& figures);
ProgressFigures GetProgress(WireReader& reader);

}  // namespace vellasto::worker
