/*
 * Hands sounds from callers to one worker thread through a single slot guarded by mutex_, so a
 * newer sound overwrites one not yet started. Play fills the slot and wakes Loop, which takes the
 * samples, opens a fresh output for them, writes them in pieces and waits for the queue to drain.
 * The lock is released while the output is opened, written and closed.
 */
#include "preview/sound_effect_player.h"

#include <algorithm>
#include <chrono>

namespace vellasto {

SoundEffectPlayer::SoundEffectPlayer(Clock& clock, AudioOutputFactory output)
    : clock_(clock), outputFactory_(std::move(output)) {}

SoundEffectPlayer::~SoundEffectPlayer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SoundEffectPlayer::Play(std::vector<int16_t> monoSamples, int sampleRate) {
    if (monoSamples.empty() || sampleRate <= 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_ = std::move(monoSamples);
        sampleRate_ = sampleRate;
        pending_ = true;
        // Started on first use: a window that never snaps never opens the sound device.
        if (!thread_.joinable()) thread_ = std::thread(&SoundEffectPlayer::Loop, this);
    }
    wake_.notify_all();
}

int SoundEffectPlayer::SoundsPlayed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return played_;
}

void SoundEffectPlayer::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || pending_; });
        if (quit_) return;
        // Cleared as the sound is taken, so a true value from here on means a newer one has
        // arrived.
        pending_ = false;
        const std::vector<int16_t> samples = std::move(samples_);
        const int rate = sampleRate_;
        lock.unlock();

        std::unique_ptr<AudioOutput> output = outputFactory_(clock_);
        if (output && output->Open(rate, 1)) {
            // Short pieces, so that quitting or a newer sound is noticed quickly.
            const size_t piece = static_cast<size_t>(std::max(1, rate / 50));
            // At 22050 Hz a piece is 441 samples, or 20 ms; the minimum of 1 keeps the loop
            // advancing at rates below 50.
            for (size_t done = 0; done < samples.size(); done += piece) {
                {
                    std::lock_guard<std::mutex> check(mutex_);
                    if (quit_ || pending_) break;
                }
                const size_t count = std::min(piece, samples.size() - done);
                if (!output->Write(samples.data() + done, static_cast<int>(count))) break;
            }
            lock.lock();
            ++played_;
            // Let the tail be heard before the output closes.
            while (!quit_ && !pending_) {
                const int64_t queued = output->QueuedUs();
                if (queued <= 0) break;
                // A notify from Play or the destructor ends this wait early, and the loop then
                // rechecks both flags.
                wake_.wait_for(lock, std::chrono::microseconds(clock_.RealWaitUs(queued)));
            }
            lock.unlock();
        }
        // Closed with the lock released, so Play does not wait for the device.
        output.reset();
        lock.lock();
    }
}

}  // namespace vellasto
