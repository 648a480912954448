// Library option names of the old generation that today's libraries spell differently.
// The option model (and stored option texts) keep the old names; SetNamedOption tries the
// current form when a name is not known as it is.
#pragma once

#include <span>
#include <string>

namespace vellasto {

struct LegacyOptionName {
    const char* oldName;
    const char* oldValue;  // nullptr: any value
    const char* newName;
    const char* newValue;  // nullptr: the value as given
};

std::span<const LegacyOptionName> LegacyOptionNames();

// The current (name, value) for an old one; false when the table has no row for it.
bool CurrentOptionName(const std::string& name, const std::string& value, std::string& newName,
                       std::string& newValue);

}  // namespace vellasto
