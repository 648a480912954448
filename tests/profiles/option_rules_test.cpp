// Reading the selected texts into option fields: sizes, rates, channels, the conversion
// error, and the choices made where the rules were open (Auto size, letterbox).
#include "profiles/option_rules.h"

#include <gtest/gtest.h>

#include "profiles/profile_conversion_error.h"
#include "profiles/setting_text.h"
#include "profiles/settings_model.h"

namespace vellasto {
namespace {

// The name in brackets is dropped and the blanks go, both around the x and at the end. A size
// without a name works the same way, and an empty text stays empty.
TEST(SettingText, SizesLoseTheirNamesAndBlanks) {
    EXPECT_EQ(NormalizeVideoSize("704 x 576 (4CIF)"), "704x576");
    EXPECT_EQ(NormalizeVideoSize("352 x 288 (CIF)"), "352x288");
    EXPECT_EQ(NormalizeVideoSize("320 x 240 "), "320x240");
    EXPECT_EQ(NormalizeVideoSize("1920 x 1072"), "1920x1072");
    EXPECT_EQ(NormalizeVideoSize(""), "");
    // The model's own function of that name must follow the same rule.
    EXPECT_EQ(SettingsModel::NormalizeVideoSize("128 x 96 (SQCIF)"), "128x96");
}

// "Auto" is matched whatever its case and outer blanks, and gives "25". Other texts keep their
// number exactly as written: "15.0" is not shortened to "15". An empty text stays empty and does
// not count as "Auto".
TEST(SettingText, FrameRates) {
    EXPECT_EQ(FrameRateText("Auto"), "25");
    EXPECT_EQ(FrameRateText(" AUTO "), "25");
    EXPECT_EQ(FrameRateText("23.976 fps [NTSC]"), "23.976");
    EXPECT_EQ(FrameRateText("25 fps [PAL]"), "25");
    EXPECT_EQ(FrameRateText("59.94 fps"), "59.94");
    EXPECT_EQ(FrameRateText("15.0 fps"), "15.0");
    EXPECT_EQ(FrameRateText(""), "");
}

TEST(SettingText, DecimalIntegers) {
    EXPECT_EQ(ReadDecimalInteger("000"), 0);
    EXPECT_EQ(ReadDecimalInteger("384000"), 384000);
    EXPECT_EQ(ReadDecimalInteger("-5"), -5);
    EXPECT_EQ(ReadDecimalInteger("+7"), 7);
    // Blanks, fractions, hex, trailing letters, a lone sign and a double sign are refused.
    // 2147483648 is one more than a 32-bit int can hold, so overflow is an error too and does not
    // wrap.
    for (const char* bad : {"", "1.5", "12a", " 12", "0x10", "+", "-", "+-3", "2147483648"}) {
        SCOPED_TRACE(bad);
        try {
            ReadDecimalInteger(bad);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test through the framework.
            ADD_FAILURE() << "accepted";
        } catch (const ProfileConversionError& error) {
            // The message quotes the refused text unchanged, so an empty input shows as two quotes
            // with nothing between them.
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

// Builds the selected texts by hand, so a rule can be run without a SettingsModel. The default
// extension "MP4" neither switches video off nor forces mono, which leaves those effects to the
// tests that pass another one.
FormatSelections Selections(const char* videoBitrate, const char* audioBitrate,
                            const char* samplingRate, const char* channels = "Stereo",
                            const char* ext = "MP4") {
    FormatSelections s;
    s.VideoCodec = "MPEG4";
    s.VideoSize = "320 x 240 (QVGA)";
    s.VideoBitrate = videoBitrate;
    s.AudioCodec = "mp3";
    s.AudioBitrate = audioBitrate;
    s.SamplingRate = samplingRate;
    s.AudioChannels = channels;
    s.OutputExt = ext;
    return s;
}

TEST(OptionRules, RatesPerRule) {
    struct Case {
        OptionRule rule;
        const char* audioBitrate;
        int expected;
    };
    // The generic rule goes by the unit: "10200 bps" gives 10200 and "128 Kbps" gives 128000. The
    // other two ignore it. The AMR phone rule takes the number as it is, so "12 Kbps" gives 12,
    // and the AAC device rule multiplies by 1000, so "12200 bps" gives 12200000. Their formats
    // must therefore list bitrates in the matching unit.
    const Case cases[] = {
        {OptionRule::Generic, "10200 bps", 10200},  {OptionRule::Generic, "128 Kbps", 128000},
        {OptionRule::AmrPhone, "10200 bps", 10200}, {OptionRule::AacDevice, "128 Kbps", 128000},
        {OptionRule::AmrPhone, "12 Kbps", 12},      {OptionRule::AacDevice, "12200 bps", 12200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audioBitrate);
        TOutputOptions options;
        // The two blanks in "384  Kbps" and "8000  bps" are deliberate input: the number has to be
        // read correctly in front of them under each of the three rules.
        ApplyOptionRule(c.rule, Selections("384  Kbps", c.audioBitrate, "8000  bps"), options);
        EXPECT_EQ(options.AudioBitrate, c.expected);
        EXPECT_EQ(options.VideoBitrate, 384000);
        EXPECT_EQ(options.AudioSampleRate, 8000);
    }
}

TEST(OptionRules, ChannelsPerRule) {
    TOutputOptions generic;
    ApplyGenericOptions(Selections("512 Kbps", "64 Kbps", "44100 Hz", "Mono"), generic);
    EXPECT_EQ(generic.AudioChannels, 1);
    TOutputOptions phone;
    ApplyAmrPhoneOptions(Selections("512 Kbps", "7400 bps", "8000  bps", "Stereo"), phone);
    // The phone rule writes mono although "Stereo" was selected.
    EXPECT_EQ(phone.AudioChannels, 1);
    TOutputOptions device;
    ApplyAacDeviceOptions(Selections("512 Kbps", "64 Kbps", "44100 Hz", "Mono"), device);
    EXPECT_EQ(device.AudioChannels, 1);
    // Applied to the record that already holds 1, so the rule must write the count for stereo as
    // well and not just for mono.
    ApplyAacDeviceOptions(Selections("512 Kbps", "64 Kbps", "44100 Hz", "Stereo"), device);
    EXPECT_EQ(device.AudioChannels, 2);
    // 3GP and 3G2 extensions force mono under the generic rule too (BlackBerry 3GP).
    TOutputOptions blackberry;
    ApplyGenericOptions(Selections("128 Kbps", "4750 bps", "8000  Hz", "Stereo", "3GP"),
                        blackberry);
    EXPECT_EQ(blackberry.AudioChannels, 1);
}

TEST(OptionRules, VideoIsSwitchedOffByExtension) {
    for (const char* ext : {"AAC", "AU", "MP2", "MP3", "WAV", "WMA", "RA", "M4A", "OGG", "AMR"}) {
        TOutputOptions options;
        // The selections name a video codec, size and bitrate each time, so the extension alone
        // decides whether video is switched off.
        ApplyGenericOptions(Selections("512 Kbps", "64 Kbps", "44100 Hz", "Stereo", ext), options);
        EXPECT_TRUE(options.DisableVideo) << ext;
    }
    for (const char* ext : {"ASF", "MP4", "AVI", "3GP"}) {
        TOutputOptions options;
        ApplyGenericOptions(Selections("512 Kbps", "64 Kbps", "44100 Hz", "Stereo", ext), options);
        EXPECT_FALSE(options.DisableVideo) << ext;
    }
}

TEST(OptionRules, ConversionErrorLeavesTheRecordUntouched) {
    SettingsModel model;
    ASSERT_TRUE(model.SelectOutputFormat("MP4 - MPEG4 Video (*.mp4)"));
    // Without a selected item there is no sampling rate text to convert, and that makes the rule
    // throw.
    model.ComboSamplingRate.SetItemIndex(ComboModel::kNoSelection);
    TOutputOptions options;
    options.FrameRate = model.ReadFrameRate();
    EXPECT_THROW(model.ApplyFormatOptions(options), ProfileConversionError);
    // The codec and the video bitrate had good selections, yet neither may show up in the record:
    // a rule writes all its fields or none. The "25" was stored by the test itself before the call
    // and has to survive.
    EXPECT_EQ(options.VideoCodec, "");
    EXPECT_EQ(options.VideoBitrate, -1);
    EXPECT_EQ(options.FrameRate, "25");

    // An empty audio bitrate under the generic and AMR phone rules fails too.
    ASSERT_TRUE(model.SelectOutputFormat("3GP - Mobile Video Format (*.3gp)"));
    // Cleared after the format is chosen, since choosing a format selects a bitrate again.
    model.ComboAudioBitrate.Clear();
    EXPECT_THROW(model.ApplyFormatOptions(options), ProfileConversionError);
    // The AAC device rule reads an empty audio bitrate as 0.
    ASSERT_TRUE(model.SelectOutputFormat("iPod (*.mp4)"));
    model.ComboAudioBitrate.Clear();
    model.ApplyFormatOptions(options);
    EXPECT_EQ(options.AudioBitrate, 0);
}

TEST(OptionRules, OriginalAndAutoSizesKeepTheSourceSize) {
    SettingsModel model;
    for (const char* format : {"Archos AV500/GMini402 (*.avi)", "Creative Zen Vision (*.avi)",
                               "iRiver PMP100 (*.avi)", "Archos AV700 (*.avi)"}) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(model.SelectOutputFormat(format));
        ASSERT_TRUE(model.ComboVideoSize.SelectText("Auto"));
        TOutputOptions options;
        // The source size is passed in, but "Auto" must not copy it into the record. An empty
        // FrameSize is what keeps the source's size.
        model.ApplyFormatOptions(options, 640, 352);
        EXPECT_EQ(options.FrameSize, "");
        EXPECT_EQ(options.VideoCodec, "mpeg4");
    }
    ASSERT_TRUE(model.SelectOutputFormat("AVI - DivX Video (*.avi)"));
    ASSERT_EQ(model.ComboVideoSize.Text(), "Original Video Size");
    // Letterbox needs a frame to fit the picture into. With the original size there is none, so no
    // bars are added even though the source size is known.
    model.ComboLetterBox.SelectText("LetterBox");
    TOutputOptions options;
    model.ApplyFormatOptions(options, 640, 352);
    EXPECT_EQ(options.FrameSize, "");
    EXPECT_EQ(options.PadTop, -1);
}

// One source picture fitted into one format's frame. Bars are expected on one axis, and the pads
// of the other axis stay at -1, not 0.
struct LetterBoxCase {
    const char* format;
    const char* size;  // size item to select, or nullptr for the format's default
    // An aspect of 0, 0 means that the shape is taken from the pixel counts.
    int sourceWidth, sourceHeight, aspectNum, aspectDen;
    const char* frameSize;
    int padTop, padBottom, padLeft, padRight;
    const char* aspect;
};

TEST(LetterBox, ScalesInsideTheFrameAndPadsWithBlackBars) {
    // The picture is scaled to touch the frame on one axis, and the other side is rounded to an
    // even number. For iPhone, 320 * 320 / 240 = 426.7 becomes 426, and the 54 columns left are
    // split into 26 and 28. For PSP, 208 * 320 / 240 = 277.3 becomes 278, and the 90 left become
    // 44 and 46. Apple TV uses 16:9, so 640 * 9 / 16 = 360 rows, with 60 above and below.
    const LetterBoxCase cases[] = {
        // 16:9 source into 4:3 frames: bars above and below.
        {"MPEG-1 Movie (*.mpg)", nullptr, 640, 360, 0, 0, "320x180", 30, 30, -1, -1, "320:240"},
        {"iPod (*.mp4)", nullptr, 1280, 720, 0, 0, "320x180", 30, 30, -1, -1, "320:240"},
        // The display aspect overrides the pixel count (anamorphic PAL 16:9).
        {"Apple TV (*.mp4)", nullptr, 720, 576, 16, 9, "640x360", 60, 60, -1, -1, "640:480"},
        // 4:3 source into a wide frame: bars left and right.
        {"iPhone (*.mp4)", nullptr, 320, 240, 0, 0, "426x320", -1, -1, 26, 28, "480:320"},
        {"3GP - Mobile Video Format (*.3gp)", nullptr, 352, 240, 0, 0, "176x120", 12, 12, -1, -1,
         "176:144"},
        // Uneven split: both bars stay even, the first not the larger.
        {"PSP Video (*.mp4)", nullptr, 320, 240, 0, 0, "278x208", -1, -1, 44, 46, "368:208"},
    };
    for (const LetterBoxCase& c : cases) {
        SCOPED_TRACE(c.format);
        SettingsModel model;
        ASSERT_TRUE(model.SelectOutputFormat(c.format));
        if (c.size != nullptr) {
            ASSERT_TRUE(model.ComboVideoSize.SelectText(c.size));
        }
        ASSERT_TRUE(model.ComboLetterBox.SelectText("LetterBox"));
        TOutputOptions options;
        model.ApplyFormatOptions(options, c.sourceWidth, c.sourceHeight, c.aspectNum, c.aspectDen);
        EXPECT_EQ(options.FrameSize, c.frameSize);
        EXPECT_EQ(options.PadTop, c.padTop);
        EXPECT_EQ(options.PadBottom, c.padBottom);
        EXPECT_EQ(options.PadLeft, c.padLeft);
        EXPECT_EQ(options.PadRight, c.padRight);
        EXPECT_EQ(options.PadColor, 0);
        // The aspect describes the whole frame with its bars, not the scaled picture: "480:320"
        // for a picture of 426x320.
        EXPECT_EQ(options.FrameAspectRatio, c.aspect);
        // The -1 needs its own test, because -1 % 2 is -1 in C++ and not 0.
        for (int pad : {options.PadTop, options.PadBottom, options.PadLeft, options.PadRight}) {
            EXPECT_TRUE(pad == -1 || pad % 2 == 0) << pad;
        }
    }
}

TEST(LetterBox, SameShapeUnknownSourceOrNoneStretchAsBefore) {
    struct Case {
        const char* letterBox;
        int width, height;
    };
    // For 642x480 the height in a frame 320 wide is 320 * 480 / 642 = 239.3, which rounds to the
    // even 240, so there is nothing to pad. The 640x360 source would get bars, but the choice is
    // "None".
    const Case cases[] = {
        {"LetterBox", 640, 480},  // same shape as 320x240
        {"LetterBox", 642, 480},  // off by less than one even step
        {"LetterBox", 0, 0},      // source not known
        {"None", 640, 360},       // the choice is off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.letterBox);
        SettingsModel model;
        ASSERT_TRUE(model.SelectOutputFormat("WMV - Windows Media Video (*.wmv)"));
        ASSERT_TRUE(model.ComboLetterBox.SelectText(c.letterBox));
        TOutputOptions options;
        model.ApplyFormatOptions(options, c.width, c.height);
        // The full frame size is written without pads or aspect, so the picture is stretched to
        // fill it.
        EXPECT_EQ(options.FrameSize, "320x240");
        EXPECT_EQ(options.PadTop, -1);
        EXPECT_EQ(options.PadLeft, -1);
        EXPECT_EQ(options.FrameAspectRatio, "");
    }
}

}  // namespace
}  // namespace vellasto
