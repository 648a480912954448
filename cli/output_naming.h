// How the command line names outputs: --name templates and --keep-folders.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/batch_driver.h"
#include "cli/input_files.h"
#include "profiles/settings_model.h"

namespace vellasto::cli {

// The values a --name template can use for one file.
struct NameFields {
    std::string Stem;     // the input's name without its last extension
    std::string Ext;      // the input's last extension, without the dot
    std::string Format;   // ShortFormatName of the output format
    std::string Quality;  // the quality level: the video one, the audio one for audio formats
    std::string Index;    // the file's position in the whole list, from 1
};

// The fields of a template, written {name}: their name, what they stand for (for --help and
// the manual page) and where their value is.
struct NameField {
    std::string_view Name;
    std::string_view Meaning;
    std::string NameFields::*Value;
};
extern const std::vector<NameField> kNameFields;

// Empty when `text` is a usable template; otherwise why not. A template is text with {field}
// parts ("{{" and "}}" stand for a brace); it must not be empty, name an unknown field, hold
// "/", "..", or a control character (NUL included), nor start with a dot: whatever the
// fields hold, its name stays one visible name inside the output folder.
std::string NameTemplateProblem(std::string_view text);

// The template filled in; every "/" a value brings becomes "_". The template must have
// passed NameTemplateProblem.
std::string ExpandNameTemplate(std::string_view text, const NameFields& fields);

// A name for a format that suits a file name: its list text without the "(*.ext)" part, each
// run of other characters than letters, digits, "+" and "." made one "-" ("Apple TV (High
// Quality) (*.mp4)": "Apple-TV-High-Quality"; "MP4 - H.264 / AAC (any device)":
// "MP4-H.264-AAC-any-device"). No leading dot, no "..".
std::string ShortFormatName(std::string_view formatText);

// The quality level a format's outputs are made at: the video level, the audio level for a
// format without video.
std::string FormatQualityName(const SettingsModel& model);

// Places every output as --keep-folders and --name say: the batch driver's placement for the
// files of the whole list (before sharding, so that {index} and folders are the same in every
// shard and every run). An input not in the list gets the default placement.
class OutputNaming {
public:
    OutputNaming(const std::vector<InputFile>& files, bool keepFolders, std::string nameTemplate,
                 std::string formatName, std::string quality);
    BatchDriver::OutputPlace PlaceOf(const std::string& inputPath) const;

private:
    struct Entry {
        std::string Subfolder;
        size_t Index = 0;
    };
    std::map<std::string, Entry> entries_;
    size_t indexWidth_ = 1;
    bool keepFolders_ = false;
    std::string template_;
    std::string format_;
    std::string quality_;
};

}  // namespace vellasto::cli
