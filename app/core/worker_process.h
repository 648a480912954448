// One vellasto-worker process and its two channels: requests go to its standard input (a
// socket, so that writing to a worker that has died fails instead of raising SIGPIPE),
// events come back on a pipe at its descriptor 3.
//
// For benchmarking only: with VELLASTO_BENCHMARK_AWAIT_WORKERS=1 in the environment, a worker
// that is let go is not killed at once; its request stream is closed and it is given up to
// kBenchmarkExitMs to end by itself (it ends when that stream closes), so a profiler that
// runs it (valgrind --trace-children=yes) can write its figures. The confinement is the same
// either way; only the end of an already finished worker changes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vellasto {

class WorkerProcess {
public:
    // Starts `program`; its address space is capped at `memoryLimit` bytes (0: no cap);
    // `mode` is its last argument when not empty. nullptr with the reason in `error` when it
    // cannot be started.
    static std::unique_ptr<WorkerProcess> Start(const std::string& program, int64_t memoryLimit,
                                                std::string* error, const char* mode = nullptr);
    // Kills the process if it still runs and reaps it (see above for benchmarking).
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // False when the worker is gone.
    bool Send(const std::string& frame);

    enum class Read { Frame, End, Timeout };
    // Waits up to `timeoutMs` for the next event frame. One reader at a time.
    Read Next(std::string* frame, int timeoutMs);

    // Ends the process now (SIGKILL); harmless once it has ended.
    void Kill();
    // Waits until the process has ended (after `graceMs`, it is killed) and returns its wait
    // status; later calls return the same status.
    int Wait(int graceMs);

    // How long a worker let go may take to end under VELLASTO_BENCHMARK_AWAIT_WORKERS.
    static constexpr int kBenchmarkExitMs = 600000;

private:
    WorkerProcess(pid_t pid, int requests, int events);

    const int requests_;
    const int events_;
    std::mutex lock_;  // guards pid_ and status_: no signal may reach a reaped (reused) pid
    pid_t pid_;
    int status_ = 0;
};

}  // namespace vellasto
