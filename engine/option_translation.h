// Translation of the task option records into transcoder options: the free option text
// first, then the record's fields in a fixed order, each only when it differs from its
// "not given" default (the few fields that always apply say so). The first refused option
// raises FFMpegException and ends the translation.
#pragma once

#include <string>

#include "engine/option_records/option_records.h"
#include "transcoder/custom_ffmpeg.h"

namespace vellasto {

// Lines of name=value (any line break style) handed to ApplyOption one by one. The text is
// trimmed at both ends; names and values are not: a name with a blank before it reaches the
// library as it is (and is ignored there).
void ApplyOptionText(TCustomFFmpeg& task, const std::string& text);

// Option text, forced input format, start position, program.
void ApplyInputOptions(TCustomFFmpeg& task, const TInputOptions& options);

// The engine's handlers for the two hook events, bound when the record asks for them.
struct TOutputHookHandlers {
    TCustomHookProc CustomHook;
    TBeforeHookProc BeforeHook;
};

// Option text, the fields from FileFormat to Genre, the target preset, then the hooks:
// CustomHook binds the custom-hook handler, else BeforeHook the before-hook handler, else
// the hook time ranges are read.
void ApplyOutputOptions(TCustomFFmpeg& task, const TOutputOptions& options,
                        const TOutputHookHandlers& hooks = {});

// VCD, SVCD or DVD preset with the record's norm ("auto", "pal", "ntsc") and default norm.
void ApplyTargetOptions(TCustomFFmpeg& task, const TOutputOptions& options);

// Reads "start-stop, ..." (milliseconds) into the task's hook ranges, sorted by stop.
void ParseHookTimeRanges(TCustomFFmpeg& task, const std::string& text);

}  // namespace vellasto
