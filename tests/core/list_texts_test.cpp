/*
 * Checks the texts shown in the file list's columns, the table behind the volume track bar and the
 * list model itself. The text functions turn raw numbers into display strings and answer with a
 * blank, "Unknown" or a default ratio when a value is missing or unusable. The model tests pin the
 * column layout, then change rows by index and confirm that an index out of range changes nothing.
 */
#include "app/core/list_texts.h"

#include <gtest/gtest.h>

#include "app/core/file_list.h"
#include "app/core/volume_levels.h"

namespace vellasto {
namespace {

TEST(FormatDuration, WritesAtLeastTwoDigitsPerPart) {
    EXPECT_EQ(FormatDuration(3725, ":"), "01:02:05");
    // Hours are not carried into days: 360000 / 3600 = 100, and the hours part simply grows to
    // three digits.
    EXPECT_EQ(FormatDuration(360000, ":"), "100:00:00");
    EXPECT_EQ(FormatDuration(0, ":"), "00:00:00");
    EXPECT_EQ(FormatDuration(59, "-"), "00-00-59");
}

TEST(ColumnTexts, DurationFromMicroseconds) {
    EXPECT_EQ(DurationText(2'999'999), "00:00:02");  // truncated
    EXPECT_EQ(DurationText(0), "00:00:00");
    EXPECT_EQ(DurationText(999'999), "00:00:00");
    EXPECT_EQ(DurationText(INT64_MIN), "Unknown");  // the library's no-value marker
    // Other negative values count as unknown too, not just the marker.
    EXPECT_EQ(DurationText(-5'000'000), "Unknown");
}

TEST(ColumnTexts, FrameRateRoundedToTwoDecimals) {
    struct Case {
        int num, den;
        const char* text;
    };
    // Trailing zeros are dropped, so 25/1 is "25". 24000/1001 = 23.976 rounds up to "23.98", while
    // 1/8 = 0.125 lies exactly halfway and goes to the even digit, "0.12". A zero rate is still a
    // number, but a zero denominator gives a blank.
    const Case cases[] = {{25, 1, "25"}, {30000, 1001, "29.97"}, {24000, 1001, "23.98"},
                          {15, 1, "15"}, {2997, 100, "29.97"},   {1, 8, "0.12"},
                          {0, 1, "0"},   {25, 0, " "},           {0, 0, " "}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameRateText(true, c.num, c.den), c.text) << c.num << "/" << c.den;
    EXPECT_EQ(FrameRateText(false, 25, 1), " ");
}

TEST(ColumnTexts, VideoSize) {
    EXPECT_EQ(VideoSizeText(true, 640, 480), "640x480");
    EXPECT_EQ(VideoSizeText(false, 640, 480), " ");
}

TEST(ColumnTexts, AspectRatioFromTheVideoSizeColumn) {
    struct Case {
        const char* size;
        const char* ratio;
    };
    // The ratio keeps up to four decimals: 640 / 352 = 1.81818 becomes "1.8182", and 720 / 576
    // stays "1.25". Text without two usable numbers, or with a height of 0, falls back to 4:3,
    // written "1.3333", so a row without video still yields a ratio.
    const Case cases[] = {{"640x480", "1.3333"}, {"720x576", "1.25"},     {"640x352", "1.8182"},
                          {"2x1", "2"},          {" ", "1.3333"},         {"", "1.3333"},
                          {"176x144", "1.2222"}, {"640x0", "1.3333"},     {"axb", "1.3333"},
                          {"640", "1.3333"},     {" 320x240 ", "1.3333"}, {"1x3", "0.3333"}};
    for (const Case& c : cases)
        EXPECT_EQ(AspectRatioFromVideoSize(c.size), c.ratio) << '"' << c.size << '"';
}

TEST(VolumeLevels, TrackBarTable) {
    ASSERT_EQ(kVolumeLevels.size(), 11u);
    // The labels rise evenly by 20% but the volumes don't: the last step goes from 450 to 600, and
    // 0% is 1, not 0. The volume 255 sits at position 5, labelled 100%.
    const int volumes[] = {1, 50, 100, 150, 200, 255, 300, 350, 400, 450, 600};
    for (int position = 0; position <= 10; ++position) {
        EXPECT_EQ(kVolumeLevels[position].Label, std::to_string(position * 20) + "%");
        EXPECT_EQ(kVolumeLevels[position].OutputVolume, volumes[position]);
    }
    EXPECT_EQ(VolumeLevelAt(kVolumePositionDefault).OutputVolume, 255);
    // Positions outside 0 to 10 are clamped to the nearest end, so a stray value can't read past
    // the table.
    EXPECT_STREQ(VolumeLevelAt(99).Label, "200%");
    EXPECT_STREQ(VolumeLevelAt(-1).Label, "0%");
}

TEST(FileListModel, ColumnsAndRowOperations) {
    // The order matters as much as the words: the model addresses cells by column, so moving a
    // caption would put texts under the wrong heading.
    const char* captions[] = {"Video File Name", "Video Size", "FrameRate", "Duration",
                              "Output",          "Progress",   "Frames"};
    const int widths[] = {310, 90, 80, 60, 65, 57, 60};
    for (size_t i = 0; i < kListColumns.size(); ++i) {
        EXPECT_STREQ(kListColumns[i].Caption, captions[i]);
        EXPECT_EQ(kListColumns[i].Width, widths[i]);
        EXPECT_EQ(kListColumns[i].Alignment,
                  i == 0 ? ColumnAlignment::Left : ColumnAlignment::Centre);
    }

    FileList list;
    int notifications = 0;
    // Each Add has to report exactly once: three rows, three calls.
    list.SetListener([&](FileList::Change, int) { ++notifications; });
    for (const char* name : {"/a.rm", "/b.rm", "/c.rm"}) {
        FileRow row;
        row.Caption = name;
        list.Add(row);
    }
    EXPECT_EQ(notifications, 3);
    EXPECT_TRUE(list.Row(1).Checked);  // rows come checked
    list.SetAllChecked(false);
    EXPECT_FALSE(list.Row(2).Checked);
    list.SetText(1, lcProgress, "Done");
    list.SetColumnOfAllRows(lcOutput, "AVI");
    EXPECT_EQ(list.Text(0, lcOutput), "AVI");
    EXPECT_EQ(list.Text(1, lcProgress), "Done");
    list.Delete(0);
    // The rows below a deleted one move up, so an index kept from before now means another row:
    // "/b.rm" went from 1 to 0.
    EXPECT_EQ(list.Row(0).Caption, "/b.rm");
    list.Delete(7);  // no such row: nothing
    list.SetText(9, lcProgress, "x");
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace vellasto
