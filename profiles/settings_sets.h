// What each format's settings set does with the nine settings combos of the main window.
#pragma once

#include <string_view>
#include <vector>

#include "profiles/output_formats.h"

namespace vellasto {

// One combo's part of a settings set.
struct ComboAction {
    enum class Kind {
        Keep,    // leave items and selection as they are
        Empty,   // clear the list: no item, no selection, empty text
        Refill,  // replace the list with Items and select Selected
        Select,  // keep the fixed items and select Selected (channels and aspect only)
    };
    Kind Action = Kind::Keep;
    std::vector<std::string_view> Items;
    std::string_view Selected;
};

struct SettingsSet {
    SettingsSetId Id;
    std::string_view Variant;  // empty for sets without variants
    ComboAction VideoCodec;
    ComboAction VideoSize;
    ComboAction VideoBitrate;
    ComboAction VideoFramerate;
    ComboAction AudioCodec;
    ComboAction AudioBitrate;
    ComboAction SamplingRate;
    ComboAction AudioChannels;
    ComboAction AspectRatio;
};

// Every settings set with every variant, built once on first use.
const std::vector<SettingsSet>& SettingsSets();

// The set with that id and variant text (exact), or nullptr.
const SettingsSet* FindSettingsSet(SettingsSetId id, std::string_view variant);

}  // namespace vellasto
