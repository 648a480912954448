// The snapshot sound and the player that plays it without making the caller wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "preview/snapshot_sound.h"
#include "preview/sound_effect_player.h"
#include "tests/preview/player_test_support.h"

namespace vellasto {
namespace {

TEST(SnapshotSound, IsAShortAudibleClickThatNeverClips) {
    const std::vector<int16_t> sound = SnapshotSound();
    EXPECT_EQ(sound, SnapshotSound());
    const double seconds = double(sound.size()) / kSnapshotSoundRate;
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 0.5);
    int peak = 0;
    for (int16_t s : sound) peak = std::max(peak, std::abs(int{s}));
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767);
    // It fades out: the last tenth is far quieter than the loudest moment.
    int tailPeak = 0;
    for (size_t i = sound.size() * 9 / 10; i < sound.size(); ++i)
        tailPeak = std::max(tailPeak, std::abs(int{sound[i]}));
    EXPECT_LT(tailPeak, peak / 4);
}

TEST(SoundEffectPlayer, PlaysOnItsOwnThreadAndQuitsWhileASoundIsStillHeard) {
    // The manual clock stands still, so the silent output never finishes playing the sound:
    // only the player's own thread waits for it.
    ManualClock clock;
    test::PeakOutput::ResetPeak();
    auto player = std::make_unique<SoundEffectPlayer>(
        clock, [](Clock& c) { return std::make_unique<test::PeakOutput>(c); });
    player->Play(SnapshotSound(), kSnapshotSoundRate);
    ASSERT_TRUE(test::WaitFor([&] { return player->SoundsPlayed() == 1; }));
    EXPECT_GT(test::PeakOutput::Peak(), 8000);
    // A newer sound replaces the one still sounding.
    player->Play(SnapshotSound(), kSnapshotSoundRate);
    ASSERT_TRUE(test::WaitFor([&] { return player->SoundsPlayed() == 2; }));
    player->Play({}, kSnapshotSoundRate);  // nothing to play: ignored
    player.reset();                        // joins its thread
}

}  // namespace
}  // namespace vellasto
