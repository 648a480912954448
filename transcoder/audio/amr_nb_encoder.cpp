/*
 * Wraps the opencore-amrnb encoder: Open picks a speech mode from the requested bit rate and
 * creates the encoder state, Encode turns one frame of samples into one packet with them, and
 * Close frees the state.
 */
#include "transcoder/audio/amr_nb_encoder.h"

#include <opencore-amrnb/interf_enc.h>

namespace vellasto {

namespace {
// Bit rates of the eight speech modes MR475 .. MR122, in mode order.
constexpr int kModeBitRates[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
constexpr int kModeCount = sizeof(kModeBitRates) / sizeof(kModeBitRates[0]);
}  // namespace

TAmrNbEncoder::~TAmrNbEncoder() {
    Close();
}

// Relies on the table rising: 8000 passes 7950 but not 10200, giving mode 5.
int TAmrNbEncoder::ModeForBitRate(int64_t bitRate) {
    int mode = 0;
    for (int i = 0; i < kModeCount; ++i)
        if (kModeBitRates[i] <= bitRate) mode = i;
    return mode;
}

int TAmrNbEncoder::BitRateOfMode(int mode) {
    return mode >= 0 && mode < kModeCount ? kModeBitRates[mode] : 0;
}

bool TAmrNbEncoder::Open(int64_t bitRate) {
    // Frees an earlier state, so opening again does not leak it.
    Close();
    mode_ = ModeForBitRate(bitRate);
    state_ = Encoder_Interface_init(0);
    return state_ != nullptr;
}

int TAmrNbEncoder::Encode(const int16_t* samples, uint8_t* out) {
    if (!state_) return -1;
    const int n = Encoder_Interface_Encode(state_, static_cast<enum Mode>(mode_), samples, out, 0);
    return n > 0 ? n : -1;
}

void TAmrNbEncoder::Close() {
    if (state_) Encoder_Interface_exit(state_);
    state_ = nullptr;
}

}  // namespace vellasto
