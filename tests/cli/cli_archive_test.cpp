// Archives through the real program: folders mirrored under the output folder with
// --keep-folders, outputs named by --name templates, and both with resuming (--skip-existing),
// --files-from, --dry-run, --json and shards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/core/json_value.h"
#include "tests/cli/cli_run.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

using test::Captured;
using test::Duration;
using test::Quote;
using test::RunIn;

// Every file below `folder`, as paths relative to it, sorted.
std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) files.push_back(it->path().lexically_relative(folder));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// {result, output} of a --json line.
using Result = std::pair<std::string, std::string>;

// Each --json line's input file with its result.
std::map<std::string, Result> JsonResults(const std::string& text) {
    std::map<std::string, Result> results;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto value = ParseJson(line);
        EXPECT_TRUE(value) << line;
        if (value)
            results[value->Find("file")->Text()] = {value->Find("result")->Text(),
                                                    value->Find("output")->Text()};
    }
    return results;
}

class CliArchive : public ::testing::Test {
protected:
    void SetUp() override {
        // Two inputs of one name in different folders, and one at the top.
        for (const char* name : {"ra/a/b/talk.ra", "ra/c/talk.ra", "ra/top.ra"}) {
            fs::create_directories(fs::path(dir_ + "/" + name).parent_path());
            fs::copy_file(test::SmallRaAudio(), dir_ + "/" + name);
        }
    }

    std::string dir_ = test::TempDir("cli-archive");
};

TEST_F(CliArchive, NestedFoldersAreMirroredAndAResumeSkipsWhatIsThere) {
    const Captured first = RunIn(dir_, "--json --keep-folders -f WAV -o out ra");
    ASSERT_EQ(first.Status, 0) << first.Err;
    const std::vector<std::string> mirrored = {"a/b/talk.wav", "c/talk.wav", "top.wav"};
    EXPECT_EQ(Tree(dir_ + "/out"), mirrored);
    for (const std::string& output : mirrored)
        EXPECT_NEAR(Duration(dir_ + "/out/" + output), 2.0, 0.3) << output;
    auto results = JsonResults(first.Out);
    EXPECT_EQ(results["ra/a/b/talk.ra"], (Result{"Done", "out/a/b/talk.wav"}));
    EXPECT_NE(first.Out.find("a/b/talk.wav"), std::string::npos);

    // A file added since: only it is converted; the others are found under their folders.
    fs::copy_file(test::SmallRaAudio(), dir_ + "/ra/a/new.ra");
    const Captured again = RunIn(dir_, "--json --keep-folders --skip-existing -f WAV -o out ra");
    ASSERT_EQ(again.Status, 0) << again.Err;
    results = JsonResults(again.Out);
    EXPECT_EQ(results["ra/a/b/talk.ra"], (Result{"Skip", "out/a/b/talk.wav"}));
    EXPECT_EQ(results["ra/c/talk.ra"], (Result{"Skip", "out/c/talk.wav"}));
    EXPECT_EQ(results["ra/top.ra"].first, "Skip");
    EXPECT_EQ(results["ra/a/new.ra"], (Result{"Done", "out/a/new.wav"}));
    EXPECT_EQ(Tree(dir_ + "/out"),
              (std::vector<std::string>{"a/b/talk.wav", "a/new.wav", "c/talk.wav", "top.wav"}));

    // The summary tells the two talk.wav apart by their folders.
    const Captured table = RunIn(dir_, "--keep-folders --skip-existing -f WAV -o out ra");
    EXPECT_NE(table.Out.find("a/b/talk.wav"), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("c/talk.wav"), std::string::npos) << table.Out;

    // Flattened, the same inputs share one folder: the second takes the next free name.
    const Captured flat = RunIn(dir_, "-f WAV -o flat ra");
    ASSERT_EQ(flat.Status, 0) << flat.Err;
    EXPECT_EQ(Tree(dir_ + "/flat"),
              (std::vector<std::string>{"new.wav", "talk-1.wav", "talk.wav", "top.wav"}));
}

TEST_F(CliArchive, DryRunShowsTheMirroredNamesAndMakesNoFolder) {
    const Captured run =
        RunIn(dir_, "--dry-run --keep-folders --name '{stem}-{quality}' -f WAV -o out ra");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("ra/a/b/talk.ra -> out/a/b/talk-Normal.wav"), std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("ra/c/talk.ra -> out/c/talk-Normal.wav"), std::string::npos);
    EXPECT_NE(run.Out.find("ra/top.ra -> out/top-Normal.wav"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ + "/out"));
}

TEST_F(CliArchive, ListsAndShardsKeepTheFoldersAndTheWholeListsIndex) {
    // A list of relative names keeps their folders, as cp --parents does.
    std::ofstream(dir_ + "/list.txt") << "ra/a/b/talk.ra\n./ra/c/talk.ra\n";
    const Captured listed = RunIn(dir_, "--keep-folders --files-from list.txt -f WAV -o listed");
    ASSERT_EQ(listed.Status, 0) << listed.Err;
    EXPECT_EQ(Tree(dir_ + "/listed"),
              (std::vector<std::string>{"ra/a/b/talk.wav", "ra/c/talk.wav"}));

    // Two shards fill one tree; {index} counts in the whole list, whichever shard converts.
    for (const char* shard : {"1/2", "2/2"}) {
        const Captured run = RunIn(dir_, std::string("--shard ") + shard +
                                             " --keep-folders --name '{index}-{stem}' -f WAV "
                                             "-o sharded ra");
        ASSERT_EQ(run.Status, 0) << shard << run.Err;
    }
    EXPECT_EQ(Tree(dir_ + "/sharded"),
              (std::vector<std::string>{"3-top.wav", "a/b/1-talk.wav", "c/2-talk.wav"}));
}

TEST_F(CliArchive, AFolderThatCannotBeMadeFailsItsFileAndTheBatchGoesOn) {
    fs::create_directories(dir_ + "/out");
    std::ofstream(dir_ + "/out/a") << "not a folder";
    const Captured run = RunIn(dir_, "--json --keep-folders -f WAV -o out ra");
    EXPECT_EQ(run.Status, 1) << run.Err;
    const auto results = JsonResults(run.Out);
    EXPECT_EQ(results.at("ra/a/b/talk.ra").first, "Fail");
    EXPECT_NE(run.Out.find("cannot create the folder out/a/b: a file is in the way"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(results.at("ra/c/talk.ra").first, "Done");
    EXPECT_EQ(results.at("ra/top.ra").first, "Done");
    EXPECT_EQ(test::ReadFile(dir_ + "/out/a"), "not a folder");
}

TEST_F(CliArchive, TemplatesNameOutputsAndSameNamesTakeNumbers) {
    const Captured named =
        RunIn(dir_,
              "--name '{stem}-{format}-{quality}.{ext}' --audio-quality Lower -f MP3 -o named "
              "ra/top.ra");
    ASSERT_EQ(named.Status, 0) << named.Err;
    EXPECT_EQ(Tree(dir_ + "/named"),
              (std::vector<std::string>{"top-MP3-Mpeg-Layer3-Audio-Lower.ra.mp3"}));

    // One fixed name for every file: the next free names, and a resume finds them all.
    const Captured fixed = RunIn(dir_, "--name clip -f WAV -o fixed ra");
    ASSERT_EQ(fixed.Status, 0) << fixed.Err;
    EXPECT_EQ(Tree(dir_ + "/fixed"),
              (std::vector<std::string>{"clip-1.wav", "clip-2.wav", "clip.wav"}));
    const Captured resumed = RunIn(dir_, "--json --skip-existing --name clip -f WAV -o fixed ra");
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    for (const auto& [file, result] : JsonResults(resumed.Out))
        EXPECT_EQ(result.first, "Skip") << file;
    EXPECT_EQ(Tree(dir_ + "/fixed").size(), 3u);
}

TEST_F(CliArchive, NoTemplateLeadsOutOfTheOutputFolder) {
    fs::create_directories(dir_ + "/deep/er");
    const std::string templates[] = {"../x",    "{stem}/../../x", "/tmp/x", "..",
                                     ".hidden", "{stem}\n",       "{bad}",  ""};
    for (const std::string& text : templates) {
        // The run's own stderr.txt aside, no file comes or goes anywhere.
        const auto files = [&] {
            std::vector<std::string> tree = Tree(dir_);
            tree.erase(std::remove(tree.begin(), tree.end(), "deep/er/stderr.txt"), tree.end());
            return tree;
        };
        const std::vector<std::string> before = files();
        const Captured run =
            RunIn(dir_ + "/deep/er", "--name " + Quote(text) + " -f WAV -o out ../../ra");
        EXPECT_EQ(run.Status, 2) << text;
        EXPECT_NE(run.Err.find("invalid --name template"), std::string::npos) << run.Err;
        EXPECT_EQ(files(), before) << text;
        EXPECT_FALSE(fs::exists(dir_ + "/deep/er/out")) << text;
    }
}

}  // namespace
}  // namespace vellasto
