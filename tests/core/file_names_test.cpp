/*
 * Checks the file name helpers and the handling of wrapper scripts: how the script text is built,
 * under which names it is saved and in which folders it may live. The tests work on real temporary
 * folders, so they observe files, links, modes and owners on disk instead of mocks. A script's
 * path runs from preparing a private folder, through saving under the first free name, to deleting
 * by mask, after which the names can be used again. ProgramScriptFolder adds a folder per running
 * program, where a lock file tells live programs from ended ones.
 */
#include "app/core/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/core/program_script_folder.h"
#include "app/core/wrapper_script.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// The temporary stream is closed at the end of the statement, so the one-byte file is complete
// before the caller goes on.
void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// A file that can't be opened gives an empty string, so comparing with expected text also proves
// that the file exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileNames, ExtensionRules) {
    // Just the part after the last dot is replaced: a.b.rmvb keeps its "a.b".
    EXPECT_EQ(ChangeFileExt("/in/a.b.rmvb", ".mp4"), "/in/a.b.mp4");
    // A dot in a folder's name is no extension, so the new one is appended instead of cutting the
    // path at "/in".
    EXPECT_EQ(ChangeFileExt("/in.d/clip", ".mp4"), "/in.d/clip.mp4");
    EXPECT_EQ(ExtractFileExt("/x/clip.RMVB"), ".RMVB");
    EXPECT_EQ(ExtractFileExt("/x.y/clip"), "");
    EXPECT_EQ(ExtractFileName("/x/y/clip.rm"), "clip.rm");
    EXPECT_EQ(TrimText(" \t/a b.rm \r\n"), "/a b.rm");
    EXPECT_EQ(IncludeTrailingSlash("/out"), "/out/");
    EXPECT_EQ(IncludeTrailingSlash("/out/"), "/out/");
}

TEST(FileNames, UniqueFileNameCountsUpFromOne) {
    const std::string dir = test::TempDir("unique");
    // movie.rm is never created: what counts is whether the resulting name is taken, not whether
    // the source exists.
    EXPECT_EQ(UniqueFileName(dir + "/movie.rm", ".mp4"), dir + "/movie.mp4");
    Touch(dir + "/movie.mp4");
    EXPECT_EQ(UniqueFileName(dir + "/movie.rm", ".mp4"), dir + "/movie-1.mp4");
    Touch(dir + "/movie-1.mp4");
    EXPECT_EQ(UniqueFileName(dir + "/movie.rm", ".mp4"), dir + "/movie-2.mp4");
    // A folder of that name is taken too.
    mkdir((dir + "/movie-2.mp4").c_str(), 0700);
    EXPECT_EQ(UniqueFileName(dir + "/movie.rm", ".mp4"), dir + "/movie-3.mp4");
}

TEST(FileNames, DeleteMatchingFilesKeepsEverythingElse) {
    const std::string dir = test::TempDir("delete");
    Touch(dir + "/r.avs");
    Touch(dir + "/r-1.avs");
    Touch(dir + "/keep.txt");
    mkdir((dir + "/folder.avs").c_str(), 0700);
    Touch(dir + "/target");
    // The link's own name matches the mask while its target's does not, so following it would show
    // up as a lost target.
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link.avs").c_str()), 0);
    // Four names match *.avs, but the folder and the link are left alone, which leaves r.avs and
    // r-1.avs: 2.
    EXPECT_EQ(DeleteMatchingFiles(dir, "*.avs"), 2);
    EXPECT_FALSE(PathExists(dir + "/r.avs"));
    EXPECT_FALSE(PathExists(dir + "/r-1.avs"));
    EXPECT_TRUE(PathExists(dir + "/keep.txt"));
    EXPECT_TRUE(DirectoryExists(dir + "/folder.avs"));
    EXPECT_TRUE(PathExists(dir + "/link.avs"));
    EXPECT_TRUE(PathExists(dir + "/target"));
    EXPECT_EQ(DeleteMatchingFiles(dir + "/missing", "*.avs"), 0);  // no error
}

TEST(WrapperScript, TwoLinesEndedByCrLf) {
    std::string script, error;
    // The path exactly as given: blanks at its ends are part of the name.
    ASSERT_TRUE(BuildWrapperScript("/opt/vellasto/", "/v/ My Clip.RMVB ", &script, &error));
    EXPECT_EQ(script,
              "LoadPlugin(\"/opt/vellasto/DirectShowSource.dll\")\r\n"
              "DirectShowSource(\"/v/ My Clip.RMVB \", fps=25, convertfps=true)\r\n");
}

TEST(WrapperScript, RefusesPathsThatWouldChangeTheScript) {
    // A double quote would end the quoted path early, and a line feed or carriage return would
    // begin a new script line that runs as a command of its own.
    for (const char* path : {"/v/a\".rmvb", "/v/a\nLoadPlugin(x).rmvb", "/v/a\rb.rmvb"}) {
        std::string script, error;
        EXPECT_FALSE(BuildWrapperScript("/opt/", path, &script, &error)) << path;
        EXPECT_NE(error.find("cannot be passed on safely"), std::string::npos);
        EXPECT_TRUE(script.empty());
    }
    std::string script, error;
    // The plugin folder goes into the script between quotes as well, so it is held to the same
    // rule as the clip's path.
    EXPECT_FALSE(BuildWrapperScript("/opt/\"x/", "/v/a.rmvb", &script, &error));
}

TEST(WrapperScript, SavedUnderFreeNamesInAPrivateFolder) {
    const std::string folder = test::TempDir("scripts") + "/$$7777a/";
    std::string error;
    ASSERT_TRUE(PrepareScriptFolder(folder, &error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner, none
    // for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());

    // The caller gives just the folder. The name is r.avs while that is free, then r-1.avs, and
    // the full path comes back.
    const std::string first = SaveWrapperScript(folder, "one", &error);
    const std::string second = SaveWrapperScript(folder, "two", &error);
    EXPECT_EQ(first, folder + "r.avs");
    EXPECT_EQ(second, folder + "r-1.avs");
    EXPECT_EQ(ReadAll(second), "two");
    // With both scripts deleted the numbering starts over, so the third one is r.avs again and not
    // r-2.avs.
    DeleteMatchingFiles(folder, kScriptMask);
    EXPECT_EQ(SaveWrapperScript(folder, "three", &error), folder + "r.avs");
}

// Each running program has its own script folder: cleaning one never touches another's
// scripts, and the folder of a program that ended without cleaning up goes with the next.
TEST(WrapperScript, EachProgramKeepsAndCleansOnlyItsOwnFolder) {
    const std::string parent = test::TempDir("scripts-programs") + "/";
    std::string error;
    auto one = ProgramScriptFolder::Create(parent, &error);
    ASSERT_TRUE(one) << error;
    auto two = ProgramScriptFolder::Create(parent, &error);
    ASSERT_TRUE(two) << error;
    EXPECT_NE(one->Path(), two->Path());
    struct stat info {};
    ASSERT_EQ(stat(one->Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The script in the second folder is the witness: it has to survive the cleaning of the first
    // folder here and the next program's start further down.
    const std::string kept = SaveWrapperScript(two->Path(), "two", &error);
    SaveWrapperScript(one->Path(), "one", &error);
    DeleteMatchingFiles(one->Path(), kScriptMask);
    EXPECT_EQ(ReadAll(kept), "two");
    // Both alive: neither is an ended program's folder.
    EXPECT_EQ(ProgramScriptFolder::RemoveEndedFolders(parent), 0);

    // A program killed with a script left: its lock is free, and the next program's start
    // removes its folder, while the live one stays.
    const std::string ended = parent + "run-ended1/";
    ASSERT_EQ(mkdir(ended.c_str(), 0700), 0);
    // Nobody holds a lock on this file, which is what marks the folder as left behind by an ended
    // program.
    std::ofstream(ended + ".lock") << "";
    std::ofstream(ended + "r.avs") << "old";
    auto three = ProgramScriptFolder::Create(parent, &error);
    ASSERT_TRUE(three) << error;
    EXPECT_FALSE(std::filesystem::exists(ended));
    EXPECT_EQ(ReadAll(kept), "two");

    // Copied first, because the object that Path() is asked of is gone after the reset.
    const std::string path = two->Path();
    // Destroying the object removes its folder at once, without waiting for another program to
    // start.
    two.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(one->Path()));
}

TEST(WrapperScript, FolderOfAnotherUserOrALinkIsRefused) {
    const std::string base = test::TempDir("scripts-link");
    const std::string elsewhere = test::TempDir("scripts-elsewhere");
    ASSERT_EQ(symlink(elsewhere.c_str(), (base + "/$$7777a").c_str()), 0);
    std::string error;
    // A path ending in a slash is resolved through the link to a real folder, so the refusal
    // depends on examining the link itself.
    EXPECT_FALSE(PrepareScriptFolder(base + "/$$7777a/", &error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos);
}

TEST(WrapperScript, FolderLivesInTheUsersOwnRuntimeFolder) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the pointer from getenv may no longer be valid once the variable is set
    // again.
    const std::string saved = old ? old : "";
    const std::string runtime = test::TempDir("runtime");
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(ScriptFolder(), runtime + "/vellasto-scripts/");
    // Without a runtime folder: a per-user folder, never the shared one itself.
    unsetenv("XDG_RUNTIME_DIR");
    const std::string fallback = ScriptFolder();
    // Searched for and not compared whole, since the folder above the per-user one is not fixed by
    // this test.
    EXPECT_NE(fallback.find("/vellasto-" + std::to_string(geteuid()) + "/vellasto-scripts/"),
              std::string::npos);
    std::string error;
    EXPECT_TRUE(PrepareScriptFolder(fallback, &error)) << error;
    // If the variable was not set before, the unsetenv above has already restored that state. The
    // checks in between are EXPECTs, which don't return early, so this line is reached even when
    // they fail.
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace vellasto
