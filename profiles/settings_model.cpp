/*
 * Keeps the output settings combos consistent with the chosen format and turns their selections
 * into an output record. Choosing a format looks up its row, stores the extension, applies the
 * row's settings set to the combos and then switches the video controls on or off. Quality levels
 * select items in the bitrate lists, so they take effect after a format has filled those lists. At
 * conversion time the selected texts are copied into a FormatSelections and handed to the row's
 * option rule. The shared state is the combos, the extension and the index of the last valid
 * format.
 */
#include "profiles/settings_model.h"

#include <vector>

#include "profiles/format_list.h"
#include "profiles/option_rules.h"
#include "profiles/quality_presets.h"
#include "profiles/setting_text.h"
#include "profiles/settings_lists.h"
#include "profiles/settings_sets.h"
#include "profiles/user_formats.h"

namespace vellasto {

namespace {

template <typename Range>
std::vector<std::string> ToStrings(const Range& items) {
    return std::vector<std::string>(items.begin(), items.end());
}

// Index of "Normal" in QualityLevelItems; the same index picks the rate in a preset row, so both
// orders must agree.
constexpr int kNormalQuality = 2;

// Carries out one action of a settings set on one combo. Keep leaves items and selection as the
// previous format left them, so the result can depend on the formats chosen before.
void ApplyComboAction(const ComboAction& action, ComboModel& combo) {
    switch (action.Action) {
        case ComboAction::Kind::Keep:
            break;
        case ComboAction::Kind::Empty:
            combo.Clear();
            break;
        case ComboAction::Kind::Refill: {
            std::vector<std::string> items = ToStrings(action.Items);
            // Stays in force when the wanted text is not among the new items, so the refilled
            // combo then has no selection.
            int selected = ComboModel::kNoSelection;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i] == action.Selected) {
                    selected = static_cast<int>(i);
                    // Leaves the search loop, not the switch, so the first of equal items wins and
                    // Assign still runs.
                    break;
                }
            }
            combo.Assign(std::move(items), selected);
            break;
        }
        case ComboAction::Kind::Select:
            combo.SelectText(action.Selected);
            break;
    }
}

// The unit appended to the level's value, unless the value is a whole item ("CRF 23");
// without a level, or with an empty value, the text matches no item.
void SelectPresetItem(ComboModel& bitrates, const std::array<std::string_view, 5>& rates, int level,
                      std::string_view unit) {
    std::string text = (level >= 0 && level < static_cast<int>(rates.size()))
                           ? std::string(rates[level])
                           : std::string();
    // "384" becomes "384 Kbps", while "CRF 23" starts with a letter and stays whole. Empty text
    // becomes a bare unit.
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) {
        text += unit;
    }
    bitrates.SelectText(text);
}

}  // namespace

SettingsModel::SettingsModel() {
    FillOutputFormatList();
    ComboAudioChannels.Assign(ToStrings(AudioChannelItems), 0);
    ComboAspectRatio.Assign(ToStrings(AspectRatioItems), 0);
    ComboLetterBox.Assign(ToStrings(LetterBoxItems), 0);
    ComboVideoQuality.Assign(ToStrings(QualityLevelItems), kNormalQuality);
    ComboAudioQuality.Assign(ToStrings(QualityLevelItems), kNormalQuality);
}

const TheAVCodec* SettingsModel::CurrentFormat() const {
    return FindOutputFormat(ComboOutputFormat.Text());
}

void SettingsModel::FillOutputFormatList() {
    ComboOutputFormat.Assign(OfferedFormatListLines(), 0);
}

bool SettingsModel::ComboOutputFormatChange() {
    const TheAVCodec* row = CurrentFormat();
    // A separator line, or no line at all, restores the previous choice and changes nothing.
    if (IsSeparatorLine(ComboOutputFormat.Text()) || row == nullptr) {
        ComboOutputFormat.SetItemIndex(lastFormatIndex_);
        return false;
    }
    FillFormatSettingsFor(*row);
    // Recorded after the separator check, so a rejected choice can return to the last index that
    // led to a format.
    lastFormatIndex_ = ComboOutputFormat.ItemIndex();
    UpdateVideoControlsForFormat();
    return true;
}

bool SettingsModel::SelectOutputFormat(int itemIndex) {
    ComboOutputFormat.SetItemIndex(itemIndex);
    return ComboOutputFormatChange();
}

bool SettingsModel::SelectOutputFormat(std::string_view listText) {
    const int index = ComboOutputFormat.IndexOf(listText);
    // Returning here leaves the present choice and its settings untouched when the text is
    // unknown.
    if (index == ComboModel::kNoSelection) {
        return false;
    }
    return SelectOutputFormat(index);
}

void SettingsModel::FillFormatSettings() {
    if (const TheAVCodec* row = CurrentFormat()) {
        FillFormatSettingsFor(*row);
    }
}

void SettingsModel::FillFormatSettingsFor(const TheAVCodec& row) {
    outputExt_ = std::string(row.Ext);
    const SettingsSet* set = FindSettingsSet(row.Settings, row.Variant);
    // The extension is already set at this point, so a row without a settings set still changes it
    // while the combos keep their contents.
    if (set == nullptr) {
        return;
    }
    ApplyComboAction(set->VideoCodec, ComboVideoCodec);
    ApplyComboAction(set->VideoSize, ComboVideoSize);
    ApplyComboAction(set->VideoBitrate, ComboVideoBitrate);
    ApplyComboAction(set->VideoFramerate, ComboVideoFramerate);
    ApplyComboAction(set->AudioCodec, ComboAudioCodec);
    ApplyComboAction(set->AudioBitrate, ComboAudioBitrate);
    ApplyComboAction(set->SamplingRate, ComboSamplingRate);
    if (set->AudioChannels.Action != ComboAction::Kind::Refill &&
        ComboAudioChannels.Items() != ToStrings(AudioChannelItems)) {
        // Back from today's formats' list: the fixed list, keeping a choice it has.
        const std::string chosen = ComboAudioChannels.Text();
        // Item 0 is the fallback: "Mono" from the three-item list is selected again, while
        // "Original" is not in the fixed list and ends as "Stereo". This has to come before the
        // set's own channel action, which may select an item of the fixed list.
        ComboAudioChannels.Assign(ToStrings(AudioChannelItems), 0);
        ComboAudioChannels.SelectText(chosen);
    }
    ApplyComboAction(set->AudioChannels, ComboAudioChannels);
    ApplyComboAction(set->AspectRatio, ComboAspectRatio);
}

void SettingsModel::UpdateVideoControlsForFormat() {
    const std::string text = ComboOutputFormat.Text();
    bool audioOnly = false;
    for (std::string_view name : AudioOnlyListFormats) {
        audioOnly = audioOnly || name == text;
    }
    // A user format is not judged by the fixed list of names; an empty video codec makes it
    // audio-only.
    if (const UserFormat* user = FindUserFormat(text)) {
        audioOnly = user->Spec.VideoCodec.empty();
    }
    ComboVideoQuality.SetEnabled(!audioOnly);
    ComboVideoSize.SetEnabled(!audioOnly);
    ComboVideoFramerate.SetEnabled(!audioOnly);
}

std::string SettingsModel::ReadFrameRate() const {
    return FrameRateText(ComboVideoFramerate.Text());
}

std::string SettingsModel::NormalizeVideoSize(std::string_view text) {
    // The namespace qualifier is needed, since the bare name would find this member and recurse
    // without end.
    return vellasto::NormalizeVideoSize(text);
}

void SettingsModel::ApplyFormatOptions(TOutputOptions& options, int sourceWidth, int sourceHeight,
                                       int sourceAspectNum, int sourceAspectDen) const {
    if (const TheAVCodec* row = CurrentFormat()) {
        ApplyFormatOptionsFor(*row, options, sourceWidth, sourceHeight, sourceAspectNum,
                              sourceAspectDen);
    }
}

// Takes the rule and the name from the row but the selections and extension from the model. For a
// row other than the one last filled, FillFormatSettingsFor has to run first, or the rule reads
// another format's settings.
void SettingsModel::ApplyFormatOptionsFor(const TheAVCodec& row, TOutputOptions& options,
                                          int sourceWidth, int sourceHeight, int sourceAspectNum,
                                          int sourceAspectDen) const {
    FormatSelections selections;
    selections.FormatName = std::string(row.Name);
    selections.VideoCodec = ComboVideoCodec.Text();
    selections.VideoFramerate = ComboVideoFramerate.Text();
    selections.VideoSize = ComboVideoSize.Text();
    selections.VideoBitrate = ComboVideoBitrate.Text();
    selections.AudioCodec = ComboAudioCodec.Text();
    selections.AudioBitrate = ComboAudioBitrate.Text();
    selections.SamplingRate = ComboSamplingRate.Text();
    selections.AudioChannels = ComboAudioChannels.Text();
    selections.OutputExt = outputExt_;
    selections.LetterBox = ComboLetterBox.Text() == "LetterBox";
    selections.SourceWidth = sourceWidth;
    selections.SourceHeight = sourceHeight;
    selections.SourceAspectNum = sourceAspectNum;
    selections.SourceAspectDen = sourceAspectDen;
    ApplyOptionRule(row.Rule, selections, options);
}

void SettingsModel::ApplyQualityPresets() {
    const Quality* preset = FindQualityPreset(ComboOutputFormat.Text());
    if (preset == nullptr) {
        return;
    }
    SelectPresetItem(ComboVideoBitrate, preset->VideoRates, ComboVideoQuality.ItemIndex(), " Kbps");
    // The AMR lists count in bit/s; their items say "bps" instead of "Kbps".
    const bool kilo = ComboAudioBitrate.Text().find("Kbps") != std::string::npos;
    // The unit follows the audio item selected now, so "12200 bps" leads to a search for " bps"
    // items. With no audio selection the unit is also " bps".
    SelectPresetItem(ComboAudioBitrate, preset->AudioRates, ComboAudioQuality.ItemIndex(),
                     kilo ? " Kbps" : " bps");
}

// Both levels are applied again, so changing the video level also replaces an audio bitrate picked
// by hand when the preset's item is in the list.
void SettingsModel::ComboVideoQualityChange() {
    ApplyQualityPresets();
}

void SettingsModel::ComboAudioQualityChange() {
    ApplyQualityPresets();
}

void SettingsModel::SelectVideoQuality(int level) {
    ComboVideoQuality.SetItemIndex(level);
    ComboVideoQualityChange();
}

void SettingsModel::SelectAudioQuality(int level) {
    ComboAudioQuality.SetItemIndex(level);
    ComboAudioQualityChange();
}

void SettingsModel::ComboVideoQualityMouseEnter() {
    ComboVideoQuality.SetHint(ComboVideoBitrate.Text());
}

void SettingsModel::ComboAudioQualityMouseEnter() {
    ComboAudioQuality.SetHint(ComboAudioBitrate.Text());
}

void SettingsModel::ApplyStartupFormat() {
    ComboOutputFormatChange();
    // Has to follow the format change, which may refill the bitrate lists and reset the items the
    // presets select.
    ApplyQualityPresets();
}

}  // namespace vellasto
