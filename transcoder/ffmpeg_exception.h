// The exception every refused option and failed transcoder operation raises.
#pragma once

#include <stdexcept>

namespace vellasto {

class FFMpegException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vellasto
