// The output writer and its completion record: what lands under a final name, and when.
#include "app/core/output_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/core/output_record.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

// Read in binary so the bytes compare exactly. A missing file reads as empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Replaces whatever the file held. An empty text still creates the file, which the table of cases
// uses to stand for a failed conversion.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in `folder`, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted to make whole-list
    // comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

OutputRecord SomeRecord() {
    OutputRecord record;
    // The record is kept as lines of key=value text, so a name with a line feed, a backslash and
    // an equals sign comes back intact only if it is escaped.
    record.Input = "/in/odd\nname \\ with=signs.rm";
    record.InputSize = 1234;
    // Too large for 32 bits and for the exact range of a double, so the round trip has to keep the
    // whole 64-bit integer.
    record.InputModified = 1700000000123456789;
    record.Format = "MP4";
    record.Settings = "0123456789abcdef";
    record.Complete = true;
    return record;
}

TEST(OutputRecord, TextRoundTripAndRejects) {
    OutputRecord record = SomeRecord();
    record.OutputSize = 99;
    record.OutputModified = 42;
    const auto back = DecodeOutputRecord(EncodeOutputRecord(record));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->SameSource(record));
    EXPECT_EQ(back->Input, record.Input);
    EXPECT_TRUE(back->Complete);
    EXPECT_EQ(back->OutputSize, 99);
    EXPECT_EQ(back->OutputModified, 42);
    // Refused are an empty text, a valid first line with fields missing, a text of another kind,
    // and a whole record whose first 17 characters now name version 9. The last one shows that the
    // version is checked, since the rest is valid.
    for (const std::string& text :
         {std::string(), std::string("vellasto-output 1\ninput=x\n"), std::string("garbage"),
          EncodeOutputRecord(record).replace(0, 17, "vellasto-output 9")})
        EXPECT_FALSE(DecodeOutputRecord(text)) << text;
    // Every field of the source counts.
    const auto differs = [&](auto change) {
        OutputRecord other = record;
        change(other);
        return !other.SameSource(record);
    };
    EXPECT_TRUE(differs([](OutputRecord& r) { r.Input += "x"; }));
    EXPECT_TRUE(differs([](OutputRecord& r) { ++r.InputSize; }));
    EXPECT_TRUE(differs([](OutputRecord& r) { ++r.InputModified; }));
    EXPECT_TRUE(differs([](OutputRecord& r) { r.Format = "AVI"; }));
    EXPECT_TRUE(differs([](OutputRecord& r) { r.Settings = "x"; }));
    // Complete is no part of the source, so the output of a stopped conversion still matches its
    // input and settings.
    EXPECT_FALSE(differs([](OutputRecord& r) { r.Complete = false; }));
}

// Both ways of keeping the record: the extended attribute and the record file.
class OutputWriterTest : public ::testing::TestWithParam<bool> {
protected:
    // The switch is not held by the fixture and outlives it, so TearDown sets it back to
    // attributes for the tests that follow.
    void SetUp() override { UseAttributeRecords(GetParam()); }
    void TearDown() override { UseAttributeRecords(true); }

    // Writes `text` through a pending output named stem.mp4 and finishes it.
    std::string WriteOutput(const std::string& stem, const std::string& text, bool replace,
                            bool complete = true, std::string* error = nullptr) {
        // Takes the message when the caller passes no error pointer, so Finish has somewhere to
        // write it.
        std::string reason;
        auto pending = PendingOutput::Create({folder_, stem, ".mp4"}, &reason);
        EXPECT_TRUE(pending) << reason;
        // The helper returns a string, so it can't use ASSERT, which needs a void function. It
        // leaves by hand before the null pointer is used.
        if (!pending) return {};
        // The temporary file has to be in the output's own folder: a rename is atomic only within
        // one file system, and that rename is what puts the finished file under its name.
        EXPECT_EQ(fs::path(pending->TempPath()).parent_path(), fs::path(folder_));
        Write(pending->TempPath(), text);
        OutputRecord record = SomeRecord();
        record.Complete = complete;
        // Returns the path where the file landed, which may be numbered, or an empty string when
        // nothing was put in place.
        const std::string written = pending->Finish(record, replace, error ? error : &reason);
        return written;
    }

    std::string folder_ = test::TempDir("writer");
};

TEST_P(OutputWriterTest, FinalNamesHoldOnlyFinishedFiles) {
    struct Case {
        const char* what;
        const char* existing;  // content already under clip.mp4, or nullptr
        const char* written;   // what the conversion wrote
        bool replace;
        const char* finalName;  // where the output lands ("" for nowhere)
        const char* oldAfter;   // clip.mp4 afterwards
    };
    // The last two cases write an empty file, which Finish refuses. With "old" in place, nothing
    // written and overwriting on, the result is "" and clip.mp4 still reads "old": the old file is
    // not removed before the new one is known to be good.
    const Case cases[] = {
        {"new name", nullptr, "data", false, "clip.mp4", "data"},
        {"taken name, no overwriting", "old", "data", false, "clip-1.mp4", "old"},
        {"overwriting replaces by the rename", "old", "data", true, "clip.mp4", "data"},
        {"a failed overwrite keeps the old file", "old", "", true, "", "old"},
        {"a failed write leaves nothing", nullptr, "", false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty folder, otherwise a clip.mp4 left by the case before
        // would push the next output to a numbered name.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        if (c.existing) Write(folder_ + "/clip.mp4", c.existing);
        std::string error;
        const std::string written = WriteOutput("clip", c.written, c.replace, true, &error);
        // An empty finalName means that nothing landed, and then the returned path has to be empty
        // as well.
        EXPECT_EQ(written, *c.finalName ? folder_ + "/" + c.finalName : "") << error;
        if (c.oldAfter)
            EXPECT_EQ(ReadFile(folder_ + "/clip.mp4"), c.oldAfter);
        else
            EXPECT_FALSE(fs::exists(folder_ + "/clip.mp4"));
        // No temporary file is left, whatever happened.
        for (const std::string& name : Names(folder_))
            EXPECT_FALSE(IsTemporaryOutputName(name)) << name;
        if (!written.empty()) {
            // Read through the final name, so the record must have followed the file there, also
            // when that name is clip-1.mp4.
            const auto record = ReadOutputRecord(written);
            ASSERT_TRUE(record);
            EXPECT_TRUE(record->SameSource(SomeRecord()));
            EXPECT_TRUE(record->Complete);
        }
    }
}

TEST_P(OutputWriterTest, ASymlinkAtTheNameIsReplacedNotFollowed) {
    const std::string target = test::TempDir("writer-target") + "/precious.txt";
    Write(target, "keep me");
    fs::create_symlink(target, folder_ + "/clip.mp4");
    EXPECT_EQ(WriteOutput("clip", "data", true), folder_ + "/clip.mp4");
    // A rename replaces the link itself. Opening the name for writing would have gone through the
    // link and overwritten precious.txt.
    EXPECT_FALSE(fs::is_symlink(folder_ + "/clip.mp4"));
    EXPECT_EQ(ReadFile(folder_ + "/clip.mp4"), "data");
    EXPECT_EQ(ReadFile(target), "keep me");
}

TEST_P(OutputWriterTest, ARecordDescribesOnlyTheFileItWasWrittenWith) {
    // The last false marks the output as incomplete: a stopped conversion still gets a final name
    // and a record that says so.
    const std::string path = WriteOutput("clip", "data", false, false);
    auto record = ReadOutputRecord(path);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->Complete);  // a stopped conversion: partial
    // Changed in place afterwards (another program appending): no longer described.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The pause before this gives the file a later modification time even where timestamps are
    // coarse. The size changes too, from 4 to 8 bytes, and the record holds both values for the
    // output.
    std::ofstream(path, std::ios::app) << "more";
    EXPECT_FALSE(ReadOutputRecord(path));
    // A file of no record, and a record file naming another output, describe nothing.
    Write(folder_ + "/plain.mp4", "x");
    EXPECT_FALSE(ReadOutputRecord(folder_ + "/plain.mp4"));
    EXPECT_FALSE(ReadOutputRecord(folder_ + "/missing.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Kept, OutputWriterTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "AsAttribute" : "InARecordFile");
                         });

TEST(OutputName, LongNamesAreCutToFitAndKeepTheirExtension) {
    const std::string longStem(255, 'a');
    // 249 bytes and two characters of two bytes each. With ".mp4" that makes 257, two more than
    // fit.
    const std::string utf8Stem = std::string(249, 'b') + "\xC3\xA9\xC3\xA9";  // 253 bytes
    struct Case {
        std::string stem;
        long number;
        std::string name;
        bool shortened;
    };
    // A name may have 255 bytes, and the stem gives way to the rest. ".mp4" takes 4, leaving 251;
    // "-12" takes 3 more, leaving 248. The UTF-8 stem loses its last character: 249 + 2 + 4 = 255.
    const Case cases[] = {
        {"clip", 0, "clip.mp4", false},
        {"clip", 2, "clip-2.mp4", false},
        {std::string(251, 'a'), 0, std::string(251, 'a') + ".mp4", false},  // 255 exactly
        {longStem, 0, std::string(251, 'a') + ".mp4", true},
        {longStem, 12, std::string(248, 'a') + "-12.mp4", true},
        // Never half a character.
        {utf8Stem, 0, std::string(249, 'b') + "\xC3\xA9.mp4", true},
    };
    for (const Case& c : cases) {
        const OutputName name{"/out/", c.stem, ".mp4", c.number};
        EXPECT_EQ(name.Path(), "/out/" + c.name);
        EXPECT_LE(c.name.size(), kMaxNameBytes);
        EXPECT_EQ(name.Shortened(), c.shortened) << c.name;
    }
}

// A temporary file is removed by the next run only once its writer is gone: a child process
// writing (and holding its lock) keeps it; after kill -9 of the child it goes.
TEST(OutputWriter, DeadWritersTemporaryFilesAreRemovedLiveOnesKept) {
    const std::string folder = test::TempDir("writer-dead");
    // The child sends a byte once its temporary file exists, so the parent doesn't look at the
    // folder too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        auto pending = PendingOutput::Create({folder, "clip", ".mp4"}, &error);
        // _exit skips the destructors and the exit handlers, which belong to the test program the
        // child was forked from.
        if (!pending) _exit(1);
        Write(pending->TempPath(), "half");
        (void)!write(ready[1], "x", 1);
        // Keeps the pending output alive and its lock held. The child gets no chance to clean up,
        // because SIGKILL can't be caught.
        pause();  // until killed
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // A finished file beside the temporary one, to show that the cleaning goes by more than the
    // folder.
    Write(folder + "/" + "clip.mp4", "user's own");
    ASSERT_EQ(Names(folder).size(), 2u);
    // With a minimum age of 0 the file's youth can't protect it, so the lock alone keeps it.
    EXPECT_EQ(RemoveDeadTemporaries(folder, 0), 0);  // its writer lives
    EXPECT_EQ(Names(folder).size(), 2u);
    kill(child, SIGKILL);
    // Waiting makes sure that the child has ended and its lock is released before the next check.
    waitpid(child, nullptr, 0);
    // The writer is dead by now, but the file is younger than 60, so age is tested apart from the
    // lock.
    EXPECT_EQ(RemoveDeadTemporaries(folder, 60), 0);  // too young to tell
    EXPECT_EQ(RemoveDeadTemporaries(folder, 0), 1);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(ReadFile(folder + "/clip.mp4"), "user's own");
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
}  // namespace vellasto
