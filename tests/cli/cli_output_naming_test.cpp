// Output names and folders of the command line: --name templates, format names that suit a
// file name, and where --keep-folders puts each input's output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "cli/cli_options.h"
#include "cli/format_settings.h"
#include "cli/input_files.h"
#include "cli/output_naming.h"
#include "tests/support/test_media.h"

namespace vellasto::cli {
namespace {

namespace fs = std::filesystem;

// The braces below fill NameFields by position: stem, extension, format, quality, index.
// Reordering its members would swap these values without a compile error, and the expected names
// would show it.
TEST(NameTemplate, FieldsAreFilledIn) {
    const NameFields fields{"talk", "rmvb", "Apple-TV", "Lower", "007"};
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"{stem}", "talk"},
        {"{stem}-{format}", "talk-Apple-TV"},
        {"{index} {stem} ({quality})", "007 talk (Lower)"},
        {"{stem}.{ext}", "talk.rmvb"},
        {"fixed", "fixed"},
        {"{{stem}} {stem}", "{stem} talk"},
        {"a.{stem}.b", "a.talk.b"},
    };
    // A good template has an empty problem text and expands literally outside its fields. Doubled
    // braces stand for single ones, so "{{stem}} {stem}" gives "{stem} talk".
    for (const auto& c : cases) {
        EXPECT_EQ(NameTemplateProblem(c.text), "") << c.text;
        EXPECT_EQ(ExpandNameTemplate(c.text, fields), c.name) << c.text;
    }
    // Every field of the table is reachable by its name.
    for (const NameField& field : kNameFields) {
        // Only the field under test is set, through the table's pointer to member; the rest stay
        // empty. So the "x" can only come from the field whose name was looked up.
        NameFields one;
        one.*(field.Value) = "x";
        EXPECT_EQ(ExpandNameTemplate("{" + std::string(field.Name) + "}", one), "x") << field.Name;
    }
    // A value never brings a folder in.
    EXPECT_EQ(ExpandNameTemplate("{stem}", NameFields{"a/../b", "", "", "", ""}), "a_.._b");
}

// Each template is checked twice: directly for the wording of the problem, then through the
// parser, which must refuse it before any file is converted. Blanks alone count as an empty name,
// and ".." is refused inside a name as well as alone.
TEST(NameTemplate, BadTemplatesAreRefusedWhenParsed) {
    const struct {
        std::string text;
        const char* reason;  // a part of the message
    } cases[] = {
        {"", "empty"},
        {"   ", "empty name"},
        {"{}", "unknown field {}"},
        {"{Stem}", "unknown field {Stem}"},
        {"{stem", "without its \"}\""},
        {"stem}", "without its \"{\""},
        {"{stem}/x", "\"/\""},
        {"/etc/passwd", "\"/\""},
        {"..", "\"..\""},
        {"{stem}..x", "\"..\""},
        {".{stem}", "dot"},
        {std::string("a\0b", 3), "control character"},
        {"a\nb", "control character"},
    };
    for (const auto& c : cases) {
        const std::string problem = NameTemplateProblem(c.text);
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.text << ": " << problem;
        if (c.text.find('\0') != std::string::npos) continue;  // no argument holds a NUL
        std::string error;
        EXPECT_FALSE(ParseCommandLine({"--name", c.text, "a.rm"}, &error)) << c.text;
        // The parser's error must name the option, so the user knows which argument to change.
        EXPECT_NE(error.find("--name"), std::string::npos) << error;
    }
}

TEST(NameTemplate, EveryFormatHasADistinctNameThatSuitsAFile) {
    // Two formats with the same short name would make "{stem}-{format}" collide; insert() reports
    // a repeat through its second value.
    std::set<std::string> seen;
    for (const std::string& format : OfferedFormatNames()) {
        const std::string name = ShortFormatName(format);
        EXPECT_FALSE(name.empty()) << format;
        EXPECT_EQ(name.find_first_of("/ *()\\"), std::string::npos) << name;
        EXPECT_NE(name.front(), '.') << name;
        EXPECT_EQ(name.find(".."), std::string::npos) << name;
        EXPECT_TRUE(seen.insert(name).second) << format << " gives " << name << " again";
    }
    // The trailing "(*.mp4)" goes, and runs of blanks, slashes and brackets become single hyphens.
    // When nothing usable is left, as with "../..", the name falls back to "format".
    EXPECT_EQ(ShortFormatName("Apple TV (High Quality) (*.mp4)"), "Apple-TV-High-Quality");
    EXPECT_EQ(ShortFormatName("MP4 - H.264 / AAC (any device)"), "MP4-H.264-AAC-any-device");
    EXPECT_EQ(ShortFormatName("../.. (*.x)"), "format");
}

TEST(KeepFolders, EachInputsFolderBelowTheOutputFolder) {
    const std::string dir = test::TempDir("keep-folders");
    fs::create_directories(dir + "/ra/a/b");
    fs::create_directories(dir + "/ra/c");
    // All four files hold the same byte, so the walk through the folder can only choose by name:
    // x.txt is missing from the expected list.
    for (const char* name : {"/ra/a/b/talk.ra", "/ra/c/talk.ra", "/ra/top.rm", "/ra/c/x.txt"})
        std::ofstream(dir + name) << "x";
    const std::vector<InputFile> files =
        ExpandInputFiles({dir + "/ra/", "a/b/one.rm", "./two.rm", "../up/three.rm", "/abs/f.rm",
                          "x/./y/../z/four.rm"});
    // Inputs found in a folder keep their path below that folder. Inputs named one by one keep
    // their normalized relative folder, "x/./y/../z" becoming "x/z". Absolute paths and those that
    // climb with ".." get no subfolder, so their output stays directly in the output folder.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {dir + "/ra/a/b/talk.ra", "a/b"},
        {dir + "/ra/c/talk.ra", "c"},
        {dir + "/ra/top.rm", ""},
        {"a/b/one.rm", "a/b"},
        {"./two.rm", ""},
        {"../up/three.rm", ""},
        {"/abs/f.rm", ""},
        {"x/./y/../z/four.rm", "x/z"},
    };
    // The loop indexes both lists by the same position, so a different count has to end the test
    // here.
    ASSERT_EQ(files.size(), expected.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].Path, expected[i].first);
        EXPECT_EQ(files[i].Subfolder, expected[i].second) << files[i].Path;
    }
}

TEST(KeepFolders, PlacesCombineFoldersAndTemplate) {
    std::vector<InputFile> files;
    // Twelve inputs make the index two digits wide, which is why the third one becomes "03" below.
    for (int i = 1; i <= 12; ++i) files.push_back({"in/" + std::to_string(i) + ".ra", "in"});
    const OutputNaming kept(files, true, "{index}-{stem}", "MP3 - Mpeg Layer3 Audio (*.mp3)",
                            "Normal");
    EXPECT_EQ(kept.PlaceOf("in/3.ra").Subfolder, "in");
    EXPECT_EQ(kept.PlaceOf("in/3.ra").Stem, "03-3");  // padded to the count's width
    EXPECT_EQ(kept.PlaceOf("in/12.ra").Stem, "12-12");
    const OutputNaming flat(files, false, "", "MP3", "Normal");
    EXPECT_EQ(flat.PlaceOf("in/3.ra").Subfolder, "");
    EXPECT_EQ(flat.PlaceOf("in/3.ra").Stem, "3");
    // Fields that give nothing leave the input's name.
    const OutputNaming byExt({{"noext", ""}}, false, "{ext}", "MP3", "Normal");
    EXPECT_EQ(byExt.PlaceOf("noext").Stem, "noext");
}

}  // namespace
}  // namespace vellasto::cli
