#include "app/core/app_settings.h"

#include <algorithm>

#include "profiles/format_list.h"

namespace vellasto {

// Item counts: the format list's lines, the letterbox list 2 items and the quality lists 5
// levels each.
const std::array<SettingValue, 7> kSettingValues = {{
    {"Output Folder", true, 0},
    {"ComboOutputFormat", false, static_cast<int32_t>(kFormatListLineCount)},
    {"Overwrite", false, 0},
    {"DropDownItems", false, 0},
    {"LetterBox", false, 2},
    {"VideoQuality", false, 5},
    {"AudioQuality", false, 5},
}};

namespace {

// Applies the value of row `index` of kSettingValues; false when it is missing or mistyped.
bool ReadValue(const SettingsStore& store, size_t index, AppSettings& settings) {
    const SettingValue& row = kSettingValues[index];
    if (row.IsText) {
        const auto text = store.ReadString(row.Name);
        if (!text) return false;
        settings.OutputFolder = *text;
        return true;
    }
    const auto value = store.ReadInteger(row.Name);
    if (!value) return false;
    const int32_t v = *value;
    // An index past the end of its list selects nothing there; it is ignored like -1.
    const bool isItem = v >= 0 && (row.ItemCount == 0 || v < row.ItemCount);
    switch (index) {
        case 1:
            if (isItem) settings.ComboOutputFormat = v;
            break;
        case 2:
            settings.Overwrite = v != 0;
            break;
        case 3:
            if (v >= 0)
                settings.DropDownItems = std::clamp(v, kDropDownItemsMin, kDropDownItemsMax);
            break;
        case 4:
            if (isItem) settings.LetterBox = v;
            break;
        case 5:
            if (isItem) settings.VideoQuality = v;
            break;
        case 6:
            if (isItem) settings.AudioQuality = v;
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

bool LoadSettings(SettingsStore& store, AppSettings& settings) {
    for (size_t i = 0; i < kSettingValues.size(); ++i) {
        if (!ReadValue(store, i, settings)) {
            SaveSettings(store, settings);
            return false;
        }
    }
    return true;
}

bool SaveSettings(SettingsStore& store, const AppSettings& settings) {
    const int32_t integers[] = {settings.ComboOutputFormat, settings.Overwrite ? 1 : 0,
                                settings.DropDownItems,     settings.LetterBox,
                                settings.VideoQuality,      settings.AudioQuality};
    store.WriteString(kSettingValues[0].Name, settings.OutputFolder);
    for (size_t i = 1; i < kSettingValues.size(); ++i)
        store.WriteInteger(kSettingValues[i].Name, integers[i - 1]);
    return store.Flush();
}

}  // namespace vellasto
