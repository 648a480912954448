/*
 * Checks the formats a user describes and turns the accepted ones into rows like those of the
 * built-in formats, kept in one list for the whole process. A description goes through
 * CheckUserFormat, which returns the first problem as text, and then through SetUserFormats, which
 * builds a UserFormat from it without checking again. MakeUserFormat relies on those checks, above
 * all on a known audio encoder. The rows hold views into strings owned by their own UserFormat, so
 * a format must stay where it was built. Replacing the list destroys the earlier formats, and with
 * them the views and pointers handed out before.
 */
#include "profiles/user_formats.h"

#include <algorithm>
#include <cstdio>

#include "profiles/format_list.h"
#include "profiles/setting_text.h"
#include "profiles/settings_lists.h"
#include "profiles/user_format_codecs.h"

namespace vellasto {

namespace {

// Levels that map to the same item (two equal bitrates) are offered once.
void AddOnce(ComboAction& list, std::string_view item) {
    if (std::find(list.Items.begin(), list.Items.end(), item) == list.Items.end()) {
        list.Items.push_back(item);
    }
}

constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxExtensionLength = 8;
constexpr std::size_t kMaxOptionValueLength = 32;
constexpr int kMaxPictureSide = 8192;
constexpr double kMaxFrameRate = 240;
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 192000;
constexpr int kMaxVideoKbps = 200000;
constexpr int kMinAudioKbps = 6;
constexpr int kMaxAudioKbps = 1024;

// A function-local static exists from the first call on, whatever the order in which globals
// elsewhere are set up. The unique_ptr keeps a UserFormat at its address when the vector grows,
// which the views inside it need.
std::vector<std::unique_ptr<UserFormat>>& Registry() {
    static std::vector<std::unique_ptr<UserFormat>> formats;
    return formats;
}

std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Compares ranges instead of calling isalnum, so the answer does not depend on the locale and
// bytes above 0x7f, negative where char is signed, are simply refused.
bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An empty result means no problem, here and in the Check functions below; any other text is meant
// for the user.
std::string CheckName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) {
        return "\"name\" must be 1 to " + std::to_string(kMaxNameLength) + " characters";
    }
    // Read as unsigned char: where char is signed, the bytes of a UTF-8 letter would be negative
    // and would count as below 0x20.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            return "\"name\" holds a control character";
        }
    }
    if (TrimText(name) != name || IsSeparatorLine(name)) {
        return "\"name\" starts or ends with a blank";
    }
    // Both sides are lowered, so "ipod (*.mp4)" is refused beside a built-in "iPod (*.mp4)".
    const std::string lower = LowerCase(name);
    for (const TheAVCodec& row : OutputFormats) {
        if (LowerCase(row.Name) == lower) {
            return "the name " + Quote(name) + " is a built-in format's";
        }
    }
    return {};
}

std::string CheckExtension(std::string_view ext) {
    if (ext.empty() || ext.size() > kMaxExtensionLength) {
        return "\"extension\" must be 1 to " + std::to_string(kMaxExtensionLength) +
               " letters or digits";
    }
    for (char c : ext) {
        if (!IsAsciiAlnum(c)) {
            return "\"extension\" " + Quote(ext) + " may hold only letters and digits";
        }
    }
    return {};
}

// Both ends of the range are allowed. The levels are not compared with one another, so equal ones
// pass, and AddOnce later folds them into one item.
std::string CheckLevels(const std::array<int, kQualityLevelCount>& levels, int low, int high,
                        std::string_view what) {
    for (int level : levels) {
        if (level < low || level > high) {
            return std::string(what) + " levels must lie between " + std::to_string(low) + " and " +
                   std::to_string(high);
        }
    }
    return {};
}

std::string CheckVideo(const UserFormatSpec& spec, const UserContainer& container) {
    // No video codec means an audio-only format; its size, rate, tag and levels are not checked.
    if (spec.VideoCodec.empty()) {
        return {};
    }
    const UserEncoder* encoder = FindUserEncoder(spec.VideoCodec);
    // The encoder must also be of the right sort: an audio encoder named here is reported as
    // unknown.
    if (encoder == nullptr || !encoder->Video) {
        return "unknown video codec " + Quote(spec.VideoCodec);
    }
    if (!ListHolds(container.VideoEncoders, encoder->Name)) {
        return "container " + Quote(container.Name) + " cannot hold video codec " +
               Quote(encoder->Name);
    }
    // Both sides are zero or neither is: 0x0 keeps the source's size, 640x0 is refused. Odd sides
    // such as 641x480 are refused too.
    if ((spec.Width == 0) != (spec.Height == 0) || spec.Width < 0 || spec.Height < 0 ||
        spec.Width > kMaxPictureSide || spec.Height > kMaxPictureSide || spec.Width % 2 != 0 ||
        spec.Height % 2 != 0) {
        return "\"size\" must be \"original\" or WIDTHxHEIGHT, even, up to " +
               std::to_string(kMaxPictureSide);
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(spec.FrameRate >= 0 && spec.FrameRate <= kMaxFrameRate)) {
        return "\"frame_rate\" must be \"auto\" or a rate up to " +
               std::to_string(static_cast<int>(kMaxFrameRate));
    }
    if (!spec.VideoTag.empty() && spec.VideoTag.size() != 4) {
        return "\"tag\" must be four letters or digits";
    }
    for (char c : spec.VideoTag) {
        if (!IsAsciiAlnum(c)) {
            return "\"tag\" must be four letters or digits";
        }
    }
    // CRF may be 0 but a bitrate starts at 1. A lossless encoder has no levels, so whatever the
    // description holds there is ignored.
    switch (encoder->Levels) {
        case LevelKind::Crf:
            return CheckLevels(spec.VideoLevels, 0, encoder->MaxCrf, "video \"crf\"");
        case LevelKind::Bitrate:
            return CheckLevels(spec.VideoLevels, 1, kMaxVideoKbps, "video \"bitrate\"");
        case LevelKind::Lossless:
            break;
    }
    return {};
}

std::string CheckAudio(const UserFormatSpec& spec, const UserContainer& container) {
    // There is no early return for an empty codec as in CheckVideo: a format needs an audio
    // encoder, because MakeUserFormat uses the one it finds without a null test.
    const UserEncoder* encoder = FindUserEncoder(spec.AudioCodec);
    if (encoder == nullptr || encoder->Video) {
        return "unknown audio codec " + Quote(spec.AudioCodec);
    }
    if (!ListHolds(container.AudioEncoders, encoder->Name)) {
        return "container " + Quote(container.Name) + " cannot hold audio codec " +
               Quote(encoder->Name);
    }
    if (spec.SampleRate != 0 &&
        (spec.SampleRate < kMinSampleRate || spec.SampleRate > kMaxSampleRate)) {
        return "\"sample_rate\" must be \"original\" or " + std::to_string(kMinSampleRate) +
               " to " + std::to_string(kMaxSampleRate);
    }
    if (encoder->Levels == LevelKind::Bitrate) {
        return CheckLevels(spec.AudioLevels, kMinAudioKbps, kMaxAudioKbps, "audio \"bitrate\"");
    }
    return {};
}

std::string CheckOptions(const UserFormatSpec& spec) {
    for (const auto& [name, value] : spec.Options) {
        bool allowed = false;
        for (std::string_view known : UserEncoderOptions) {
            allowed = allowed || known == name;
        }
        if (!allowed) {
            return "option " + Quote(name) + " is not one a format may set";
        }
        if (value.empty() || value.size() > kMaxOptionValueLength) {
            return "option " + Quote(name) + " needs a value of 1 to " +
                   std::to_string(kMaxOptionValueLength) + " characters";
        }
        // Neither a line break nor "=" may occur in a value, because MakeUserFormat joins the
        // options as name=value with line breaks between them.
        for (char c : value) {
            if (!IsAsciiAlnum(c) && c != '.' && c != '_' && c != '-' && c != '+' && c != ':') {
                return "option " + Quote(name) + " has a value with characters other than " +
                       "letters, digits and . _ - + :";
            }
        }
    }
    return {};
}

std::string FrameRateItem(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g fps", rate);
    return text;
}

// Builds the rows of one checked description.
std::unique_ptr<UserFormat> MakeUserFormat(const UserFormatSpec& spec, int32_t kind) {
    auto format = std::make_unique<UserFormat>();
    UserFormat& f = *format;
    f.Spec = spec;
    // "mp4" becomes "MP4"; digits and capitals stay as they are.
    for (char c : spec.Extension) {
        f.Ext += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // Options a=1 and b=2 become "a=1", a line break and "b=2". The text must be complete before
    // f.Encoders is filled from it below.
    for (const auto& [name, value] : spec.Options) {
        f.FixedOptions += (f.FixedOptions.empty() ? "" : "\n") + name + "=" + value;
    }
    // Stores a made-up text in the format and returns a view of it. Texts is a deque because
    // adding at its end leaves the earlier strings in place; a vector would move them and break
    // the views.
    auto text = [&f](std::string value) -> std::string_view {
        return f.Texts.emplace_back(std::move(value));
    };
    auto only = [](std::string_view item) {
        return ComboAction{ComboAction::Kind::Refill, {item}, item};
    };
    // Taken from the format's own copy, not from the parameter, whose strings may be gone after
    // the call.
    const std::string_view name = f.Spec.Name;
    const UserEncoder* video = FindUserEncoder(spec.VideoCodec);
    const UserEncoder* audio = FindUserEncoder(spec.AudioCodec);

    f.Row = {name, f.Ext, kind, SettingsSetId::User, name, OptionRule::Modern};
    f.Encoders = {name,
                  f.Spec.Container,
                  f.Spec.VideoCodec,
                  f.Spec.AudioCodec,
                  f.Spec.VideoTag,
                  f.FixedOptions,
                  false};
    f.Preset.Name = name;
    f.Preset.Ext = f.Ext;
    f.Preset.Kind = kind;

    SettingsSet& set = f.Settings;
    set.Id = SettingsSetId::User;
    set.Variant = name;
    if (video != nullptr) {
        set.VideoCodec = only(video->Item);
        ComboAction sizes{ComboAction::Kind::Refill, {}, {}};
        sizes.Items.assign(FullVideoSizes.begin(), FullVideoSizes.end());
        sizes.Selected = "Original Video Size";
        // Testing the width is enough, since CheckVideo lets no single zero side through. 640 and
        // 360 add and select "640 x 360".
        if (spec.Width > 0) {
            sizes.Selected = text(std::to_string(spec.Width) + " x " + std::to_string(spec.Height));
            sizes.Items.push_back(sizes.Selected);
        }
        set.VideoSize = sizes;
        ComboAction rates{ComboAction::Kind::Refill, {}, "Auto"};
        rates.Items.assign(StandardFrameRates.begin(), StandardFrameRates.end());
        if (spec.FrameRate > 0) {
            rates.Selected = text(FrameRateItem(spec.FrameRate));
            rates.Items.push_back(rates.Selected);
        }
        set.VideoFramerate = rates;
        if (video->Levels == LevelKind::Lossless) {
            set.VideoBitrate = only("Lossless");
        } else {
            ComboAction levels{ComboAction::Kind::Refill, {}, {}};
            // The preset and the list word a level differently. CRF 18 is "CRF 18" in both; a
            // bitrate of 2000 is "2000" in the preset and "2000 Kbps" in the list.
            for (std::size_t i = 0; i < kQualityLevelCount; ++i) {
                const std::string value = std::to_string(spec.VideoLevels[i]);
                f.Preset.VideoRates[i] =
                    text(video->Levels == LevelKind::Crf ? "CRF " + value : value);
                const std::string_view item = video->Levels == LevelKind::Crf
                                                  ? f.Preset.VideoRates[i]
                                                  : text(value + " Kbps");
                AddOnce(levels, item);
            }
            // Selects the third item, or the last when folding equal levels left fewer: if all
            // levels are equal, one item remains and the index is 0.
            levels.Selected = levels.Items[std::min<std::size_t>(2, levels.Items.size() - 1)];
            set.VideoBitrate = levels;
        }
    } else {
        set.VideoCodec = set.VideoSize = set.VideoBitrate = set.VideoFramerate =
            ComboAction{ComboAction::Kind::Empty, {}, {}};
    }
    set.AudioCodec = only(audio->Item);
    if (audio->Levels == LevelKind::Lossless) {
        set.AudioBitrate = only("Lossless");
    } else {
        ComboAction levels{ComboAction::Kind::Refill, {}, {}};
        for (std::size_t i = 0; i < kQualityLevelCount; ++i) {
            f.Preset.AudioRates[i] = text(std::to_string(spec.AudioLevels[i]));
            const std::string_view item = text(std::to_string(spec.AudioLevels[i]) + " Kbps");
            AddOnce(levels, item);
        }
        levels.Selected = levels.Items[std::min<std::size_t>(2, levels.Items.size() - 1)];
        set.AudioBitrate = levels;
    }
    set.SamplingRate = spec.SampleRate > 0 ? only(text(std::to_string(spec.SampleRate) + " Hz"))
                                           : only("Original");
    set.AudioChannels = ComboAction{ComboAction::Kind::Refill,
                                    {SourceChannelItems.begin(), SourceChannelItems.end()},
                                    "Original"};
    set.AspectRatio = ComboAction{ComboAction::Kind::Select, {}, "Original"};
    return format;
}

}  // namespace

// The container is looked up before the codecs because both codec checks ask it which encoders it
// can hold.
std::string CheckUserFormat(const UserFormatSpec& spec) {
    if (std::string problem = CheckName(spec.Name); !problem.empty()) {
        return problem;
    }
    if (std::string problem = CheckExtension(spec.Extension); !problem.empty()) {
        return problem;
    }
    const UserContainer* container = FindUserContainer(spec.Container);
    if (container == nullptr) {
        return "unknown container " + Quote(spec.Container);
    }
    if (std::string problem = CheckVideo(spec, *container); !problem.empty()) {
        return problem;
    }
    if (std::string problem = CheckAudio(spec, *container); !problem.empty()) {
        return problem;
    }
    return CheckOptions(spec);
}

void SetUserFormats(const std::vector<UserFormatSpec>& specs) {
    auto& formats = Registry();
    // From here on, pointers from FindUserFormat and views into the old rows are invalid, even for
    // a format that is registered again.
    formats.clear();
    for (const UserFormatSpec& spec : specs) {
        // The size is read before the new entry goes in, so kinds continue the built-in numbering
        // without a gap: kOutputFormatCount for the first, one more for the second.
        formats.push_back(
            MakeUserFormat(spec, static_cast<int32_t>(kOutputFormatCount + formats.size())));
    }
}

const std::vector<std::unique_ptr<UserFormat>>& UserFormats() {
    return Registry();
}

// Case matters here, unlike in the comparison with built-in names. The pointer holds until the
// next SetUserFormats.
const UserFormat* FindUserFormat(std::string_view name) {
    for (const auto& format : Registry()) {
        if (format->Spec.Name == name) {
            return format.get();
        }
    }
    return nullptr;
}

}  // namespace vellasto
