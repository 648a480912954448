// The task option records: their "not given" defaults and the fixed metadata arrays.
#include "engine/option_records/option_records.h"

#include <gtest/gtest.h>

#include <string>

namespace vellasto {
namespace {

// The fields are given other values first, so the checks prove that the initialiser writes them
// and does not rely on a fresh record. A few fields, such as FileFormat and MuxPreload, are
// checked without having been changed.
TEST(OptionRecords, InitialisersRestoreEveryDefault) {
    TInputOptions input;
    input.FileName = "a.rm";
    input.StartTime = 5;
    input.ProgramID = 2;
    input.ExtraOptions = "x=1";
    InitInputOptions(input);
    EXPECT_EQ(input.FileName, "");
    EXPECT_EQ(input.FileFormat, "");
    EXPECT_EQ(input.StartTime, -1);
    EXPECT_EQ(input.ProgramID, -1);
    EXPECT_EQ(input.ExtraOptions, "");

    TOutputOptions output;
    output.VideoBitrate = 1;
    output.MuxDelay = 2.0f;
    output.DisableAudio = true;
    output.PadRight = 8;
    output.Timestamp = 3.0;
    SetFixedText(output.Title, "title");
    SetFixedText(output.Genre, "genre");
    output.TargetDefaultNorm = 2;
    InitOutputOptions(output);
    EXPECT_EQ(output.VideoBitrate, -1);
    EXPECT_EQ(output.MuxDelay, -1.0f);
    EXPECT_EQ(output.MuxPreload, -1.0f);
    EXPECT_FALSE(output.DisableAudio);
    EXPECT_EQ(output.PadRight, -1);
    EXPECT_EQ(output.PadColor, 0);
    EXPECT_EQ(output.AudioSyncMethod, 0);
    EXPECT_EQ(output.VideoSyncMethod, -1);
    EXPECT_EQ(output.Timestamp, -1.0);
    EXPECT_EQ(output.TargetType, 0);
    EXPECT_EQ(output.TargetNorm, 0);
    // This default is 1, unlike the 0 of its two neighbours and the -1 of most number fields here.
    EXPECT_EQ(output.TargetDefaultNorm, 1);
    // Looks at every character, not just the first, so no tail of the old text may stay behind the
    // ending zero.
    for (char c : output.Title) {
        ASSERT_EQ(c, '\0');
    }
    for (char c : output.Genre) {
        ASSERT_EQ(c, '\0');
    }
}

TEST(OptionRecords, FixedTextIsCutToLeaveItsEndingZero) {
    TOutputOptions output;
    // The array holds 32 characters. Of the 40 given, 31 are kept and the last place goes to the
    // zero.
    SetFixedText(output.Genre, std::string(40, 'g'));
    EXPECT_EQ(FixedText(output.Genre), std::string(31, 'g'));
    EXPECT_EQ(output.Genre.back(), '\0');

    SetFixedText(output.Comment, "short");
    EXPECT_EQ(FixedText(output.Comment), "short");
    // Writing an empty text over "short" must remove the old text, not leave it in place.
    SetFixedText(output.Comment, "");
    EXPECT_EQ(FixedText(output.Comment), "");

    // A full array without a zero is read whole, never past its end.
    output.Genre.fill('x');
    EXPECT_EQ(FixedText(output.Genre), std::string(32, 'x'));
}

}  // namespace
}  // namespace vellasto
