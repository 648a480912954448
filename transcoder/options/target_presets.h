// The VCD, SVCD, DVD and DV target presets: the values each sets, as data.
#pragma once

#include <span>

namespace vellasto {

enum class TargetNorm { PAL, NTSC, FILM };

// Frame rate text of a norm: "25", "30000/1001", "24000/1001".
const char* NormFrameRate(TargetNorm norm);

struct NamedOptionValue {
    const char* name;
    const char* value;
};

// One preset; "by norm" values hold the NTSC-sized (NTSC and FILM) entry first, PAL second.
struct TargetPreset {
    const char* type;        // "vcd", "svcd", "dvd", "dv", "dv50"
    const char* videoCodec;  // nullptr: unchanged
    const char* audioCodec;  // nullptr: unchanged
    const char* format;
    const char* frameSize[2];     // NTSC-sized, PAL
    const char* pixelFormat[2];   // NTSC-sized, PAL; nullptr: unchanged
    const char* gop[2];           // NTSC-sized, PAL; nullptr: not set
    NamedOptionValue options[8];  // further named options in order, ended by {nullptr}
    int audioSampleRate;
    int audioChannels;          // > 0: set; 0: unchanged
    bool monoBecomesStereo;     // 1 channel becomes 2
    float muxPreload;           // > 0: set
    const char* defaultAspect;  // set when no aspect ratio was given; nullptr: none
};

// The presets in the order their types are compared.
std::span<const TargetPreset> TargetPresets();

}  // namespace vellasto
