// The command line of vellasto-cli, parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellasto::cli {

struct CliOptions {
    bool Help = false;
    bool Version = false;
    bool ListFormats = false;
    bool ListLevels = false;
    bool ShowOptions = false;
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
    int StallTimeout = 60;  // seconds without a sign of life before a file's worker is ended
    int Verbosity = 0;      // -v given once, twice, ...
    std::string LogFile;    // empty: no log file
    bool SkipExisting = false;
    int ShardIndex = 1;  // --shard K/N: this is K (1..N) ...
    int ShardCount = 1;  // ... of N
    std::vector<std::string> Inputs;
};

// Parses argv; nullopt with the reason in `error` for bad usage.
std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& args,
                                           std::string* error);

// Reads "K/N" with 1 <= K <= N; false for anything else.
bool ParseShard(const std::string& text, int* index, int* count);

// The files of shard `index` (1-based) of `count`: those whose position modulo `count` is
// index - 1.
std::vector<std::string> ShardFiles(const std::vector<std::string>& files, int index, int count);

// The text of --help.
std::string UsageText();

}  // namespace vellasto::cli
