#include "codecs/error_text.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "codecs/ffmpeg_includes.h"

namespace vellasto {

namespace {

// Line breaks are "\n" on this platform (the texts were written with "\r\n").
constexpr OpenErrorTextRow kOpenErrorTexts[] = {
    {-42, "%s: Unknown format"},
    {-33,
     "%s: Incorrect image filename syntax.\n"
     "Use '%%d' to specify the image number:\n"
     "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\n"
     "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'."},
    {-22, "%s: Error while parsing header"},
    {-12, "%s: memory allocation error occurred"},
    {-5,
     "%s: I/O error occurred\nUsually that means that input file is truncated and/or corrupted."},
    {-2, "%s: no such file or directory"},
    {0, "%s: Error while opening file"},
};

constexpr OpenErrorCodeAlias kOpenErrorCodeAliases[] = {
    {AVERROR(ENOENT), -2},
    {AVERROR(ENOTDIR), -2},
    {AVERROR_PROTOCOL_NOT_FOUND, -2},
    {AVERROR(EIO), -5},
    {AVERROR_EOF, -5},
    {AVERROR(ENOMEM), -12},
    {AVERROR(EINVAL), -22},
    {AVERROR_INVALIDDATA, -22},
    {AVERROR(EDOM), -33},
    {AVERROR_DEMUXER_NOT_FOUND, -42},
    // The old "no format" code was AVERROR(EILSEQ), which is -42 only where EILSEQ is 42.
    {AVERROR(EILSEQ), -42},
};

// Only "%s" (the subject) and "%%" occur in the texts; formatting them by hand keeps an
// arbitrary subject from ever being read as a format.
std::string Expand(std::string_view format, const std::string& subject) {
    std::string text;
    text.reserve(format.size() + subject.size());
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                text += subject;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

}  // namespace

std::span<const OpenErrorTextRow> OpenErrorTexts() {
    return kOpenErrorTexts;
}

std::span<const OpenErrorCodeAlias> OpenErrorCodeAliases() {
    return kOpenErrorCodeAliases;
}

int LegacyOpenErrorCode(int code) {
    for (const OpenErrorCodeAlias& alias : kOpenErrorCodeAliases)
        if (alias.code == code) return alias.legacyCode;
    return code;
}

std::string OpenErrorText(const std::string& subject, int code) {
    const int legacy = LegacyOpenErrorCode(code);
    const OpenErrorTextRow* row = &kOpenErrorTexts[std::size(kOpenErrorTexts) - 1];
    if (legacy != 0)
        for (const OpenErrorTextRow& candidate : kOpenErrorTexts)
            if (candidate.code == legacy) {
                row = &candidate;
                break;
            }
    return Expand(row->format, subject);
}

std::string SystemErrorText(int errnoValue) {
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    return strerror_r(errnoValue, buffer, sizeof buffer);
}

}  // namespace vellasto
