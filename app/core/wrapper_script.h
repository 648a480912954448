// The two-line script through which ".rmvb" inputs reach the engine: it names the file and
// asks for 25 frames per second. Scripts live in a folder "vellasto-scripts" (a folder of
// each running program inside it) that only this user can reach: inside $XDG_RUNTIME_DIR, or
// else inside a private per-user folder of the temporary folder. A shared temporary folder is never
// used directly, so no other user can plant or swap a script.
#pragma once

#include <string>

namespace vellasto {

inline constexpr const char* kScriptFolderName = "vellasto-scripts";
inline constexpr const char* kScriptMask = "*.avs";

// The script folder (with a trailing "/") for this user; nothing is created here.
std::string ScriptFolder();

// Creates the script folder (and the per-user folder it sits in) with mode 0700 when missing
// and checks that both are folders of this user that nobody else can write. On failure
// returns false with the reason in `error`.
bool PrepareScriptFolder(const std::string& folder, std::string* error);

// The script text for `inputPath` (trimmed), loading the plug-in from `programFolder` (which
// carries its trailing "/"): two lines, each ended by CR LF. Returns false with a reason in
// `error` when a path holds a character that the script cannot carry (a double quote or a
// line break), so that no path can change what the script says.
bool BuildWrapperScript(const std::string& programFolder, const std::string& inputPath,
                        std::string* script, std::string* error);

// Writes `script` into the folder under the first free name of r.avs, r-1.avs, ... and
// returns that path; empty with the reason in `error` on failure.
std::string SaveWrapperScript(const std::string& folder, const std::string& script,
                              std::string* error);

}  // namespace vellasto
