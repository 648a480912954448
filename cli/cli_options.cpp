/*
 * Turns the argument list into a CliOptions, or into one error message. The table kOptions drives
 * the parsing: ParseCommandLine derives getopt_long's short and long option lists from it, finds
 * the entry for each code that comes back and lets that entry's Apply store the value. Checks that
 * need the whole command line, for the name template and for missing input, follow after the loop.
 * The remaining functions read a file list, split files into shards and produce the help text.
 * Parsing uses getopt's global variables, so two calls must not run at the same time.
 */
#include "cli/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>

#include "cli/output_naming.h"

namespace vellasto::cli {

namespace {

// Accepts a decimal number only if it fills the text to its end: "12" passes, "12x" and "" do not.
// A number too large for long comes back from strtol as the largest long and fails the range
// check. On failure the value keeps what it had, so callers can pass a field that holds its
// default.
bool ReadInt(const std::string& text, int low, int high, int* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

// One option of the command line: its long name, its short letter (0: none), whether it takes
// a value, and what it does with it (false: the value is bad).
struct OptionSpec {
    const char* Name;
    char Short;
    bool TakesValue;
    bool (*Apply)(CliOptions& options, const char* value);
};

// Reports success for any text, the empty one included. Entries that need a non-empty value add
// their own check behind it in the table.
bool SetText(std::string& field, const char* value) {
    field = value;
    return true;
}

bool SetFlag(bool& field) {
    field = true;
    return true;
}

// The position of an entry is part of its getopt key, but both uses of the key compute it from
// this table, so entries can be inserted or moved freely. The lambdas capture nothing, which lets
// them convert to the plain function pointer in Apply.
const OptionSpec kOptions[] = {
    {"format", 'f', true, [](CliOptions& o, const char* v) { return SetText(o.Format, v); }},
    {"video-quality", 0, true,
     [](CliOptions& o, const char* v) { return SetText(o.VideoQuality, v); }},
    {"audio-quality", 0, true,
     [](CliOptions& o, const char* v) { return SetText(o.AudioQuality, v); }},
    {"size", 0, true, [](CliOptions& o, const char* v) { return SetText(o.Size, v); }},
    {"framerate", 0, true, [](CliOptions& o, const char* v) { return SetText(o.FrameRate, v); }},
    {"channels", 0, true, [](CliOptions& o, const char* v) { return SetText(o.Channels, v); }},
    {"aspect", 0, true, [](CliOptions& o, const char* v) { return SetText(o.Aspect, v); }},
    {"letterbox", 0, false, [](CliOptions& o, const char*) { return SetFlag(o.LetterBox); }},
    {"volume", 0, true, [](CliOptions& o, const char* v) { return ReadInt(v, 0, 10, &o.Volume); }},
    {"output-dir", 'o', true,
     [](CliOptions& o, const char* v) { return SetText(o.OutputDir, v) && !o.OutputDir.empty(); }},
    {"keep-folders", 0, false, [](CliOptions& o, const char*) { return SetFlag(o.KeepFolders); }},
    {"name", 0, true,
     [](CliOptions& o, const char* v) {
         // Assigning even an empty value marks the option as given, so an empty template reaches
         // the check after the loop instead of passing for no template.
         o.NameTemplate = v;
         return true;
     }},
    {"overwrite", 0, false, [](CliOptions& o, const char*) { return SetFlag(o.Overwrite); }},
    {"skip-existing", 0, false, [](CliOptions& o, const char*) { return SetFlag(o.SkipExisting); }},
    {"jobs", 'j', true, [](CliOptions& o, const char* v) { return ReadInt(v, 1, 64, &o.Jobs); }},
    {"stall-timeout", 0, true,
     [](CliOptions& o, const char* v) { return ReadInt(v, 1, 86400, &o.StallTimeout); }},
    {"shard", 0, true,
     [](CliOptions& o, const char* v) { return ParseShard(v, &o.ShardIndex, &o.ShardCount); }},
    {"files-from", 0, true,
     [](CliOptions& o, const char* v) { return SetText(o.FilesFrom, v) && !o.FilesFrom.empty(); }},
    {"dry-run", 'n', false, [](CliOptions& o, const char*) { return SetFlag(o.DryRun); }},
    {"show-options", 0, false, [](CliOptions& o, const char*) { return SetFlag(o.ShowOptions); }},
    {"json", 0, false, [](CliOptions& o, const char*) { return SetFlag(o.Json); }},
    {"verbose", 'v', false,
     [](CliOptions& o, const char*) {
         // Counts instead of setting a flag: "-vv" and "-v -v" both give 2.
         ++o.Verbosity;
         return true;
     }},
    {"quiet", 'q', false, [](CliOptions& o, const char*) { return SetFlag(o.Quiet); }},
    {"log", 0, true,
     [](CliOptions& o, const char* v) { return SetText(o.LogFile, v) && !o.LogFile.empty(); }},
    {"list-formats", 0, false, [](CliOptions& o, const char*) { return SetFlag(o.ListFormats); }},
    {"describe", 0, true,
     [](CliOptions& o, const char* v) { return SetText(o.Describe, v) && !o.Describe.empty(); }},
    {"list-levels", 0, false, [](CliOptions& o, const char*) { return SetFlag(o.ListLevels); }},
    {"help", 'h', false, [](CliOptions& o, const char*) { return SetFlag(o.Help); }},
    {"version", 'V', false, [](CliOptions& o, const char*) { return SetFlag(o.Version); }},
};

// Short options use their letter as the key, which is below 256, so the two ranges cannot meet.
// "video-quality" at position 1 gets 257.
constexpr int kLongOnly = 256;  // getopt_long's value for an option without a short letter

}  // namespace

std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& args,
                                           std::string* error) {
    // ':' first: a missing value is told apart from an unknown option.
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (const OptionSpec& spec : kOptions) {
        // The loops must take each entry by reference, since the index is the entry's distance
        // from the start of the table.
        const int index = static_cast<int>(&spec - kOptions);
        longOptions.push_back({spec.Name, spec.TakesValue ? required_argument : no_argument,
                               nullptr, spec.Short ? spec.Short : kLongOnly + index});
        // A colon after a letter tells getopt that it takes a value. With the current table the
        // string becomes ":f:o:j:nvqhV".
        if (spec.Short) shortOptions += std::string(1, spec.Short) + (spec.TakesValue ? ":" : "");
    }
    // getopt_long finds the end of the list by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt treats the first word as the program's name and skips it, while args starts with the
    // first real argument.
    std::vector<std::string> words = {"vellasto-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not change or grow from here on.
    // getopt_long reorders the pointers in argv, not the strings.
    for (std::string& word : words) argv.push_back(word.data());
    // The closing null follows the C convention for argv and is not counted in argc.
    argv.push_back(nullptr);

    CliOptions options;
    const int argc = static_cast<int>(words.size());
    optind = 0;  // glibc: start afresh (this runs more than once in the tests)
    opterr = 0;  // the messages are ours
    for (;;) {
        // Within a cluster such as "-vx", getopt leaves optind on that word until its last letter
        // is read. The word before optind would then be the wrong one, so the old position serves
        // as a lower limit.
        const int previous = optind;
        const int code =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (code == -1) break;
        // The word getopt looked at: the one before optind, or a cluster of short options.
        const std::string word = argv[std::min(std::max(previous, optind - 1), argc - 1)];
        // optopt separates the cases. A long option given an unwanted value leaves its key there,
        // so "--json=1" reports that --json takes no value. An unknown letter leaves the letter
        // itself, giving "unknown option -x". An unknown or ambiguous long option leaves 0 and is
        // reported without the part from "=" on.
        if (code == '?') {
            if (optopt != 0 && word.rfind("--", 0) == 0 && word.find('=') != std::string::npos)
                *error = "option " + word.substr(0, word.find('=')) + " takes no value";
            else if (optopt != 0 && optopt < kLongOnly && word.rfind("--", 0) != 0)
                *error = "unknown option -" + std::string(1, static_cast<char>(optopt));
            else
                *error = "unknown or ambiguous option " + word.substr(0, word.find('='));
            return std::nullopt;
        }
        // For a missing value the code is ':' and the option's key is in optopt. The entry is
        // therefore looked up before that case is handled, so that the message can give the long
        // name even when the user typed the short one: "-j" alone reports "--jobs".
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& candidate : kOptions) {
            const int index = static_cast<int>(&candidate - kOptions);
            const int key = code == ':' ? optopt : code;
            if (key == (candidate.Short ? candidate.Short : kLongOnly + index)) spec = &candidate;
        }
        if (!spec) {
            *error = "unknown option " + word;
            return std::nullopt;
        }
        const std::string name = std::string("--") + spec->Name;
        if (code == ':') {
            *error = "option " + name + " needs a value";
            return std::nullopt;
        }
        // Options take effect in the order given, so a later --format replaces an earlier one.
        // optarg is null for options without a value; their lambdas ignore it, and the message
        // guards against it. "--jobs=0" ends here because the range starts at 1.
        if (!spec->Apply(options, optarg)) {
            *error = "invalid value for " + name + ": " + std::string(optarg ? optarg : "");
            return std::nullopt;
        }
    }
    // Only the last --name is checked, since earlier ones have been overwritten by now. An empty
    // problem text means that the template is usable.
    if (options.NameTemplate) {
        if (const std::string problem = NameTemplateProblem(*options.NameTemplate);
            !problem.empty()) {
            *error = "invalid --name template '" + *options.NameTemplate + "': " + problem;
            return std::nullopt;
        }
    }
    // getopt_long has moved the files behind the options.
    for (int i = optind; i < argc; ++i) options.Inputs.push_back(argv[i]);

    // These requests only print something and need no input. A dry run and --show-options do work
    // on files and so count as converting here.
    const bool converts = !(options.Help || options.Version || options.ListFormats ||
                            options.ListLevels || !options.Describe.empty());
    // Naming a list file is enough at this point; the list is not read here, so it may still turn
    // out to be empty.
    if (converts && options.Inputs.empty() && options.FilesFrom.empty()) {
        *error = "no input files";
        return std::nullopt;
    }
    return options;
}

// Reads from the current position to the end and leaves closing the file to the caller. The input
// "a.rm", an empty line and " b.rm" gives the two names "a.rm" and " b.rm". A carriage return
// before the line break is kept as part of the name.
std::vector<std::string> ReadFileList(std::FILE* file) {
    std::vector<std::string> names;
    std::string line;
    // The variable has to be an int: stored in a char, the byte 0xFF could not be told from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty()) names.push_back(line);
        line.clear();
    }
    if (!line.empty()) names.push_back(line);  // a last line without its line break
    return names;
}

// Splits at the first slash, so "1/2/3" fails because "2/3" is not a number, and "3/2" fails
// because K exceeds N. Both results are written only after every check has passed.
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

// Index and count must be at least 1, as ParseShard ensures; a count of 0 would keep the loop from
// advancing. With five files, shard 2 of 3 takes positions 1 and 4. A shard whose first position
// lies beyond the list is empty.
std::vector<std::string> ShardFiles(const std::vector<std::string>& files, int index, int count) {
    std::vector<std::string> shard;
    for (size_t position = static_cast<size_t>(index - 1); position < files.size();
         position += static_cast<size_t>(count))
        shard.push_back(files[position]);
    return shard;
}

// The list of name fields is generated from kNameFields, so it follows that table, and is set
// between two fixed pieces of text.
std::string UsageText() {
    std::string fields;
    for (const NameField& field : kNameFields) {
        std::string name = "  {" + std::string(field.Name) + "}";
        // Pads the names into a column of 13 characters: "{stem}" with its indent takes 8 and gets
        // 5 blanks. resize also cuts, so a field name of more than 8 letters would lose its gap or
        // its closing brace.
        name.resize(13, ' ');
        fields += name + std::string(field.Meaning) + "\n";
    }
    // Nothing ties this text to the code: a new entry in kOptions needs its own lines here, and
    // the defaults quoted must match the initial values in CliOptions. The raw string ends at the
    // first closing parenthesis directly followed by a double quote, so the text must not contain
    // that pair.
    return R"(Usage: vellasto-cli [OPTION]... FILE|FOLDER...
Converts RealMedia files (.rm, .rmvb, .ra) as the Vellasto window does. A
folder stands for the RealMedia files in it and its subfolders, sorted by path.

Format and settings (the texts the window lists; a part naming one will do):
  -f, --format=NAME        output format (default: the list's first)
      --list-formats       print the formats offered, in list order
      --describe=NAME      what a format writes: container, codecs, sizes,
                           frame rates, bitrates of each quality level
      --list-levels        print the quality levels
      --video-quality=LVL  Highest, Higher, Normal (default), Lower or Lowest
      --audio-quality=LVL  the same levels for the audio bitrate
      --size=SIZE          a picture size of the format, e.g. "320 x 240"
      --framerate=RATE     a frame rate of the format, e.g. "Auto", "25.0 fps"
      --channels=CH        Stereo or Mono
      --aspect=RATIO       Original (default), 4:3 or 16:9
      --letterbox          fit the picture in the frame with black bars
      --volume=N           volume slider position 0..10 (default 5 = 100%)

Files:
      --files-from=LIST    also convert the files named in LIST, one a line
                           ("-": standard input); a line is the name exactly,
                           blanks included; empty lines are skipped
  -o, --output-dir=DIR     folder for the outputs (default: the current one);
                           created with its parents when missing
      --keep-folders       mirror the inputs' folders under DIR: a file found
                           in FOLDER goes to DIR/(its folder below FOLDER); a
                           relative file name keeps its folders as written;
                           an absolute one, or one climbing out with "..",
                           goes into DIR; folders are made as needed
      --name=TEMPLATE      name the outputs by TEMPLATE, e.g. '{stem}-{format}'
                           (fields below); the format adds the extension
      --overwrite          replace outputs of the same name (else name-1, ...)
      --skip-existing      skip a file whose output is recorded complete for
                           the same input, format and settings (an output of
                           an older version: by its length); it is reported
                           "Skip"
  -j, --jobs=N             convert N files at once (default 1)
      --stall-timeout=S    fail a file whose converter shows no sign of life
                           for S seconds (default 60)
      --shard=K/N          only the files whose position (from 0, folders
                           expanded) modulo N is K-1; N runs with K = 1..N
                           convert every file once
  -n, --dry-run            print each file's output name, codecs, size, frame
                           rate and bitrates; convert nothing
      --show-options       print each file's option record; convert nothing
      --json               a JSON line per file on standard output, written
                           as the file ends (below)

Messages:
  -v, --verbose            each file's log lines on standard error; -vv also
                           the libraries' debug lines
  -q, --quiet              no progress and no line per file on standard error,
                           only failures and messages; the summary as ever
      --log=FILE           write every file's log lines to FILE
  -h, --help               this text
  -V, --version            the version, and each FFmpeg library loaded and
                           where from (Common/ beside the program, or the
                           system)

Progress goes to standard error; the summary table to standard output, with
the last log lines of each failed file under its row. Ctrl-C or SIGTERM stops
the running conversions (their files are completed and reported "Abort"); the
same signal again within a second counts once; a later Ctrl-C ends at once.

--json members, one object per file, one line each, in the order files end:
  file              the input as given
  result            "Done", "Fail", "Abort" or "Skip"
  output            the output written (or found, for "Skip"); "" when none
  reason            why the file failed or was not started; "" otherwise
  input_size        input size in bytes
  input_duration    input length in seconds
  input_frame_rate  frames per second of the input's video
  output_size       output size in bytes
  output_duration   output length in seconds
Unknown numbers are null. A name or reason that is not UTF-8 shows U+FFFD for
each stray byte, and "file_bytes", "output_bytes" or "reason_bytes" holds its
exact bytes as an array of numbers 0..255.

--name fields ("{{" and "}}" stand for braces); a template is one name, never a
path: no "/", no "..", no control character, no leading dot:
)" + fields +
           R"(
Exit status: 0 all files converted or skipped, 1 a file failed, 2 bad usage
(also an output path that is not a folder), 130 interrupted.
)";
}

}  // namespace vellasto::cli
