/*
 * Checks the audio helpers one at a time on hand-made input, with expected values worked out by
 * arithmetic and no media files. The sync tests fill a TAudioSyncInput, pass it to DecideAudioSync
 * and read the decision, which says what to do with a block but leaves the doing to its caller.
 * The volume and conversion tests compare whole sample arrays, edges of the 16-bit range included.
 * The AMR tests need Open before Encode, since it sets the mode and so the packet size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "transcoder/audio/amr_nb_encoder.h"
#include "transcoder/audio/audio_sample_convert.h"
#include "transcoder/audio/audio_sync.h"
#include "transcoder/audio/audio_volume.h"

namespace vellasto {
namespace {

// Equal rates and channels on both sides, so no resampling enters the sums. A stereo 16-bit sample
// frame takes 4 bytes, which makes the block 1024 frames.
TAudioSyncInput Stereo44k(int method) {
    TAudioSyncInput in;
    in.syncMethod = method;
    in.encRate = in.decRate = 44100;
    in.encChannels = in.decChannels = 2;
    in.blockBytes = 4096;
    return in;
}

TEST(AudioSync, MethodZeroSetsTheClockFromTheInputLessTheFifo) {
    TAudioSyncInput in = Stereo44k(0);
    in.inputSeconds = 1.5;
    in.fifoBytes = 400;  // 100 sample frames
    const TAudioSyncDecision d = DecideAudioSync(in);
    EXPECT_EQ(d.kind, TAudioSyncDecision::kSetClock);
    // 1.5 s * 44100 = 66150 frames, less the 400 / 4 = 100 still waiting in the fifo.
    EXPECT_EQ(d.syncPts, 66150 - 100);
}

TEST(AudioSync, StartLagIsPaddedWithSilence) {
    TAudioSyncInput in = Stereo44k(1);
    in.inputSeconds = 0.5;
    in.isStart = true;
    const TAudioSyncDecision d = DecideAudioSync(in);
    EXPECT_EQ(d.kind, TAudioSyncDecision::kPad);
    EXPECT_DOUBLE_EQ(d.delta, 22050);
    // 0.5 s * 44100 = 22050 frames of 4 bytes each.
    EXPECT_EQ(d.bytes, 88200);
    EXPECT_TRUE(d.clearIsStart);
    EXPECT_EQ(d.message, "adding 22050 audio samples of silence");
}

TEST(AudioSync, PaddingIsCappedAndTheStartStaysOpen) {
    TAudioSyncInput in = Stereo44k(1);
    in.inputSeconds = 4.0;
    in.isStart = true;
    const TAudioSyncDecision d = DecideAudioSync(in);
    EXPECT_EQ(d.kind, TAudioSyncDecision::kPad);
    // Four seconds would need 705600 bytes. The cap covers block and silence together, so the
    // block's 4096 bytes come off it.
    EXPECT_EQ(d.bytes, kMaxPaddedBlockBytes - 4096);
    // Part of the lag remains, so the next block must still count as the start.
    EXPECT_FALSE(d.clearIsStart);
}

TEST(AudioSync, BlockLargerThanTheCapIsNotPaddedNegatively) {
    TAudioSyncInput in = Stereo44k(1);
    in.inputSeconds = 4.0;
    in.isStart = true;
    in.blockBytes = kMaxPaddedBlockBytes + 4096;
    const TAudioSyncDecision d = DecideAudioSync(in);
    // Cap less block would be -4096 here; the byte count must stop at zero.
    EXPECT_EQ(d.bytes, 0);
}

TEST(AudioSync, OutputAheadDropsTheBlockStartOrAllOfIt) {
    TAudioSyncInput in = Stereo44k(1);
    in.syncPts = 500;  // 500 frames ahead of input time 0
    in.isStart = true;
    TAudioSyncDecision d = DecideAudioSync(in);
    EXPECT_EQ(d.kind, TAudioSyncDecision::kDrop);
    // 500 frames * 4 bytes, less than the 4096 of the block, so its remainder is kept.
    EXPECT_EQ(d.bytes, 2000);
    EXPECT_FALSE(d.dropAll);
    EXPECT_TRUE(d.clearIsStart);
    EXPECT_EQ(d.message, "discarding 500 audio samples");

    // 5000 frames are 20000 bytes, so the drop is limited to the block's 4096 and the start stays
    // open for the next one.
    in.syncPts = 5000;  // more than the whole block
    d = DecideAudioSync(in);
    EXPECT_EQ(d.bytes, 4096);
    EXPECT_TRUE(d.dropAll);
    EXPECT_FALSE(d.clearIsStart);
}

TEST(AudioSync, SmallDriftAfterStartIsCompensatedOnlyWhenStretchingIsAllowed) {
    TAudioSyncInput in = Stereo44k(1);
    in.inputSeconds = 0.05;  // delta 2205 < threshold 4410
    EXPECT_EQ(DecideAudioSync(in).kind, TAudioSyncDecision::kNone);
    // A method above 1 allows stretching; the drift of 2205 then yields a compensation of 1000,
    // the method's own value.
    in.syncMethod = 1000;
    const TAudioSyncDecision d = DecideAudioSync(in);
    EXPECT_EQ(d.kind, TAudioSyncDecision::kCompensate);
    EXPECT_EQ(d.compensation, 1000);
    EXPECT_EQ(d.message, "compensating audio timestamp drift:2205.00 compensation:1000 in:44100");
    in.inputSeconds = 0.0001;  // delta 4.41 <= 50: nothing
    EXPECT_EQ(DecideAudioSync(in).kind, TAudioSyncDecision::kNone);
}

TEST(AudioVolume, FollowsTheFixedPointRuleAndSaturates) {
    std::vector<int16_t> s = {1000, 20000, -20000, 0, -1};
    // A volume of 256 leaves samples as they are, so 512 doubles them: 20000 would become 40000
    // and is held at 32767.
    ApplyVolume(s.data(), static_cast<int64_t>(s.size()), 512);
    EXPECT_EQ(s, (std::vector<int16_t>{2000, 32767, -32768, 0, -2}));
    std::vector<int16_t> half = {1000, -1000, 3};
    // 3 * 128 / 256 = 1.5, which rounds to 2 rather than being cut to 1.
    ApplyVolume(half.data(), 3, 128);
    EXPECT_EQ(half, (std::vector<int16_t>{500, -500, 2}));
    std::vector<int16_t> same = {1000, -1000, 3};
    ApplyVolume(same.data(), 3, 256);
    EXPECT_EQ(same, (std::vector<int16_t>{1000, -1000, 3}));
    // Beyond 32-bit products: 1000 * 70000 / 256 saturates, 1 * 70000 / 256 = 273.
    std::vector<int16_t> loud = {1000, 1, -1};
    ApplyVolume(loud.data(), 3, 70000);
    EXPECT_EQ(loud, (std::vector<int16_t>{32767, 273, -273}));
}

TEST(AudioSampleConvert, RoundTripsThroughEveryFormat) {
    // Each 16-bit value fits exactly in a float's 24-bit significand, so even the floating-point
    // formats must give back identical samples, both extremes included.
    const std::vector<int16_t> in = {0, 1000, -1000, 32767, -32768, 256, -256, 12345};
    const int channels = 2, samples = 4;
    for (AVSampleFormat f : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32,
                             AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP,
                             AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_S64P}) {
        std::vector<uint8_t> p0(64), p1(64);
        uint8_t* planes[2] = {p0.data(), p1.data()};
        // Packed formats keep both channels in plane 0, where eight doubles already fill 64 bytes.
        // The resize may move the buffer, so its pointer is taken again.
        if (f == AV_SAMPLE_FMT_S16 || f == AV_SAMPLE_FMT_S32 || f == AV_SAMPLE_FMT_FLT ||
            f == AV_SAMPLE_FMT_DBL)
            p0.resize(128), planes[0] = p0.data();
        ConvertFromS16(in.data(), channels, samples, f, planes);
        std::vector<int16_t> back(in.size());
        ConvertToS16(planes, f, channels, samples, back.data());
        EXPECT_EQ(back, in) << f;
    }
}

TEST(AudioSampleConvert, FloatsAreScaledAndClipped) {
    const float left[] = {0.5f, 2.0f};
    const float right[] = {-0.25f, -3.0f};
    const uint8_t* planes[2] = {reinterpret_cast<const uint8_t*>(left),
                                reinterpret_cast<const uint8_t*>(right)};
    int16_t out[4];
    ConvertToS16(planes, AV_SAMPLE_FMT_FLTP, 2, 2, out);
    // The output is interleaved, left before right: 0.5 * 32768 = 16384 and -0.25 * 32768 = -8192.
    // The second pair lies outside -1 to 1 and is clipped.
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], -8192);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -32768);
    const uint8_t u8[] = {128, 255, 0};
    const uint8_t* u8planes[1] = {u8};
    int16_t mono[3];
    ConvertToS16(u8planes, AV_SAMPLE_FMT_U8, 1, 3, mono);
    // Unsigned 8-bit audio is centred on 128, so 255 becomes 127 * 256 and 0 becomes -128 * 256.
    EXPECT_EQ(mono[0], 0);
    EXPECT_EQ(mono[1], 127 << 8);
    EXPECT_EQ(mono[2], -32768);
}

TEST(AudioSampleConvert, FloatHalvesRoundToEven) {
    // 0.5, 1.5, 2.5 and -2.5 steps of 1/32768: halves go to the even neighbour.
    const float in[] = {0.5f / 32768,  1.5f / 32768,     2.5f / 32768,
                        -2.5f / 32768, 32767.5f / 32768, 1.0f};
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(in)};
    int16_t out[6];
    ConvertToS16(planes, AV_SAMPLE_FMT_FLT, 1, 6, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(out[3], -2);
    // 32767.5 rounds to 32768, as 1.0 scales to 32768, and both are clipped to the 16-bit maximum.
    EXPECT_EQ(out[4], 32767);
    EXPECT_EQ(out[5], 32767);
}

TEST(AudioAmrNb, ModeIsTheHighestAtOrBelowTheBitRate) {
    struct Case {
        int64_t bitRate;
        int mode;
    } cases[] = {{0, 0},    {4750, 0},  {5000, 0},  {5150, 1},
                 {7000, 3}, {12200, 7}, {64000, 7}, {10199, 5}};
    // 10199 is one below the 10200 of mode 6 and so gives 5. Rates under the lowest mode still
    // give 0, and rates above the highest give 7.
    for (const Case& c : cases)
        EXPECT_EQ(TAmrNbEncoder::ModeForBitRate(c.bitRate), c.mode) << c.bitRate;
    EXPECT_EQ(TAmrNbEncoder::BitRateOfMode(7), 12200);
}

TEST(AudioAmrNb, EncodesFramesOfTheModeSize) {
    TAmrNbEncoder enc;
    ASSERT_TRUE(enc.Open(12200));
    std::vector<int16_t> tone(TAmrNbEncoder::kFrameSize);
    for (int i = 0; i < TAmrNbEncoder::kFrameSize; ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / 8000.0));
    uint8_t out[TAmrNbEncoder::kMaxPacketSize];
    const int n = enc.Encode(tone.data(), out);
    // The 244 bits take 31 bytes once rounded up.
    EXPECT_EQ(n, 32);                  // 12.2 kbit/s: 244 bits + TOC byte
    EXPECT_EQ((out[0] >> 3) & 15, 7);  // TOC carries the mode
    // The same encoder is opened again to change mode. At 4.75 kbit/s a frame has 95 bits: 12
    // bytes and the TOC byte.
    ASSERT_TRUE(enc.Open(4750));
    EXPECT_EQ(enc.Encode(tone.data(), out), 13);
}

}  // namespace
}  // namespace vellasto
