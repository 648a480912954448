/*
 * Starts a worker with a socket for requests and a pipe for events, and looks after it until it is
 * reaped. Send and Next carry frames over the two channels, while Kill and Wait share pid_ and
 * status_ under lock_. Once Wait has reaped the process, pid_ is -1, which turns later Kill calls
 * into no-ops and lets later Wait calls return the kept status.
 */
#include "app/core/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "worker/wire.h"

extern char** environ;

namespace vellasto {

namespace {

// The worker expects its channels at 0 and 3: the ends handed to it must sit elsewhere
// first, or one dup2 would overwrite the other.
int MoveHigh(int fd) {
    // Takes the lowest free descriptor from 10 up, clear of both targets. The copy closes on exec,
    // but the dup2 results at 0 and 3 do not inherit that flag and stay open in the worker.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

// Read once: the setting holds for the whole run.
bool AwaitWorkersForBenchmark() {
    static const bool await = [] {
        const char* value = std::getenv("VELLASTO_BENCHMARK_AWAIT_WORKERS");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return await;
}

}  // namespace

std::unique_ptr<WorkerProcess> WorkerProcess::Start(const std::string& program, int64_t memoryLimit,
                                                    std::string* error, const char* mode) {
    int requestPair[2];
    int eventPipe[2];
    // Close-on-exec keeps these ends out of other children. A second worker holding a copy of the
    // request end would stop this one from seeing its stream close.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, requestPair) != 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    if (pipe2(eventPipe, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        close(requestPair[0]);
        close(requestPair[1]);
        return nullptr;
    }
    const int childRequests = MoveHigh(requestPair[1]);
    const int childEvents = MoveHigh(eventPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childRequests, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childEvents, 3);
    const std::string limit = std::to_string(memoryLimit);
    // A null `mode` simply ends the argument list one place earlier, so one array serves both
    // cases.
    char* const argv[] = {const_cast<char*>("vellasto-worker"), const_cast<char*>("--memory-limit"),
                          const_cast<char*>(limit.c_str()), const_cast<char*>(mode), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so the message below is made from `spawned` and
    // not from errno.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the worker's ends: while it held the pipe's write end,
    // Next could not see the stream end.
    close(childRequests);
    close(childEvents);
    if (spawned != 0) {
        *error = program + ": " + std::strerror(spawned);
        close(requestPair[0]);
        close(eventPipe[0]);
        return nullptr;
    }
    return std::unique_ptr<WorkerProcess>(new WorkerProcess(pid, requestPair[0], eventPipe[0]));
}

WorkerProcess::WorkerProcess(pid_t pid, int requests, int events)
    : requests_(requests), events_(events), pid_(pid) {}

WorkerProcess::~WorkerProcess() {
    // Shutting down the request stream is the worker's cue to finish; the Kill below then finds it
    // already reaped.
    if (AwaitWorkersForBenchmark()) {
        shutdown(requests_, SHUT_RDWR);
        Wait(kBenchmarkExitMs);
    }
    Kill();
    Wait(0);
    close(requests_);
    close(events_);
}

// Puts the length in front as four bytes in the machine's own order, so a 5-byte frame travels as
// 9 bytes. The socket may take less than offered, hence the loop.
bool WorkerProcess::Send(const std::string& frame) {
    std::string whole(sizeof(uint32_t), '\0');
    const uint32_t size = static_cast<uint32_t>(frame.size());
    std::memcpy(whole.data(), &size, sizeof size);
    whole += frame;
    const char* data = whole.data();
    size_t left = whole.size();
    while (left > 0) {
        const ssize_t sent = send(requests_, data, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        left -= static_cast<size_t>(sent);
    }
    return true;
}

WorkerProcess::Read WorkerProcess::Next(std::string* frame, int timeoutMs) {
    pollfd entry{events_, POLLIN, 0};
    int ready;
    do {
        // A closed pipe also makes poll return, so the end of a worker shows up as a failed
        // ReadFrame and not as a timeout.
        ready = poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return Read::Timeout;
    // The worker writes each frame whole: once it starts, the rest follows or the stream ends.
    return worker::ReadFrame(events_, frame) ? Read::Frame : Read::End;
}

void WorkerProcess::Kill() {
    std::lock_guard lock(lock_);
    if (pid_ > 0) kill(pid_, SIGKILL);
}

int WorkerProcess::Wait(int graceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        {
            std::lock_guard lock(lock_);
            if (pid_ <= 0) return status_;
            int status = 0;
            // WNOHANG matters because the lock is held: a blocking wait would keep Kill out until
            // the process had ended by itself.
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || (done < 0 && errno != EINTR)) {
                status_ = done == pid_ ? status : 0;
                pid_ = -1;
                return status_;
            }
            // Comes after the waitpid check, so even with a grace of 0 a process that has already
            // ended keeps its own status. Later rounds reap the killed one.
            if (std::chrono::steady_clock::now() >= deadline) kill(pid_, SIGKILL);
        }
        // Sleeps outside the lock, which gives a Kill from another thread its chance.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace vellasto
