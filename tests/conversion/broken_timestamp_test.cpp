// A packet with a broken timestamp does not make the output grow without end.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/conversion/conversion_support.h"
#include "tests/support/test_media.h"

namespace vellasto {
namespace {

namespace fs = std::filesystem;

uint32_t Be32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
uint16_t Be16(const std::string& b, size_t at) {
    return static_cast<uint16_t>((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}

// Sets the timestamp of the first video packet of a RealMedia file; returns false when the
// file's layout is not the expected one. Chunks: id, size, version; a stream header
// (MDPR) carries the stream number and, after its name, the mime type; the data chunk's
// packets carry version, length, stream number and timestamp.
bool SetFirstVideoTimestamp(std::string& file, uint32_t timestamp) {
    int videoStream = -1;
    size_t at = 0;
    while (at + 10 <= file.size()) {
        const std::string id = file.substr(at, 4);
        const uint32_t size = Be32(file, at + 4);
        if (id == "MDPR") {
            const uint16_t number = Be16(file, at + 10);
            size_t p = at + 12 + 7 * 4;
            p += 1 + uint8_t(file[p]);  // stream name
            const size_t mimeLength = uint8_t(file[p]);
            if (file.compare(p + 1, mimeLength, "video/x-pn-realvideo") == 0) videoStream = number;
        } else if (id == "DATA") {
            if (videoStream < 0) return false;
            size_t packet = at + 18;
            while (packet + 12 <= file.size()) {
                const uint16_t length = Be16(file, packet + 2);
                if (Be16(file, packet + 4) == videoStream) {
                    for (int i = 0; i < 4; ++i)
                        file[packet + 6 + i] = static_cast<char>(timestamp >> (24 - 8 * i));
                    return true;
                }
                if (length < 12) return false;
                packet += length;
            }
            return false;
        }
        if (size < 10) return false;
        at += size;
    }
    return false;
}

TEST(BrokenTimestamp, FarFutureFirstPictureEndsWithABoundedOutput) {
    const std::string clean = test::MakeFixture(
        "one_second.rm",
        "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=sample_rate=44100 "
        "-c:v rv20 -b:v 200k -c:a ac3 -t 1");
    const std::string out = test::TempDir("broken-ts");
    std::string bytes = test::ReadFile(clean);
    ASSERT_TRUE(SetFirstVideoTimestamp(bytes, 0x7fffffff));
    const std::string broken = out + "/broken.rm";
    std::ofstream(broken, std::ios::binary) << bytes;

    struct Case {
        const char* format;
        const char* extension;
    };
    const Case cases[] = {{"3GP - Mobile Video Format (*.3gp)", ".3gp"},
                          {"iPod (*.mp4)", ".mp4"},
                          {"AVI - XviD Video (*.avi)", ".avi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string folder = out + "/" + std::to_string(&c - cases);
        fs::create_directories(folder);
        // The file size limit turns a runaway into a failure rather than a full disk.
        std::string output;
        const int status =
            test::RunCommand("ulimit -f 20480; timeout 120 " + test::Quote(VELLASTO_CLI_PATH) +
                                 " --format " + test::Quote(c.format) + " -o " +
                                 test::Quote(folder) + " " + test::Quote(broken) + " 2>/dev/null",
                             &output);
        EXPECT_EQ(status, 0) << output;
        const std::string result = folder + "/broken" + c.extension;
        if (!fs::exists(result)) {
            ADD_FAILURE() << "no output";
            continue;
        }
        EXPECT_LT(fs::file_size(result), 1000000u);
        const auto duration = test::Probe(result, "format=duration");
        if (duration.empty()) {
            ADD_FAILURE() << "the output cannot be read";
            continue;
        }
        EXPECT_LT(std::stod(duration[0]), 3.0);
    }
}

}  // namespace
}  // namespace vellasto
