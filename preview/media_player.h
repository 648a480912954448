// The preview player: plays one file on the bound FFmpeg libraries. A demux thread feeds a
// video and an audio decoder thread; the audio output's clock leads (the clock alone for
// files without sound) and pictures go to a FrameSink when their time comes. All public
// methods are for one controlling thread; none of them waits on slow input: an interrupt
// callback ends blocked reads when playback stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codecs/library_owners.h"
#include "preview/audio_output.h"
#include "preview/clock.h"
#include "preview/frame_sink.h"
#include "preview/packet_queue.h"
#include "preview/pictures.h"

namespace vellasto {

// Full volume on the linear scale; values above it play at full volume.
constexpr int kFullPlayerVolume = 10000;

struct PlaybackStatistics {
    int picturesShown = 0;
    int picturesLate = 0;     // shown more than one frame after their time
    int picturesDropped = 0;  // decoded but too late to be worth showing
};

class MediaPlayer {
public:
    explicit MediaPlayer(Clock& clock = DefaultClock(),
                         AudioOutputFactory audioOutput = MakeSystemAudioOutput);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Closes what was open, then opens `fileName`. False (and nothing open) when the file
    // cannot be read or holds neither a decodable picture nor sound.
    bool Open(const std::string& fileName);
    // Stops playback, joins every thread and releases the file.
    void Close();
    bool IsOpen() const;

    // Starts or resumes playback.
    void Play();
    // Holds playback; before anything played, shows the first picture and holds there.
    void Pause();
    // Ends playback and joins the threads; the position and the last picture stay.
    void Stop();

    bool IsPlaying() const;
    bool IsPaused() const;
    // True once every stream ran out of data; playback rests on the last picture.
    bool AtEnd() const;

    // As the file's header states it (which may promise more than the file holds).
    int64_t DurationMs() const;
    int64_t PositionMs() const;
    // Moves playback near `ms`; while paused the picture there is shown. A file that cannot
    // seek keeps playing where it was.
    void Seek(int64_t ms);

    // Linear 0..10000; values outside clamp.
    void SetVolume(int volume);
    int Volume() const { return volume_.load(); }

    bool HasVideo() const { return videoIndex_ >= 0; }
    bool HasAudio() const { return audioIndex_ >= 0; }
    PictureSize VideoSize() const;

    // The current picture as 24-bit RGB at the video's size; false before the first one.
    bool GrabPicture(RgbPicture& picture) const;

    // The sink receives the pictures; setting another (or none) waits for a delivery in
    // progress, so the old one may be destroyed afterwards.
    void SetFrameSink(FrameSink* sink);

    PlaybackStatistics Statistics() const;
    // False when sound goes nowhere (no output, or the silent one).
    bool AudioIsHeard() const { return audioHeard_.load(); }

private:
    using Lock = std::unique_lock<std::mutex>;

    static int InterruptCallback(void* opaque);
    void StartThreads(bool paused);
    void DemuxLoop();
    void VideoLoop();
    void AudioLoop();
    bool PopPacket(preview_detail::PacketQueue& queue, preview_detail::QueuedPacket& entry);
    bool QueuesFull() const;
    void PresentVideo(AVFrame* frame, int serial, int64_t timeUs);
    void DeliverToSink(const AVFrame* frame, int64_t timeUs);
    bool WriteAudio(AudioOutput& output, const int16_t* samples, int frames, int channels,
                    int sampleRate, int64_t timeUs, int serial, bool& outputPaused);
    void MarkStreamEnded(bool video, int serial);
    bool SeekInFile(int64_t targetUs);

    // Master clock, with mutex_ held.
    int64_t ClockUs() const;
    void SetClock(int64_t us);
    void FreezeClock();
    void RunClock();

    Clock& clock_;
    AudioOutputFactory audioOutputFactory_;

    InputContextPtr input_;
    CodecContextPtr videoCodec_;
    CodecContextPtr audioCodec_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    int64_t startTimeUs_ = 0;
    int64_t durationUs_ = 0;
    int64_t frameDurationUs_ = 40000;
    int64_t dataStartPos_ = -1;  // byte offset of the first packet

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> abort_{false};
    bool running_ = false;
    bool paused_ = false;
    bool showOnePicture_ = false;
    bool readFromStart_ = true;
    bool demuxEnded_ = false;
    bool videoEnded_ = false;
    bool audioEnded_ = false;
    bool ended_ = false;
    int serial_ = 0;
    std::optional<int64_t> seekRequestUs_;
    int64_t seekTargetUs_ = 0;
    int64_t resumeUs_ = 0;
    std::vector<PacketPtr> firstPackets_;  // read by Open, played first
    preview_detail::PacketQueue videoQueue_;
    preview_detail::PacketQueue audioQueue_;
    int64_t clockTimeUs_ = 0;
    int64_t clockSetAtUs_ = 0;
    bool clockRunning_ = false;
    PlaybackStatistics statistics_;

    std::atomic<int> volume_{kFullPlayerVolume};
    std::atomic<bool> audioHeard_{false};

    mutable std::mutex pictureMutex_;
    FramePtr currentPicture_;

    std::mutex sinkMutex_;
    FrameSink* sink_ = nullptr;
    SwsContextPtr displayScaler_;

    std::thread demuxThread_;
    std::thread videoThread_;
    std::thread audioThread_;
};

}  // namespace vellasto
