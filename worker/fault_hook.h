// Test-only faults: with VELLASTO_WORKER_FAULT=KIND:MARK in its environment, a worker whose
// input name contains MARK misbehaves like a broken library would, at the first progress
// report of the run: "crash" (segmentation fault), "hang" (never returns), "alloc" (allocates
// without end). With KIND "probe-crash", "probe-hang" or "probe-alloc" the probe of such a
// file misbehaves instead, before it reads the file. The tests use it to show that such a
// worker fails only its own row.
#pragma once

#include <string>

namespace vellasto::worker {

enum class Fault { None, Crash, Hang, Alloc };
enum class FaultStage { Conversion, Probe };

// The fault the environment asks for on `inputName` at `stage`.
Fault FaultFor(const std::string& inputName, FaultStage stage);
[[noreturn]] void RaiseFault(Fault fault);

}  // namespace vellasto::worker
