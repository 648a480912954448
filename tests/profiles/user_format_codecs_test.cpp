/*
 * Cross-checks the two static tables of encoders and containers. The encoder pass runs first and
 * establishes that names are unique and resolve to their own rows; the container pass then splits
 * each space-separated encoder list and looks up every name in it.
 */
#include "profiles/user_format_codecs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vellasto {
namespace {

// Every encoder a container names is in the encoder table with the right kind, and no row
// is listed twice.
TEST(UserFormatCodecs, ContainersNameOnlyKnownEncodersOfTheirKind) {
    std::set<std::string_view> encoders;
    for (const UserEncoder& encoder : UserEncoders) {
        EXPECT_TRUE(encoders.insert(encoder.Name).second) << encoder.Name;
        EXPECT_FALSE(encoder.Item.empty()) << encoder.Name;
        // MaxCrf is above zero exactly for the encoders whose levels are Crf.
        EXPECT_EQ(encoder.Levels == LevelKind::Crf, encoder.MaxCrf > 0) << encoder.Name;
        // Comparing addresses proves the lookup returns this very row, not an equal one.
        EXPECT_EQ(FindUserEncoder(encoder.Name), &encoder);
    }
    std::set<std::string_view> containers;
    for (const UserContainer& container : UserContainers) {
        EXPECT_TRUE(containers.insert(container.Name).second) << container.Name;
        EXPECT_EQ(FindUserContainer(container.Name), &container);
        EXPECT_FALSE(container.AudioEncoders.empty()) << container.Name;
        // The flag beside each list is the Video value its encoders must have.
        for (const auto& [list, video] : {std::pair{container.VideoEncoders, true},
                                          std::pair{container.AudioEncoders, false}}) {
            std::string_view rest = list;
            while (!rest.empty()) {
                const std::string_view name = rest.substr(0, rest.find(' '));
                const UserEncoder* encoder = FindUserEncoder(name);
                ASSERT_NE(encoder, nullptr) << container.Name << ": " << name;
                EXPECT_EQ(encoder->Video, video) << container.Name << ": " << name;
                EXPECT_TRUE(ListHolds(list, name));
                // The last name has no space after it, so the step is capped at what is left.
                rest.remove_prefix(std::min(rest.size(), name.size() + 1));
            }
        }
    }
    // A name must match whole: a common prefix is not enough.
    EXPECT_FALSE(ListHolds("libx264 libx265", "libx26"));
    EXPECT_FALSE(ListHolds("", "aac"));
}

}  // namespace
}  // namespace vellasto
