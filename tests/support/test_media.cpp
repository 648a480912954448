/*
 * Builds test media with the ffmpeg program and keeps it in a fixture folder, finds optional
 * samples and reads facts back with ffprobe. The named fixtures pass their arguments to
 * MakeFixture, which runs ffmpeg through RunCommand and renames the finished file into place;
 * HeadersOnlyRm cuts its file out of SmallRmVideo's. Mutexes keep threads of one process apart,
 * and the process id in partial names keeps processes apart. A fixture that cannot be made throws,
 * while absent samples give an empty string.
 */
#include "tests/support/test_media.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vellasto::test {

namespace {
std::string FixtureDir() {
    const fs::path dir = fs::path(VELLASTO_TEST_FIXTURE_DIR);
    fs::create_directories(dir);
    return dir.string();
}

// Single-quotes a string for the shell. A quote inside closes the string, adds an escaped quote
// and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}
}  // namespace

std::string SamplesDir() {
    // A set variable decides alone: if its path does not exist the result is empty, with no
    // fallback to the source tree.
    if (const char* env = std::getenv("VELLASTO_SAMPLES")) return fs::exists(env) ? env : "";
    const fs::path dir = fs::path(VELLASTO_SOURCE_DIR) / ".." / "shared" / "samples";
    // With an error code a failed lookup counts as absent instead of throwing; canonical, which
    // throws on a missing path, runs only once the folder is known to exist.
    std::error_code ec;
    return fs::is_directory(dir, ec) ? fs::canonical(dir).string() : "";
}

std::string Sample(const std::string& name) {
    const std::string dir = SamplesDir();
    if (dir.empty()) return {};
    const fs::path p = fs::path(dir) / name;
    return fs::exists(p) ? p.string() : "";
}

// Returns -1 when the pipe cannot be opened or the shell did not exit normally. The pipe carries
// stdout only, so a caller that wants error text adds 2>&1 to the command.
int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer;
    std::string text;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The cache is keyed by name alone: changing the arguments under an old name keeps returning the
// old file until it is deleted or the name changes.
std::string MakeFixture(const std::string& name, const std::string& ffmpegArgs) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const fs::path path = fs::path(FixtureDir()) / name;
    if (fs::exists(path) && fs::file_size(path) > 0) return path.string();
    // Write beside and rename, so parallel test programs never see half a fixture.
    const fs::path partial =
        fs::path(FixtureDir()) / (".partial-" + std::to_string(getpid()) + "-" + name);
    // The arguments go in unquoted so that the shell splits them; a caller must quote any special
    // characters itself. Error text joins the output and ends up in the exception.
    const std::string command = "ffmpeg -nostdin -y -hide_banner -loglevel error " + ffmpegArgs +
                                " " + Quote(partial.string()) + " 2>&1";
    std::string out;
    if (RunCommand(command, &out) != 0 || !fs::exists(partial))
        throw std::runtime_error("fixture " + name + " failed: " + out);
    fs::rename(partial, path);
    return path.string();
}

std::string SmallRmVideo() {
    return MakeFixture("small_rv20_ac3.rm",
                       "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 "
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                       "-c:v rv20 -b:v 200k -c:a ac3 -b:a 64k -ac 2 -f rm");
}

std::string SmallRaAudio() {
    return MakeFixture("small_ac3.ra",
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                       "-c:a ac3 -b:a 64k -ac 2 -f rm");
}

std::string SmallMp4Video() {
    return MakeFixture("small_mpeg4_aac.mp4",
                       "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                       "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                       "-c:v mpeg4 -c:a aac -f mp4");
}

std::string HeadersOnlyRm() {
    // Made before taking the lock below, which is separate from the one inside MakeFixture.
    const std::string source = SmallRmVideo();
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const fs::path path = fs::path(FixtureDir()) / "headers_only_rv20_ac3.rm";
    if (fs::exists(path) && fs::file_size(path) > 0) return path.string();
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Walk the chunks (4-byte tag, 32-bit big-endian size) to the DATA chunk, whose own
    // header is 18 bytes: tag, size, version, packet count, next header.
    size_t data = 0;
    while (data + 8 <= bytes.size() && bytes.compare(data, 4, "DATA") != 0) {
        uint32_t size = 0;
        // The bytes 00 00 01 2C give 1 * 256 + 44 = 300.
        for (size_t i = 4; i < 8; ++i) size = size << 8 | static_cast<uint8_t>(bytes[data + i]);
        // The size counts the chunk's own 8-byte header, so a smaller one is broken, and a zero
        // would keep the loop in place forever.
        if (size < 8) break;
        data += size;
    }
    // Covers each way out of the loop: end of file, a broken size, or a DATA header that is cut
    // short. The length test comes first because compare throws when the offset is past the end.
    if (data + 18 > bytes.size() || bytes.compare(data, 4, "DATA") != 0)
        throw std::runtime_error("no DATA chunk in " + source);
    const fs::path partial = fs::path(FixtureDir()) / (".partial-" + std::to_string(getpid()) +
                                                       "-" + path.filename().string());
    // The unnamed stream is closed at the end of this statement, so the data is written out before
    // the rename.
    std::ofstream(partial, std::ios::binary) << bytes.substr(0, data + 18);
    fs::rename(partial, path);
    return path.string();
}

std::string TempDir(const std::string& hint) {
    static int counter = 0;
    const fs::path dir = fs::temp_directory_path() / ("vellasto-test-" + std::to_string(getpid()) +
                                                      "-" + std::to_string(++counter) + "-" + hint);
    // Process ids are reused, so a folder of the same name may be left from an earlier run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// The exit code is not looked at: a failed probe shows up as missing values. Blank lines are
// dropped.
std::vector<std::string> Probe(const std::string& path, const std::string& entries) {
    std::string out;
    RunCommand("ffprobe -v error -show_entries " + entries +
                   " -of default=noprint_wrappers=1:nokey=1 " + Quote(path),
               &out);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace vellasto::test

#include <gtest/gtest.h>

#include "codecs/codec_libraries.h"

namespace vellasto::test {
// GTEST_FAIL returns from this function only. Called from SetUp, the failure also keeps the test
// body from running; called from a test body, the caller carries on.
void RequireCodecLibraries() {
    if (!LoadCodecLibraries("")) GTEST_FAIL() << "codec libraries: " << CodecLibrariesError();
}
}  // namespace vellasto::test
