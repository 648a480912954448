/*
 * Builds one table of what choosing an output format does to the nine settings combos, and looks
 * entries up in it. Small helpers make a ComboAction for one combo, and per-family functions
 * combine nine of them into a SettingsSet, taking as parameters just what differs between members
 * of the family. BuildSettingsSets runs those functions once, on the first call of SettingsSets,
 * and the table stays constant afterwards. FindSettingsSet scans it by id and variant, but sends
 * the User id to the user formats instead. The actions hold string views, so the texts behind them
 * must outlive the table, as string literals do.
 */
#include "profiles/settings_sets.h"

#include <array>
#include <initializer_list>

#include "profiles/settings_lists.h"
#include "profiles/user_formats.h"

namespace vellasto {

namespace {

using Items = std::initializer_list<std::string_view>;
using S = SettingsSetId;

// A default ComboAction already has Kind::Keep, so the combo shows whatever it held before this
// set was applied. The outcome therefore depends on the format chosen earlier.
ComboAction Keep() {
    return {};
}

// Unlike Keep, this wipes the combo. The sets for audio formats use it on their four video combos.
ComboAction Empty() {
    return {ComboAction::Kind::Empty, {}, {}};
}

// Items stays empty here because a Select leaves the combo's list alone; the text has to be one
// the combo already offers.
ComboAction Select(std::string_view item) {
    return {ComboAction::Kind::Select, {}, item};
}

// Braced lists land in this overload, since N of the array template cannot be deduced from them.
// The views are copied into a vector the action owns, so the list itself may be temporary, but the
// characters are not copied. Nothing here checks that selected is among items; callers keep the
// two in step.
ComboAction Refill(Items items, std::string_view selected) {
    return {ComboAction::Kind::Refill, std::vector<std::string_view>(items), selected};
}

// Takes the shared constexpr lists whatever their length, so they need not be repeated as braced
// lists.
template <std::size_t N>
ComboAction Refill(const std::array<std::string_view, N>& items, std::string_view selected) {
    // The inner braces pick vector's iterator-range constructor, because an iterator does not
    // convert to a string_view element.
    return {ComboAction::Kind::Refill, {items.begin(), items.end()}, selected};
}

// A list of one item that is also selected, which leaves the user no other choice. Only("H264")
// gives Items {"H264"} and Selected "H264".
ComboAction Only(std::string_view item) {
    return Refill({item}, item);
}

// Sets whose channel and aspect combos are forced to "Stereo" and "Original".
constexpr bool kStereo = true;
// Despite its name this also leaves the aspect combo alone where a function passes one flag to
// both Channels and Aspect.
constexpr bool kKeepChannels = false;

// Keep on false means no channel choice is made at all, not that mono is chosen.
ComboAction Channels(bool stereo) {
    return stereo ? Select("Stereo") : Keep();
}

// Follows the same pattern as Channels, and callers pass both the same flag, so the two combos are
// either both forced or both left alone.
ComboAction Aspect(bool original) {
    return original ? Select("Original") : Keep();
}

// The one set that selects "Mono". The aspect combo is left as it was.
SettingsSet ThreeGpSet() {
    // The braces fill SettingsSet by position: id, variant, then video codec, size, bitrate and
    // frame rate, audio codec, bitrate and sample rate, channels, aspect. The nine actions have
    // the same type, so two swapped ones still compile and would end up in the wrong combos.
    return {
        S::ThreeGp,
        "",
        Refill({"MPEG4", "H263", "H264"}, "MPEG4"),
        Refill({"128 x 96 (SQCIF)", "160 x 120 (QQVGA)", "176 x 144 (QCIF)", "208 x 176",
                "220 x 176", "320 x 240 (QVGA)", "352 x 288 (CIF)"},
               "176 x 144 (QCIF)"),
        Refill({"48 Kbps", "64 Kbps", "96 Kbps", "128 Kbps", "256 Kbps", "512 Kbps"}, "128 Kbps"),
        Refill({"Auto", "11 fps", "14.985 fps", "15 fps"}, "Auto"),
        Refill({"amr_nb", "mpeg4aac"}, "amr_nb"),
        Refill(AmrBitrates, "7400 bps"),
        Refill({"8000  bps", "16000 bps"}, "8000  bps"),
        Select("Mono"),
        Keep()};
}

// iPod and iPod Touch: one size per variant; the wide-screen variant forces stereo.
SettingsSet IpodSet(S id, std::string_view variant, Items codecs, std::string_view size,
                    std::string_view videoBitrate, std::string_view audioBitrate, bool wideScreen) {
    // "MPEG4" is selected whatever list comes in, so codecs must contain it. With wideScreen false
    // the last two actions are Keep; with true they are Select("Stereo") and Select("Original").
    return {id,
            variant,
            Refill(codecs, "MPEG4"),
            Only(size),
            Refill(DeviceVideoBitrates, videoBitrate),
            Refill(StandardFrameRates, "Auto"),
            Only("mpeg4aac"),
            Refill(StandardAudioBitrates, audioBitrate),
            Refill(StandardSampleRates, "44100 Hz"),
            Channels(wideScreen),
            Aspect(wideScreen)};
}

// The size doubles as the variant text, so looking up "640 x 480" under S::Iphone finds the set
// whose only size is 640 x 480. Changing a size here also changes the key callers must pass.
SettingsSet IphoneSet(std::string_view size, std::string_view videoBitrate,
                      std::string_view audioBitrate) {
    return {S::Iphone,
            size,
            Only("MPEG4"),
            Only(size),
            Refill(DeviceVideoBitrates, videoBitrate),
            Refill(StandardFrameRates, "Auto"),
            Only("mpeg4aac"),
            Refill(StandardAudioBitrates, audioBitrate),
            Refill(StandardSampleRates, "44100 Hz"),
            Select("Stereo"),
            Select("Original")};
}

// The variants share one size and differ only in the two selected bitrates, so the variant needs a
// text of its own instead of the size.
SettingsSet AppleTvSet(std::string_view variant, std::string_view videoBitrate,
                       std::string_view audioBitrate) {
    return {S::AppleTv,
            variant,
            Only("MPEG4"),
            Only("640 x 480"),
            Refill(DeviceVideoBitrates, videoBitrate),
            Refill(StandardFrameRates, "Auto"),
            Only("mpeg4aac"),
            Refill(StandardAudioBitrates, audioBitrate),
            Refill(StandardSampleRates, "44100 Hz"),
            Select("Stereo"),
            Select("Original")};
}

// As with the iPhone sets, size is both the lookup key and the single size offered. The frame rate
// is a parameter because the 1280 x 720 variant selects 23.975 fps while the smaller two select
// 29.97 fps.
SettingsSet AppleTvH264Set(std::string_view size, std::string_view videoBitrate,
                           std::string_view frameRate) {
    return {S::AppleTvH264,
            size,
            Only("H264"),
            Only(size),
            Refill({"512 Kbps", "800 Kbps", "1200 Kbps", "1500 Kbps", "2000 Kbps", "2500 Kbps",
                    "4000 Kbps", "7000 Kbps"},
                   videoBitrate),
            Refill(StandardFrameRates, frameRate),
            Only("mpeg4aac"),
            Refill(StandardAudioBitrates, "64 Kbps"),
            Refill(StandardSampleRates, "48000 Hz"),
            Select("Stereo"),
            Select("Original")};
}

// The codecs come in as finished actions because some variants offer a list and others a single
// item. They are taken by value and moved on, which spares copying the vectors inside.
SettingsSet AviSet(std::string_view variant, ComboAction videoCodec, ComboAction audioCodec) {
    return {S::Avi,
            variant,
            std::move(videoCodec),
            Refill(FullVideoSizes, "Original Video Size"),
            Refill(AviVideoBitrates, "1200 Kbps"),
            Refill(StandardFrameRates, "Auto"),
            std::move(audioCodec),
            Refill(StandardAudioBitrates, "128 Kbps"),
            Refill(StandardSampleRates, "48000 Hz"),
            Select("Stereo"),
            Select("Original")};
}

// MOV, MP4, WMV, MPEG and ASF share their lists and differ in the selections.
SettingsSet GeneralVideoSet(S id, std::string_view variant, ComboAction videoCodec,
                            std::string_view size, ComboAction videoBitrate,
                            std::string_view frameRate, ComboAction audioCodec,
                            std::string_view audioBitrate, std::string_view sampleRate) {
    // Sizes, frame rates, audio bitrates and sample rates come from shared lists, so a plain text
    // is enough to choose the selection. Codecs and video bitrate arrive as whole actions since
    // their lists vary.
    return {id,
            variant,
            std::move(videoCodec),
            Refill(FullVideoSizes, size),
            std::move(videoBitrate),
            Refill(StandardFrameRates, frameRate),
            std::move(audioCodec),
            Refill(StandardAudioBitrates, audioBitrate),
            Refill(StandardSampleRates, sampleRate),
            Select("Stereo"),
            Select("Original")};
}

// The stereo flag decides the aspect combo too: SWF forces "Stereo" and "Original", while FLV
// leaves both combos as they were.
SettingsSet FlashSet(S id, ComboAction videoBitrate, bool stereo) {
    return {id,
            "",
            Only("FLV"),
            Refill(FlashVideoSizes, "Original Video Size"),
            std::move(videoBitrate),
            Refill(FlashFrameRates, "15.0 fps"),
            Only("mp3"),
            Refill(StandardAudioBitrates, "96 Kbps"),
            Refill({"11025 Hz", "22050 Hz", "44100 Hz"}, "44100 Hz"),
            Channels(stereo),
            Aspect(stereo)};
}

// Video codec and bitrate are single items, so the disc format fixes them. Frame rate and audio
// bitrate can still be changed, and channels and aspect carry over from the format chosen before.
SettingsSet DiscSet(S id, std::string_view videoCodec, ComboAction size,
                    std::string_view videoBitrate, ComboAction audioCodec, ComboAction sampleRate) {
    return {id,
            "",
            Only(videoCodec),
            std::move(size),
            Only(videoBitrate),
            Refill(DiscFrameRates, "29.97 fps [NTSC]"),
            std::move(audioCodec),
            Refill(StandardAudioBitrates, "224 Kbps"),
            std::move(sampleRate),
            Keep(),
            Keep()};
}

// A template on the array length, so that lists of different lengths can be passed for the sample
// rates.
template <std::size_t N>
SettingsSet AudioOnlySet(S id, std::string_view variant, std::string_view codec,
                         std::string_view audioBitrate,
                         const std::array<std::string_view, N>& sampleRates,
                         std::string_view sampleRate) {
    // The four Empty actions clear video codec, size, bitrate and frame rate, so no video choice
    // of an earlier format stays on display. Channels and aspect are still set.
    return {id,
            variant,
            Empty(),
            Empty(),
            Empty(),
            Empty(),
            Only(codec),
            Refill(StandardAudioBitrates, audioBitrate),
            Refill(sampleRates, sampleRate),
            Select("Stereo"),
            Select("Original")};
}

// "320 x 240 " ends in a blank both in the list and as the selection. The two texts must stay
// identical, so trim neither alone.
SettingsSet ZuneSet(S id, ComboAction videoCodec, std::string_view videoBitrate,
                    ComboAction frameRate, std::string_view audioCodec,
                    std::string_view sampleRate) {
    return {id,
            "",
            std::move(videoCodec),
            Refill({"320 x 240 ", "640 x 480"}, "320 x 240 "),
            Refill({"256 Kbps", "512 Kbps", "768 Kbps", "1200 Kbps", "1500 Kbps", "2000 Kbps"},
                   videoBitrate),
            std::move(frameRate),
            Only(audioCodec),
            Refill(StandardAudioBitrates, "128 Kbps"),
            Refill(StandardSampleRatesSpaced, sampleRate),
            Select("Stereo"),
            Select("Original")};
}

// The variants differ only in selected size and video bitrate; the lists are the same for each.
// Sample rate and audio codec are fixed to one item.
SettingsSet PspSet(std::string_view variant, std::string_view size, std::string_view videoBitrate) {
    return {S::Psp,
            variant,
            Refill({"MPEG4", "H264", "XVID"}, "MPEG4"),
            Refill({"160 x 112", "320 x 240", "368 x 208", "480 x 272"}, size),
            Refill({"128 Kbps", "216 Kbps", "384 Kbps", "512 Kbps", "768 Kbps"}, videoBitrate),
            Refill({"14.985 fps", "29.97 fps"}, "29.97 fps"),
            Only("mpeg4aac"),
            Refill({"32 Kbps", "48 Kbps", "64 Kbps", "96 Kbps", "128 Kbps", "160 Kbps"}, "64 Kbps"),
            Only("24000 Hz"),
            Select("Stereo"),
            Select("Original")};
}

// The size is an action because the plain PS3 set offers three sizes while the two HD sets fix
// one.
SettingsSet Ps3Set(S id, ComboAction size, std::string_view videoBitrate) {
    return {id,
            "",
            Only("H264"),
            std::move(size),
            Refill({"1200 Kbps", "1500 Kbps", "2000 Kbps", "2500 Kbps", "3000 Kbps"}, videoBitrate),
            Only("29.97 fps"),
            Only("mpeg4aac"),
            Refill(StandardAudioBitrates, "96 Kbps"),
            Refill(StandardSampleRatesSpaced, "44100 Hz"),
            Select("Stereo"),
            Select("Original")};
}

// One shape for several players that differ just in the selected size and bitrate. Both values
// must occur in the lists below.
SettingsSet ArchosSet(S id, std::string_view size, std::string_view videoBitrate) {
    return {id,
            "",
            Only("MPEG4"),
            Refill({"Auto", "160 x 120", "320 x 240", "480 x 272", "720 x 480", "640 x 480"}, size),
            Refill({"800 Kbps", "1200 Kbps", "1500 Kbps", "2000 Kbps", "2500 Kbps"}, videoBitrate),
            Refill(StandardFrameRates, "Auto"),
            Refill({"mp3", "mp2"}, "mp3"),
            Refill(StandardAudioBitrates, "128 Kbps"),
            Refill(StandardSampleRates, "48000 Hz"),
            Keep(),
            Keep()};
}

// Shared by the BlackBerry MPEG4 and AVI sets. The 3GP one writes out its own list because it also
// offers "Auto".
constexpr std::array<std::string_view, 5> kBlackBerryFrameRates{"11 fps", "15 fps", "20 fps",
                                                                "24 fps", "25 fps"};

// Today's formats: the source's picture size, rate, sample rate and channels unless the user
// picks another; constant-quality items instead of video bitrates. The lossless archive offers
// only the source's size: a scaled picture would not be the source's.
constexpr std::array<std::string_view, 6> kModernAudioBitrates{"48 Kbps",  "64 Kbps",  "96 Kbps",
                                                               "128 Kbps", "160 Kbps", "192 Kbps"};
// "Original" is an item of its own, so a reader of this combo must expect a text that is not a
// number of Hz.
constexpr std::array<std::string_view, 6> kModernSampleRates{"Original", "22050 Hz", "32000 Hz",
                                                             "44100 Hz", "48000 Hz", "96000 Hz"};

// The quality texts go into the video bitrate combo, so what is read back from it is "CRF 23" and
// not a number of Kbps. Channels are refilled instead of selected, because "Original" has to be
// put in the list before it can be chosen.
SettingsSet ModernVideoSet(S id, std::string_view codec, Items qualities, std::string_view quality,
                           std::string_view audioCodec, ComboAction sampleRates,
                           std::string_view audioBitrate) {
    return {id,
            "",
            Only(codec),
            Refill(FullVideoSizes, "Original Video Size"),
            Refill(qualities, quality),
            Refill(StandardFrameRates, "Auto"),
            Only(audioCodec),
            Refill(kModernAudioBitrates, audioBitrate),
            std::move(sampleRates),
            Refill(SourceChannelItems, "Original"),
            Select("Original")};
}

void AddModernSets(std::vector<SettingsSet>& sets) {
    // Opus codes at 48 kHz only.
    sets.push_back(ModernVideoSet(S::H264Mp4, "H264",
                                  {"CRF 18", "CRF 20", "CRF 23", "CRF 26", "CRF 29"}, "CRF 23",
                                  "AAC", Refill(kModernSampleRates, "Original"), "128 Kbps"));
    // CRF numbers are not comparable between encoders. The list sits one step higher than the H264
    // one: 20 to 32 with 26 selected, against 18 to 29 with 23 selected.
    sets.push_back(ModernVideoSet(S::H265Mp4, "H265",
                                  {"CRF 20", "CRF 23", "CRF 26", "CRF 29", "CRF 32"}, "CRF 26",
                                  "AAC", Refill(kModernSampleRates, "Original"), "128 Kbps"));
    // AV1 and VP9 use a CRF scale reaching 63, where H264 and H265 stop at 51, hence the larger
    // numbers. A higher CRF means a smaller file and lower quality.
    sets.push_back(ModernVideoSet(S::Av1Webm, "AV1",
                                  {"CRF 24", "CRF 30", "CRF 35", "CRF 40", "CRF 46"}, "CRF 35",
                                  "OPUS", Only("48000 Hz"), "96 Kbps"));
    sets.push_back(ModernVideoSet(S::Vp9Webm, "VP9",
                                  {"CRF 24", "CRF 28", "CRF 32", "CRF 37", "CRF 42"}, "CRF 32",
                                  "OPUS", Only("48000 Hz"), "96 Kbps"));
    // Single items hold the picture and sound settings at the source's own values. "Lossless"
    // stands in both bitrate combos, so neither can be parsed as a number. The channel combo is
    // the one that still gets a list to choose from.
    sets.push_back({S::LosslessMkv, "", Only("FFV1"), Only("Original Video Size"), Only("Lossless"),
                    Only("Auto"), Only("FLAC"), Only("Lossless"), Only("Original"),
                    Refill(SourceChannelItems, "Original"), Select("Original")});
    // The coding is lossless, yet sample rate and channels may still be changed, so the result
    // equals the source only while both stay at "Original".
    sets.push_back({S::Flac, "", Empty(), Empty(), Empty(), Empty(), Only("FLAC"), Only("Lossless"),
                    Refill(kModernSampleRates, "Original"), Refill(SourceChannelItems, "Original"),
                    Select("Original")});
    sets.push_back({S::Opus, "", Empty(), Empty(), Empty(), Empty(), Only("OPUS"),
                    Refill(kModernAudioBitrates, "128 Kbps"), Only("48000 Hz"),
                    Refill(SourceChannelItems, "Original"), Select("Original")});
}

// No two sets pushed here share both id and variant, and new ones must keep it so: FindSettingsSet
// stops at the first match, and a later twin would never be found. Variant texts are
// case-sensitive keys, as "Normal" for iPod and "normal" for AVI show.
std::vector<SettingsSet> BuildSettingsSets() {
    std::vector<SettingsSet> sets;
    sets.push_back(ThreeGpSet());

    // A named initializer_list keeps its backing array alive until the end of this function, long
    // enough for Refill to copy the items for each iPod variant.
    const Items ipodCodecs{"MPEG4", "H264"};
    sets.push_back(
        IpodSet(S::Ipod, "Normal", ipodCodecs, "320 x 240", "512 Kbps", "64 Kbps", kKeepChannels));
    sets.push_back(
        IpodSet(S::Ipod, "Extra", ipodCodecs, "640 x 480", "1500 Kbps", "64 Kbps", kKeepChannels));
    sets.push_back(
        IpodSet(S::Ipod, "Wide Screen", ipodCodecs, "720 x 406", "1500 Kbps", "128 Kbps", kStereo));
    const Items touchCodecs{"MPEG4"};
    sets.push_back(IpodSet(S::IpodTouch, "Normal", touchCodecs, "480 x 320", "1200 Kbps", "80 Kbps",
                           kKeepChannels));
    sets.push_back(IpodSet(S::IpodTouch, "Extra", touchCodecs, "640 x 480", "1500 Kbps", "80 Kbps",
                           kKeepChannels));
    sets.push_back(IpodSet(S::IpodTouch, "Wide Screen", touchCodecs, "720 x 406", "1500 Kbps",
                           "128 Kbps", kStereo));

    sets.push_back(IphoneSet("480 x 320", "1200 Kbps", "80 Kbps"));
    sets.push_back(IphoneSet("640 x 480", "1500 Kbps", "128 Kbps"));
    sets.push_back(IphoneSet("720 x 480", "1500 Kbps", "128 Kbps"));

    sets.push_back(AppleTvSet("Good", "1500 Kbps", "128 Kbps"));
    sets.push_back(AppleTvSet("Normal", "1200 Kbps", "96 Kbps"));

    sets.push_back(AppleTvH264Set("320 x 240", "1200 Kbps", "29.97 fps"));
    sets.push_back(AppleTvH264Set("640 x 480", "2000 Kbps", "29.97 fps"));
    sets.push_back(AppleTvH264Set("1280 x 720", "2500 Kbps", "23.975 fps"));

    // Offered by the "normal" and "uncompress" variants; "divx" and "xvid" fix the audio codec to
    // mp3.
    const Items aviAudio{"pcm_s16le", "mp3", "mp2", "ac3"};
    sets.push_back(
        AviSet("normal", Refill({"MPEG4", "H264"}, "MPEG4"), Refill(aviAudio, "pcm_s16le")));
    sets.push_back(AviSet("divx", Only("MPEG4"), Only("mp3")));
    sets.push_back(AviSet("xvid", Only("XVID"), Only("mp3")));
    sets.push_back(AviSet("uncompress", Only("RAWVIDEO"), Refill(aviAudio, "pcm_s16le")));

    sets.push_back(GeneralVideoSet(S::Mov, "", Only("MPEG4"), "Original Video Size",
                                   Refill(GeneralVideoBitrates, "1200 Kbps"), "Auto",
                                   Only("mpeg4aac"), "128 Kbps", "44100 Hz"));
    sets.push_back(GeneralVideoSet(S::Mp4, "", Refill({"MPEG4", "H264", "XVid"}, "MPEG4"),
                                   "Original Video Size", Refill(GeneralVideoBitrates, "1200 Kbps"),
                                   "Auto", Only("mpeg4aac"), "128 Kbps", "44100 Hz"));
    sets.push_back(GeneralVideoSet(S::Wmv, "", Only("WMV2"), "320 x 240 (QVGA)",
                                   Refill(GeneralVideoBitrates, "1200 Kbps"), "Auto", Only("wmav2"),
                                   "128 Kbps", "48000 Hz"));
    // MPEG-1 and MPEG-2 share the id S::Mpeg and are told apart by variant alone. Only the second
    // lets the user switch the audio from mp2 to ac3.
    sets.push_back(GeneralVideoSet(S::Mpeg, "mpeg1", Only("MPEG1VIDEO"), "320 x 240 (QVGA)",
                                   Refill(GeneralVideoBitrates, "1600 Kbps"), "25.0 fps",
                                   Only("mp2"), "192 Kbps", "44100 Hz"));
    sets.push_back(GeneralVideoSet(S::Mpeg, "mpeg2", Only("MPEG2VIDEO"), "320 x 240 (QVGA)",
                                   Refill(GeneralVideoBitrates, "2000 Kbps"), "25.0 fps",
                                   Refill({"mp2", "ac3"}, "mp2"), "192 Kbps", "44100 Hz"));
    // ASF selects the bitrate of its "Normal" quality preset, so video reaches the engine
    // with a bitrate even before a quality level is touched.
    sets.push_back(GeneralVideoSet(S::Asf, "", Only("MSMPEG4"), "Original Video Size",
                                   Refill({"512 Kbps", "768 Kbps", "1200 Kbps", "1500 Kbps",
                                           "2000 Kbps", "2500 Kbps", "3000 Kbps"},
                                          "1200 Kbps"),
                                   "Auto", Only("mp3"), "128 Kbps", "48000 Hz"));

    // Some bitrates here have two blanks before the unit, such as "384  Kbps", and others one. The
    // selection repeats its item exactly, so change both together.
    sets.push_back(
        {S::Rm, "", Refill({"RV10", "RV20"}, "RV10"), Refill(FullVideoSizes, "320 x 240 (QVGA)"),
         Refill({"384  Kbps", "400  Kbps", "600  Kbps", "1200 Kbps", "1800 Kbps", "2200 Kbps",
                 "2600 Kbps", "3000 Kbps"},
                "384  Kbps"),
         Refill(StandardFrameRates, "Auto"), Only("ac3"), Refill(StandardAudioBitrates, "128 Kbps"),
         Refill(StandardSampleRatesSpaced, "48000 Hz"), Select("Stereo"), Select("Original")});

    sets.push_back(FlashSet(
        S::Swf, Refill({"800 Kbps", "400 Kbps", "200 Kbps", "128 Kbps", "100 Kbps"}, "200 Kbps"),
        kStereo));
    sets.push_back(FlashSet(
        S::Flv, Refill({"1200 Kbps", "512 Kbps", "368 Kbps", "200 Kbps", "120 Kbps"}, "368 Kbps"),
        kKeepChannels));

    // Video CD prescribes 1150 kbit/s MPEG-1 video and 44.1 kHz MP2 sound, which is why those
    // combos get one item each.
    sets.push_back(DiscSet(S::Vcd, "MPEG1VIDEO", Refill(DiscVideoSizes, "352 x 240"), "1150 Kbps",
                           Only("mp2"), Only("44100 Hz")));
    sets.push_back(DiscSet(S::Svcd, "MPEG2VIDEO", Refill(DiscVideoSizes, "480 x 480"), "2040 Kbps",
                           Only("mp2"), Only("44100 Hz")));
    // DVD selects its NTSC size, in step with the NTSC frame rate it selects.
    std::vector<std::string_view> dvdSizes(DiscVideoSizes.begin(), DiscVideoSizes.end());
    // The additions go to a local copy, so the VCD and SVCD sets, which use the same shared list,
    // do not offer them.
    dvdSizes.push_back("724 x 480");
    dvdSizes.push_back("724 x 576");
    // The action is written out because neither Refill overload accepts a vector. It copies
    // dvdSizes, so the local may go out of scope.
    sets.push_back(DiscSet(S::Dvd, "MPEG2VIDEO", {ComboAction::Kind::Refill, dvdSizes, "724 x 480"},
                           "6000 Kbps", Refill({"ac3", "mp2"}, "ac3"),
                           Refill({"44100 Hz", "48000 Hz", "54000 Hz", "96000 Hz"}, "48000 Hz")));

    sets.push_back(AudioOnlySet(S::Aac, "", "aac", "128 Kbps", StandardSampleRates, "48000 Hz"));
    sets.push_back(
        AudioOnlySet(S::Au, "", "pcm_s16be", "128 Kbps", StandardSampleRates, "48000 Hz"));
    sets.push_back(
        AudioOnlySet(S::M4a, "", "mpeg4aac", "128 Kbps", StandardSampleRates, "48000 Hz"));
    // The codec name serves as the variant too, giving S::MpegAudio two sets with different
    // selected bitrates: 192 Kbps for mp3 and 224 Kbps for mp2.
    sets.push_back(
        AudioOnlySet(S::MpegAudio, "mp3", "mp3", "192 Kbps", StandardSampleRates, "48000 Hz"));
    sets.push_back(
        AudioOnlySet(S::MpegAudio, "mp2", "mp2", "224 Kbps", StandardSampleRates, "48000 Hz"));
    sets.push_back(AudioOnlySet(S::Ogg, "", "vorbis", "160 Kbps", StandardSampleRates, "48000 Hz"));
    sets.push_back(
        AudioOnlySet(S::Ra, "", "ac3", "128 Kbps", StandardSampleRatesSpaced, "48000 Hz"));
    sets.push_back(
        AudioOnlySet(S::Wav, "", "pcm_s16le", "128 Kbps", StandardSampleRatesSpaced, "44100 Hz"));
    sets.push_back(
        AudioOnlySet(S::Wma, "", "wmav2", "128 Kbps", StandardSampleRatesSpaced, "48000 Hz"));

    // AudioOnlySet does not fit here: it uses the standard bitrate list and forces stereo, whereas
    // AMR rates are given in bps and the channel combo is to be left alone.
    sets.push_back({S::BlackBerryAmr, "", Empty(), Empty(), Empty(), Empty(), Only("amr_nb"),
                    Refill({"5150 bps", "5900 bps", "6700 bps", "7400 bps", "7950 bps", "10200 bps",
                            "12200 bps"},
                           "5900 bps"),
                    Refill({"8000  Hz", "16000 Hz"}, "8000  Hz"), Keep(), Keep()});

    // The three Zune ids have empty variants, so the id alone tells them apart. The WMV one offers
    // a list of frame rates; the other two fix 29.97 fps.
    sets.push_back(ZuneSet(S::ZuneMpeg4, Refill({"MPEG4", "H264"}, "MPEG4"), "1500 Kbps",
                           Only("29.97 fps"), "mpeg4aac", "44100 Hz"));
    sets.push_back(ZuneSet(S::ZuneWmv, Only("WMV2"), "1200 Kbps",
                           Refill(StandardFrameRates, "Auto"), "wmav2", "48000 Hz"));
    sets.push_back(
        ZuneSet(S::ZuneAvc, Only("H264"), "1500 Kbps", Only("29.97 fps"), "mpeg4aac", "44100 Hz"));

    sets.push_back(PspSet("Good Quality", "368 x 208", "768 Kbps"));
    sets.push_back(PspSet("Normal Quality", "368 x 208", "384 Kbps"));
    sets.push_back(PspSet("Small File Size", "160 x 112", "128 Kbps"));

    sets.push_back(
        Ps3Set(S::Ps3, Refill({"640 x 480", "720 x 480", "720 x 576"}, "720 x 480"), "1200 Kbps"));
    sets.push_back(Ps3Set(S::Ps3Hd720, Only("1280 x 720"), "2000 Kbps"));
    // 1072 is 67 x 16, a whole number of H.264 macroblock rows; 1080 would be 67.5.
    sets.push_back(Ps3Set(S::Ps3Hd1080, Only("1920 x 1072"), "2000 Kbps"));

    sets.push_back(ArchosSet(S::ArchosAv500, "480 x 272", "1500 Kbps"));
    sets.push_back(ArchosSet(S::ArchosAv700, "720 x 480", "2000 Kbps"));
    // These two ids hold the same values but need a set each, since the lookup goes by id.
    sets.push_back(ArchosSet(S::ZenVision, "640 x 480", "1500 Kbps"));
    sets.push_back(ArchosSet(S::Iriver, "640 x 480", "1500 Kbps"));

    sets.push_back(
        {S::BlackBerryMpeg4, "", Only("MPEG4"),
         Refill({"176 x 144", "240 x 180", "320 x 240"}, "320 x 240"),
         Refill({"80 Kbps", "128 Kbps", "200 Kbps", "256 Kbps", "300 Kbps", "512 Kbps"},
                "300 Kbps"),
         Refill(kBlackBerryFrameRates, "24 fps"), Only("mpeg4aac"),
         Refill({"40 Kbps", "48 Kbps", "64 Kbps", "80 Kbps", "96 Kbps", "112 Kbps"}, "80 Kbps"),
         Refill(StandardSampleRates, "44100 Hz"), Keep(), Keep()});
    sets.push_back({S::BlackBerryAvi, "", Only("H263"), Only("176 x 144"),
                    Refill({"80 Kbps", "120 Kbps", "200 Kbps", "256 Kbps", "300 Kbps", "512 Kbps"},
                           "300 Kbps"),
                    Refill(kBlackBerryFrameRates, "24 fps"), Refill({"mp3", "pcm_s16le"}, "mp3"),
                    Refill(StandardAudioBitrates, "64 Kbps"),
                    Refill(StandardSampleRates, "44100 Hz"), Keep(), Keep()});
    // Shares its AMR bitrate list with the plain 3GP set but selects 4750 bps instead of 7400 bps.
    // Choosing mpeg4aac does not change that list, as a set describes only the state at the moment
    // the format is picked.
    sets.push_back(
        {S::BlackBerry3gp, "", Refill({"MPEG4", "H263"}, "MPEG4"),
         Refill({"176 x 144", "240 x 180", "320 x 240"}, "176 x 144"),
         Refill({"40 Kbps", "80 Kbps", "120 Kbps", "128 Kbps", "256 Kbps", "512 Kbps"}, "128 Kbps"),
         Refill({"Auto", "11 fps", "15 fps", "20 fps", "24 fps", "25 fps"}, "15 fps"),
         Refill({"amr_nb", "mpeg4aac"}, "amr_nb"), Refill(AmrBitrates, "4750 bps"),
         Refill({"8000  Hz", "16000 Hz"}, "8000  Hz"), Keep(), Keep()});

    AddModernSets(sets);
    return sets;
}

}  // namespace

// The function-local static is built on the first call, and the language makes that thread-safe.
// The vector is const from then on, so references and pointers into it stay valid until the
// program ends.
const std::vector<SettingsSet>& SettingsSets() {
    static const std::vector<SettingsSet> sets = BuildSettingsSets();
    return sets;
}

// The comparison is exact, with no fallback to another variant: S::Ipod with "Extra" finds the 640
// x 480 set, while S::Ipod with an empty text yields nullptr because each iPod set has a variant.
// Callers must handle nullptr.
const SettingsSet* FindSettingsSet(SettingsSetId id, std::string_view variant) {
    if (id == SettingsSetId::User) {
        // For user formats, variant is the key handed to FindUserFormat. The result points into
        // that UserFormat, so it is valid only as long as that object is, unlike pointers into the
        // built-in table.
        const UserFormat* user = FindUserFormat(variant);
        return user != nullptr ? &user->Settings : nullptr;
    }
    for (const SettingsSet& set : SettingsSets()) {
        if (set.Id == id && set.Variant == variant) {
            return &set;
        }
    }
    return nullptr;
}

}  // namespace vellasto
