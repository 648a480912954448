// vellasto-cli: converts RealMedia files from the command line through the same file list,
// batch driver and format settings as the window.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/batch_driver.h"
#include "app/core/file_adding.h"
#include "app/core/file_names.h"
#include "app/core/list_texts.h"
#include "app/core/profile_format_choice.h"
#include "app/core/row_output_options.h"
#include "app/core/volume_levels.h"
#include "app/core/worker_batch_engine.h"
#include "app/core/worker_probe.h"
#include "cli/cli_options.h"
#include "cli/format_description.h"
#include "cli/format_settings.h"
#include "cli/input_files.h"
#include "cli/interrupt.h"
#include "cli/library_versions.h"
#include "cli/log_file.h"
#include "cli/media_facts.h"
#include "cli/option_record_text.h"
#include "cli/output_naming.h"
#include "cli/terminal_view.h"
#include "cli/utf8_text.h"
#include "codecs/codec_libraries.h"
#include "engine/ffmpeg_engine.h"
#include "engine/loop_dispatcher.h"
#include "profiles/settings_lists.h"
#include "profiles/settings_model.h"

#ifndef VELLASTO_VERSION
#define VELLASTO_VERSION "0.0.0"
#endif

namespace vellasto::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A message on standard error, prefixed by the program's name; names in it are shown as a
// terminal may show them.
void Say(const std::string& text) {
    std::fprintf(stderr, "vellasto-cli: %s\n", TerminalText(text).c_str());
}

int Usage(const std::string& error) {
    Say(error);
    std::fputs("Try 'vellasto-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

// The arguments' files followed by those of the --files-from list. False after printing the
// reason when the list cannot be read.
bool CollectInputs(const CliOptions& options, std::vector<std::string>* inputs) {
    *inputs = options.Inputs;
    if (options.FilesFrom.empty()) return true;
    const bool standardInput = options.FilesFrom == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(options.FilesFrom.c_str(), "rb");
    if (!file) {
        Say("cannot read the file list " + options.FilesFrom + ": " + std::strerror(errno));
        return false;
    }
    const std::vector<std::string> listed = ReadFileList(file);
    const bool failed = std::ferror(file) != 0;
    if (!standardInput) std::fclose(file);
    if (failed) {
        Say("cannot read the file list " + options.FilesFrom);
        return false;
    }
    inputs->insert(inputs->end(), listed.begin(), listed.end());
    return true;
}

// Prints the output name and record of every row; converts nothing.
void ShowOptions(BatchDriver& driver, const FileList& list, const OutputFormatChoice& format,
                 int32_t volume) {
    driver.ResetOutputNames();
    std::string extension = ".";
    for (const char c : format.OutputExt())
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int row = 0; row < list.Count(); ++row) {
        const FileRow& r = list.Row(row);
        std::printf("File=%s\n", r.Caption.c_str());
        if (r.Columns[lcProgress] == kStatusError) std::printf("Error=%s\n", r.FailReason.c_str());
        std::printf("Output=%s\n", driver.OutputPathFor(r.Caption, extension).c_str());
        try {
            TOutputOptions options = BuildRowOutputOptions(format, r, volume);
            for (const std::string& line : OptionRecordLines(options))
                std::printf("%s\n", line.c_str());
        } catch (const std::exception& error) {
            std::printf("Error=%s\n", error.what());
        }
        std::printf("\n");
    }
}

// --dry-run: what each row would become, a line each; converts nothing.
void ShowDryRun(BatchDriver& driver, const FileList& list, const OutputFormatChoice& format,
                const std::string& formatName, int32_t volume) {
    driver.ResetOutputNames();
    std::string extension = ".";
    for (const char c : format.OutputExt())
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::printf("%s\n", TerminalText("Format: " + formatName).c_str());
    for (int row = 0; row < list.Count(); ++row) {
        const FileRow& r = list.Row(row);
        std::string line;
        if (r.Columns[lcProgress] == kStatusError) {
            line = r.Caption + ": not converted: " + r.FailReason;
        } else {
            const std::string output = driver.OutputPathFor(r.Caption, extension);
            try {
                line = DryRunLine(r.Caption, output, BuildRowOutputOptions(format, r, volume));
            } catch (const std::exception& error) {
                line = r.Caption + ": not converted: " + error.what();
            }
        }
        std::printf("%s\n", TerminalText(line).c_str());
    }
}

// -o DIR: made with its parents when missing (said on standard error); a path that is there
// and is not a folder is bad usage. Returns false after printing the reason.
bool PrepareOutputFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::is_directory(status)) return true;
    if (error && error != std::errc::no_such_file_or_directory) {
        // Not there for us: a folder on the way cannot be entered, a name is too long, ...
        Say("cannot use the output folder " + folder + ": " + error.message());
        return false;
    }
    if (fs::exists(fs::symlink_status(folder, error))) {
        Say(folder + " exists and is not a folder");
        return false;
    }
    std::error_code madeError;
    if (!fs::create_directories(folder, madeError) && !fs::is_directory(folder, error)) {
        Say("cannot create the output folder " + folder + ": " + madeError.message());
        return false;
    }
    Say("created the output folder " + folder);
    return true;
}

// Live lines move the cursor with escape codes: not on a terminal that says it takes none
// (TERM=dumb), nor when the user asks for none (NO_COLOR, any value).
bool TerminalTakesEscapes() {
    const char* term = std::getenv("TERM");
    return std::getenv("NO_COLOR") == nullptr && !(term && std::string(term) == "dumb");
}

// The engine's log level for a verbosity: llInfo by default, llDebug from -v -v on.
TLogLevel EngineLogLevel(int verbosity) {
    return verbosity >= 2 ? llDebug : llInfo;
}

int Run(const CliOptions& options) {
    if (options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    const std::vector<UserFormatProblem> refusedFormats = LoadUserFormats(UserFormatsFolder());
    if (options.ListFormats) {
        PrintFormatList(refusedFormats);
        return kExitOk;
    }
    if (!options.Describe.empty()) {
        std::string text;
        std::string error;
        if (!DescribeFormat(options.Describe, &text, &error)) return Usage(error);
        std::fputs(text.c_str(), stdout);
        return kExitOk;
    }
    if (options.ListLevels) {
        for (const std::string_view level : QualityLevelItems)
            std::printf("%.*s\n", static_cast<int>(level.size()), level.data());
        return kExitOk;
    }

    SettingsModel model;
    std::string error;
    if (!options.Version && !ApplyFormatSettings(options, model, &error)) return Usage(error);

    std::vector<std::string> inputs;
    if (!options.Version && !CollectInputs(options, &inputs)) return kExitUsage;
    if (!options.Version && inputs.empty()) return Usage("the file list names no files");

    LoopDispatcher dispatcher;
    TFFmpegEngine engine(dispatcher);
    if (options.Version) {
        const bool loaded = engine.LoadLibraries(DefaultCodecFolder(), true);
        std::printf("vellasto-cli %s\n", VELLASTO_VERSION);
        if (loaded)
            std::fputs(LoadedLibraryVersions().c_str(), stdout);
        else
            std::printf("FFmpeg libraries: not loaded (%s)\n", engine.LastError().c_str());
        return loaded ? kExitOk : kExitFailed;
    }

    std::FILE* logFile = nullptr;
    if (!options.LogFile.empty() && !options.ShowOptions && !options.DryRun) {
        std::string logError;
        logFile = OpenLogFile(options.LogFile, &logError);
        if (!logFile) return Usage(logError);
    }
    struct LogCloser {
        std::FILE* file;
        ~LogCloser() {
            if (file) std::fclose(file);
        }
    } logCloser{logFile};

    FileList list;
    // Every file is read and converted by a worker process of its own.
    WorkerSettings workerSettings;
    workerSettings.LogLevel = EngineLogLevel(options.Verbosity);
    workerSettings.StallTimeoutSeconds = options.StallTimeout;
    WorkerBatchEngine batchEngine(workerSettings);
    ProfileFormatChoice format(model);
    const bool live = isatty(STDERR_FILENO) != 0 && TerminalTakesEscapes();
    TerminalView view(list, stderr, live);
    // -v shows the information lines, -v -v everything the engine logs.
    view.SetVerboseLevel(
        options.Verbosity <= 0 ? -1 : static_cast<int>(EngineLogLevel(options.Verbosity)));
    view.SetLogFile(logFile);
    view.SetQuiet(options.Quiet);
    BatchDriver driver(list, batchEngine, format, view, dispatcher);
    std::error_code cwdError;
    driver.SetOutputFolder(options.OutputDir.empty()
                               ? std::filesystem::current_path(cwdError).string()
                               : options.OutputDir);
    driver.SetOverwrite(options.Overwrite);
    driver.SetOutputVolume(VolumeLevelAt(options.Volume).OutputVolume);
    driver.SetConcurrency(options.Jobs);
    driver.SetStartAtOnce(true);  // no pause between files, and the run ends with the last

    FileListActions actions(list, driver, engine.Probe());
    std::vector<std::string> problems;
    WorkerProber prober(workerSettings);
    // Files are read and converted in worker processes only: the libraries are bound there,
    // and the probe server says whether it could.
    std::string librariesError;
    if (!prober.LibrariesBound(&librariesError)) {
        std::fprintf(stderr, "Some files are missing. Please re-install this software\n%s\n",
                     librariesError.c_str());
        return kExitFailed;
    }
    actions.SetFileProbe([&](const std::string& path) { return prober.Probe(path); });
    const std::vector<InputFile> allFiles = ExpandInputFiles(inputs, &problems);
    const OutputNaming naming(allFiles, options.KeepFolders, options.NameTemplate.value_or(""),
                              model.ComboOutputFormat.Text(), FormatQualityName(model));
    driver.SetOutputPlacement(
        [&naming](const std::string& input) { return naming.PlaceOf(input); });
    const std::vector<std::string> files =
        ShardFiles(InputPaths(allFiles), options.ShardIndex, options.ShardCount);
    for (const std::string& problem : problems) Say(problem);
    batchEngine.SetSpareWorkers(files.size() > 1);
    if (files.empty()) {
        if (options.ShardCount > 1) {
            // More shards than files: this one has nothing to do, which is no error.
            std::fprintf(stderr, "vellasto-cli: shard %d/%d has no files\n", options.ShardIndex,
                         options.ShardCount);
            return kExitOk;
        }
        return Usage("no RealMedia files found in the folders given");
    }
    const bool convertsNothing = options.ShowOptions || options.DryRun;
    if (!convertsNothing) {
        if (!options.OutputDir.empty() && !PrepareOutputFolder(options.OutputDir))
            return kExitUsage;
        // The folder is checked again when the batch starts; checking first saves the probing.
        if (!driver.CheckOutputFolder()) return kExitUsage;
    }
    actions.ButtonAddFileClick([&] { return files; }, model.OutputExt());

    if (options.ShowOptions) {
        ShowOptions(driver, list, format, driver.OutputVolume());
        return kExitOk;
    }
    if (options.DryRun) {
        ShowDryRun(driver, list, format, model.ComboOutputFormat.Text(), driver.OutputVolume());
        return kExitOk;
    }

    // Inputs and outputs are read for their facts by the file list's probe server too.
    WorkerProber& factsProbe = prober;
    if (options.SkipExisting) {
        driver.SetSkipExisting([&](int row, const std::string& output) {
            const MediaFacts input = ReadMediaFacts(factsProbe, list.Row(row).Caption);
            return IsCompleteOutput(ReadMediaFacts(factsProbe, output), input);
        });
    }

    // --json: each file's line as soon as it ends, so a caller can follow a long batch.
    std::set<int> jsonWritten;
    const auto writeJson = [&](int row) {
        FileResult result = view.ResultOf(row);
        result.InputFacts = ReadMediaFacts(factsProbe, result.File);
        if (!result.Output.empty() && result.Result != kStatusFail)
            result.OutputFacts = ReadMediaFacts(factsProbe, result.Output);
        std::fputs(JsonResultLine(result).c_str(), stdout);
        std::fflush(stdout);
        jsonWritten.insert(row);
    };
    if (options.Json) view.SetRowEnded(writeJson);

    InstallInterruptHandler();
    driver.ButtonConvertClick();

    bool stopped = false;
    while (driver.BatchActive() || driver.TasksRunning()) {
        dispatcher.RunUntil(
            [&] {
                if (Interrupted() && !stopped) {
                    stopped = true;
                    driver.ButtonStopConvertClick();
                }
                return !driver.BatchActive() && !driver.TasksRunning();
            },
            1000);
    }
    dispatcher.RunPending();
    view.ClearLiveLines();

    std::vector<FileResult> results = view.Results();
    if (options.Json) {
        // Rows that never ended (unreadable ones, those a stop left unstarted) come last.
        for (int row = 0; row < list.Count(); ++row)
            if (!jsonWritten.count(row)) writeJson(row);
    } else {
        std::fputs(SummaryTable(results, driver.OutputFolder()).c_str(), stdout);
    }
    std::fflush(stdout);
    if (stopped) return kExitInterrupted;
    for (const auto& result : results) {
        if (result.Result != kStatusDone && result.Result != kStatusSkip) return kExitFailed;
    }
    return kExitOk;
}

}  // namespace
}  // namespace vellasto::cli

int main(int argc, char** argv) {
    // Past a file-size limit (ulimit -f) a write fails with EFBIG and that file fails alone,
    // instead of the signal ending the whole batch.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = vellasto::cli::ParseCommandLine(args, &error);
    if (!options) return vellasto::cli::Usage(error);
    // The last net: every path given is checked where it is used, with a message of its own.
    try {
        return vellasto::cli::Run(*options);
    } catch (const std::filesystem::filesystem_error& failure) {
        vellasto::cli::Say(failure.what());
        return vellasto::cli::kExitUsage;
    } catch (const std::exception& failure) {
        vellasto::cli::Say(failure.what());
        return vellasto::cli::kExitFailed;
    }
}
