// Formats of one's own as files: one JSON file a format in the "formats" folder beside the
// settings file. Each file is read, checked and either offered or reported with the reason;
// a bad file never stops the program. The schema is in the README and vellasto-cli(1).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/user_formats.h"

namespace vellasto {

// Larger files are refused unread.
inline constexpr std::size_t kMaxUserFormatFileBytes = 64 * 1024;
// Files past this many (in name order) are refused.
inline constexpr std::size_t kMaxUserFormatFiles = 200;

struct UserFormatProblem {
    std::string FileName;  // the file's name in the folder (the folder's path for the folder)
    std::string Reason;
};

struct UserFormatFolder {
    std::vector<UserFormatSpec> Formats;  // in file-name order
    std::vector<UserFormatProblem> Problems;
};

// UserConfigFolder() + "/formats"; empty when there is no config folder.
std::string UserFormatsFolder();

// One file's text as a checked description, or nullopt with the reason.
std::optional<UserFormatSpec> ReadUserFormatText(std::string_view text, std::string* reason);

// Every "*.json" file of the folder; a missing folder has none.
UserFormatFolder ReadUserFormatFolder(const std::string& folder);

// Reads the folder and offers its valid formats (SetUserFormats); returns the files refused.
std::vector<UserFormatProblem> LoadUserFormats(const std::string& folder);

}  // namespace vellasto
