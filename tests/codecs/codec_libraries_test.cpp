/*
 * Checks the run-time binding of the FFmpeg libraries: which file names are tried, that the ff::
 * function pointers are filled and callable, what the error texts say, and that no program links
 * these libraries directly. The five library modules and the ff:: pointers are shared by the whole
 * process, so a test that binds a module of its own uses private slots, and the one that unloads
 * the shared set does so in a child process.
 */
#include "codecs/codec_libraries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_media.h"

namespace vellasto {
namespace {

TEST(CodecLibraries, LoadsAllTablesAndSecondLoadIsANoOp) {
    ASSERT_TRUE(LoadCodecLibraries("")) << CodecLibrariesError();
    EXPECT_TRUE(CodecLibrariesLoaded());
    EXPECT_TRUE(CodecLibrariesError().empty());
    // Loading counts as done only when all five modules are bound; the file name in the message
    // tells which one is not.
    for (TLibraryModule* m :
         {&AVUtilHlpr(), &SwResampleHlpr(), &AVCodecHlpr(), &AVFormatHlpr(), &SwScaleHlpr()})
        EXPECT_TRUE(m->IsBound()) << m->LibraryFileName(true);
    // The ff:: names are function pointers, so a filled table shows as non-null. These three come
    // from three different libraries.
    EXPECT_NE(ff::av_frame_alloc, nullptr);
    EXPECT_NE(ff::avformat_open_input, nullptr);
    EXPECT_NE(ff::swr_set_compensation, nullptr);

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Copied into a string, because the pointer getenv returns may not survive a later change of
    // the environment.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The libraries are bound by now, so a folder that does not exist must not make the call fail.
    // The call must also leave the current folder and PATH as they were.
    EXPECT_TRUE(LoadCodecLibraries("/nonexistent/Common"));
    char cwdAfter[4096];
    ASSERT_NE(getcwd(cwdAfter, sizeof cwdAfter), nullptr);
    EXPECT_STREQ(cwd, cwdAfter);
    EXPECT_EQ(path, std::getenv("PATH") ? std::getenv("PATH") : "");
}

TEST(CodecLibraries, FileNamesCarryTheHeaderMajorVersions) {
    // The expected number comes from the headers this test is compiled with: with major version 59
    // the name is libavcodec.so.59. Passing false leaves the number out.
    EXPECT_EQ(AVCodecHlpr().LibraryFileName(true),
              "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(AVFormatHlpr().LibraryFileName(false), "libavformat.so");
    EXPECT_EQ(SwResampleHlpr().LibraryFileName(true),
              "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
}

TEST(CodecLibraries, CallsThroughTheTablesWork) {
    ASSERT_TRUE(LoadCodecLibraries(""));
    AVFrame* frame = ff::av_frame_alloc();
    ASSERT_NE(frame, nullptr);
    ff::av_frame_free(&frame);
    EXPECT_NE(ff::avcodec_find_encoder_by_name("mpeg4"), nullptr);
    EXPECT_EQ(ff::ErrorString(AVERROR(ENOENT)), "No such file or directory");
}

// A module whose list names a function the library lacks.
void* gMissingSlot = nullptr;
void* gVersionSlot = nullptr;
// Each slot pairs a function name with the pointer to fill. The order matters: a module given a
// count of 1 sees only the function that exists, a count of 2 adds the absent one.
const TLibraryModule::Slot kBadSlots[] = {{"avutil_version", &gVersionSlot},
                                          {"av_no_such_function", &gMissingSlot}};

TEST(LibraryModule, MissingFunctionNamesFunctionAndFile) {
    TLibraryModule module("avutil", LIBAVUTIL_VERSION_MAJOR, kBadSlots, 2);
    EXPECT_FALSE(module.BindLibrary("", true));
    EXPECT_FALSE(module.IsBound());
    // rfind with position 0 gives 0 only if the text starts with the prefix. What follows "error:
    // " is left open.
    EXPECT_EQ(module.BindError().rfind("Load function av_no_such_function@libavutil.so." +
                                           std::to_string(LIBAVUTIL_VERSION_MAJOR) + " error: ",
                                       0),
              0u)
        << module.BindError();
    module.UnbindLibrary();
}

TEST(LibraryModule, MissingLibraryAndWrongMajorVersionFail) {
    TLibraryModule missing("vellasto_absent", 1, kBadSlots, 1);
    EXPECT_FALSE(missing.BindLibrary("", true));
    // Compared letter for letter, so the spelling here has to match the message the module builds.
    EXPECT_EQ(missing.BindError().rfind("Load libraray libvellasto_absent.so.1 error: ", 0), 0u)
        << missing.BindError();

    // The file name says 57 but the library reports another major version: pretend to
    // expect one more than the real library has, through an unversioned name.
    TLibraryModule wrong("avutil", LIBAVUTIL_VERSION_MAJOR + 1, kBadSlots, 1);
    // Checked after the first half, so the missing-library case has run even where this skips.
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/libavutil.so"))
        GTEST_SKIP() << "no unversioned libavutil.so";
    // The unversioned name is what gets as far as the version check: a versioned one would ask for
    // a file numbered one too high and fail as a missing library.
    EXPECT_FALSE(wrong.BindLibrary("", false));
    EXPECT_NE(wrong.BindError().find("this program needs major version"), std::string::npos)
        << wrong.BindError();
    wrong.UnbindLibrary();
}

TEST(CodecLibraries, AFolderLibraryMissingAFunctionFailsTheWholeLoad) {
    // Runs in a child: unloading the libraries the other tests use is not undone cleanly.
    EXPECT_EXIT(
        {
            UnloadCodecLibraries();
            const bool loaded = LoadCodecLibraries(STANDIN_COMMON_FOLDER);
            const std::string error = CodecLibrariesError();
            const std::string expected = "Load function sws_getContext@libswscale.so." +
                                         std::to_string(LIBSWSCALE_VERSION_MAJOR) + " error: ";
            bool anyBound = false;
            for (TLibraryModule* m : {&AVUtilHlpr(), &SwResampleHlpr(), &AVCodecHlpr(),
                                      &AVFormatHlpr(), &SwScaleHlpr()})
                anyBound = anyBound || m->IsBound();
            if (loaded || CodecLibrariesLoaded() || anyBound || ff::av_frame_alloc ||
                error.rfind(expected, 0) != 0) {
                // The exit code alone carries the verdict to the parent, so the details go to
                // stderr.
                std::fprintf(stderr, "loaded=%d bound=%d error=%s\n", loaded, anyBound,
                             error.c_str());
                // _Exit ends the child without running static destructors or atexit handlers.
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Binaries, DoNotLinkTheCodecLibraries) {
    // Every program built beside this one (the command line, every test program) must
    // leave the FFmpeg libraries to the run-time binding.
    const auto binDir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // Counts the files readelf could read, so that the test cannot pass by having examined
    // nothing, for example where readelf is not installed.
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(binDir)) {
        if (!entry.is_regular_file() || access(entry.path().c_str(), X_OK) != 0) continue;
        std::string out;
        if (test::RunCommand("readelf -d '" + entry.path().string() + "' 2>/dev/null", &out) != 0)
            continue;
        ++checked;
        // The dynamic section lists the libraries the loader must map at program start; a directly
        // linked codec library would appear there by name.
        for (const char* lib :
             {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample"})
            EXPECT_EQ(out.find(lib), std::string::npos) << entry.path() << " needs " << lib;
    }
    EXPECT_GE(checked, 1);
}

// A program from the build tree or an unpacked folder looks in Common/ beside it; an installed
// one leaves the search to the system's loader.
TEST(CodecFolder, CommonBesideTheProgramUnlessInstalledUnderUsr) {
    // The last case shows that /usr must match as a whole folder name: /usrdata begins with the
    // same letters but is not under it.
    const struct {
        const char* executable;
        const char* folder;
    } cases[] = {
        {"/home/me/vellasto/build/bin/vellasto-cli", "/home/me/vellasto/build/bin/Common"},
        {"/opt/vellasto/vellasto", "/opt/vellasto/Common"},
        {"/usr/bin/vellasto-cli", ""},
        {"/usr/local/bin/vellasto", ""},
        {"/usrdata/bin/vellasto", "/usrdata/bin/Common"},
    };
    for (const auto& c : cases) EXPECT_EQ(CodecFolderFor(c.executable), c.folder) << c.executable;
}

}  // namespace
}  // namespace vellasto
