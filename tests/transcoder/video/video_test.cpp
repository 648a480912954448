// Video output rules on known inputs: the vsync timeline, crop/pad/scale, deinterlacing and
// the custom hook on the 24-bit bitmap.
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <thread>

#include "tests/transcoder/transcode_fixture.h"

namespace vellasto::test {
namespace {

// The rate text goes into both the file name and the filter, so each rate has a fixture of its
// own. The clip lasts two seconds: "12.5" gives 25 pictures and "50" gives 100.
std::string RmAtRate(const std::string& rate) {
    return MakeFixture("rv20_" + rate + "fps.rm", "-f lavfi -i testsrc=size=176x144:rate=" + rate +
                                                      ":duration=2 -c:v rv20 -b:v 300k -an -f rm");
}

// One decoded picture of a file as 8-bit gray, row after row.
std::string GrayPicture(const std::string& path, int index) {
    // The backslash keeps the comma inside the select expression; without it ffmpeg would take the
    // comma as the start of the next filter. The index counts from zero. Callers check the size of
    // the result before they read pixels from it.
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -vf \"select=eq(n\\," +
                   std::to_string(index) + ")\" -frames:v 1 -f rawvideo -pix_fmt gray -",
               &out);
    return out;
}

double MeanOfRows(const std::string& gray, int width, int firstRow, int rows) {
    double sum = 0;
    // The cast to unsigned char matters where char is signed: a white pixel, 255, would otherwise
    // count as -1 and pull the mean down.
    for (int y = firstRow; y < firstRow + rows; ++y)
        for (int x = 0; x < width; ++x)
            sum += static_cast<unsigned char>(gray[static_cast<size_t>(y) * width + x]);
    return sum / (static_cast<double>(width) * rows);
}

// Has the frames counted by decoding them instead of trusting a figure in the header. No answer
// from the probe gives -1, which can't equal a count that a test expects.
int FrameCount(const std::string& path) {
    const auto n = Probe(path, "stream=nb_read_frames -count_frames");
    return n.empty() ? -1 : std::atoi(n[0].c_str());
}

class Video : public ::testing::Test {
protected:
    void SetUp() override { RequireCodecLibraries(); }
};

TEST_F(Video, HalfRateInputIsDuplicatedToTheOutputRate) {
    // The input holds 12.5 x 2 = 25 pictures and the output needs 25 x 2 = 50 frames, so 25 of
    // them must be copies.
    const std::string output = TempDir("dup") + "/out.avi";
    TTaskRunner runner;
    const TRunResult& r =
        runner.Run(RmAtRate("12.5"), output, {{"vcodec", "mpeg4"}, {"r", "25"}, {"v", "3"}});
    ASSERT_FALSE(r.failed) << r.error;
    // 25 pictures 0.08 s apart: each one after the first follows a copy of the one before
    // it, and the last lasts to the end of the 2 s.
    EXPECT_EQ(r.framesDup, 25);
    EXPECT_EQ(r.framesDrop, 0);
    // The counters alone would not show how the copies are spread; this message is for a single
    // copy made at one step.
    EXPECT_TRUE(runner.Logged("*** 1 dup!"));
    EXPECT_EQ(FrameCount(output), 50);
}

// The mirror case of the test above: 50 x 2 = 100 pictures come in and 50 frames go out, so half
// of them must go.
TEST_F(Video, DoubleRateInputDropsEveryOtherPicture) {
    const std::string output = TempDir("drop") + "/out.avi";
    TTaskRunner runner;
    const TRunResult& r =
        runner.Run(RmAtRate("50"), output, {{"vcodec", "mpeg4"}, {"r", "25"}, {"v", "3"}});
    ASSERT_FALSE(r.failed) << r.error;
    // The pictures halfway between two frames give way to the ones on them: 2 s, 50 frames.
    EXPECT_EQ(r.framesDrop, 50);
    EXPECT_EQ(r.framesDup, 0);
    EXPECT_TRUE(runner.Logged("*** drop!"));
    EXPECT_EQ(FrameCount(output), 50);
}

TEST_F(Video, NoSyncKeepsEveryPicture) {
    const std::string output = TempDir("vsync0") + "/out.avi";
    TTaskRunner runner;
    // The method has to be set on the task before Run, which carries out the whole conversion.
    runner.task->SetVideoSyncMethod(0);
    const TRunResult& r = runner.Run(RmAtRate("12.5"), output, {{"vcodec", "mpeg4"}, {"r", "25"}});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.framesDup + r.framesDrop, 0);
    // All 25 pictures come out once each, although two seconds at the requested rate of 25 would
    // hold 50 frames.
    EXPECT_EQ(FrameCount(output), 25);
}

// Works out the size by hand for each step. Cropping takes 144 - 8 - 8 = 128 rows and padding
// makes 144 + 16 + 16 = 176. In the combined case the requested size is that of the picture
// without its borders, so the width is 320 + 16 + 16 = 352, and the cropping does not show in the
// final size.
TEST_F(Video, CropScaleAndPadGiveTheEncoderSize) {
    struct Case {
        const char* name;
        OptionList options;
        int width, height;
    } cases[] = {
        {"crop", {{"croptop", "8"}, {"cropbottom", "8"}}, 176, 128},
        {"scale", {{"s", "352x288"}}, 352, 288},
        {"pad", {{"padtop", "16"}, {"padbottom", "16"}}, 176, 176},
        {"all",
         {{"cropleft", "16"}, {"s", "320x240"}, {"padleft", "16"}, {"padright", "16"}},
         352,
         240},
    };
    for (const Case& c : cases) {
        const std::string output = TempDir(c.name) + "/out.mp4";
        TTaskRunner runner;
        // The options are copied because the case is const and the codec and no-sound options are
        // added to every case.
        OptionList options = c.options;
        options.push_back({"vcodec", "mpeg4"});
        options.push_back({"an", ""});
        const TRunResult& r = runner.Run(SmallRmVideo(), output, options);
        // Opening is checked first, so options refused at that stage are reported with their own
        // message. A failed ASSERT leaves the whole test, not just this case.
        ASSERT_TRUE(r.opened) << c.name << ": " << r.openError;
        ASSERT_FALSE(r.failed) << c.name << ": " << r.error;
        EXPECT_EQ(Probe(output, "stream=width,height"),
                  (std::vector<std::string>{std::to_string(c.width), std::to_string(c.height)}))
            << c.name;
    }
}

// The colour 16777215 is 255 in each of its three bytes, which is white. The low qscale keeps
// compression loss small, so the gray levels stay close to what was drawn.
TEST_F(Video, PadBordersTakeThePadColour) {
    const std::string output = TempDir("padcolor") + "/out.avi";
    TTaskRunner runner;
    const TRunResult& r = runner.Run(SmallRmVideo(), output,
                                     {{"padtop", "16"},
                                      {"padbottom", "16"},
                                      {"padcolor", "16777215"},
                                      {"vcodec", "mpeg4"},
                                      {"qscale", "2"},
                                      {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    const std::string gray = GrayPicture(output, 10);
    // The means index straight into this string, so a missing or short picture has to end the test
    // here.
    ASSERT_EQ(gray.size(), 176u * 176u);
    // The borders are rows 0 to 15 and 160 to 175. Only the outer 12 rows of each are measured,
    // which leaves four rows for the blur that coding causes next to the picture.
    EXPECT_GT(MeanOfRows(gray, 176, 0, 12), 240);  // white border
    EXPECT_GT(MeanOfRows(gray, 176, 164, 12), 240);
    // Rows 40 to 135 lie well inside the picture, which fills rows 16 to 159. This check would
    // catch an output that is white all over.
    EXPECT_LT(MeanOfRows(gray, 176, 40, 96), 200);  // the picture itself
}

TEST_F(Video, DeinterlacedRunProducesAllPictures) {
    const std::string output = TempDir("deint") + "/out.avi";
    TTaskRunner runner;
    const TRunResult& r =
        runner.Run(SmallRmVideo(), output, {{"deinterlace", ""}, {"vcodec", "mpeg4"}, {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    // The log is searched as well, so that a deinterlacing error which did not fail the run would
    // still be noticed.
    EXPECT_FALSE(runner.Logged("deinterlace error."));
    EXPECT_EQ(FrameCount(output), 50);
}

TEST_F(Video, CustomHookDrawsOnTheBitmapRowsTopFirst) {
    const std::string output = TempDir("hook") + "/out.avi";
    TTaskRunner runner;
    int calls = 0;
    int lastNumber = 0;
    // The hook writes to the local counters by reference; they are read only after Run has
    // returned.
    runner.task->FCustomHookProc = [&](TCustomFFmpeg*, TBgrBitmap* bmp, int number, int64_t,
                                       bool& update, bool&) {
        ++calls;
        lastNumber = number;
        // The canvas is locked while the hook runs: nobody else may draw now.
        bool otherThreadLocked = true;
        // The lock is tried from a second thread because the rule is about other threads. The flag
        // starts as true, so the attempt itself must clear it, and join makes sure that it has
        // been written before it is read. A lock obtained after all is given back.
        std::thread([&] {
            otherThreadLocked = bmp->TryLock();
            if (otherThreadLocked) bmp->Unlock();
        }).join();
        EXPECT_FALSE(otherThreadLocked);
        // White band over the top quarter.
        for (int y = 0; y < bmp->Height() / 4; ++y)
            std::fill(bmp->ScanLine(y), bmp->ScanLine(y) + 3 * bmp->Width(), 255);
        // Tells the caller that the bitmap was changed, so that the drawing reaches the output.
        update = true;
    };
    const TRunResult& r =
        runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"qscale", "2"}, {"an", ""}});
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(calls, 50);
    // With 50 calls and a last number of 50, the numbering fits a count that starts at one, not
    // zero.
    EXPECT_EQ(lastNumber, 50);
    const std::string gray = GrayPicture(output, 20);
    ASSERT_EQ(gray.size(), 176u * 144u);
    // The band covers 144 / 4 = 36 rows. Rows 0 to 29 stay clear of its blurred edge, and rows 50
    // to 139 below must not be white, which would also show a bitmap handed over upside down.
    EXPECT_GT(MeanOfRows(gray, 176, 0, 30), 240);
    EXPECT_LT(MeanOfRows(gray, 176, 50, 90), 220);
}

// Neither a hook that asks to stop nor one that throws may harm the conversion. Each half has its
// own runner and folder, so nothing carries over from one to the other.
TEST_F(Video, CustomHookStopAndFailureAreContained) {
    {
        const std::string output = TempDir("hook-stop") + "/out.avi";
        TTaskRunner runner;
        int calls = 0;
        runner.task->FCustomHookProc = [&](TCustomFFmpeg*, TBgrBitmap*, int, int64_t, bool&,
                                           bool& stop) {
            ++calls;
            stop = true;
        };
        const TRunResult& r = runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"an", ""}});
        ASSERT_FALSE(r.failed) << r.error;
        // The stop flag ends the calls to the hook, not the conversion: one call, yet all 50
        // frames are written.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(FrameCount(output), 50);
    }
    {
        const std::string output = TempDir("hook-throw") + "/out.avi";
        TTaskRunner runner;
        runner.task->FCustomHookProc = [&](TCustomFFmpeg*, TBgrBitmap*, int, int64_t, bool&,
                                           bool&) { throw std::runtime_error("brush broke"); };
        const TRunResult& r = runner.Run(SmallRmVideo(), output, {{"vcodec", "mpeg4"}, {"an", ""}});
        ASSERT_FALSE(r.failed) << r.error;
        // The exception's own text must reach the log, while the run goes on to its normal end.
        EXPECT_TRUE(runner.Logged("Error occurs OnCustomHook: brush broke"));
        EXPECT_EQ(FrameCount(output), 50);
    }
}

TEST_F(Video, CopiedVideoRefusesACustomHook) {
    const std::string output = TempDir("copy-hook") + "/out.rm";
    TTaskRunner runner;
    // The hook does nothing, so its mere presence is what causes the refusal.
    runner.task->FCustomHookProc = [](TCustomFFmpeg*, TBgrBitmap*, int, int64_t, bool&, bool&) {};
    const TRunResult& r = runner.Run(SmallRmVideo(), output, {{"vcodec", "copy"}, {"an", ""}});
    // The task opens normally and the clash is reported as a failure of the run, so openError is
    // not the place to look for it.
    ASSERT_TRUE(r.opened) << r.openError;
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
}

}  // namespace
}  // namespace vellasto::test
