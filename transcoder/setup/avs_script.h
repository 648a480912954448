// The two-line AviSynth wrapper script the batch driver writes for ".rmvb" inputs:
//
//   LoadPlugin("<program folder>DirectShowSource.dll")
//   DirectShowSource("<media file>", fps=25, convertfps=true)
//
// There is no AviSynth here: the transcoder reads such a script itself, opens the media file
// it names and presents its video at the script's fps. Any other script text is refused.
#pragma once

#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace vellasto {

struct TAvsWrapperScript {
    std::string MediaFile;       // as named in the script
    AVRational FrameRate{0, 1};  // fps=...
};

// True when the file name ends in ".avs" (any letter case).
bool IsAvsScriptName(const std::string& fileName);

// Parses the script text; false with a message in `error` when it is not the wrapper.
bool ParseAvsWrapperScript(const std::string& text, TAvsWrapperScript& script, std::string& error);

// Reads and parses the script file; a relative media path is taken relative to the
// script's folder. False with a message in `error`.
bool ReadAvsWrapperScript(const std::string& scriptPath, TAvsWrapperScript& script,
                          std::string& error);

}  // namespace vellasto
