// The frame-hook loader against tiny plug-ins built beside the tests.
#include "codecs/frame_hook.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

#include "codecs/codec_libraries.h"
#include "tests/codecs/log_capture.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// Reads a counter the plug-in exports (the module is already loaded by the loader).
template <typename T>
T PluginValue(const char* module, const char* name) {
    // RTLD_NOLOAD gives a handle only if the module is already in the process. The counters are
    // static data of the module, so this reads the very copy the hooks run in; before the first
    // successful AddFrameHook the answer is -1.
    void* handle = dlopen(module, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return T(-1);
    auto fn = reinterpret_cast<T (*)()>(dlsym(handle, name));
    const T value = fn ? fn() : T(-1);
    dlclose(handle);  // drops only the reference taken here
    return value;
}

// GoogleTest builds a new fixture object for each test, so the first pixel starts at 10 every
// time, whatever earlier tests did to it.
class FrameHooks : public testing::Test {
protected:
    void SetUp() override { test::RequireCodecLibraries(); }

    // One 4x2 gray picture whose first byte the plug-ins change.
    uint8_t pixels_[8] = {10, 0, 0, 0, 0, 0, 0, 0};
    THookPicture Picture() {
        // The plane points straight at pixels_, so what a plug-in writes can be read there
        // afterwards. Two rows of 4 bytes use up the 8 bytes.
        uint8_t* planes[4] = {pixels_, nullptr, nullptr, nullptr};
        const int lines[4] = {4, 0, 0, 0};
        return HookPictureOf(planes, lines);
    }
};

TEST_F(FrameHooks, RunsHooksInOrderAndReleasesThem) {
    int releasedBefore = 0;
    {
        TFrameHookChain chain;
        ASSERT_EQ(AddFrameHook(chain, {TEST_HOOK_FULL, "+3"}), 0);
        // The plug-in's counters run on through the whole process, so the test compares
        // differences. The reading comes after the first add because the module has to be loaded
        // for it.
        releasedBefore = PluginValue<int>(TEST_HOOK_FULL, "HookReleaseCount");
        ASSERT_EQ(AddFrameHook(chain, {TEST_HOOK_FULL, "*2"}), 0);
        EXPECT_EQ(chain.Size(), 2u);
        THookPicture picture = Picture();
        // The time stamp does not fit in 32 bits, so a cut on its way to the plug-in would show.
        ProcessFrameHooks(chain, picture, 7, 4, 2, 123456789012LL);
        // Gives 26; the opposite order would give 10 * 2 + 3 = 23.
        EXPECT_EQ(pixels_[0], (10 + 3) * 2);  // added first, run first
        EXPECT_EQ(PluginValue<int64_t>(TEST_HOOK_FULL, "HookLastPts"), 123456789012LL);
        EXPECT_EQ(PluginValue<int>(TEST_HOOK_FULL, "HookLastFormat"), 7);
        EXPECT_EQ(PluginValue<int>(TEST_HOOK_FULL, "HookLastWidth"), 4);
        EXPECT_EQ(PluginValue<int>(TEST_HOOK_FULL, "HookLastHeight"), 2);
        // The plug-in kept argv[0]; the loader keeps the copied arguments alive.
        EXPECT_EQ(PluginValue<int>(TEST_HOOK_FULL, "HookLastPathLength"),
                  static_cast<int>(std::string(TEST_HOOK_FULL).size()));

        ReleaseFrameHooks(chain);
        EXPECT_TRUE(chain.Empty());
        EXPECT_EQ(PluginValue<int>(TEST_HOOK_FULL, "HookReleaseCount"), releasedBefore + 2);
        // A released chain can be filled again. This hook is left in place for the chain's
        // destructor to release.
        ASSERT_EQ(AddFrameHook(chain, {TEST_HOOK_FULL}), 0);
    }
    // The chain released its last hook when it went away.
    EXPECT_EQ(PluginValue<int>(TEST_HOOK_FULL, "HookReleaseCount"), releasedBefore + 3);
}

TEST_F(FrameHooks, FailuresReturnTheirCodesLogAndAddNothing) {
    const std::string missing = test::TempDir("hooks") + "/missing_hook.so";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string logLine;  // empty: any error line
    } cases[] = {
        {{}, -2, "-"},
        {{missing}, -1, ""},
        {{TEST_HOOK_NO_PROCESS},
         -2,
         std::string("Failed to find Process entrypoint in ") + TEST_HOOK_NO_PROCESS + "\n"},
        {{TEST_HOOK_NO_CONFIGURE, "+1"},
         -2,
         std::string("Failed to find Configure entrypoint in ") + TEST_HOOK_NO_CONFIGURE + "\n"},
        {{TEST_HOOK_FULL, "fail"},
         -22,
         std::string("Failed to Configure ") + TEST_HOOK_FULL + "\n"},
    };
    // Each case gets a new capture, which starts with an empty list, and a new chain, which must
    // still be empty after the failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
        test::LogCapture log;
        TFrameHookChain chain;
        EXPECT_EQ(AddFrameHook(chain, c.args), c.code);
        EXPECT_TRUE(chain.Empty());
        const auto lines = log.Lines();
        // "-" stands for a failure that logs nothing: with no arguments there is no module to
        // name.
        if (c.logLine == "-") {
            EXPECT_TRUE(lines.empty());
        } else if (c.logLine.empty()) {
            // The wording for a file that cannot be loaded is left open; only the level, the file
            // name and the single line are fixed.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, AV_LOG_ERROR);
            EXPECT_NE(lines[0].text.find("missing_hook.so"), std::string::npos) << lines[0].text;
        } else {
            // Contains compares whole lines, which is why the expected texts end in a newline.
            EXPECT_TRUE(log.Contains(AV_LOG_ERROR, c.logLine));
        }
    }
}

TEST_F(FrameHooks, ModuleWithoutConfigureTakesNoArguments) {
    TFrameHookChain chain;
    // The same module is refused with -2 in the failure table above when given an argument, as it
    // has no Configure to take it.
    ASSERT_EQ(AddFrameHook(chain, {TEST_HOOK_NO_CONFIGURE}), 0);
    THookPicture picture = Picture();
    ProcessFrameHooks(chain, picture, 0, 4, 2, 0);
    // Without Configure the plug-in gets a null context and adds 1: 10 becomes 11.
    EXPECT_EQ(pixels_[0], 11);
    ReleaseFrameHooks(chain);  // no Release entry point: nothing to call
}

TEST_F(FrameHooks, ModulesAreFoundByPathIgnoringCaseAndRelativeToTheCurrentFolder) {
    TFrameHookChain chain;
    ASSERT_EQ(AddFrameHook(chain, {TEST_HOOK_FULL}), 0);
    // No file of this spelling exists: only the loaded-module list can answer.
    const std::filesystem::path full(TEST_HOOK_FULL);
    std::string upper = full.filename().string();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // On a file system that ignores case the upper-case path would open directly, and the next
    // check would prove nothing.
    ASSERT_FALSE(std::filesystem::exists(full.parent_path() / upper));
    EXPECT_EQ(AddFrameHook(chain, {(full.parent_path() / upper).string()}), 0);

    // A bare name is a file in the current folder, never a search of the system's folders.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. The checks up to its restoration are
    // EXPECTs, which carry on after a failure, so the old folder is put back for later tests.
    std::filesystem::current_path(full.parent_path());
    EXPECT_EQ(AddFrameHook(chain, {full.filename().string()}), 0);
    std::filesystem::current_path(test::TempDir("hooks-cwd"));
    // The module is loaded and its bare name worked a moment ago, yet from another folder the same
    // name must fail.
    EXPECT_EQ(AddFrameHook(chain, {full.filename().string()}), -1);
    std::filesystem::current_path(previous);
    // Three adds succeeded; the failed one left no entry.
    EXPECT_EQ(chain.Size(), 3u);
}

TEST_F(FrameHooks, TasksMayAddHooksFromSeveralThreads) {
    std::vector<std::thread> threads;
    // One counter for each thread, so none is shared; they are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            // Each thread fills a chain of its own, so what the threads share is the loader and
            // the two modules. The chain releases its 25 hooks when the thread's function ends.
            TFrameHookChain chain;
            for (int i = 0; i < 25; ++i) {
                const char* module = (i % 2) ? TEST_HOOK_FULL : TEST_HOOK_NO_CONFIGURE;
                if (AddFrameHook(chain, {module}) != 0) ++failures[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int count : failures) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace vellasto
