// Probing for the file list in worker processes: a crash or a hang while a file's headers
// are read gives that row "Error" with the reason, and the program goes on.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "app/core/worker_batch_engine.h"
#include "app/core/worker_process.h"
#include "worker/probe_facts.h"

namespace vellasto {

// One vellasto-worker --probe-server, started at the first probe, which forks a confined
// process per file. Used on one thread at a time.
class WorkerProber {
public:
    explicit WorkerProber(WorkerSettings settings) : settings_(std::move(settings)) {}

    // The facts of `path`; when it cannot be read, Loaded is false and Error says why. When
    // `cancel` turns true meanwhile, the probe is given up (its server with it).
    worker::ProbeFacts Probe(const std::string& path, const std::atomic<bool>* cancel = nullptr);

    // Whether the server could bind the codec libraries; else `error` says what failed (a
    // library, or the server itself). The libraries are then loaded in the server only.
    bool LibrariesBound(std::string* error);

private:
    bool StartServer(std::string* error);

    const WorkerSettings settings_;
    std::unique_ptr<WorkerProcess> server_;
};

}  // namespace vellasto
