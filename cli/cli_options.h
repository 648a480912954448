// The command line of vellasto-cli, parsed.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vellasto::cli {

struct CliOptions {
    bool Help = false;
    bool Version = false;
    bool ListFormats = false;
    bool ListLevels = false;
    std::string Describe;  // --describe FORMAT: empty for none
    bool ShowOptions = false;
    bool DryRun = false;
    bool Json = false;
    bool Overwrite = false;
    std::string Format;        // empty: the list's first format, as the window starts
    std::string VideoQuality;  // a level name or 0..4; empty: "Normal"
    std::string AudioQuality;
    std::string Size;
    std::string FrameRate;
    std::string Channels;
    std::string Aspect;
    bool LetterBox = false;
    int Volume = 5;         // track-bar position 0..10
    std::string OutputDir;  // empty: the current folder
    int Jobs = 1;
    int Verbosity = 0;  // -v given once, twice, ...
    bool Quiet = false;
    std::string LogFile;    // empty: no log file
    int StallTimeout = 60;  // seconds without a sign of life before a file's worker is ended
    bool SkipExisting = false;
    int ShardIndex = 1;                       // --shard K/N: this is K (1..N) ...
    int ShardCount = 1;                       // ... of N
    bool KeepFolders = false;                 // mirror the inputs' folders under OutputDir
    std::optional<std::string> NameTemplate;  // --name: checked when parsed
    std::string FilesFrom;  // --files-from: a list file, "-" for standard input; empty: none
    std::vector<std::string> Inputs;
};

// Parses the arguments (without the program's name) the GNU way: options and files in any
// order, "--" ends the options, "-j2", "-ofolder", "--jobs=2" and unambiguous abbreviations of
// long options. nullopt with the reason in `error` for bad usage.
std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& args,
                                           std::string* error);

// Reads "K/N" with 1 <= K <= N; false for anything else.
bool ParseShard(const std::string& text, int* index, int* count);

// The files of shard `index` (1-based) of `count`: those whose position modulo `count` is
// index - 1.
std::vector<std::string> ShardFiles(const std::vector<std::string>& files, int index, int count);

// The names of a --files-from list: one a line, used exactly as written (blanks at either
// end are part of the name); only the line break ends it, and an empty line is skipped.
std::vector<std::string> ReadFileList(std::FILE* file);

// The text of --help.
std::string UsageText();

}  // namespace vellasto::cli
