#include "codecs/encoder_library_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "codecs/codec_libraries.h"

namespace vellasto {
namespace {

TEST(EncoderLibraryState, EveryListedNameIsAnEncoderOfTheBoundLibrary) {
    ASSERT_TRUE(LoadCodecLibraries("")) << CodecLibrariesError();
    ASSERT_FALSE(EncodersWithSharedLibraryState().empty());
    for (std::string_view name : EncodersWithSharedLibraryState()) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(HasSharedLibraryState(name));
        // A name this libavcodec does not know would leave that library unguarded.
        EXPECT_NE(ff::avcodec_find_encoder_by_name(std::string(name).c_str()), nullptr);
    }
}

TEST(EncoderLibraryState, EncodersWithoutSuchStateAreNotSerialised) {
    for (const char* name : {"mpeg4", "libx264", "mpeg1video", "libxvid_extra", ""})
        EXPECT_FALSE(HasSharedLibraryState(name)) << name;
}

// An open waits for the encoding calls in progress, and encoding waits for the open.
TEST(EncoderLibraryState, OpenExcludesEncodingCalls) {
    std::atomic<bool> opened{false}, openDone{false};
    std::optional<EncoderUseGuard> running(std::in_place, true);
    std::thread open([&] {
        EncoderOpenGuard guard(true);
        opened = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        openDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(opened) << "an open ran during an encoding call";
    running.reset();
    while (!opened) std::this_thread::yield();
    {
        EncoderUseGuard use(true);
        EXPECT_TRUE(openDone) << "an encoding call ran during an open";
    }
    open.join();
    // Without the need, neither guard waits for the other.
    EncoderOpenGuard free(false);
    EncoderUseGuard alsoFree(false);
}

}  // namespace
}  // namespace vellasto
