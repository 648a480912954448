/*
 * Checks how option records and option text turn into settings on a TCustomFFmpeg. The fixture
 * holds one task, one output record, one input record and the messages the task logs. A test fills
 * a record, applies it, then reads the task's fields or the codec option contexts kept per media
 * type. Task and record keep their state between calls inside a test, so cases that need a clean
 * start reset the task and initialise the record again before filling it. The tests also pin the
 * order of work: option text goes first, the fields follow, and the first refused field throws
 * before later ones are applied.
 */
#include "engine/option_translation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "engine/option_records/option_records.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

class OptionTranslation : public ::testing::Test {
public:  // the table rows of the field test read the fixture
    void SetUp() override {
        test::RequireCodecLibraries();
        task.Reset();
        // Only the message text is kept and the other arguments are dropped, so a test can match
        // wording and nothing else.
        task.FLogProc = [this](TCustomFFmpeg*, int, const std::string& msg) { log.push_back(msg); };
        InitOutputOptions(out);
        InitInputOptions(in);
    }

    int64_t VideoOption(const char* name) { return IntOption(AVMEDIA_TYPE_VIDEO, name); }
    int64_t AudioOption(const char* name) { return IntOption(AVMEDIA_TYPE_AUDIO, name); }
    int64_t IntOption(AVMediaType kind, const char* name) {
        // av_opt_get_int leaves the value untouched when it fails, so an unknown option name or an
        // absent context comes back as -12345 and cannot be taken for a real 0.
        int64_t value = -12345;
        ff::av_opt_get_int(task.FCodecOpts[kind].get(), name, 0, &value);
        return value;
    }
    bool Logged(const std::string& part) const {
        // A part of a line is enough for a match, so tests need not pin a whole message.
        for (const auto& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    TCustomFFmpeg task;
    std::vector<std::string> log;
    TOutputOptions out;
    TInputOptions in;
};

TEST_F(OptionTranslation, AFreshRecordWithCodecsAndSizeChangesOnlyThoseAndThePadColour) {
    // The baseline is a second task that is only reset. Comparing with it keeps the test valid
    // when a default changes, as long as applying the record leaves that field alone.
    TCustomFFmpeg fresh;
    fresh.Reset();
    out.VideoCodec = "mpeg4";
    out.AudioCodec = "mp2";
    out.FrameSize = "320x240";
    ApplyOutputOptions(task, out);

    EXPECT_EQ(task.FVideoCodecName, "mpeg4");
    EXPECT_EQ(task.FAudioCodecName, "mp2");
    EXPECT_EQ(task.FFrameWidth, 320);
    EXPECT_EQ(task.FFrameHeight, 240);
    // 16 is the luma of video black and 128 is neutral chroma. The colour is written even though
    // this test never fills PadColor.
    EXPECT_EQ(task.FPadColor, (std::array<int, 3>{16, 128, 128}));  // video black from colour 0
    EXPECT_EQ(task.FVideoSyncMethod, -1);

    // Codecs and size travel in task fields of their own, so no named option may be recorded for
    // them.
    EXPECT_TRUE(task.FOptNames.empty());
    EXPECT_EQ(task.FOutputFormat, fresh.FOutputFormat);
    EXPECT_EQ(task.FAudioVolume, fresh.FAudioVolume);
    EXPECT_EQ(task.FAudioChannels, fresh.FAudioChannels);
    EXPECT_EQ(task.FAudioSampleRate, fresh.FAudioSampleRate);
    EXPECT_EQ(task.FAudioSyncMethod, fresh.FAudioSyncMethod);
    EXPECT_EQ(task.FAudioDisable, 0);
    EXPECT_EQ(task.FVideoDisable, 0);
    EXPECT_EQ(task.FSubtitleDisable, 0);
    // Flags of 0 or 1 add up to 0 only if both are 0, so one check covers the pair.
    EXPECT_EQ(task.FAudioStreamCopy + task.FVideoStreamCopy, 0);
    EXPECT_EQ(task.FFrameRate.num, fresh.FFrameRate.num);
    EXPECT_EQ(task.FFrameAspectRatio, fresh.FFrameAspectRatio);
    EXPECT_EQ(
        task.FFrameTopBand + task.FFrameBottomBand + task.FFrameLeftBand + task.FFrameRightBand, 0);
    EXPECT_EQ(task.FFramePadTop + task.FFramePadBottom + task.FFramePadLeft + task.FFramePadRight,
              0);
    EXPECT_EQ(task.FMuxMaxDelay, fresh.FMuxMaxDelay);
    EXPECT_EQ(task.FMuxPreload, fresh.FMuxPreload);
    EXPECT_EQ(task.FRecordingTime, fresh.FRecordingTime);
    EXPECT_EQ(task.FTotalDuration, -1);
    EXPECT_EQ(task.FRecTimestamp, 0);
    EXPECT_FALSE(task.FCopyTS);
    EXPECT_EQ(task.FVideoCodecTag + task.FAudioCodecTag, 0u);
    EXPECT_TRUE(task.FTitle.empty() && task.FGenre.empty() && task.FAlbum.empty());
    EXPECT_EQ(task.FYear + task.FTrack, 0);
    EXPECT_EQ(task.FHookRanges.size(), 0u);
    EXPECT_FALSE(task.FCustomHookProc);
    EXPECT_FALSE(task.FBeforeHookProc);
    EXPECT_EQ(VideoOption("b"), IntOption(AVMEDIA_TYPE_VIDEO, "b"));
    EXPECT_TRUE(log.empty());
}

// Each field reaches its transcoder field; a table so that every row of the record is walked.
TEST_F(OptionTranslation, EveryFieldReachesTheTranscoder) {
    using Fill = std::function<void(TOutputOptions&)>;
    using Check = std::function<void(OptionTranslation&)>;
    // The lambdas capture nothing: fill is handed the record and check the fixture, so a row
    // depends on nothing but its arguments. A new field of the record needs a row here to be
    // covered.
    const struct {
        const char* field;
        Fill fill;
        Check check;
    } kRows[] = {
        {"FileFormat", [](auto& o) { o.FileFormat = "avi"; },
         [](auto& t) {
             // A fatal assertion inside a lambda leaves only that lambda. It guards the pointer
             // read on the next line, and the loop still goes on to the remaining rows.
             ASSERT_TRUE(t.task.FOutputFormat);
             EXPECT_STREQ(t.task.FOutputFormat->name, "avi");
         }},
        {"PacketSize", [](auto& o) { o.PacketSize = 2324; },
         [](auto& t) { EXPECT_EQ(t.task.FFormatOpts->packet_size, 2324u); }},
        {"MuxDelay", [](auto& o) { o.MuxDelay = 1.5f; },
         [](auto& t) { EXPECT_FLOAT_EQ(t.task.FMuxMaxDelay, 1.5f); }},
        {"MuxPreload", [](auto& o) { o.MuxPreload = 0.25f; },
         [](auto& t) { EXPECT_FLOAT_EQ(t.task.FMuxPreload, 0.25f); }},
        {"AudioCodec copy", [](auto& o) { o.AudioCodec = "copy"; },
         [](auto& t) { EXPECT_EQ(t.task.FAudioStreamCopy, 1); }},
        {"DisableAudio", [](auto& o) { o.DisableAudio = true; },
         [](auto& t) { EXPECT_EQ(t.task.FAudioDisable, 1); }},
        {"AudioVolume 0", [](auto& o) { o.AudioVolume = 0; },
         [](auto& t) { EXPECT_EQ(t.task.FAudioVolume, 0); }},
        {"AudioChannels", [](auto& o) { o.AudioChannels = 1; },
         [](auto& t) { EXPECT_EQ(t.task.FAudioChannels, 1); }},
        {"AudioSampleRate", [](auto& o) { o.AudioSampleRate = 22050; },
         [](auto& t) { EXPECT_EQ(t.task.FAudioSampleRate, 22050); }},
        {"AudioBitrate", [](auto& o) { o.AudioBitrate = 64000; },
         [](auto& t) { EXPECT_EQ(t.AudioOption("b"), 64000); }},
        {"AudioBitrateTolerance", [](auto& o) { o.AudioBitrateTolerance = 7000; },
         [](auto& t) { EXPECT_EQ(t.AudioOption("bt"), 7000); }},
        {"AudioLanguage", [](auto& o) { o.AudioLanguage = "eng"; },
         [](auto& t) { EXPECT_EQ(t.task.FAudioLanguage, "eng"); }},
        {"AudioSyncMethod", [](auto& o) { o.AudioSyncMethod = 1; },
         [](auto& t) { EXPECT_EQ(t.task.FAudioSyncMethod, 1); }},
        {"AudioTag", [](auto& o) { o.AudioTag = "mp4a"; },
         [](auto& t) { EXPECT_EQ(t.task.FAudioCodecTag, MKTAG('m', 'p', '4', 'a')); }},
        {"VideoCodec copy", [](auto& o) { o.VideoCodec = "copy"; },
         [](auto& t) {
             // "copy" is a request for stream copy and not a codec name, so it sets the flag and
             // the name stays empty.
             EXPECT_EQ(t.task.FVideoStreamCopy, 1);
             EXPECT_TRUE(t.task.FVideoCodecName.empty());
         }},
        {"DisableVideo", [](auto& o) { o.DisableVideo = true; },
         [](auto& t) { EXPECT_EQ(t.task.FVideoDisable, 1); }},
        {"FrameRate", [](auto& o) { o.FrameRate = "30000/1001"; },
         [](auto& t) {
             // The rate is kept as the exact fraction; rounding it to 29.97 would lose the 1001.
             EXPECT_EQ(t.task.FFrameRate.num, 30000);
             EXPECT_EQ(t.task.FFrameRate.den, 1001);
         }},
        {"FrameAspectRatio", [](auto& o) { o.FrameAspectRatio = "16:9"; },
         [](auto& t) { EXPECT_NEAR(t.task.FFrameAspectRatio, 16.0 / 9, 1e-4); }},
        // Crops come after the size and are checked against it.
        {"FrameSize and crops",
         [](auto& o) {
             o.FrameSize = "320x240";
             o.CropTop = 40;
             o.CropBottom = 20;
             o.CropLeft = 8;
             o.CropRight = 12;
         },
         [](auto& t) {
             // The crops are taken off the stored size: 240 - 40 - 20 = 180 lines and 320 - 8 - 12
             // = 300 columns. The bands are also kept in fields of their own.
             EXPECT_EQ(t.task.FFrameHeight, 180);
             EXPECT_EQ(t.task.FFrameWidth, 300);
             EXPECT_EQ(t.task.FFrameTopBand, 40);
             EXPECT_EQ(t.task.FFrameRightBand, 12);
         }},
        {"Pads",
         [](auto& o) {
             // Pads are accepted without a frame size. Four different values make two swapped
             // sides fail the check.
             o.PadTop = 2;
             o.PadBottom = 4;
             o.PadLeft = 6;
             o.PadRight = 8;
         },
         [](auto& t) {
             EXPECT_EQ(t.task.FFramePadTop, 2);
             EXPECT_EQ(t.task.FFramePadBottom, 4);
             EXPECT_EQ(t.task.FFramePadLeft, 6);
             EXPECT_EQ(t.task.FFramePadRight, 8);
         }},
        {"PadColor", [](auto& o) { o.PadColor = 16711680; },  // blue in this byte order
         [](auto& t) {
             // 16711680 is 0xFF0000, with blue in the high byte. In video range, Y is 16 + 0.098 *
             // 255 = 41, U is 128 + 0.439 * 255 = 240 and V is 128 - 0.071 * 255 = 110, each
             // rounded.
             EXPECT_EQ(t.task.FPadColor, (std::array<int, 3>{41, 240, 110}));
         }},
        {"GroupPictureSize", [](auto& o) { o.GroupPictureSize = 15; },
         [](auto& t) { EXPECT_EQ(t.VideoOption("g"), 15); }},
        {"VideoBitrate", [](auto& o) { o.VideoBitrate = 800000; },
         [](auto& t) { EXPECT_EQ(t.VideoOption("b"), 800000); }},
        {"VideoMaxRate", [](auto& o) { o.VideoMaxRate = 1150000; },
         [](auto& t) { EXPECT_EQ(t.VideoOption("maxrate"), 1150000); }},
        {"VideoMinRate", [](auto& o) { o.VideoMinRate = 100000; },
         [](auto& t) { EXPECT_EQ(t.VideoOption("minrate"), 100000); }},
        {"VideoBitrateTolerance", [](auto& o) { o.VideoBitrateTolerance = 4000; },
         [](auto& t) { EXPECT_EQ(t.VideoOption("bt"), 4000); }},
        {"VideoBufferSize", [](auto& o) { o.VideoBufferSize = 327680; },
         [](auto& t) { EXPECT_EQ(t.VideoOption("bufsize"), 327680); }},
        {"VideoSyncMethod", [](auto& o) { o.VideoSyncMethod = 2; },
         [](auto& t) { EXPECT_EQ(t.task.FVideoSyncMethod, 2); }},
        {"VideoTag", [](auto& o) { o.VideoTag = "XVID"; },
         [](auto& t) { EXPECT_EQ(t.task.FVideoCodecTag, MKTAG('X', 'V', 'I', 'D')); }},
        {"DisableSubtitle", [](auto& o) { o.DisableSubtitle = true; },
         [](auto& t) { EXPECT_EQ(t.task.FSubtitleDisable, 1); }},
        {"SubtitleLanguage", [](auto& o) { o.SubtitleLanguage = "fre"; },
         [](auto& t) { EXPECT_EQ(t.task.FSubtitleLanguage, "fre"); }},
        {"CopyTimestamps", [](auto& o) { o.CopyTimestamps = true; },
         [](auto& t) { EXPECT_TRUE(t.task.FCopyTS); }},
        {"RecordingTime", [](auto& o) { o.RecordingTime = 30000; },
         [](auto& t) {
             // The record counts milliseconds. FRecordingTime takes microseconds, 30000 * 1000,
             // while FTotalDuration keeps the milliseconds as given.
             EXPECT_EQ(t.task.FRecordingTime, 30000000);
             EXPECT_EQ(t.task.FTotalDuration, 30000);
         }},
        {"Year and Track",
         [](auto& o) {
             o.Year = 1999;
             o.Track = 7;
         },
         [](auto& t) {
             EXPECT_EQ(t.task.FYear, 1999);
             EXPECT_EQ(t.task.FTrack, 7);
         }},
        {"Metadata texts",
         [](auto& o) {
             SetFixedText(o.Title, "T");
             SetFixedText(o.Author, "A");
             SetFixedText(o.Copyright, "C");
             SetFixedText(o.Comment, "N");
             SetFixedText(o.Album, "L");
             SetFixedText(o.Genre, "G");
         },
         [](auto& t) {
             EXPECT_EQ(t.task.FTitle, "T");
             EXPECT_EQ(t.task.FAuthor, "A");
             EXPECT_EQ(t.task.FCopyright, "C");
             EXPECT_EQ(t.task.FComment, "N");
             EXPECT_EQ(t.task.FAlbum, "L");
             EXPECT_EQ(t.task.FGenre, "G");
         }},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.field);
        // Both sides start afresh for each row. Without this, the values of earlier rows, such as
        // a disabled stream or a codec set to "copy", would still be in the record and be applied
        // again.
        task.Reset();
        InitOutputOptions(out);
        row.fill(out);
        ApplyOutputOptions(task, out);
        row.check(*this);
    }
}

TEST_F(OptionTranslation, ZeroBitratesAreSkippedAndTinyOnesSetWithoutTheLowBitrateWarning) {
    // A bitrate of 0 counts as not given: no option is recorded, so the codec context keeps its
    // own value.
    out.VideoBitrate = 0;
    out.AudioBitrate = 0;
    ApplyOutputOptions(task, out);
    EXPECT_TRUE(task.FOptNames.empty());

    // No reset is needed here, as the pass with zeros recorded no option. 1 is the smallest
    // bitrate above the skipped 0.
    out.VideoBitrate = 1;
    out.AudioBitrate = 1;
    ApplyOutputOptions(task, out);
    EXPECT_EQ(VideoOption("b"), 1);
    EXPECT_EQ(AudioOption("b"), 1);
    EXPECT_FALSE(Logged("WARNING")) << (log.empty() ? "" : log.front());
}

TEST_F(OptionTranslation, OptionTextComesBeforeTheFields) {
    // The text and the fields disagree on codec and size, and the fields win because they are
    // applied later: libx264 replaces mpeg4 and 320 replaces 640. The bitrate appears only in the
    // text, so its 800000 must survive the untouched VideoBitrate field.
    out.ExtraOptions = "vcodec=mpeg4\r\nb=800000\ns=640x480\n";
    out.VideoCodec = "libx264";
    out.FrameSize = "320x240";
    ApplyOutputOptions(task, out);
    EXPECT_EQ(task.FVideoCodecName, "libx264");
    EXPECT_EQ(VideoOption("b"), 800000);
    EXPECT_EQ(task.FFrameWidth, 320);
}

TEST_F(OptionTranslation, OptionTextLinesAcceptEveryLineBreakAndKeepBlanksInNames) {
    // The lone carriage return between "an" and "sn" must split them, or neither name would be
    // found. Empty lines and lines of blanks are passed over without an exception.
    ApplyOptionText(task, "  \r\nvn\r\nan\rsn\ncopyts\n\n ");
    EXPECT_EQ(task.FVideoDisable, 1);
    EXPECT_EQ(task.FAudioDisable, 1);
    EXPECT_EQ(task.FSubtitleDisable, 1);
    EXPECT_TRUE(task.FCopyTS);

    TCustomFFmpeg other;
    other.Reset();
    // The blank before or after the name is not trimmed, so neither " vcodec" nor "vcodec " sets
    // the codec, and neither throws.
    ApplyOptionText(other, "title=a=b\n vcodec=mpeg4\nvcodec =mpeg4");
    EXPECT_EQ(other.FTitle, "a=b");  // the value is everything after the first "="
    EXPECT_TRUE(other.FVideoCodecName.empty());
}

TEST_F(OptionTranslation, TheFirstRefusedFieldEndsTheTranslation) {
    // The width 641 is odd, which is refused. The title and the hook ranges are valid in
    // themselves and serve to show that the translation stopped at the size.
    out.FrameSize = "641x480";
    SetFixedText(out.Title, "after the size");
    out.HookTimeRanges = "0-5000";
    try {
        ApplyOutputOptions(task, out);
        FAIL() << "no exception";
    } catch (const FFMpegException& e) {
        EXPECT_STREQ(e.what(), "Frame size must be a multiple of 2");
    }
    EXPECT_TRUE(task.FTitle.empty());
    EXPECT_EQ(task.FHookRanges.size(), 0u);
}

TEST_F(OptionTranslation, HookFlagsBindHandlersOrReadTheRanges) {
    TOutputHookHandlers hooks;
    int customCalls = 0;
    int beforeCalls = 0;
    hooks.CustomHook = [&](TCustomFFmpeg*, TBgrBitmap*, int, int64_t, bool&, bool&) {
        ++customCalls;
    };
    hooks.BeforeHook = [&](TCustomFFmpeg*, int64_t, THookAction&) { ++beforeCalls; };
    // The later range is written first and a blank follows the comma, so the last part of the test
    // also covers sorting and trimming.
    out.HookTimeRanges = "60000-65000, 0-5000";

    // With both flags set and ranges given, the custom hook alone is bound. The parts below take
    // away one flag at a time to show the order: custom hook, before hook, then ranges.
    out.CustomHook = true;
    out.BeforeHook = true;
    ApplyOutputOptions(task, out, hooks);
    ASSERT_TRUE(task.FCustomHookProc);
    EXPECT_FALSE(task.FBeforeHookProc);
    EXPECT_EQ(task.FHookRanges.size(), 0u);
    bool update = false, stop = false;
    // The null bitmap does no harm because this handler only counts its calls.
    task.FCustomHookProc(&task, nullptr, 0, 0, update, stop);
    EXPECT_EQ(customCalls, 1);

    task.Reset();
    // The handler is cleared by hand, so the checks below see only what the next translation binds
    // and do not rest on what Reset clears.
    task.FCustomHookProc = nullptr;
    out.CustomHook = false;
    ApplyOutputOptions(task, out, hooks);
    ASSERT_TRUE(task.FBeforeHookProc);
    EXPECT_FALSE(task.FCustomHookProc);
    EXPECT_EQ(task.FHookRanges.size(), 0u);

    task.Reset();
    task.FBeforeHookProc = nullptr;
    out.BeforeHook = false;
    // The handlers are still passed in, but with both flags off they are not bound, and the ranges
    // are read instead.
    ApplyOutputOptions(task, out, hooks);
    EXPECT_FALSE(task.FBeforeHookProc);
    ASSERT_EQ(task.FHookRanges.size(), 2u);
    // The ranges come out sorted by start and in microseconds: "0-5000" is 0 to 5000000.
    EXPECT_EQ(task.FHookRanges[0].Start, 0);
    EXPECT_EQ(task.FHookRanges[0].Stop, 5000000);
    EXPECT_EQ(task.FHookRanges[1].Start, 60000000);
    EXPECT_EQ(task.FHookRanges[1].Stop, 65000000);
}

TEST_F(OptionTranslation, TimestampNowADateOrNothing) {
    ApplyOutputOptions(task, out);  // default -1.0
    EXPECT_EQ(task.FRecTimestamp, 0);

    out.Timestamp = 0;
    // A timestamp of 0 stands for the current time. The clock may tick during the call, so the
    // result is held between a reading before and one after.
    const int64_t before = std::time(nullptr);
    ApplyOutputOptions(task, out);
    EXPECT_GE(task.FRecTimestamp, before);
    EXPECT_LE(task.FRecTimestamp, std::time(nullptr));

    // The whole part counts days from 1899-12-30. 43831 is 2020-01-01, 14 days more give the 15th,
    // and the fraction .5 is noon.
    out.Timestamp = 43845.5;  // 2020-01-15 12:00 local
    ApplyOutputOptions(task, out);
    struct tm local {};
    // struct tm counts years from 1900 and months from 0, so 120 and 0 mean January 2020; mktime
    // reads the fields as local time.
    local.tm_year = 120;
    local.tm_mon = 0;
    local.tm_mday = 15;
    local.tm_hour = 12;
    local.tm_isdst = 0;
    EXPECT_EQ(task.FRecTimestamp, static_cast<int64_t>(std::mktime(&local)));
}

TEST_F(OptionTranslation, InputRecordAppliesTextFormatStartAndProgram) {
    in.ExtraOptions = "re";
    in.FileFormat = "rm";
    // Milliseconds again: 1500 must arrive as 1500000 microseconds.
    in.StartTime = 1500;
    in.ProgramID = 3;
    ApplyInputOptions(task, in);
    EXPECT_EQ(task.FRateEmu, 1);
    ASSERT_TRUE(task.FInputFormat);
    EXPECT_STREQ(task.FInputFormat->name, "rm");
    EXPECT_EQ(task.FStartTime, 1500000);
    EXPECT_EQ(task.FProgramID, 3);

    TCustomFFmpeg other;
    other.Reset();
    TInputOptions defaults;
    InitInputOptions(defaults);
    // A start of 0 with the other fields at their defaults must leave the task at zero, with no
    // input format forced on it.
    defaults.StartTime = 0;
    ApplyInputOptions(other, defaults);
    EXPECT_EQ(other.FStartTime, 0);
    EXPECT_EQ(other.FProgramID, 0);
    EXPECT_EQ(other.FInputFormat, nullptr);

    // An unknown format name is an error; it is not quietly dropped in favour of detecting the
    // format.
    in.FileFormat = "no-such-format";
    EXPECT_THROW(ApplyInputOptions(other, in), FFMpegException);
}

TEST_F(OptionTranslation, VcdTargetWithAutomaticNormFollowsThe25FpsInput) {
    task.SetVerbose(1);
    // The input is opened before the options are applied, because an automatic norm takes its
    // decision from the frame rate found there.
    ASSERT_TRUE(task.OpenInputFile(test::SmallRmVideo())) << task.FLastError;
    out.TargetType = 1;
    out.TargetNorm = 0;
    out.TargetDefaultNorm = 2;  // would pick NTSC if the rate did not decide
    ApplyOutputOptions(task, out);
    EXPECT_EQ(task.FFrameWidth, 352);
    EXPECT_EQ(task.FFrameHeight, 288);
    // Multiplying crosswise compares the fractions by value, so 25/1 and 25000/1000 would both
    // pass.
    EXPECT_EQ(task.FFrameRate.num * 1, task.FFrameRate.den * 25);
    EXPECT_TRUE(Logged("Assuming") && Logged("for target."));
}

TEST_F(OptionTranslation, TargetNormsAndDefaultNorms) {
    // The first two rows pair the asked norm with the opposite default, so a height taken from the
    // wrong one would show.
    const struct {
        int norm, defaultNorm;
        int height;
    } kCases[] = {
        {1, 2, 288},  // PAL asked
        {2, 1, 240},  // NTSC asked
        {7, 1, 288},  // other values are automatic; 15 fps does not decide: the default norm
        {0, 5, 240},  // a default norm other than 1 is NTSC
    };
    for (const auto& c : kCases) {
        task.Reset();
        InitOutputOptions(out);
        out.TargetType = 1;
        out.TargetNorm = c.norm;
        out.TargetDefaultNorm = c.defaultNorm;
        // 15 belongs to neither norm, so an automatic choice has to fall back on the default norm.
        out.FrameRate = "15";
        ApplyOutputOptions(task, out);
        EXPECT_EQ(task.FFrameHeight, c.height) << c.norm << "/" << c.defaultNorm;
    }
    // Automatic with no frame rate at all cannot decide.
    task.Reset();
    // Initialising the record also drops the "15" left by the last case; with that rate the
    // default norm would decide.
    InitOutputOptions(out);
    out.TargetType = 1;
    EXPECT_THROW(ApplyOutputOptions(task, out), FFMpegException);
}

}  // namespace
}  // namespace vellasto
