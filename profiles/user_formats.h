// Formats of one's own: formats a user describes in files of their own (read by app/core),
// checked here against the encoder and container table and then offered after the built-in
// formats, with their catalogue row, settings set, quality presets and encoder row made from
// the description. They are set once at start-up, before any settings model is made.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profiles/modern_formats.h"
#include "profiles/output_formats.h"
#include "profiles/quality_presets.h"
#include "profiles/settings_sets.h"

namespace vellasto {

// One format as its file describes it. Levels run from "Highest" to "Lowest".
struct UserFormatSpec {
    std::string Name;
    std::string Extension;   // without the dot
    std::string Container;   // a muxer of UserContainers
    std::string VideoCodec;  // an encoder of UserEncoders; empty: no video
    int Width = 0;           // 0: the source's picture size
    int Height = 0;
    double FrameRate = 0;                               // 0: the source's rate
    std::array<int, kQualityLevelCount> VideoLevels{};  // CRF, or kbit/s
    std::string VideoTag;                               // four characters, or empty
    std::string AudioCodec;
    int SampleRate = 0;                                        // 0: the source's
    std::array<int, kQualityLevelCount> AudioLevels{};         // kbit/s
    std::vector<std::pair<std::string, std::string>> Options;  // encoder and container options
};

// What is wrong with a description, in words for the user; empty when it can be offered.
// Names are compared with the built-in formats' (any case); the other user formats are the
// caller's to compare.
std::string CheckUserFormat(const UserFormatSpec& spec);

// A registered format and the rows the lookups of the built-in tables fall back to.
struct UserFormat {
    UserFormatSpec Spec;
    std::string Ext;  // upper case
    std::string FixedOptions;
    TheAVCodec Row{};
    ModernFormat Encoders{};
    Quality Preset{};
    SettingsSet Settings{};
    std::deque<std::string> Texts;  // the item texts the rows point into
};

// Replaces the registered formats with these, in this order. Each must have passed
// CheckUserFormat, and the names must differ.
void SetUserFormats(const std::vector<UserFormatSpec>& specs);
const std::vector<std::unique_ptr<UserFormat>>& UserFormats();
// The registered format of that exact name, or nullptr.
const UserFormat* FindUserFormat(std::string_view name);

}  // namespace vellasto
