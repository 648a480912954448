#include "cli/cli_options.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace vellasto::cli {

namespace {

bool ReadInt(const std::string& text, int low, int high, int* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& args,
                                           std::string* error) {
    CliOptions options;
    // Options that take a value, and where it goes.
    const std::map<std::string, std::function<bool(const std::string&)>> valued = {
        {"--format",
         [&](const std::string& v) {
             options.Format = v;
             return true;
         }},
        {"-f",
         [&](const std::string& v) {
             options.Format = v;
             return true;
         }},
        {"--video-quality",
         [&](const std::string& v) {
             options.VideoQuality = v;
             return true;
         }},
        {"--audio-quality",
         [&](const std::string& v) {
             options.AudioQuality = v;
             return true;
         }},
        {"--size",
         [&](const std::string& v) {
             options.Size = v;
             return true;
         }},
        {"--framerate",
         [&](const std::string& v) {
             options.FrameRate = v;
             return true;
         }},
        {"--channels",
         [&](const std::string& v) {
             options.Channels = v;
             return true;
         }},
        {"--aspect",
         [&](const std::string& v) {
             options.Aspect = v;
             return true;
         }},
        {"--volume", [&](const std::string& v) { return ReadInt(v, 0, 10, &options.Volume); }},
        {"--output-dir",
         [&](const std::string& v) {
             options.OutputDir = v;
             return true;
         }},
        {"-o",
         [&](const std::string& v) {
             options.OutputDir = v;
             return true;
         }},
        {"--jobs", [&](const std::string& v) { return ReadInt(v, 1, 64, &options.Jobs); }},
        {"-j", [&](const std::string& v) { return ReadInt(v, 1, 64, &options.Jobs); }},
        {"--stall-timeout",
         [&](const std::string& v) { return ReadInt(v, 1, 86400, &options.StallTimeout); }},
        {"--log",
         [&](const std::string& v) {
             options.LogFile = v;
             return !v.empty();
         }},
        {"--shard",
         [&](const std::string& v) {
             return ParseShard(v, &options.ShardIndex, &options.ShardCount);
         }},
    };
    const std::map<std::string, bool*> flags = {
        {"--help", &options.Help},
        {"-h", &options.Help},
        {"--version", &options.Version},
        {"--list-formats", &options.ListFormats},
        {"--list-levels", &options.ListLevels},
        {"--show-options", &options.ShowOptions},
        {"--json", &options.Json},
        {"--overwrite", &options.Overwrite},
        {"--letterbox", &options.LetterBox},
        {"--skip-existing", &options.SkipExisting},
    };

    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options.Inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (arg == "-v" || arg == "--verbose") {
            ++options.Verbosity;
            continue;
        }
        if (arg.size() > 2 && arg.find_first_not_of('v', 1) == std::string::npos) {
            options.Verbosity += static_cast<int>(arg.size()) - 1;  // -vv
            continue;
        }
        if (auto flag = flags.find(arg); flag != flags.end()) {
            *flag->second = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto setter = valued.find(name);
        if (setter == valued.end()) {
            *error = "unknown option: " + arg;
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                *error = "option " + name + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        if (!setter->second(*value)) {
            *error = "invalid value for " + name + ": " + *value;
            return std::nullopt;
        }
    }
    const bool converts =
        !(options.Help || options.Version || options.ListFormats || options.ListLevels);
    if (converts && options.Inputs.empty()) {
        *error = "no input files (try --help)";
        return std::nullopt;
    }
    return options;
}

bool ParseShard(const std::string& text, int* index, int* count) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return false;
    int k = 0;
    int n = 0;
    if (!ReadInt(text.substr(0, slash), 1, 1000000, &k) ||
        !ReadInt(text.substr(slash + 1), 1, 1000000, &n) || k > n)
        return false;
    *index = k;
    *count = n;
    return true;
}

std::vector<std::string> ShardFiles(const std::vector<std::string>& files, int index, int count) {
    std::vector<std::string> shard;
    for (size_t position = static_cast<size_t>(index - 1); position < files.size();
         position += static_cast<size_t>(count))
        shard.push_back(files[position]);
    return shard;
}

std::string UsageText() {
    return R"(Usage: vellasto-cli [options] FILE|FOLDER...

Converts RealMedia files (.rm, .rmvb, .ra) the way the Vellasto window does. A folder
stands for all RealMedia files in it and its subfolders, in sorted order.

Output format and settings (texts as the window lists them; an unambiguous part will do):
  -f, --format NAME        output format (default: the list's first, as the window starts)
      --list-formats       print the formats offered, in list order
      --list-levels        print the quality levels
      --video-quality LVL  Highest, Higher, Normal (default), Lower or Lowest
      --audio-quality LVL  the same levels for the audio bitrate
      --size SIZE          picture size of the format's list, e.g. "320 x 240"
      --framerate RATE     frame rate of the format's list, e.g. "Auto", "25.0 fps"
      --channels CH        Stereo or Mono
      --aspect RATIO       Original (default), 4:3 or 16:9
      --letterbox          fit the picture inside the frame size with black bars
      --volume N           volume track position 0..10 (default 5 = 100%)

Output:
  -o, --output-dir DIR     folder for the converted files (default: the current folder);
                           created with its parents when missing
      --overwrite          replace existing files of the same name (else name-1, name-2, ...)
      --skip-existing      do not convert a file whose output is already there, complete
                           and readable (probed: no shorter than the input by more than
                           0.5 s or 3 %); it is reported "Skip". Run an interrupted batch
                           again with it and only the rest is converted.
  -j, --jobs N             convert N files at once (default 1)
      --stall-timeout S    fail a file whose converter shows no progress for S seconds
                           (default 60)
      --shard K/N          take only the files whose position (counted from 0, after
                           folders are expanded) modulo N is K-1; N runs with K = 1..N
                           together convert every file once
      --show-options       print the option record each file would get; convert nothing
      --json               one JSON result object per file on standard output (below)

Messages:
  -v, --verbose            show each file's log lines on standard error, prefixed by the
                           file's name; -v -v (or -vv) for the library's debug lines too
      --log FILE           write every log line of every file to FILE, prefixed by the file
  -h, --help               this text
      --version            program version, and the version and file of each FFmpeg
                           library loaded (from Common/ beside the program, or the system)

Progress goes to standard error; the summary table to standard output, with the last log
lines of each failed file under its row. Ctrl-C or SIGTERM stops the running conversions
(their files are completed and reported "Abort"); the same signal repeated within a second
counts once, and only a second Ctrl-C after that ends at once.

--json fields, one object per file, one line each:
  file              the input as given
  result            "Done", "Fail", "Abort" or "Skip"
  output            the output file written (or found, for "Skip"); "" when none
  reason            why the file failed or was not started; "" otherwise
  input_size        input size in bytes
  input_duration    input length in seconds
  input_frame_rate  frames per second of the input's video
  output_size       output size in bytes
  output_duration   output length in seconds
  Numbers are null when unknown (no such file, no video, a failed conversion). Text is
  UTF-8: in a name or reason that is not, each stray byte shows as U+FFFD, and a member
  "file_bytes", "output_bytes" or "reason_bytes" holds the exact bytes as an array of
  numbers 0..255.

Exit status: 0 all files converted or skipped, 1 a file failed, 130 interrupted, 2 bad
usage (also an output path that is not a folder).
)";
}

}  // namespace vellasto::cli
