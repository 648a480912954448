// Frame-hook plug-ins inside a run: the time ranges and the before-hook decide which
// pictures the plug-ins see. The plug-in is compiled at test time from a few lines of C.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "tests/transcoder/transcode_fixture.h"

namespace vellasto::test {
namespace {

// Builds (once) a plug-in that whitens the top quarter of the luma plane and counts calls.
std::string PlugIn() {
    static std::string path;
    if (!path.empty()) return path;
    const std::string dir = TempDir("plugin");
    {
        std::ofstream c(dir + "/whiten.c");
        c << "#include <stdint.h>\n"
             "typedef struct { uint8_t* data[4]; int linesize[4]; } Pic;\n"
             "int Calls = 0;\n"
             "int Configure(void** ctx, int argc, char** argv) { (void)argc; (void)argv; *ctx = 0; "
             "return 0; }\n"
             "void Process(void* ctx, Pic* p, int fmt, int w, int h, int64_t pts) {\n"
             "  (void)ctx; (void)fmt; (void)pts; ++Calls;\n"
             "  for (int y = 0; y < h / 4; ++y) for (int x = 0; x < w; ++x)\n"
             "    p->data[0][y * p->linesize[0] + x] = 255;\n"
             "}\n";
    }
    if (RunCommand("cc -shared -fPIC -o '" + dir + "/whiten.so' '" + dir + "/whiten.c' 2>&1") != 0)
        return {};
    path = dir + "/whiten.so";
    return path;
}

int& PlugInCalls(const std::string& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW);
    if (!module) throw std::runtime_error("plug-in not loadable");
    return *static_cast<int*>(dlsym(module, "Calls"));
}

class VideoHooks : public ::testing::Test {
protected:
    void SetUp() override {
        RequireCodecLibraries();
        plugin = PlugIn();
        if (plugin.empty()) GTEST_SKIP() << "no C compiler for the test plug-in";
    }
    std::string plugin;
};

TEST_F(VideoHooks, TimeRangesChooseThePictures) {
    const std::string output = TempDir("ranges") + "/out.avi";
    TTaskRunner runner;
    runner.task->FHookRanges = {{0, 500000}, {1000000, 1500000}};
    runner.task->ApplyOption("vhook", plugin);
    PlugInCalls(plugin) = 0;
    const TRunResult& r = runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    // 0.00-0.48 s and 1.00-1.48 s at 25 pictures a second; after 1.5 s the chain is off.
    EXPECT_EQ(PlugInCalls(plugin), 26);
    EXPECT_EQ(runner.task->FHookRangeIndex, 1);
    EXPECT_FALSE(runner.task->FUsingVHook);
}

TEST_F(VideoHooks, BeforeHookAnswersPerPicture) {
    const std::string output = TempDir("before") + "/out.avi";
    TTaskRunner runner;
    int asked = 0;
    runner.task->FBeforeHookProc = [&](TCustomFFmpeg*, int64_t pts, THookAction& action) {
        ++asked;
        action = pts < 1000000 ? (asked % 2 ? haContinue : haIgnore) : haStop;
    };
    runner.task->ApplyOption("vhook", plugin);
    PlugInCalls(plugin) = 0;
    const TRunResult& r = runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(asked, 26);                // asked until the first stop answer
    EXPECT_EQ(PlugInCalls(plugin), 13);  // every other picture of the first second
}

TEST_F(VideoHooks, BeforeHookFailureStopsThePlugIns) {
    const std::string output = TempDir("before-throw") + "/out.avi";
    TTaskRunner runner;
    int asked = 0;
    runner.task->FBeforeHookProc = [&](TCustomFFmpeg*, int64_t, THookAction&) {
        ++asked;
        throw std::runtime_error("no answer");
    };
    runner.task->ApplyOption("vhook", plugin);
    PlugInCalls(plugin) = 0;
    const TRunResult& r = runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(PlugInCalls(plugin), 0);
    EXPECT_TRUE(runner.Logged("Error occurs OnBeforeHook: no answer"));
}

TEST_F(VideoHooks, PlugInChangesReachTheOutput) {
    const std::string output = TempDir("plugin-out") + "/out.avi";
    TTaskRunner runner;
    runner.task->ApplyOption("vhook", plugin);
    PlugInCalls(plugin) = 0;
    const TRunResult& r =
        runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"qscale", "2"}, {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(PlugInCalls(plugin), 50);
    std::string gray;
    RunCommand(
        "ffmpeg -nostdin -v error -i '" + output + "' -frames:v 1 -f rawvideo -pix_fmt gray -",
        &gray);
    ASSERT_EQ(gray.size(), 176u * 144u);
    double top = 0;
    for (int i = 0; i < 176 * 30; ++i) top += static_cast<unsigned char>(gray[i]);
    EXPECT_GT(top / (176 * 30), 240);
}

}  // namespace
}  // namespace vellasto::test
