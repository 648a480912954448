// Test-only faults: with VELLASTO_WORKER_FAULT=KIND:MARK in its environment, a worker whose
// input name contains MARK misbehaves like a broken library would, at the first progress
// report of the run: "crash" (segmentation fault), "hang" (never returns), "alloc" (allocates
// without end), "escape" (tries to write beside its output and to read /etc/passwd, says in
// its log what was allowed, and goes on). With KIND "probe-crash", "probe-hang" or "probe-alloc"
// the probe of such a file misbehaves instead, before it reads the file. The tests use it to show
// that such a worker fails only its own row.
#pragma once

#include <string>

namespace vellasto::worker {

enum class Fault { None, Crash, Hang, Alloc, Escape };
enum class FaultStage { Conversion, Probe };

// The fault the environment asks for on `inputName` at `stage`.
Fault FaultFor(const std::string& inputName, FaultStage stage);
[[noreturn]] void RaiseFault(Fault fault);
// The "escape" fault's attempts for a run writing `output`: what a hostile input would try.
std::string TryEscape(const std::string& output);

}  // namespace vellasto::worker
