/*
 * Checks cropping, padding, deinterlacing and the BGR bitmap on pictures small enough to work out
 * each expected sample by hand. Yuv420 owns the planes as vectors and hands out a TPictureView
 * that merely points into them, so the picture must outlive its view. A helper works through the
 * views, and the test then looks at the vectors or at the moved pointers. Unsupported formats and
 * sizes are expected to return -1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"
#include "transcoder/video/bgr_bitmap.h"
#include "transcoder/video/deinterlace.h"
#include "transcoder/video/picture_geometry.h"

namespace vellasto {
namespace {

// A YUV 4:2:0 picture in plain vectors, each sample its own value for checking.
struct Yuv420 {
    int w, h;
    std::vector<uint8_t> y, u, v;
    // The plane sizes use the members w and h, which are declared before the vectors and so are
    // set first. Samples start at 0.
    Yuv420(int width, int height) : w(width), h(height), y(w * h), u(w * h / 4), v(w * h / 4) {}
    TPictureView View() {
        TPictureView p;
        p.data[0] = y.data();
        p.data[1] = u.data();
        p.data[2] = v.data();
        p.linesize[0] = w;
        p.linesize[1] = p.linesize[2] = w / 2;
        return p;
    }
};

class VideoHelpers : public ::testing::Test {
protected:
    void SetUp() override { test::RequireCodecLibraries(); }
};

TEST_F(VideoHelpers, CropShiftsEveryPlaneByItsSubsampling) {
    Yuv420 pic(16, 8);
    TPictureView src = pic.View(), crop;
    // The offsets are top, then left: luma moves 2 * 16 + 4 = 36 bytes, chroma half as far both
    // ways, 1 * 8 + 2 = 10.
    ASSERT_EQ(CropPictureView(crop, src, AV_PIX_FMT_YUV420P, 2, 4), 0);
    EXPECT_EQ(crop.data[0], pic.y.data() + 2 * 16 + 4);
    EXPECT_EQ(crop.data[1], pic.u.data() + 1 * 8 + 2);
    EXPECT_EQ(crop.data[2], pic.v.data() + 1 * 8 + 2);
    EXPECT_EQ(crop.linesize[0], 16);
    // Odd offsets do not fall on chroma samples of 4:2:0.
    EXPECT_EQ(CropPictureView(crop, src, AV_PIX_FMT_YUV420P, 1, 0), -1);
    // Packed formats step over whole pixels.
    std::vector<uint8_t> bgr(16 * 8 * 3);
    TPictureView packed;
    packed.data[0] = bgr.data();
    packed.linesize[0] = 48;
    ASSERT_EQ(CropPictureView(crop, packed, AV_PIX_FMT_BGR24, 1, 3), 0);
    // One row of 48 bytes plus 3 pixels of 3 bytes.
    EXPECT_EQ(crop.data[0], bgr.data() + 48 + 9);
    // This format packs eight pixels into a byte and is refused even at offset 0.
    EXPECT_EQ(CropPictureView(crop, packed, AV_PIX_FMT_MONOWHITE, 0, 0), -1);
}

TEST_F(VideoHelpers, PadPaintsBordersAndCopiesTheInside) {
    Yuv420 src(4, 4), dst(8, 8);
    for (auto& s : src.y) s = 200;
    for (auto& s : src.u) s = 90;
    TPictureView sv = src.View(), dv = dst.View();
    const int color[3] = {16, 128, 129};
    // 8 x 8 is the size with borders: 8 - 2 - 2 = 4 matches the source. Chroma borders are half as
    // wide, 1 sample.
    ASSERT_EQ(PadPicture(dv, &sv, 8, 8, AV_PIX_FMT_YUV420P, 2, 2, 2, 2, color), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = y >= 2 && y < 6 && x >= 2 && x < 6;
            EXPECT_EQ(dst.y[y * 8 + x], inside ? 200 : 16) << x << "," << y;
        }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool inside = y >= 1 && y < 3 && x >= 1 && x < 3;
            EXPECT_EQ(dst.u[y * 4 + x], inside ? 90 : 128);
            // The source's v plane was never filled, so its zeros appear inside the border.
            EXPECT_EQ(dst.v[y * 4 + x], inside ? 0 : 129);
        }
}

TEST_F(VideoHelpers, PadWithoutSourceLeavesTheInsideAlone) {
    Yuv420 dst(8, 8);
    for (auto& s : dst.y) s = 77;
    TPictureView dv = dst.View();
    const int color[3] = {1, 2, 3};
    ASSERT_EQ(PadPicture(dv, nullptr, 8, 8, AV_PIX_FMT_YUV420P, 2, 0, 0, 0, color), 0);
    EXPECT_EQ(dst.y[0], 1);
    // Row 2 is the first below the top border and keeps its old value.
    EXPECT_EQ(dst.y[2 * 8], 77);
    EXPECT_EQ(PadPicture(dv, nullptr, 8, 8, AV_PIX_FMT_RGB24, 2, 0, 0, 0, color), -1);
}

TEST_F(VideoHelpers, DeinterlaceKeepsTopFieldAndFiltersBottomField) {
    Yuv420 src(4, 8), dst(4, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) src.y[y * 4 + x] = (y & 1) ? 200 : 40;  // combed
    TPictureView sv = src.View(), dv = dst.View();
    ASSERT_EQ(DeinterlacePicture(dv, sv, AV_PIX_FMT_YUV420P, 4, 8), 0);
    EXPECT_EQ(dst.y[0], 40);
    // Row 3: (-200 + 4*40 + 2*200 + 4*40 - 200 + 4) >> 3 = 40
    EXPECT_EQ(dst.y[3 * 4], 40);
    // Row 7 (bottom edge): rows 5, 6, 7, 7, 7 -> (-200 + 160 + 400 + 800 - 200 + 4) >> 3 = 120
    EXPECT_EQ(dst.y[7 * 4], 120);
    EXPECT_EQ(DeinterlacePicture(dv, sv, AV_PIX_FMT_YUV420P, 4, 7), -1);
    EXPECT_EQ(DeinterlacePicture(dv, sv, AV_PIX_FMT_RGB24, 4, 8), -1);
    // Working in place is refused: row 3 reads row 1, which may already have been filtered.
    EXPECT_EQ(DeinterlacePicture(sv, sv, AV_PIX_FMT_YUV420P, 4, 8), -1);
}

TEST(VideoBgrBitmap, RowsAreTopFirstAndPaddedToFourBytes) {
    TBgrBitmap bmp(5, 3);
    // 5 pixels take 15 bytes, rounded up to 16.
    EXPECT_EQ(bmp.Stride(), 16);
    EXPECT_EQ(bmp.ScanLine(1) - bmp.ScanLine(0), 16);
    // Byte 14 is the last one of pixel 4, just before the padding byte.
    bmp.ScanLine(2)[14] = 9;
    EXPECT_EQ(bmp.ScanLine(2)[14], 9);
    bmp.SetSize(4, 2);
    EXPECT_EQ(bmp.Stride(), 12);
    EXPECT_EQ(bmp.ScanLine(1)[0], 0);
    {
        TCanvasLock lock(bmp);
        // This second lock needs its own Unlock, while the guard releases the first at the end of
        // the block.
        EXPECT_TRUE(bmp.TryLock());  // the owner may lock again while drawing
        bmp.Unlock();
    }
}

}  // namespace
}  // namespace vellasto
