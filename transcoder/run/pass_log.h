// Two-pass statistics files: pass 1 writes the encoder's statistics text to
// "<prefix>-<output stream number>.log", pass 2 reads the whole file back.
#pragma once

#include <string>

#include "transcoder/run/run_tables.h"

namespace vellasto {

// "<prefix or ffmpeg2pass>-<position>.log", cut to 1023 characters.
std::string PassLogFileName(const std::string& prefix, int position);

// Opens the log for writing; nullptr on failure.
FilePtr CreatePassLog(const std::string& fileName);

// Reads the whole log into a zero-terminated buffer from av_malloc (the encoder's
// stats_in). On failure returns nullptr and sets error to the message.
char* ReadPassLog(const std::string& fileName, std::string& error);

// Appends the encoder's first-pass text to the log.
void AppendPassLog(std::FILE* log, const char* statsOut);

}  // namespace vellasto
