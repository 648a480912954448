// Puts the command line's format and settings choices into the settings model, the way the
// window's lists would be set: the format first, then the quality levels, then the
// remaining lists.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "profiles/settings_model.h"

namespace vellasto::cli {

// The 44 offered format names, in list order.
std::vector<std::string> OfferedFormatNames();

// False with the reason in `error` when a choice names no item (or several) of its list.
bool ApplyFormatSettings(const CliOptions& options, SettingsModel& model, std::string* error);

}  // namespace vellasto::cli
