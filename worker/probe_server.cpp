/*
 * Answers requests from descriptor 0 one at a time, with events on descriptor 3. The codec
 * libraries are loaded once, and each probe runs in a forked child that inherits them, confines
 * itself, sends its own Probed event and exits. The parent stays unconfined and waits for the
 * child before reading on, so their frames cannot mix; it speaks for a child only when that child
 * did not exit with 0.
 */
#include "worker/probe_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "codecs/codec_libraries.h"
#include "probe/av_probe.h"
#include "worker/confinement.h"
#include "worker/fault_hook.h"
#include "worker/input_files.h"
#include "worker/probe_facts.h"
#include "worker/read_probe_facts.h"
#include "worker/wire.h"

namespace vellasto::worker {

namespace {

constexpr int kRequestFd = 0;
constexpr int kEventFd = 3;

ProbeFacts Probe(const std::string& path) {
    try {
        // Built inside the try, so that a failing constructor also becomes the probe's error, with
        // Loaded left false.
        TAVProbe probe;
        return ReadProbeFacts(probe, path);
    } catch (const std::exception& error) {
        ProbeFacts facts;
        facts.Error = error.what();
        return facts;
    }
}

// The forked process: confined, probes, reports, ends.
[[noreturn]] void ProbeChild(const std::string& path) {
    // A forked child does not inherit this setting, so it is made again here.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const Fault fault = FaultFor(path, FaultStage::Probe);
    // InputFiles runs first and may read a script to find the media name, before reading is
    // confined.
    ConfineReading(InputFiles(path));
    ConfineWriting({});
    if (fault != Fault::None) RaiseFault(fault);
    WireWriter message(static_cast<uint8_t>(Event::Probed));
    PutProbeFacts(message, Probe(path));
    // _exit skips the exit handlers and stream buffers copied from the parent. Status 0 tells the
    // parent that the answer was written.
    _exit(WriteFrame(kEventFd, message.Data()) ? 0 : 1);
}

}  // namespace

int ServeProbes() {
    // A failure is each probe's error, and the answer to a Libraries request.
    const bool loaded = LoadCodecLibraries(DefaultCodecFolder(), true);
    std::string frame;
    while (ReadFrame(kRequestFd, &frame)) {
        WireReader reader(frame);
        if (reader.Type() == static_cast<uint8_t>(Request::Libraries)) {
            WireWriter result(static_cast<uint8_t>(Event::Result));
            result.PutBool(loaded);
            result.PutString(loaded ? std::string() : CodecLibrariesError());
            if (!WriteFrame(kEventFd, result.Data())) return 0;
            continue;
        }
        if (reader.Type() != static_cast<uint8_t>(Request::Probe)) return 1;
        const std::string path = reader.GetString();
        const pid_t child = fork();
        if (child == 0) ProbeChild(path);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            status = SIGKILL;  // reported as killed
        // The child has already answered. Otherwise the raw wait status goes out: 256 for an exit
        // with 1, 9 for a kill or a failed fork.
        if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
        WireWriter ended(static_cast<uint8_t>(Event::ProbeEnded));
        ended.PutI32(status);
        if (!WriteFrame(kEventFd, ended.Data())) return 0;
    }
    return 0;
}

}  // namespace vellasto::worker
