/*
 * Describes one output format as text by applying it to a settings model and reading back what the
 * combos then show. DescribeFormat does this once with default settings for the general lines,
 * then once more per quality level to collect the bitrates. Because ApplyFormatSettings does the
 * selecting, the description follows the same rules as the settings themselves.
 */
#include "cli/format_description.h"

#include "cli/cli_options.h"
#include "cli/format_settings.h"
#include "profiles/settings_lists.h"
#include "profiles/settings_model.h"

namespace vellasto::cli {

namespace {

// "a, b, c" of a combo's non-empty items.
std::string Listed(const ComboModel& combo) {
    std::string text;
    for (const std::string& item : combo.Items()) {
        if (item.empty()) continue;
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

std::string Line(const std::string& label, const std::string& value) {
    std::string line = "  " + label + ":";
    // Values start at column 18. A label too long for that still gets one blank, because the size
    // never falls below the line's length plus one.
    line.resize(std::max<size_t>(line.size() + 1, 18), ' ');
    return line + value + "\n";
}

}  // namespace

bool DescribeFormat(const std::string& name, std::string* text, std::string* error) {
    CliOptions options;
    options.Format = name;
    SettingsModel model;
    // The caller's text is assigned only at the very end, so it stays untouched on this and the
    // later failure.
    if (!ApplyFormatSettings(options, model, error)) return false;
    // Both the size list and a codec are needed for the format to count as video.
    const bool video = model.ComboVideoSize.Enabled() && !model.ComboVideoCodec.Text().empty();

    std::string out = model.ComboOutputFormat.Text() + "\n";
    std::string extension = model.OutputExt();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out += Line("Container", "." + extension);
    if (video) {
        out += Line("Video codec", model.ComboVideoCodec.Text());
        out += Line("Size", model.ComboVideoSize.Text() +
                                " (offered: " + Listed(model.ComboVideoSize) + ")");
        out += Line("Frame rate", model.ComboVideoFramerate.Text() +
                                      " (offered: " + Listed(model.ComboVideoFramerate) + ")");
    } else {
        out += Line("Video", "none (audio only)");
    }
    out += Line("Audio codec", model.ComboAudioCodec.Text());
    out += Line("Sampling", model.ComboSamplingRate.Text());
    out += Line("Channels", model.ComboAudioChannels.Text() +
                                " (offered: " + Listed(model.ComboAudioChannels) + ")");
    // Each quality level as --video-quality / --audio-quality would set it.
    std::string videoRates;
    std::string audioRates;
    for (const std::string_view level : QualityLevelItems) {
        // Each level starts from a fresh copy and a fresh model, so no setting carries over from
        // the level before.
        CliOptions levelOptions = options;
        levelOptions.VideoQuality = std::string(level);
        levelOptions.AudioQuality = std::string(level);
        SettingsModel levelModel;
        if (!ApplyFormatSettings(levelOptions, levelModel, error)) return false;
        // The leading line break puts each level on its own line below the label; Line adds only
        // the final one.
        const std::string prefix = "\n      " + std::string(level) + ": ";
        videoRates += prefix + levelModel.ComboVideoBitrate.Text();
        audioRates += prefix + levelModel.ComboAudioBitrate.Text();
    }
    // The video rates are collected for audio formats too, but not printed.
    if (video) out += Line("Video bitrate", "by quality level" + videoRates);
    out += Line("Audio bitrate", "by quality level" + audioRates);
    *text = out;
    return true;
}

}  // namespace vellasto::cli
