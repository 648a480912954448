// vellasto-cli: converts RealMedia files from the command line through the same file list,
// batch driver and format settings as the window.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/batch_driver.h"
#include "app/core/engine_batch_engine.h"
#include "app/core/file_adding.h"
#include "app/core/file_names.h"
#include "app/core/list_texts.h"
#include "app/core/profile_format_choice.h"
#include "app/core/row_output_options.h"
#include "app/core/volume_levels.h"
#include "cli/cli_options.h"
#include "cli/format_settings.h"
#include "cli/input_files.h"
#include "cli/interrupt.h"
#include "cli/option_record_text.h"
#include "cli/terminal_view.h"
#include "codecs/codec_libraries.h"
#include "engine/ffmpeg_engine.h"
#include "engine/loop_dispatcher.h"
#include "profiles/settings_model.h"

#ifndef VELLASTO_VERSION
#define VELLASTO_VERSION "0.0.0"
#endif

namespace vellasto::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& error) {
    std::fprintf(stderr, "vellasto-cli: %s\n", error.c_str());
    return kExitUsage;
}

// Prints the output name and record of every row; converts nothing.
void ShowOptions(BatchDriver& driver, const FileList& list, const OutputFormatChoice& format,
                 int32_t volume) {
    driver.ResetOutputNames();
    const std::string extension = "." + [&] {
        std::string ext = format.OutputExt();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return ext;
    }();
    for (int row = 0; row < list.Count(); ++row) {
        const FileRow& r = list.Row(row);
        std::printf("File=%s\n", r.Caption.c_str());
        if (r.Columns[lcProgress] == kStatusError) std::printf("Error=%s\n", r.FailReason.c_str());
        std::printf("Output=%s\n", driver.OutputPathFor(TrimText(r.Caption), extension).c_str());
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

int Run(const CliOptions& options) {
    if (options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    if (options.Version) {
        std::printf("vellasto-cli %s\n", VELLASTO_VERSION);
        return kExitOk;
    }
    if (options.ListFormats) {
        for (const std::string& name : OfferedFormatNames()) std::printf("%s\n", name.c_str());
        return kExitOk;
    }

    SettingsModel model;
    std::string error;
    if (!ApplyFormatSettings(options, model, &error)) return Usage(error);

    LoopDispatcher dispatcher;
    TFFmpegEngine engine(dispatcher);
    if (!engine.LoadLibraries(DefaultCodecFolder(), true)) {
        std::fprintf(stderr, "Some files are missing. Please re-install this software\n%s\n",
                     engine.LastError().c_str());
        return kExitFailed;
    }

    FileList list;
    EngineBatchEngine batchEngine(engine);
    ProfileFormatChoice format(model);
    const bool live = isatty(STDERR_FILENO) != 0;
    TerminalView view(list, stderr, live);
    BatchDriver driver(list, batchEngine, format, view, dispatcher);
    std::error_code cwdError;
    driver.SetOutputFolder(options.OutputDir.empty()
                               ? std::filesystem::current_path(cwdError).string()
                               : options.OutputDir);
    driver.SetOverwrite(options.Overwrite);
    driver.SetOutputVolume(VolumeLevelAt(options.Volume).OutputVolume);
    driver.SetConcurrency(options.Jobs);

    FileListActions actions(list, driver, engine.Probe());
    const std::vector<std::string> files = ExpandInputs(options.Inputs);
    if (files.empty()) return Usage("no RealMedia files found in the folders given");
    // The folder is checked again when the batch starts; checking first saves the probing.
    if (!options.ShowOptions && !driver.CheckOutputFolder()) return kExitUsage;
    actions.ButtonAddFileClick([&] { return files; }, model.OutputExt());

    if (options.ShowOptions) {
        ShowOptions(driver, list, format, driver.OutputVolume());
        return kExitOk;
    }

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

    const std::vector<FileResult> results = view.Results();
    if (options.Json) {
        std::fputs(JsonResults(results).c_str(), stdout);
    } else {
        std::fputs(SummaryTable(results).c_str(), stdout);
    }
    std::fflush(stdout);
    if (stopped) return kExitInterrupted;
    for (const auto& result : results) {
        if (result.Result != kStatusDone) return kExitFailed;
    }
    return kExitOk;
}

}  // namespace
}  // namespace vellasto::cli

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = vellasto::cli::ParseCommandLine(args, &error);
    if (!options) return vellasto::cli::Usage(error);
    return vellasto::cli::Run(*options);
}
