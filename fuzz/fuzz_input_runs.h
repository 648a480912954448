// One fuzz input, run the way the program runs a file: probed as the file list does, or
// converted as a batch row is. Shared by the libFuzzer targets and by the
// regression test that replays every input the fuzzer once broke on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellasto::fuzz {

// Binds the FFmpeg libraries (Common/ beside the executable, else the system's) and silences
// their log. False with the reason in `error` when they cannot be bound.
bool PrepareLibraries(std::string& error);

// Writes the bytes to a private temporary file and opens it with TAVProbe, then reads every
// fact the file list shows.
void ProbeInput(const uint8_t* data, size_t size);

// The output settings of a conversion; each is a format a user picks.
enum class ConvertProfile { Mp4, ThreeGp, Mp3 };

// Parses "mp4", "3gp" or "mp3"; false for anything else.
bool ParseConvertProfile(const std::string& text, ConvertProfile& profile);

// How much of an input a conversion takes. The defaults convert it whole, as a user's
// conversion would; a fuzzer trades some of that for speed.
struct ConvertLimits {
    int Seconds = 0;     // of the output; 0: no limit
    bool Small = false;  // a tiny picture and 8 kHz mono sound instead of the profile's
};

// Writes the bytes to a private temporary file and converts it with `profile` into another
// temporary file, which is removed afterwards. Temporary files go to $TMPDIR.
//
// Both abort the process, with a message, when the run does not end: after a minute of
// processor time, or once a conversion's output passes 64 MB (writing without bound).
void ConvertInput(const uint8_t* data, size_t size, ConvertProfile profile,
                  const ConvertLimits& limits = {});

}  // namespace vellasto::fuzz
