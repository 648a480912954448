/*
 * Derives the settings folder from the environment, without creating it or checking that it
 * exists.
 */
#include "app/core/config_folder.h"

#include <cstdlib>

namespace vellasto {

std::string UserConfigFolder() {
    std::string base;
    // A relative value is passed over in favour of HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    return base + "/Quorva/Vellasto";
}

}  // namespace vellasto
