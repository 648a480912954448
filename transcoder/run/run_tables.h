// The per-run tables of a transcode: one TInputFile per input file, one TInputStream per
// input stream (file after file), one TOutputStream per output stream, with small RAII
// owners for the library objects each record holds. The tables live for one run only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codecs/codec_libraries.h"
#include "transcoder/audio/audio_stage.h"
#include "transcoder/library_owners.h"
#include "transcoder/stream_figures.h"
#include "transcoder/video/video_stage.h"

namespace vellasto {

struct TInputFile {
    int EofReached = 0;
    int FirstStream = 0;
    int StreamCount = 0;
    int64_t TsOffset = 0;  // microseconds added to the file's times; grows at clock jumps
};

struct TInputStream {
    int FileIndex = 0;
    int Index = 0;
    AVStream* Stream = nullptr;
    AVCodecContext* Codec = nullptr;  // decoder context (owned by the transcoder's state)
    int Discard = 1;
    int DecodingNeeded = 0;
    int64_t Start = 0;   // microseconds, wall clock at set-up (real-time pacing only)
    uint32_t Frame = 0;  // packets paced so far
    int64_t NextPts = AV_NOPTS_VALUE;
    int64_t Pts = 0;
    int RateEmu = 0;
    float Quality = 0;  // of the last decoded picture
    bool DecoderOpen = false;
    bool DecoderFlushed = false;
};

struct TOutputStream {
    int FileIndex = 0;
    int Index = 0;
    int SourceIndex = 0;
    AVStream* Stream = nullptr;
    AVFormatContext* File = nullptr;
    AVCodecContext* Codec = nullptr;  // encoder context (owned by the transcoder's state)
    int EncodingNeeded = 0;
    TInputStream* SyncInput = nullptr;
    // Encoded audio: its stage's figures as of the last results written (the stage may be
    // on the audio worker); every other stream: its figures.
    TStreamFigures Figures;
    float StreamQuality = 0;  // 118 x qscale when a fixed quantiser was asked for

    // The stage that encodes the stream, by its type. The audio stage is set up here, then
    // handed to the run's audio encoding once the encoders are open.
    std::unique_ptr<TAudioStage> AudioStage;
    TVideoStage VideoStage;

    FilePtr LogFile;                  // first-pass statistics
    PacketPtr Packet;                 // reusable output packet (copy, subtitles)
    bool SharedLibraryState = false;  // the encoder's library re-initialises shared state
    bool EncoderFlushed = false;
    PacketPtr WaitingPacket;  // MPEG program streams: the last picture, written with the next

    int64_t LastPts = AV_NOPTS_VALUE;  // end of the last packet written, stream time base
};

}  // namespace vellasto
