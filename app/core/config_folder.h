// The per-user folder of the program's own files: the settings and the formats of one's own.
#pragma once

#include <string>

namespace vellasto {

// $XDG_CONFIG_HOME (else $HOME/.config) followed by "/Quorva/Vellasto"; empty when neither
// variable names a folder.
std::string UserConfigFolder();

}  // namespace vellasto
