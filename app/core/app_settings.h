// The seven settings the program keeps between runs, and how they are read from and written
// to the settings store.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/core/settings_store.h"

namespace vellasto {

// The state the settings describe: the output folder field, the chosen item indexes of the
// format, letterbox and quality lists, the overwrite box and the drop-down line count.
struct AppSettings {
    std::string OutputFolder;       // EditOutputFolder
    int32_t ComboOutputFormat = 0;  // counted over the whole list, separator lines included
    bool Overwrite = false;         // CheckBoxOverWrite
    int32_t DropDownItems = 26;     // SpinEdit1, 26 to 47
    int32_t LetterBox = 0;          // ComboLetterBox: "None", "LetterBox"
    int32_t VideoQuality = 2;       // ComboVideoQuality: "Highest" .. "Lowest"
    int32_t AudioQuality = 2;       // ComboAudioQuality
};

inline constexpr int32_t kDropDownItemsMin = 26;
inline constexpr int32_t kDropDownItemsMax = 47;

// One stored value: its name in the store, whether it is text, and the item-index range
// accepted for a list choice (a list of `itemCount` items; 0 for values that are no index).
struct SettingValue {
    const char* Name;
    bool IsText;
    int32_t ItemCount;
};

// The stored values, in the order they are read and written.
extern const std::array<SettingValue, 7> kSettingValues;

// Reads the values in table order and applies each one: the folder always, the list
// indexes when they are 0 or above (and name an item of the list), the overwrite flag
// always, the drop-down count when 0 or above, clamped to 26..47. A missing value or one of
// the other type stops the reading, keeps what was applied and writes the whole current
// state back at once (so the first start stores the defaults). Returns true when all seven
// values were read.
bool LoadSettings(SettingsStore& store, AppSettings& settings);

// Writes the seven values in table order and flushes the store; false when that failed
// (callers ignore it: an unwritable store is not reported).
bool SaveSettings(SettingsStore& store, const AppSettings& settings);

}  // namespace vellasto
