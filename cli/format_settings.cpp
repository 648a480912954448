/*
 * Resolves the format and settings texts of the command line to list items and selects them in a
 * SettingsModel. FormatListItems supplies the format rows, MatchChoice finds the row a text names,
 * and Choose does the same for each combo box. ApplyFormatSettings depends on its order: format,
 * quality levels, presets, then the single lists, so a size or frame rate given by the user is set
 * after the presets. A failure returns at once and leaves the selections made before it in the
 * model.
 */
#include "cli/format_settings.h"

#include <cstdio>

#include "cli/choice_matching.h"
#include "profiles/format_list.h"

namespace vellasto::cli {

namespace {

// The list's lines with the separators blanked, so no text can choose them.
std::vector<std::string> FormatListItems() {
    // Separators become empty strings instead of being dropped, so an index found in this list is
    // still the row number SelectOutputFormat expects.
    std::vector<std::string> items;
    for (const std::string& line : OfferedFormatListLines())
        items.push_back(IsSeparatorLine(line) ? std::string() : line);
    return items;
}

// Blank separators are left out: "A", "", "B" gives "A", "B" in quotes, and a list with nothing to
// show gives the word none.
std::string Quoted(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        if (item.empty()) continue;
        text += (text.empty() ? "\"" : ", \"") + item + "\"";
    }
    return text.empty() ? "none" : text;
}

// Selects the item of `combo` that `text` names; an empty text leaves the combo alone.
bool Choose(ComboModel& combo, const std::string& what, const std::string& text,
            std::string* error) {
    if (text.empty()) return true;
    // A negative index has two meanings, told apart by Candidates: filled when several items fit,
    // empty when none does.
    const ChoiceMatch match = MatchChoice(combo.Items(), text);
    if (match.Index >= 0) {
        combo.SetItemIndex(match.Index);
        return true;
    }
    if (!match.Candidates.empty())
        *error = what + " \"" + text + "\" is ambiguous: " + Quoted(match.Candidates);
    else
        *error =
            what + " \"" + text + "\" is not offered; the format offers " + Quoted(combo.Items());
    return false;
}

}  // namespace

std::vector<std::string> OfferedFormatNames() {
    std::vector<std::string> names;
    for (const auto& item : FormatListItems()) {
        if (!item.empty()) names.push_back(item);
    }
    return names;
}

void PrintFormatList(const std::vector<UserFormatProblem>& refused) {
    for (const std::string& name : OfferedFormatNames()) std::printf("%s\n", name.c_str());
    // Refused files go to standard error, so standard output holds format names only and can be
    // piped.
    if (refused.empty()) return;
    std::fprintf(stderr, "Format files not offered (%s):\n", UserFormatsFolder().c_str());
    for (const UserFormatProblem& problem : refused)
        std::fprintf(stderr, "  %s: %s\n", problem.FileName.c_str(), problem.Reason.c_str());
}

bool ApplyFormatSettings(const CliOptions& options, SettingsModel& model, std::string* error) {
    // Without a format option the first row of the list is used.
    int formatIndex = 0;
    if (!options.Format.empty()) {
        const ChoiceMatch match = MatchChoice(FormatListItems(), options.Format);
        if (match.Index < 0) {
            *error = match.Candidates.empty() ? "no output format matches \"" + options.Format +
                                                    "\" (see --list-formats)"
                                              : "output format \"" + options.Format +
                                                    "\" is ambiguous: " + Quoted(match.Candidates);
            return false;
        }
        formatIndex = match.Index;
    }
    // The format's settings first, then both quality levels, as the window's first show does.
    model.SelectOutputFormat(formatIndex);
    if (!Choose(model.ComboVideoQuality, "video quality", options.VideoQuality, error) ||
        !Choose(model.ComboAudioQuality, "audio quality", options.AudioQuality, error))
        return false;
    model.ApplyQualityPresets();

    // Only the exact short forms are expanded to the list's full text; "16:9" becomes "16:9 (Wide
    // Screen)", and other text is matched as written.
    std::string aspect = options.Aspect;
    if (aspect == "4:3")
        aspect = "4:3 (Standard)";
    else if (aspect == "16:9")
        aspect = "16:9 (Wide Screen)";
    if (!Choose(model.ComboVideoSize, "video size", options.Size, error) ||
        !Choose(model.ComboVideoFramerate, "frame rate", options.FrameRate, error) ||
        !Choose(model.ComboAudioChannels, "audio channels", options.Channels, error) ||
        !Choose(model.ComboAspectRatio, "aspect ratio", aspect, error))
        return false;
    if (options.LetterBox) model.ComboLetterBox.SelectText("LetterBox");
    return true;
}

}  // namespace vellasto::cli
