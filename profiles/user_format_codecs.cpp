/*
 * Finds encoders and containers by exact, case-sensitive name in the constant tables, and tests
 * whether a container's blank-separated list holds a name.
 */
#include "profiles/user_format_codecs.h"

namespace vellasto {

const UserEncoder* FindUserEncoder(std::string_view name) {
    for (const UserEncoder& encoder : UserEncoders) {
        if (encoder.Name == name) {
            return &encoder;
        }
    }
    return nullptr;
}

const UserContainer* FindUserContainer(std::string_view name) {
    for (const UserContainer& container : UserContainers) {
        if (container.Name == name) {
            return &container;
        }
    }
    return nullptr;
}

bool ListHolds(std::string_view list, std::string_view name) {
    while (!list.empty()) {
        const std::size_t blank = list.find(' ');
        // Whole words are compared, so "libvpx" does not match "libvpx-vp9". For the last word
        // blank is npos, and substr takes the rest.
        if (list.substr(0, blank) == name) {
            return true;
        }
        if (blank == std::string_view::npos) {
            break;
        }
        list.remove_prefix(blank + 1);
    }
    return false;
}

}  // namespace vellasto
