/*
 * Checks how an error code from opening a file becomes the message "subject: text". Two tables are
 * involved: aliases turn present-day FFmpeg codes into older ones, and the text rows are keyed by
 * those older codes, with code 0 as the fallback.
 */
#include "codecs/error_text.h"

#include <gtest/gtest.h>

#include <set>

#include "codecs/ffmpeg_includes.h"

namespace vellasto {
namespace {

TEST(OpenErrorText, TodaysAndHistoricCodesGiveTheirTexts) {
    const std::string io =
        "a.rm: I/O error occurred\nUsually that means that input file is truncated and/or "
        "corrupted.";
    // On Linux AVERROR(ENOENT) is -2, so the first two cases hold the same number, once through
    // the macro and once written out.
    const struct {
        int code;
        std::string text;
    } cases[] = {
        {AVERROR(ENOENT), "a.rm: no such file or directory"},
        {-2, "a.rm: no such file or directory"},
        {AVERROR(EIO), io},
        {AVERROR_EOF, io},
        {AVERROR(ENOMEM), "a.rm: memory allocation error occurred"},
        {AVERROR(EINVAL), "a.rm: Error while parsing header"},
        {AVERROR_INVALIDDATA, "a.rm: Error while parsing header"},
        {AVERROR_DEMUXER_NOT_FOUND, "a.rm: Unknown format"},
        {-42, "a.rm: Unknown format"},
        {-1, "a.rm: Error while opening file"},
        {AVERROR(EACCES), "a.rm: Error while opening file"},
        {0, "a.rm: Error while opening file"},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenErrorText("a.rm", c.code), c.text) << c.code;
}

TEST(OpenErrorText, PercentSignsAndSubjectsAreTakenLiterally) {
    // This text itself contains %d and %03d, which must come out unchanged.
    EXPECT_EQ(OpenErrorText("img.jpg", -33),
              "img.jpg: Incorrect image filename syntax.\n"
              "Use '%d' to specify the image number:\n"
              "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\n"
              "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'.");
    // The subject may be a function name: its 28 characters plus ": " make the 30 compared.
    EXPECT_EQ(OpenErrorText("av_interleaved_write_frame()", AVERROR(EIO)).substr(0, 30),
              "av_interleaved_write_frame(): ");
    // A subject holding format characters is text, not a format.
    EXPECT_EQ(OpenErrorText("100%s %d %n.rm", -2), "100%s %d %n.rm: no such file or directory");
}

TEST(OpenErrorText, TablesAreConsistent) {
    std::set<int> codes;
    for (const OpenErrorTextRow& row : OpenErrorTexts()) {
        EXPECT_TRUE(codes.insert(row.code).second) << "duplicate " << row.code;
        // The fallback is reached through a code without a row of its own, hence -9999 in place of
        // 0.
        const std::string text = OpenErrorText("S", row.code == 0 ? -9999 : row.code);
        EXPECT_EQ(text.rfind("S: ", 0), 0u) << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    }
    EXPECT_EQ(OpenErrorTexts().back().code, 0) << "the fallback comes last";
    std::set<int> aliases;
    for (const OpenErrorCodeAlias& alias : OpenErrorCodeAliases()) {
        EXPECT_TRUE(aliases.insert(alias.code).second) << "duplicate alias " << alias.code;
        // Needs the codes gathered by the loop above: an alias must lead to an existing row.
        EXPECT_TRUE(codes.count(alias.legacyCode)) << alias.code;
        EXPECT_EQ(LegacyOpenErrorCode(alias.code), alias.legacyCode);
    }
}

}  // namespace
}  // namespace vellasto
