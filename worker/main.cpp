// vellasto-worker: runs one conversion for the batch engine of the window or the command line,
// so that a fault in the codec libraries ends this process and fails one row, not the
// program. Requests arrive on standard input, events leave on descriptor 3 (see wire.h).
// Not meant to be run by hand.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "codecs/codec_libraries.h"
#include "engine/ffmpeg_engine.h"
#include "engine/loop_dispatcher.h"
#include "worker/confinement.h"
#include "worker/confinement_check.h"
#include "worker/fault_hook.h"
#include "worker/input_files.h"
#include "worker/option_record_wire.h"
#include "worker/probe_server.h"
#include "worker/progress_wire.h"
#include "worker/wire.h"
#include "worker/worker_exit.h"

namespace vellasto::worker {
namespace {

constexpr int kRequestFd = 0;
constexpr int kEventFd = 3;

// Frames come from the engine's threads and the main thread.
class EventSender {
public:
    void Send(const WireWriter& message) {
        std::lock_guard lock(lock_);
        if (!WriteFrame(kEventFd, message.Data())) _exit(0);  // the engine is gone
    }

    // Parts of the confinement this system lacks; the engine shows them once.
    void Unconfined(const std::vector<std::string>& missing) {
        for (const std::string& text : missing) {
            WireWriter message(static_cast<uint8_t>(Event::Unconfined));
            message.PutString(text);
            Send(message);
        }
    }

    void Result(bool ok, const std::string& error) {
        WireWriter message(static_cast<uint8_t>(Event::Result));
        message.PutBool(ok);
        message.PutString(ok ? std::string() : error);
        Send(message);
    }

private:
    std::mutex lock_;
};

class Session {
public:
    Session() : engine_(loop_) {}

    int Run() {
        engine_.LoadLibraries(DefaultCodecFolder(), true);  // a failure refuses the Add
        BindEvents();
        std::thread reader([this] { ReadRequests(); });
        while (!quit_) loop_.RunUntil([this] { return quit_.load(); }, 60000);
        engine_.StopTasks();
        engine_.ClearTasks();
        // The reader blocks on the request stream until the engine closes it.
        reader.detach();
        return badRequest_ ? kExitBadRequest : 0;
    }

private:
    void BindEvents() {
        engine_.OnLog = [this](int index, TLogLevel level, const std::string& text) {
            WireWriter message(static_cast<uint8_t>(Event::Log));
            message.PutI32(index);
            message.PutI32(static_cast<int32_t>(level));
            message.PutString(text);
            events_.Send(message);
        };
        engine_.OnProgress = [this](const ProgressFigures& figures) {
            if (fault_ == Fault::Escape) {
                fault_ = Fault::None;
                engine_.OnLog(figures.Index, llInfo, TryEscape(output_));
            } else if (fault_ != Fault::None) {
                RaiseFault(fault_);
            }
            WireWriter message(static_cast<uint8_t>(Event::Progress));
            PutProgress(message, figures);
            events_.Send(message);
        };
        engine_.OnTerminate = [this](int index, bool finished, bool exception,
                                     const std::string& text) {
            if (index < 0) return;  // the batch of one: the engine's end of batch is its own
            WireWriter message(static_cast<uint8_t>(Event::Terminate));
            message.PutI32(index);
            message.PutBool(finished);
            message.PutBool(exception);
            message.PutString(text);
            events_.Send(message);
            quit_ = true;
        };
    }

    void ReadRequests() {
        std::string frame;
        while (ReadFrame(kRequestFd, &frame)) {
            loop_.PostDelayed(0, [this, frame] { Handle(frame); });
        }
        // The engine closed the stream: stop what runs and end.
        loop_.PostDelayed(0, [this] { quit_ = true; });
    }

    void Handle(const std::string& frame) {
        WireReader reader(frame);
        switch (static_cast<Request>(reader.Type())) {
            case Request::Add: {
                const std::string fileName = reader.GetString();
                TInputOptions options;
                InitInputOptions(options);
                GetRecord(reader, options);
                const int32_t level = reader.GetI32();
                const int32_t interval = reader.GetI32();
                const int32_t priority = reader.GetI32();
                if (!reader.Ok()) return Corrupt();
                engine_.SetLogLevel(static_cast<TLogLevel>(level));
                engine_.SetProgressInterval(interval);
                engine_.SetThreadPriority(static_cast<TConvertPriority>(priority));
                fault_ = FaultFor(fileName, FaultStage::Conversion);
                // From here on the input's bytes are parsed: no program, socket or ptrace,
                // and nothing written until the output is known.
                events_.Unconfined(ConfineCalls());
                input_ = fileName;
                const bool ok = engine_.AddInputFile(fileName, &options) >= 0;
                events_.Result(ok, engine_.LastError());
                return;
            }
            case Request::Output: {
                const std::string fileName = reader.GetString();
                TOutputOptions options;
                InitOutputOptions(options);
                GetRecord(reader, options);
                if (!reader.Ok() || engine_.TaskCount() != 1) return Corrupt();
                // Files: reading only the input, what it names and the libraries, plus the
                // output (MP4's moving of its index reads it back); writing only the output.
                std::vector<std::string> readable = InputFiles(input_);
                readable.push_back(fileName);
                events_.Unconfined(ConfineFileReading(readable));
                events_.Unconfined(ConfineWriting(fileName));
                output_ = fileName;
                const bool ok = engine_.SetOutputFile(0, fileName, &options);
                events_.Result(ok, engine_.LastError());
                return;
            }
            case Request::Run:
                if (engine_.TaskCount() == 1) engine_.RunTask(0);
                return;
            case Request::Stop:
                engine_.StopTasks();
                return;
            case Request::Pause:
                engine_.PauseTasks();
                return;
            case Request::Resume:
                engine_.ResumeTasks();
                return;
            case Request::Probe:  // only for a probe server
            case Request::Libraries:
                break;
        }
        Corrupt();
    }

    void Corrupt() {
        badRequest_ = true;
        quit_ = true;
    }

    LoopDispatcher loop_;
    TFFmpegEngine engine_;
    EventSender events_;
    std::atomic<bool> quit_{false};
    bool badRequest_ = false;
    std::string input_;   // the file of the Add request
    std::string output_;  // and of the Output request
    // Set on the main thread before the run starts; read by the run's progress reports.
    Fault fault_ = Fault::None;
};

// The sanitizers reserve terabytes of address space for their shadow memory: a cap on the
// address space would stop them, not the conversion.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceCapWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceCapWorks = false;
#else
constexpr bool kAddressSpaceCapWorks = true;
#endif
#else
constexpr bool kAddressSpaceCapWorks = true;
#endif

// --memory-limit BYTES: the cap on this process's address space (0: none).
void ApplyMemoryLimit(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-limit") != 0) continue;
        const long long bytes = std::strtoll(argv[i + 1], nullptr, 10);
        if (bytes <= 0 || !kAddressSpaceCapWorks) return;
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        setrlimit(RLIMIT_AS, &limit);
    }
}

}  // namespace
}  // namespace vellasto::worker

#if defined(__SANITIZE_ADDRESS__)
#define VELLASTO_WORKER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLASTO_WORKER_ASAN 1
#endif
#endif

#if defined(VELLASTO_WORKER_ASAN)
// Under AddressSanitizer the worker must still die of its own signals, as the engine reads the
// signal to tell the user what happened; and LeakSanitizer's stop-the-world needs ptrace, which
// the confinement refuses. The in-process tests check the same code for leaks.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0";
}
#endif

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--confinement-check") == 0)
        return vellasto::worker::CheckConfinement(argv[2], argv[3], argv[4]);
    // A worker whose program has gone has nobody to report to.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 0;
    // A library that prints must not write into a frame.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    vellasto::worker::ApplyMemoryLimit(argc, argv);
    std::set_new_handler([] { _exit(vellasto::worker::kExitOutOfMemory); });
    if (argc > 1 && std::strcmp(argv[argc - 1], "--probe-server") == 0)
        _exit(vellasto::worker::ServeProbes());
    vellasto::worker::Session session;
    const int status = session.Run();
    std::fflush(nullptr);
    _exit(status);  // the reader thread may still wait on the request stream
}
