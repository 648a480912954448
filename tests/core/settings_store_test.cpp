/*
 * Checks JSON parsing and writing on their own, then the settings store that keeps such a document
 * on disk. In the fixture's tests a store loads or saves a settings record, and a second store
 * opened on the same path usually confirms the result, so the checked values come from the file
 * and not from memory. LoadSettings returns false when the stored values could not all be used,
 * and then writes a complete set back.
 */
#include "app/core/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/core/app_settings.h"
#include "app/core/json_value.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole file. The temporary stream closes at the end of the statement, so the text is
// on disk before the next read. Missing folders are not created, and a failed open goes
// unreported.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(JsonValue, ReadsAndWritesTheValuesASettingsFileHolds) {
    const auto doc = ParseJson(
        R"({"a": "x\"y\\z\u00e9\n", "n": -12, "r": 2.5, "e": 1e3, "t": true, "z": null,
            "list": [1, "two", {"k": []}]})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Find("a")->Text(), "x\"y\\z\xc3\xa9\n");
    EXPECT_EQ(doc->Find("n")->IntegerValue(), -12);
    EXPECT_FALSE(doc->Find("r")->IntegerValue());  // a real is not an integer
    // 1e3 equals 1000, yet the exponent form makes it a real.
    EXPECT_FALSE(doc->Find("e")->IntegerValue());
    EXPECT_FALSE(doc->Find("a")->IntegerValue());  // nor is a string
    // Written and read again, nothing changes.
    const auto again = ParseJson(WriteJson(*doc));
    ASSERT_TRUE(again);
    EXPECT_EQ(WriteJson(*again), WriteJson(*doc));
}

TEST(JsonValue, RefusesMalformedDocuments) {
    // Each text breaks one rule: no value, unclosed object, missing colon, leading zero, trailing
    // comma, raw control character, text after the value, lone surrogate, cut-off literal.
    for (const char* text : {"", "{", "{\"a\" 1}", "{\"a\": 01}", "[1,]", "{\"a\": \"\x01\"}",
                             "{} x", "\"\\ud800\"", "{\"a\": tru}"}) {
        EXPECT_FALSE(ParseJson(text)) << text;
    }
    // The brackets balance, so only the nesting depth can refuse this text.
    EXPECT_FALSE(ParseJson(std::string(100, '[') + std::string(100, ']')));  // too deep
}

// The folder lies two levels below the temporary one and is not created here, so tests that write
// the file by hand must make it first. path_ is built from folder_ and has to stay declared after
// it.
class SettingsFile : public ::testing::Test {
protected:
    std::string folder_ = test::TempDir("settings") + "/Quorva/Vellasto";
    std::string path_ = folder_ + "/settings.json";
};

TEST_F(SettingsFile, FirstStartWritesTheDefaults) {
    JsonSettingsStore store(path_);
    EXPECT_FALSE(store.Load());
    AppSettings settings;
    // False means that no complete settings were read; the call has also written the file that the
    // second store opens below.
    EXPECT_FALSE(LoadSettings(store, settings));

    JsonSettingsStore reread(path_);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.ReadString("Output Folder"), "");
    EXPECT_EQ(reread.ReadInteger("ComboOutputFormat"), 0);
    EXPECT_EQ(reread.ReadInteger("Overwrite"), 0);
    EXPECT_EQ(reread.ReadInteger("DropDownItems"), 26);
    EXPECT_EQ(reread.ReadInteger("LetterBox"), 0);
    EXPECT_EQ(reread.ReadInteger("VideoQuality"), 2);
    EXPECT_EQ(reread.ReadInteger("AudioQuality"), 2);
    // Only this user may read the folder and the file.
    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    // The mask 077 picks the group and other bits: mode 0600 gives 0, while 0644 would give 044.
    EXPECT_EQ(info.st_mode & 077, 0u);
    ASSERT_EQ(stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(SettingsFile, SavedValuesComeBackWithTheirTypes) {
    // Every value set here differs from its default, so a field that was not stored or not read
    // back shows up.
    AppSettings saved;
    saved.OutputFolder = "/home/u/Videos \"out\"";
    saved.ComboOutputFormat = 28;
    saved.Overwrite = true;
    saved.DropDownItems = 40;
    saved.LetterBox = 1;
    saved.VideoQuality = 0;
    saved.AudioQuality = 4;
    JsonSettingsStore store(path_);
    ASSERT_TRUE(SaveSettings(store, saved));

    JsonSettingsStore reread(path_);
    ASSERT_TRUE(reread.Load());
    AppSettings loaded;
    EXPECT_TRUE(LoadSettings(reread, loaded));
    EXPECT_EQ(loaded.OutputFolder, saved.OutputFolder);
    EXPECT_EQ(loaded.ComboOutputFormat, 28);
    EXPECT_TRUE(loaded.Overwrite);
    EXPECT_EQ(loaded.DropDownItems, 40);
    EXPECT_EQ(loaded.LetterBox, 1);
    EXPECT_EQ(loaded.VideoQuality, 0);
    EXPECT_EQ(loaded.AudioQuality, 4);
    EXPECT_FALSE(reread.ReadInteger("Output Folder"));  // text is never an integer
    // The flag is stored as the integer 0 or 1, so reading it as text finds nothing.
    EXPECT_FALSE(reread.ReadString("Overwrite"));
}

TEST_F(SettingsFile, AWrongTypedValueStopsReadingAndRewritesAll) {
    test::RunCommand("mkdir -p '" + folder_ + "'");
    // Overwrite holds text where an integer belongs. The known values behind it are valid and
    // differ from their defaults, which would reveal reading that went on too far.
    WriteAll(path_, R"({"Output Folder": "/videos", "ComboOutputFormat": 9,
                        "Overwrite": "1", "DropDownItems": 30, "LetterBox": 1,
                        "VideoQuality": 0, "AudioQuality": 0, "Web": "kept"})");
    JsonSettingsStore store(path_);
    // The document is well-formed JSON, so Load succeeds; the wrong type is noticed only by
    // LoadSettings.
    ASSERT_TRUE(store.Load());
    AppSettings settings;
    EXPECT_FALSE(LoadSettings(store, settings));
    // Read up to the wrong value, defaults after it.
    EXPECT_EQ(settings.OutputFolder, "/videos");
    EXPECT_EQ(settings.ComboOutputFormat, 9);
    EXPECT_FALSE(settings.Overwrite);
    EXPECT_EQ(settings.DropDownItems, 26);
    EXPECT_EQ(settings.VideoQuality, 2);

    JsonSettingsStore reread(path_);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.ReadInteger("Overwrite"), 0);
    EXPECT_EQ(reread.ReadInteger("DropDownItems"), 26);
    EXPECT_EQ(reread.ReadInteger("VideoQuality"), 2);
    EXPECT_EQ(reread.ReadString("Web"), "kept");  // values it does not know survive
}

TEST_F(SettingsFile, ValuesOutsideTheirRangeAreIgnoredOrClamped) {
    struct Case {
        const char* json;
        int32_t format, dropDown, video;
    };
    // A format outside 0 to 55 and a quality outside 0 to 4 fall back to their defaults, 0 and 2.
    // The drop-down count is treated differently at its two ends: 99 is cut to 47, but 5 and -3
    // give the default 26.
    const Case cases[] = {
        {R"("ComboOutputFormat": -1, "DropDownItems": 5, "VideoQuality": 7)", 0, 26, 2},
        {R"("ComboOutputFormat": 47, "DropDownItems": 99, "VideoQuality": 4)", 47, 47, 4},
        {R"("ComboOutputFormat": 55, "DropDownItems": 30, "VideoQuality": 0)", 55, 30, 0},
        {R"("ComboOutputFormat": 56, "DropDownItems": -3, "VideoQuality": -1)", 0, 26, 2},
    };
    for (const Case& c : cases) {
        JsonSettingsStore store(path_);
        test::RunCommand("mkdir -p '" + folder_ + "'");
        WriteAll(path_, std::string(R"({"Output Folder": "", "Overwrite": 0, )") + c.json +
                            R"(, "LetterBox": 0, "AudioQuality": 2})");
        ASSERT_TRUE(store.Load());
        AppSettings settings;
        // Unlike a wrong type, a number out of range does not make the load fail.
        EXPECT_TRUE(LoadSettings(store, settings)) << c.json;
        EXPECT_EQ(settings.ComboOutputFormat, c.format) << c.json;
        EXPECT_EQ(settings.DropDownItems, c.dropDown) << c.json;
        EXPECT_EQ(settings.VideoQuality, c.video) << c.json;
    }
}

TEST_F(SettingsFile, AMalformedStoreIsKeptAsBadAndDefaultsAreWritten) {
    test::RunCommand("mkdir -p '" + folder_ + "'");
    WriteAll(path_, "this is no settings file {");
    JsonSettingsStore store(path_);
    EXPECT_FALSE(store.Load());
    // The user's file survives beside the new one; the reason names it.
    EXPECT_EQ(store.KeptBadFile(), path_ + ".bad");
    EXPECT_EQ(ReadAll(path_ + ".bad"), "this is no settings file {");
    EXPECT_NE(store.LastError().find("kept as " + path_ + ".bad"), std::string::npos);
    AppSettings settings;
    // A value other than the default shows that a failed load leaves the caller's record alone and
    // writes that record to the new file.
    settings.OutputFolder = "/current";
    EXPECT_FALSE(LoadSettings(store, settings));
    EXPECT_EQ(settings.OutputFolder, "/current");
    JsonSettingsStore reread(path_);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.ReadString("Output Folder"), "/current");
    EXPECT_EQ(reread.KeptBadFile(), "");  // a good file is not moved
    EXPECT_EQ(ReadAll(path_ + ".bad"), "this is no settings file {");
}

TEST_F(SettingsFile, AnUnwritableStoreFailsQuietly) {
    // A file where the folder should be: nothing can be written, and nothing throws.
    const std::string blocked = test::TempDir("settings-blocked") + "/Quorva";
    WriteAll(blocked, "x");
    JsonSettingsStore store(blocked + "/Vellasto/settings.json");
    AppSettings settings;
    EXPECT_FALSE(LoadSettings(store, settings));
    EXPECT_FALSE(SaveSettings(store, settings));
    EXPECT_FALSE(store.LastError().empty());
    EXPECT_EQ(ReadAll(blocked), "x");
}

TEST(SettingsPath, FollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(JsonSettingsStore::DefaultPath(), "/cfg/Quorva/Vellasto/settings.json");
    // The environment belongs to the whole process, so later tests need it back; a variable that
    // was unset is removed rather than left empty.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vellasto
