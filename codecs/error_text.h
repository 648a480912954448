// Messages for the error codes returned by the container library when a file is opened or
// written. The texts are keyed by the historic negative codes (-2, -5, -12, -22, -33, -42);
// today's AVERROR codes are mapped onto them first, so both generations give the same text.
#pragma once

#include <span>
#include <string>

namespace vellasto {

struct OpenErrorTextRow {
    int code;            // historic negative code
    const char* format;  // printf-style, one %s for the subject; "%%" is one percent sign
};

struct OpenErrorCodeAlias {
    int code;        // today's AVERROR code
    int legacyCode;  // the historic code whose text it shares
};

// The texts, with the fallback (code 0) last.
std::span<const OpenErrorTextRow> OpenErrorTexts();
// Today's codes that share a historic text.
std::span<const OpenErrorCodeAlias> OpenErrorCodeAliases();

// The historic code a library code stands for; codes without an alias are returned as they are.
int LegacyOpenErrorCode(int code);

// The message for `code` with `subject` (a file name or an operation such as
// "av_interleaved_write_frame()") filled in. Unknown codes give "%s: Error while opening file".
std::string OpenErrorText(const std::string& subject, int code);

// The system's own words for an errno value ("No space left on device"), safe on any thread.
std::string SystemErrorText(int errnoValue);

}  // namespace vellasto
