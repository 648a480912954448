// AMR-NB encoding through libopencore-amrnb, for builds of libavcodec that have no AMR-NB
// encoder: 8000 Hz mono, 160 samples per frame, one frame per packet (storage format with
// its table-of-contents byte, as the 3GP muxer expects).
#pragma once

#include <cstdint>

namespace vellasto {

class TAmrNbEncoder {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kFrameSize = 160;
    static constexpr int kMaxPacketSize = 32;
    // Samples by which the decoded sound lags the encoded one (the encoder's look-ahead).
    static constexpr int kDelay = 40;

    TAmrNbEncoder() = default;
    ~TAmrNbEncoder();
    TAmrNbEncoder(const TAmrNbEncoder&) = delete;
    TAmrNbEncoder& operator=(const TAmrNbEncoder&) = delete;

    // The mode whose bit rate is the highest at or below bitRate (the lowest mode when
    // bitRate is below every mode), and that mode's bit rate.
    static int ModeForBitRate(int64_t bitRate);
    static int BitRateOfMode(int mode);

    bool Open(int64_t bitRate);
    bool IsOpen() const { return state_ != nullptr; }
    int Mode() const { return mode_; }
    // Encodes kFrameSize samples into out (kMaxPacketSize bytes); returns the byte count
    // or -1.
    int Encode(const int16_t* samples, uint8_t* out);
    void Close();

private:
    void* state_ = nullptr;
    int mode_ = 0;
};

}  // namespace vellasto
