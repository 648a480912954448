// Frame-hook plug-ins inside a run: the time ranges and the before-hook decide which
// pictures the plug-ins see. The plug-in is compiled at test time from a few lines of C.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "tests/transcoder/transcode_fixture.h"
#include "transcoder/video/video_prepare.h"

namespace vellasto::test {
namespace {

// Builds (once) a plug-in that whitens the top quarter of the luma plane and counts calls.
std::string PlugIn() {
    // The path is stored only after the compiler has succeeded, so a failed build returns an empty
    // string and a later call tries again.
    static std::string path;
    if (!path.empty()) return path;
    const std::string dir = TempDir("plugin");
    {
        // The inner block closes the stream, which flushes the source to disk before the compiler
        // reads it.
        std::ofstream c(dir + "/whiten.c");
        // Pic must have the same layout as the picture passed to Process, because the plug-in is
        // compiled without the program's headers. The exported Calls is what PlugInCalls looks up.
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

// Opening a library that is already loaded yields the same module, so this reference is the
// counter the running hooks increase. The module is not closed here, which keeps the reference
// valid.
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
        // A skip in SetUp also keeps the test body from running, so the tests can rely on a usable
        // plug-in path.
        if (plugin.empty()) GTEST_SKIP() << "no C compiler for the test plug-in";
    }
    std::string plugin;
};

TEST_F(VideoHooks, TimeRangesChooseThePictures) {
    const std::string output = TempDir("ranges") + "/out.avi";
    TTaskRunner runner;
    runner.task->FHookRanges = {{0, 500000}, {1000000, 1500000}};
    runner.task->ApplyOption("vhook", plugin);
    // The counter belongs to the loaded module and outlives a single run, so it is set to zero
    // right before the conversion.
    PlugInCalls(plugin) = 0;
    const TRunResult& r = runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    // 0.00-0.48 s and 1.00-1.48 s at 25 pictures a second; after 1.5 s the chain is off.
    EXPECT_EQ(PlugInCalls(plugin), 26);
}

TEST_F(VideoHooks, BeforeHookAnswersPerPicture) {
    const std::string output = TempDir("before") + "/out.avi";
    TTaskRunner runner;
    int asked = 0;
    runner.task->FBeforeHookProc = [&](TCustomFFmpeg*, int64_t pts, THookAction& action) {
        ++asked;
        // Pictures are 40 ms apart, so calls 1 to 25 fall in the first second. The odd ones
        // continue, which makes 13 plug-in calls, and the even ones are ignored. Call 26, at 1.00
        // s, answers stop and is the last.
        action = pts < 1000000 ? (asked % 2 ? haContinue : haIgnore) : haStop;
    };
    runner.task->ApplyOption("vhook", plugin);
    PlugInCalls(plugin) = 0;
    const TRunResult& r = runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(asked, 26);                // asked until the first stop answer
    EXPECT_EQ(PlugInCalls(plugin), 13);  // every other picture of the first second
}

// An exception from the callback does not fail the conversion. It is logged, the callback is not
// asked again, and the plug-in sees no picture, including the one being asked about.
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
    // Without ranges or a before-hook, each of the 50 pictures passes through the plug-in.
    EXPECT_EQ(PlugInCalls(plugin), 50);
    std::string gray;
    RunCommand(
        "ffmpeg -nostdin -v error -i '" + output + "' -frames:v 1 -f rawvideo -pix_fmt gray -",
        &gray);
    // One gray frame is one byte per pixel.
    ASSERT_EQ(gray.size(), 176u * 144u);
    double top = 0;
    // The plug-in whitens 144 / 4 = 36 rows. Averaging just the first 30 stays clear of the edge,
    // where lossy coding blurs. The cast matters because a signed char would turn 255 into -1.
    for (int i = 0; i < 176 * 30; ++i) top += static_cast<unsigned char>(gray[i]);
    EXPECT_GT(top / (176 * 30), 240);
}

// The preparer alone, pictures in: which pictures the hooks see and what state they leave.
FramePtr SmallPicture() {
    FramePtr frame(ff::av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) throw std::runtime_error("no frame");
    // Rows are filled one at a time because linesize may be larger than the width. The custom hook
    // test looks for this 100 in a picture that was left alone.
    for (int y = 0; y < 16; ++y) std::fill_n(frame->data[0] + y * frame->linesize[0], 16, 100);
    return frame;
}

TEST(VideoPreparer, HookRangesFollowThePictureTimes) {
    RequireCodecLibraries();
    struct Case {
        const char* name;
        std::vector<int64_t> times;  // microseconds, one picture each
        // At 600000, past the first range but before the second, the index is still 0. It becomes
        // 1 with the picture at 1200000 and stays 1 after the last range.
        int rangeIndex;
        // Turns false once a picture lies beyond the end of the last range, and a gap between
        // ranges leaves it true.
        bool pluginsActive;
        std::vector<bool> prepared;  // the picture went through the hook buffer
    };
    // Prepare reports that a picture went through the hook buffer even if the chain is empty, so
    // no plug-in is needed. The settings hold a pointer to this object, which therefore lives
    // outside the loop.
    const TFrameHookChain noPlugins;
    const std::vector<Case> cases = {
        {"inside the first range", {0, 400000}, 0, true, {true, true}},
        {"between ranges", {600000}, 0, true, {false}},
        {"second range", {600000, 1200000}, 1, true, {false, true}},
        {"after the last range", {1200000, 1600000, 1700000}, 1, false, {true, false, false}},
    };
    for (const Case& c : cases) {
        // Range index and frame number carry over from picture to picture, so each case starts
        // with its own preparer.
        TVideoPreparer preparer;
        TVideoPrepareSettings settings;
        settings.UsePlugins = true;
        settings.Plugins = &noPlugins;
        settings.Ranges = {{0, 500000}, {1000000, 1500000}};
        preparer.Start(std::move(settings));
        for (size_t i = 0; i < c.times.size(); ++i) {
            FramePtr picture = SmallPicture();
            EXPECT_EQ(preparer.Prepare(c.times[i], picture.get()), c.prepared[i])
                << c.name << " picture " << i;
        }
        EXPECT_EQ(preparer.RangeIndex(), c.rangeIndex) << c.name;
        EXPECT_EQ(preparer.PluginsActive(), c.pluginsActive) << c.name;
        // Pictures outside the ranges are counted too.
        EXPECT_EQ(preparer.FrameNumber(), static_cast<int>(c.times.size())) << c.name;
    }
}

TEST(VideoPreparer, CustomHookDrawsUntilItAsksToStop) {
    RequireCodecLibraries();
    TVideoPreparer preparer;
    TVideoPrepareSettings settings;
    std::vector<int> numbers;
    // The hook draws on a BGR bitmap and answers through its two references: update asks for the
    // drawing to be taken back into the picture, stop ends further calls. Numbers start at 1.
    settings.CustomHook = [&](TBgrBitmap* bitmap, int number, int64_t, bool& update, bool& stop) {
        numbers.push_back(number);
        for (int y = 0; y < bitmap->Height(); ++y)
            std::fill_n(bitmap->ScanLine(y), bitmap->Width() * 3, 255);
        update = true;
        // Stopping takes effect after the current picture: number 2 is still drawn and returned as
        // prepared, and the third keeps its luma of 100.
        stop = number == 2;
    };
    std::vector<std::string> log;
    settings.Log = [&](int, const std::string& line) { log.push_back(line); };
    preparer.Start(std::move(settings));
    for (int i = 0; i < 3; ++i) {
        FramePtr picture = SmallPicture();
        const bool prepared = preparer.Prepare(i * 40000, picture.get());
        EXPECT_EQ(prepared, i < 2) << i;
        // White drawn on the bitmap comes back as bright luma in the picture's own format.
        if (prepared) {
            EXPECT_GT(picture->data[0][0], 200) << i;
        } else {
            EXPECT_EQ(picture->data[0][0], 100) << i;
        }
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace vellasto::test
