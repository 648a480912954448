// Outputs the system refuses or takes away: the task reports the system's reason, and no
// broken file is left under the output's name.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "engine/ffmpeg_engine.h"
#include "tests/engine/engine_test_support.h"

namespace vellasto {
namespace {

using test::EngineEvent;
using test::EngineTest;
namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& end) {
    // The sizes are compared first because the unsigned difference would wrap for a text shorter
    // than the ending, and compare would then throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Root passes every permission check. Without these capabilities (dropped for the calling
// thread only) it meets a folder's mode bits like any other user.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        // Version 3 splits the capability sets over two structures of 32 bits each, hence the
        // arrays of two.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        // If the sets cannot be read, dropped_ stays false and the destructor leaves the thread as
        // it is.
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        // Only the effective set is reduced. The permitted set keeps both bits, which is what lets
        // the destructor raise them again. Both capability numbers are below 32, so they lie in
        // the first structure.
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (dropped_) syscall(SYS_capset, &header_, saved_);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// While it lives, no new file descriptor can be opened.
class NoFreeFileDescriptors {
public:
    NoFreeFileDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        // The soft limit is one more than the highest descriptor number that may be handed out, so
        // 3 leaves just 0 to 2. The hard limit stays, so the old value can be restored without
        // privileges.
        low.rlim_cur = 3;  // standard input, output and error are open
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~NoFreeFileDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
    NoFreeFileDescriptors(const NoFreeFileDescriptors&) = delete;
    NoFreeFileDescriptors& operator=(const NoFreeFileDescriptors&) = delete;

private:
    rlimit saved_{};
};

class OutputFailureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder_ = test::TempDir("engine-output");
    }

    int AddInput() {
        const int index = engine.AddInputFile(test::SmallMp4Video());
        // A fatal assertion cannot be used in a function that returns a value, so callers must
        // check the index themselves.
        EXPECT_GE(index, 0) << engine.LastError();
        return index;
    }
    static TOutputOptions AviOptions() {
        TOutputOptions options;
        InitOutputOptions(options);
        options.VideoCodec = "mpeg4";
        options.AudioCodec = "mp2";
        return options;
    }

    std::string folder_;
};

TEST_F(OutputFailureTest, RefusedOpensKeepTheMessageAndAddTheSystemsReason) {
    const std::string locked = folder_ + "/locked";
    fs::create_directories(locked);
    // Without write permission no file can be created inside, while read and execute still let the
    // path be looked up.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        const char* what;
        std::string output;
        const char* reason;
        bool noDescriptors;
    };
    // Each case makes the system give a different reason. The 300 letters exceed the 255 bytes
    // that common Linux file systems allow for one name.
    const Case cases[] = {
        {"missing folder", folder_ + "/gone/out.avi", "No such file or directory", false},
        {"name too long", folder_ + "/" + std::string(300, 'n') + ".avi", "File name too long",
         false},
        {"folder without write permission", locked + "/out.avi", "Permission denied", false},
        {"no free descriptor", folder_ + "/out.avi", "Too many open files", true},
    };
    for (const Case& c : cases) {
        const int index = AddInput();
        ASSERT_GE(index, 0);
        TOutputOptions options = AviOptions();
        bool opened = false;
        {
            // The inner scope restores capabilities and descriptor limit as soon as the call
            // returns, before the checks and before the next case opens its input.
            WithoutPermissionOverride asAnyUser;
            if (c.noDescriptors) {
                NoFreeFileDescriptors exhausted;
                opened = engine.SetOutputFile(index, c.output, &options);
            } else {
                opened = engine.SetOutputFile(index, c.output, &options);
            }
        }
        EXPECT_FALSE(opened) << c.what;
        const std::string error = engine.LastError();
        // rfind with position 0 tests for a prefix. Together with the check of the ending it pins
        // both ends of the message and leaves the middle open.
        EXPECT_EQ(error.rfind("Could not open '" + c.output + "'", 0), 0u)
            << c.what << ": " << error;
        EXPECT_TRUE(EndsWith(error, std::string(": ") + c.reason)) << c.what << ": " << error;
        // The overlong name makes the lookup itself fail. With an error code exists returns false
        // there, where the other overload would throw.
        std::error_code ec;
        EXPECT_FALSE(fs::exists(c.output, ec)) << c.what;
        engine.RemoveTask(index);
    }
    fs::permissions(locked, fs::perms::owner_all);
}

// The folder goes while the file is written: the data went into a file no name reaches.
TEST_F(OutputFailureTest, OutputFolderRemovedWhileWritingFailsTheTask) {
    const std::string inner = folder_ + "/inner";
    fs::create_directories(inner);
    const int index = AddInput();
    ASSERT_GE(index, 0);
    TOutputOptions options = AviOptions();
    options.CustomHook = true;
    ASSERT_TRUE(engine.SetOutputFile(index, inner + "/out.avi", &options)) << engine.LastError();
    engine.OnCustomHook = [&](int, TBgrBitmap*, int frameNumber, int64_t, bool&, bool&) {
        // Linux lets an open file be unlinked, and later writes to it still succeed, so the loss
        // shows only when the path is looked up again.
        if (frameNumber == 10) fs::remove_all(inner);
    };
    engine.StartTasks(1);
    ASSERT_TRUE(RunBatch());
    const auto ends = recorder.Of(EngineEvent::kTerminate);
    // A single task yields two terminate events here; the first carries the failure.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].exception);
    EXPECT_FALSE(ends[0].finished);
    EXPECT_NE(ends[0].message.find(inner + "/out.avi"), std::string::npos) << ends[0].message;
    EXPECT_TRUE(EndsWith(ends[0].message, ": No such file or directory")) << ends[0].message;
}

}  // namespace
}  // namespace vellasto
