// Media fixtures for tests: generated on demand with the ffmpeg program into the build
// tree (cached between runs), plus the real RealMedia samples when they are present.
#pragma once

#include <string>
#include <vector>

namespace vellasto::test {

// Folder of real RealMedia samples ($VELLASTO_SAMPLES, else ../shared/samples beside the
// source tree); empty when absent.
std::string SamplesDir();
// Full path of a sample, or empty when the samples are absent.
std::string Sample(const std::string& name);

// Makes (once) a fixture named `name` in the fixture folder by running
// `ffmpeg -y -hide_banner -loglevel error <args> <path>`; returns its path.
std::string MakeFixture(const std::string& name, const std::string& ffmpegArgs);

// A few standard fixtures.
std::string SmallRmVideo();   // 2 s, 176x144 RV20 + AC-3, 25 fps
std::string SmallRaAudio();   // 2 s, AC-3 audio only in .ra
std::string SmallMp4Video();  // 2 s, 160x120 mpeg4 + aac
// SmallRmVideo cut right after its header: streams described, not one packet.
std::string HeadersOnlyRm();

// A fresh empty folder for one test (removed at exit of the test program).
std::string TempDir(const std::string& hint);

// Runs a shell command, returns its exit code and captures stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);

// ffprobe facts: "stream=codec_name,width,height" style queries, one value per line.
std::vector<std::string> Probe(const std::string& path, const std::string& entries);

}  // namespace vellasto::test

namespace vellasto::test {
// Binds the FFmpeg libraries once for the test program; fails the test when it cannot.
void RequireCodecLibraries();
}  // namespace vellasto::test
