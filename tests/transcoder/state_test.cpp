// Transcoder state and life cycle: defaults, Reset/Cleanup, the generic named-option path,
// FindCodec with its alias table, ParseTimeText.
#include <gtest/gtest.h>

#include "codecs/codec_libraries.h"
#include "tests/support/test_media.h"
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/codec_aliases.h"
#include "transcoder/options/legacy_option_names.h"

namespace vellasto {
namespace {

// The object is only constructed here and no library is loaded first, so the constructor alone
// supplies these values. A changed default has to be changed here as well.
TEST(TranscoderState, CreateSetsTheDefaultsOfTheOptionModel) {
    TCustomFFmpeg t;
    EXPECT_EQ(t.FReportInterval, 500000);
    EXPECT_EQ(t.FTotalDuration, -1);
    EXPECT_FALSE(t.FRunning);
    EXPECT_FALSE(t.FTerminated);
    EXPECT_EQ(t.FFramePixFmt, -1);
    EXPECT_EQ(t.FPadColor, (std::array<int, 3>{16, 128, 128}));
    // This is the largest 32-bit signed int in each of the three slots, so an untouched transcoder
    // stops at no practical frame count.
    EXPECT_EQ(t.FMaxFrames, (std::array<int, 3>{2147483647, 2147483647, 2147483647}));
    EXPECT_EQ(t.FFrameRate.num, 0);
    EXPECT_EQ(t.FFrameRate.den, 0);
    EXPECT_EQ(t.FAudioSampleRate, 44100);
    EXPECT_EQ(t.FAudioChannels, 2);
    EXPECT_FLOAT_EQ(t.FAudioQScale, -99999.0f);
    EXPECT_EQ(t.FAudioVolume, 256);
    EXPECT_EQ(t.FVideoSyncMethod, -1);
    EXPECT_EQ(t.FTopFieldFirst, -1);
    EXPECT_EQ(t.FIntraDcPrecision, 8);
    EXPECT_EQ(t.FLoopOutput, -1);
    EXPECT_FLOAT_EQ(t.FMuxPreload, 0.5f);
    EXPECT_FLOAT_EQ(t.FMuxMaxDelay, 0.7f);
    EXPECT_FLOAT_EQ(t.FDtsDeltaThreshold, 10.0f);
    EXPECT_FLOAT_EQ(t.FAudioDriftThreshold, 0.1f);
    EXPECT_EQ(t.FRecordingTime, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(t.FVerbose, 1);
    EXPECT_EQ(t.FThreadCount, 1);
    EXPECT_EQ(t.FSwsFlags, 4);
    EXPECT_EQ(t.FHookPixFmt, 3);
    // Create allocates no library object.
    for (const auto& opts : t.FCodecOpts) EXPECT_EQ(opts, nullptr);
    EXPECT_EQ(t.FFormatOpts, nullptr);
    EXPECT_EQ(t.FSwsOpts, nullptr);
}

// Reset and Cleanup need the bound libraries to allocate and free their objects. Without them
// Reset returns before it touches even plain fields.
TEST(TranscoderState, ResetBeforeTheLibrariesAreBoundChangesNothing) {
    // Each test runs in a process of its own: nothing is bound here.
    ASSERT_FALSE(CodecLibrariesLoaded());
    TCustomFFmpeg t;
    // 5 differs from the constructor's 1, so a Reset that wrote the defaults would show up in the
    // check below.
    t.FVerbose = 5;
    t.Reset();
    EXPECT_EQ(t.FVerbose, 5);
    EXPECT_EQ(t.FFormatOpts, nullptr);
    t.Cleanup();  // also a no-op
}

TEST(TranscoderState, ResetAllocatesTheOptionObjectsAndCleanupMayRunTwice) {
    test::RequireCodecLibraries();
    TCustomFFmpeg t;
    // Both fields are moved off their defaults first, so the checks after Reset prove that it
    // wrote them back.
    t.FFrameWidth = 640;
    t.FRunning = true;
    t.Reset();
    EXPECT_EQ(t.FFrameWidth, 0);
    EXPECT_FALSE(t.FRunning);
    for (int kind = 0; kind < kCodecOptKinds; ++kind) {
        // The assert stops the test on a null entry, because the next line dereferences it.
        ASSERT_NE(t.FCodecOpts[kind], nullptr) << kind;
        // The array index is the media type itself, which lets other code pick an entry with
        // AVMEDIA_TYPE_VIDEO or AVMEDIA_TYPE_AUDIO directly.
        EXPECT_EQ(t.FCodecOpts[kind]->codec_type, kind);
    }
    EXPECT_NE(t.FFormatOpts, nullptr);
    EXPECT_NE(t.FSwsOpts, nullptr);
    // A codec name and one recorded option give Cleanup something to clear. Otherwise the two
    // empty checks below would hold from the start.
    t.SetVideoCodec("mpeg4");
    t.SetNamedOption("g", "12");
    t.Cleanup();
    EXPECT_EQ(t.FFormatOpts, nullptr);
    EXPECT_TRUE(t.FOptNames.empty());
    EXPECT_TRUE(t.FVideoCodecName.empty());
    // The second call finds the option objects already null and must cope with that.
    t.Cleanup();
}

// The libraries are bound before Reset, since Reset does nothing without them and the tests would
// then read through null option objects.
class NamedOptions : public ::testing::Test {
protected:
    void SetUp() override {
        test::RequireCodecLibraries();
        t.Reset();
    }
    // Reads an option back through the library by its name, independently of how SetNamedOption
    // stored it. An unknown name fails the expectation but lets the test go on with 0.
    int64_t Int(int kind, const char* name) {
        int64_t value = 0;
        EXPECT_GE(ff::av_opt_get_int(t.FCodecOpts[kind].get(), name, 0, &value), 0) << name;
        return value;
    }
    TCustomFFmpeg t;
};

TEST_F(NamedOptions, CodecOptionLandsOnTheVideoDefaultsAndIsRecorded) {
    EXPECT_TRUE(t.SetNamedOption("g", "33"));
    EXPECT_EQ(Int(AVMEDIA_TYPE_VIDEO, "g"), 33);
    EXPECT_EQ(t.FOptNames, std::vector<std::string>{"g"});
    EXPECT_EQ(t.FOptNames.size(), 1u);
    // Duplicates are kept.
    t.SetNamedOptionInt("g", 34);
    // FOptNames is a log in call order: setting "g" a second time overwrites the value but appends
    // another entry.
    EXPECT_EQ(t.FOptNames, (std::vector<std::string>{"g", "g"}));
}

// A leading v or a picks the video or audio defaults and the rest is the option's name, so "abt"
// is audio "bt". The log keeps the name without its prefix.
TEST_F(NamedOptions, PrefixedNamesReachTheirKindsOption) {
    EXPECT_TRUE(t.SetNamedOption("vb", "800000"));
    EXPECT_EQ(Int(AVMEDIA_TYPE_VIDEO, "b"), 800000);
    EXPECT_TRUE(t.SetNamedOption("abt", "12345"));
    EXPECT_EQ(Int(AVMEDIA_TYPE_AUDIO, "bt"), 12345);
    EXPECT_EQ(t.FOptNames, (std::vector<std::string>{"b", "bt"}));
}

// Blanks count as empty for both name and value. A rejected call returns false and leaves no entry
// in the log, even when the name itself is valid, as with "g".
TEST_F(NamedOptions, UnknownOrEmptyNamesAreIgnored) {
    EXPECT_FALSE(t.SetNamedOption("no_such_option_here", "1"));
    EXPECT_FALSE(t.SetNamedOption(" ", "1"));
    EXPECT_FALSE(t.SetNamedOption("g", "  "));
    EXPECT_TRUE(t.FOptNames.empty());
}

TEST_F(NamedOptions, ContainerAndScalerOptionsAreFoundAfterTheCodecs) {
    EXPECT_TRUE(t.SetNamedOption("packetsize", "2324"));
    EXPECT_EQ(t.FFormatOpts->packet_size, 2324u);
    EXPECT_TRUE(t.SetNamedOption("sws_flags", "bilinear"));
    // Zero is not SWS_BILINEAR, so a lookup that fails and leaves the variable alone is still
    // caught by the comparison.
    int64_t flags = 0;
    ff::av_opt_get_int(t.FSwsOpts.get(), "sws_flags", 0, &flags);
    EXPECT_EQ(flags, SWS_BILINEAR);
}

// Three detours end in the same log: a renamed option is recorded under its current name, while
// muxer and encoder private options are kept as name and value pairs in their own lists.
TEST_F(NamedOptions, OldNamesAndPrivateOptionsStillArrive) {
    EXPECT_TRUE(t.SetNamedOption("gop", "15"));  // today "g"
    EXPECT_EQ(Int(AVMEDIA_TYPE_VIDEO, "g"), 15);
    EXPECT_TRUE(t.SetNamedOption("muxrate", "1411200"));  // the MPEG muxer's own option
    ASSERT_EQ(t.FFormatPrivateOpts.size(), 1u);
    EXPECT_EQ(t.FFormatPrivateOpts[0].Value, "1411200");
    // The flag inside the value becomes the option: "+SCAN_OFFSET" is stored, in lower case, as
    // the private option "scan_offset", and the log shows that name instead of "flags".
    EXPECT_TRUE(t.SetNamedOption("flags", "+SCAN_OFFSET"));  // the mpeg2video encoder's own
    ASSERT_EQ(t.FCodecPrivateOpts.size(), 1u);
    EXPECT_EQ(t.FCodecPrivateOpts[0].Name, "scan_offset");
    EXPECT_EQ(t.FOptNames, (std::vector<std::string>{"g", "muxrate", "scan_offset"}));
    // A row that maps a name to itself would rename nothing. Wrapping one side in std::string
    // compares the text and not two pointers.
    for (const auto& row : LegacyOptionNames()) EXPECT_NE(std::string(row.oldName), row.newName);
}

// Setting "debug" has a side effect beyond the codec option: verbosity rises from the default 1 to
// 2, and the library log level follows it.
TEST_F(NamedOptions, ADebugValueRaisesTheVerbosity) {
    EXPECT_TRUE(t.SetNamedOption("debug", "pict"));
    EXPECT_EQ(t.FVerbose, 2);
    EXPECT_EQ(CodecLogLevel(), 2);
}

TEST_F(NamedOptions, CopyNamedOptionsCopiesOnlyOptionsCarryingTheFlags) {
    t.SetNamedOption("g", "7");       // video encoding option
    t.SetNamedOption("ab", "96000");  // audio "b"
    // These contexts are raw pointers freed by hand at the end, so the checks in between use
    // EXPECT, which does not leave the test early.
    AVCodecContext* video = ff::avcodec_alloc_context3(nullptr);
    AVCodecContext* audio = ff::avcodec_alloc_context3(nullptr);
    t.CopyNamedOptions(video, t.FCodecOpts[AVMEDIA_TYPE_VIDEO].get(),
                       AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
    t.CopyNamedOptions(audio, t.FCodecOpts[AVMEDIA_TYPE_AUDIO].get(),
                       AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM);
    EXPECT_EQ(video->gop_size, 7);
    EXPECT_EQ(audio->bit_rate, 96000);
    EXPECT_NE(audio->gop_size, 7);  // "g" carries no audio flag
    ff::avcodec_free_context(&video);
    ff::avcodec_free_context(&audio);
}

struct FindCodecCase {
    const char* name;
    AVMediaType kind;
    bool encoder;
    bool ok;
    AVCodecID id;
    // Expected FLastError, which is empty when the lookup succeeds.
    const char* error;
};

// An empty name is a success that selects no codec. A codec that exists but has the other media
// type is "Invalid", a name not found is "Unknown". "libamr_nb" resolves for audio, yet as video
// it is unknown and not of the wrong type.
TEST(TranscoderFindCodec, NamesAliasesAndMessages) {
    test::RequireCodecLibraries();
    const FindCodecCase cases[] = {
        {"", AVMEDIA_TYPE_VIDEO, true, true, AV_CODEC_ID_NONE, ""},
        {"mpeg4", AVMEDIA_TYPE_VIDEO, true, true, AV_CODEC_ID_MPEG4, ""},
        {"libx264", AVMEDIA_TYPE_AUDIO, true, false, AV_CODEC_ID_NONE,
         "Invalid encoder type 'libx264'"},
        {"no_such_codec", AVMEDIA_TYPE_AUDIO, false, false, AV_CODEC_ID_NONE,
         "Unknown decoder 'no_such_codec'"},
        {"libfaac", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_AAC, ""},
        {"vorbis", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_VORBIS, ""},
        {"libamr_nb", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_AMR_NB, ""},
        {"libamr_nb", AVMEDIA_TYPE_VIDEO, true, false, AV_CODEC_ID_NONE,
         "Unknown encoder 'libamr_nb'"},
    };
    for (const auto& c : cases) {
        // A new transcoder for each row keeps one row's error text out of the next.
        TCustomFFmpeg t;
        // No row expects this start value, so FindCodec has to write the id on failure too, where
        // it becomes AV_CODEC_ID_NONE.
        AVCodecID id = AV_CODEC_ID_PROBE;
        EXPECT_EQ(t.FindCodec(c.name, c.kind, c.encoder, id), c.ok) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(t.FLastError, c.error) << c.name;
    }
}

TEST(TranscoderFindCodec, AnExperimentalEncoderGivesWayToItsReplacement) {
    test::RequireCodecLibraries();
    const AVCodec* vorbis = TCustomFFmpeg::FindNamedCodec("vorbis", true);
    ASSERT_NE(vorbis, nullptr);
    // libvorbis is an optional part of an FFmpeg build. Where it is absent, finding some encoder
    // for "vorbis" is enough.
    if (ff::avcodec_find_encoder_by_name("libvorbis")) {
        EXPECT_STREQ(vorbis->name, "libvorbis");
    }
    // Every alias names a different codec.
    for (const auto& alias : CodecAliases()) EXPECT_STRNE(alias.oldName, alias.newName);
}

TEST(TranscoderParseTime, DurationsDatesAndTheirMessage) {
    test::RequireCodecLibraries();
    TCustomFFmpeg t;
    // Results are in microseconds: 30 s gives 30000000 and "1.5" gives 1500000. The last argument
    // selects a duration (true) or a date (false).
    EXPECT_EQ(t.ParseTimeText("t", "00:00:30", true), 30000000);
    EXPECT_EQ(t.ParseTimeText("t", "1.5", true), 1500000);
    // The trailing Z means UTC, so one minute after the epoch is 60000000 whatever the machine's
    // time zone.
    EXPECT_EQ(t.ParseTimeText("timestamp", "1970-01-01 00:01:00Z", false), 60000000);
    try {
        t.ParseTimeText("ss", "soon", true);
        // Reached only when nothing was thrown. The first argument of ParseTimeText is the option
        // name that the message quotes.
        FAIL();
    } catch (const FFMpegException& e) {
        EXPECT_STREQ(e.what(), "Invalid duration specification for ss: soon");
    }
    try {
        t.ParseTimeText("timestamp", "never", false);
        FAIL();
    } catch (const FFMpegException& e) {
        EXPECT_STREQ(e.what(), "Invalid date specification for timestamp: never");
    }
}

}  // namespace
}  // namespace vellasto
