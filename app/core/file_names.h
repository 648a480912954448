// File-name helpers of the batch driver: output names, the extension rules and clean-up of
// the wrapper-script folder. Paths are UTF-8 text with "/" as the separator.
#pragma once

#include <string>
#include <string_view>

namespace vellasto {

// Removes blanks and control characters (everything up to the space character) at both ends.
std::string TrimText(std::string_view text);

// The part of a path after its last "/".
std::string ExtractFileName(const std::string& path);
// The last extension of the name part, with its dot ("a.b.rmvb" gives ".rmvb"); empty when
// the name has none.
std::string ExtractFileExt(const std::string& path);
// The path with its last extension replaced by `extension` (which carries its dot).
std::string ChangeFileExt(const std::string& path, const std::string& extension);
// The folder with a trailing "/" (unchanged when it already has one).
std::string IncludeTrailingSlash(const std::string& folder);

// Why a file of type `mode` (st_mode) is no input: "not a regular file (a FIFO)".
std::string NotARegularFileReason(unsigned mode);
// Empty when `path` is a regular file or is missing (the opening reports that); otherwise
// NotARegularFileReason. Never opens the file, so a FIFO does not block.
std::string NonRegularFileReason(const std::string& path);

// True when anything (file, folder, link) exists under the path.
bool PathExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The first free name among base + extension, base-1 + extension, base-2 + extension, ...
// where base is `path` without its last extension.
std::string UniqueFileName(const std::string& path, const std::string& extension);

// Deletes every regular file of `folder` whose name matches the shell pattern `mask`; files
// that cannot be deleted stay, a missing folder is no error. Returns how many were deleted.
int DeleteMatchingFiles(const std::string& folder, const std::string& mask);

// The path made absolute against the current folder (unchanged when it already is).
std::string AbsolutePath(const std::string& path);

// The folder of the running executable, with a trailing "/"; empty when unknown.
std::string ExecutableFolder();

}  // namespace vellasto
