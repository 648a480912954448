/*
 * Keeps one probe server process and talks to it in frames: a request goes out, then an event is
 * awaited. Both public calls start the server on demand through StartServer and share server_.
 * When the server ends, stalls or is given up on a cancel, server_ is reset, so the next call
 * begins with a new process.
 */
#include "app/core/worker_probe.h"

#include <chrono>

#include "app/core/file_names.h"
#include "app/core/worker_failure_text.h"

namespace vellasto {

using worker::Event;
using worker::ProbeFacts;
using worker::WireReader;
using worker::WireWriter;

bool WorkerProber::StartServer(std::string* error) {
    if (server_) return true;
    const std::string program =
        settings_.Program.empty() ? ExecutableFolder() + "vellasto-worker" : settings_.Program;
    std::string startError;
    server_ = WorkerProcess::Start(program, settings_.MemoryLimit, &startError, "--probe-server");
    if (!server_) *error = WorkerNotStartedText(startError);
    return server_ != nullptr;
}

bool WorkerProber::LibrariesBound(std::string* error) {
    if (!StartServer(error)) return false;
    WireWriter request(static_cast<uint8_t>(worker::Request::Libraries));
    std::string frame;
    // The single Next call gets the whole stall timeout, 60 s being passed as 60000 ms. A failed
    // send, a timeout, an end or an unexpected frame falls through to the Wait below.
    if (server_->Send(request.Data()) &&
        server_->Next(&frame, settings_.StallTimeoutSeconds * 1000) == WorkerProcess::Read::Frame) {
        WireReader reader(frame);
        if (reader.Type() == static_cast<uint8_t>(Event::Result)) {
            const bool bound = reader.GetBool();
            *error = reader.GetString();
            if (reader.Ok()) return bound;
        }
    }
    *error = WorkerEndedText(server_->Wait(1000), settings_.MemoryLimit);
    server_.reset();
    return false;
}

ProbeFacts WorkerProber::Probe(const std::string& path, const std::atomic<bool>* cancel) {
    ProbeFacts facts;
    if (!StartServer(&facts.Error)) return facts;
    WireWriter request(static_cast<uint8_t>(worker::Request::Probe));
    request.PutString(path);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(settings_.StallTimeoutSeconds);
    if (server_->Send(request.Data())) {
        std::string frame;
        for (;;) {
            // Waiting in slices of 250 ms lets the loop look at `cancel` about four times a
            // second, while the deadline limits the silence as a whole.
            const auto got = server_->Next(&frame, 250);
            if (cancel && *cancel) {
                // The server must go too: its late answer to this request would otherwise be read
                // as the answer for the next file.
                server_.reset();
                facts.Error = "Cancelled";
                return facts;
            }
            if (got == WorkerProcess::Read::Timeout) {
                if (std::chrono::steady_clock::now() < deadline) continue;
                // The server goes with its hanging probe; the next file starts a new one.
                server_.reset();
                facts.Error = WorkerStalledText(settings_.StallTimeoutSeconds);
                return facts;
            }
            if (got == WorkerProcess::Read::End) break;
            WireReader reader(frame);
            if (reader.Type() == static_cast<uint8_t>(Event::Probed)) {
                facts = worker::GetProbeFacts(reader);
                if (reader.Ok()) return facts;
                break;
            }
            if (reader.Type() == static_cast<uint8_t>(Event::ProbeEnded)) {
                // Only the process of this one file ended, and the event carries its wait status;
                // the server stays up for the next probe.
                facts.Error = WorkerEndedText(reader.GetI32(), settings_.MemoryLimit);
                return facts;
            }
        }
    }
    // The server itself is gone.
    facts = ProbeFacts{};
    // Wait allows the server one second to end by itself before killing it, so a crash is reported
    // with its own status.
    facts.Error = WorkerEndedText(server_->Wait(1000), settings_.MemoryLimit);
    server_.reset();
    return facts;
}

}  // namespace vellasto
