/*
 * Flattens progress figures into a frame's payload and rebuilds them. No names or tags are sent,
 * so both functions must keep the same fields, order and widths, 36 bytes after the type byte.
 */
#include "worker/progress_wire.h"

namespace vellasto::worker {

void PutProgress(WireWriter& writer, const ProgressFigures& figures) {
    writer.PutI32(figures.Index);
    writer.PutI32(figures.FrameNumber);
    writer.PutI32(figures.FPS);
    writer.PutI32(figures.CurrentDuration);
    writer.PutF32(figures.Quality);
    writer.PutF32(figures.BitRate);
    writer.PutI64(figures.CurrentSize);
    writer.PutI32(figures.TotalOutputDuration);
}

// A short frame is not reported here; check reader.Ok() before using the figures.
ProgressFigures GetProgress(WireReader& reader) {
    ProgressFigures figures;
    figures.Index = reader.GetI32();
    figures.FrameNumber = reader.GetI32();
    figures.FPS = reader.GetI32();
    figures.CurrentDuration = reader.GetI32();
    figures.Quality = reader.GetF32();
    figures.BitRate = reader.GetF32();
    figures.CurrentSize = reader.GetI64();
    figures.TotalOutputDuration = reader.GetI32();
    return figures;
}

}  // namespace vellasto::worker
