// What a worker may still do once it starts reading an input: applied by the worker itself,
// after its libraries are loaded and before the first byte of the input is parsed.
//
// Reading: no new privileges; a seccomp filter refuses execve, sockets and ptrace; Landlock
// lets files be read only below the given folders (the input's, the libraries'). Writing:
// once the output file is known, a second Landlock layer lets only that file be written;
// nothing may be created, removed or renamed anywhere.
#pragma once

#include <string>
#include <vector>

namespace vellasto::worker {

// No new privileges, and a seccomp filter refusing execve, sockets and ptrace. Returns what
// could not be applied, as below.
std::vector<std::string> ConfineCalls();

// The Landlock part of ConfineReading alone.
std::vector<std::string> ConfineFileReading(const std::vector<std::string>& readable);

// ConfineCalls, then confines reading to below `readable` (files or folders). Returns what could
// not be applied and why ("Landlock: not supported by this kernel"), one text per missing part;
// empty when all of it holds.
std::vector<std::string> ConfineReading(const std::vector<std::string>& readable);

// Confines writing to the existing file `output` (empty: nothing may be written). As above
// for the result.
std::vector<std::string> ConfineWriting(const std::string& output);

// The folders below which the libraries and the system files they read at run time lie.
std::vector<std::string> LibraryFolders();

}  // namespace vellasto::worker
