// Puts the command line's format and settings choices into the settings model, the way the
// window's lists would be set: the format first, then the quality levels, then the
// remaining lists.
#pragma once

#include <string>
#include <vector>

#include "app/core/user_format_files.h"
#include "cli/cli_options.h"
#include "profiles/settings_model.h"

namespace vellasto::cli {

// The offered format names, in list order: the built-in ones, then those of one's own.
std::vector<std::string> OfferedFormatNames();

// The offered names on standard output, one a line; then, on standard error, each format file
// that was refused, with the reason.
void PrintFormatList(const std::vector<UserFormatProblem>& refused);

// False with the reason in `error` when a choice names no item (or several) of its list.
bool ApplyFormatSettings(const CliOptions& options, SettingsModel& model, std::string* error);

}  // namespace vellasto::cli
