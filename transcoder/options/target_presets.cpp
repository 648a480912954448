/*
 * Applies a named target such as "pal-dvd" as a whole group of settings. SetTargetText splits the
 * text into norm and type; SetTarget settles the norm, finds the preset row and writes its values
 * through the transcoder's setters and fields. Without an explicit norm the choice comes from the
 * configured frame rate, then the video streams of the input files, then a default. Inputs and a
 * wanted frame rate must therefore be in place before the target is applied if they are to count.
 */
#include "transcoder/options/target_presets.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "transcoder/custom_ffmpeg.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

// The rows dv and dv50 differ only in type and pixel format. The vcd row already uses all 8 option
// slots, end mark included, so a longer list needs a larger array in TargetPreset.
constexpr TargetPreset kTargetPresets[] = {
    {"vcd",
     "mpeg1video",
     "mp2",
     "vcd",
     {"352x240", "352x288"},
     {nullptr, nullptr},
     {"18", "15"},
     {{"b", "1150000"},
      {"maxrate", "1150000"},
      {"minrate", "1150000"},
      {"bufsize", "327680"},
      {"ab", "224000"},
      {"packetsize", "2324"},
      {"muxrate", "1411200"},
      {nullptr, nullptr}},
     44100,
     2,
     false,
     0.44f,
     "4:3"},
    {"svcd",
     "mpeg2video",
     "mp2",
     "svcd",
     {"480x480", "480x576"},
     {nullptr, nullptr},
     {"18", "15"},
     {{"b", "2040000"},
      {"maxrate", "2516000"},
      {"minrate", "0"},
      {"bufsize", "1835008"},
      {"flags", "+SCAN_OFFSET"},
      {"ab", "224000"},
      {"packetsize", "2324"},
      {nullptr, nullptr}},
     44100,
     0,
     true,
     0,
     "4:3"},
    {"dvd",
     "mpeg2video",
     "ac3",
     "dvd",
     {"720x480", "720x576"},
     {nullptr, nullptr},
     {"18", "15"},
     {{"b", "6000000"},
      {"maxrate", "9000000"},
      {"minrate", "0"},
      {"bufsize", "1835008"},
      {"packetsize", "2048"},
      {"muxrate", "10080000"},
      {"ab", "448000"},
      {nullptr, nullptr}},
     48000,
     0,
     true,
     0,
     "16:9"},
    {"dv",
     nullptr,
     nullptr,
     "dv",
     {"720x480", "720x576"},
     {"yuv411p", "yuv420p"},
     {nullptr, nullptr},
     {{nullptr, nullptr}},
     48000,
     2,
     false,
     0,
     nullptr},
    {"dv50",
     nullptr,
     nullptr,
     "dv",
     {"720x480", "720x576"},
     {"yuv422p", "yuv422p"},
     {nullptr, nullptr},
     {{nullptr, nullptr}},
     48000,
     2,
     false,
     0,
     nullptr},
};

// 25000 PAL; 29970 and 23976 NTSC; anything else undecided.
bool NormOfRate(long long milliHertz, TargetNorm& norm) {
    if (milliHertz == 25000) {
        norm = TargetNorm::PAL;
        return true;
    }
    // A rate of 23976 picks NTSC, so FILM comes only from an explicit norm or the default.
    if (milliHertz == 29970 || milliHertz == 23976) {
        norm = TargetNorm::NTSC;
        return true;
    }
    return false;
}

long long RoundedMilli(int numerator, int denominator) {
    // For 30000/1001 this gives 29970.03, rounded to 29970, so the caller can compare whole
    // numbers. Plain 30/1 gives 30000 and stays undecided. The denominator must not be 0; both
    // calls test it first.
    return std::llrint(static_cast<double>(numerator) * 1000.0 / denominator);
}

}  // namespace

const char* NormFrameRate(TargetNorm norm) {
    switch (norm) {
        case TargetNorm::PAL:
            return "25";
        case TargetNorm::NTSC:
            return "30000/1001";
        case TargetNorm::FILM:
            return "24000/1001";
    }
    return "25";
}

std::span<const TargetPreset> TargetPresets() {
    return kTargetPresets;
}

void TCustomFFmpeg::SetTarget(const std::string& TargetType, const std::string& Norm,
                              const std::string& DefaultNorm) {
    TargetNorm norm = TargetNorm::PAL;
    if (Norm == "pal") {
        norm = TargetNorm::PAL;
    } else if (Norm == "ntsc") {
        norm = TargetNorm::NTSC;
    } else if (Norm == "film") {
        norm = TargetNorm::FILM;
    } else {
        // Any other norm text, including "auto", starts detection. The zero test protects the
        // division in RoundedMilli.
        if (FFrameRate.den == 0) throw FFMpegException("frame_rate is invalid.");
        bool decided = NormOfRate(RoundedMilli(FFrameRate.num, FFrameRate.den), norm);
        // The first video stream with a recognised rate wins: one at 30/1 is passed over, and a
        // later one at 25/1 still selects PAL.
        for (int f = 0; !decided && f < FInputFileCount; ++f) {
            const AVFormatContext* input = FInputFiles[f].get();
            if (!input) continue;
            for (unsigned s = 0; !decided && s < input->nb_streams; ++s) {
                const AVStream* stream = input->streams[s];
                if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
                // The old libraries kept the frame period as the codec's time base; today
                // the stream's frame rate carries it.
                const AVRational rate = stream->r_frame_rate;
                if (rate.den == 0) continue;
                decided = NormOfRate(RoundedMilli(rate.num, rate.den), norm);
            }
        }
        if (!decided) {
            norm = DefaultNorm == "film"   ? TargetNorm::FILM
                   : DefaultNorm == "ntsc" ? TargetNorm::NTSC
                                           : TargetNorm::PAL;
        }
        if (FVerbose > 0 && FLogProc)
            Log(1, FormatText("Assuming %s for target.", norm == TargetNorm::PAL ? "PAL" : "NTSC"));
    }

    const TargetPreset* preset = nullptr;
    for (const auto& candidate : kTargetPresets)
        if (TargetType == candidate.type) {
            preset = &candidate;
            break;
        }
    // Raised before the first setter call, so an unknown type leaves the output settings as they
    // were.
    if (!preset) throw FFMpegException("Unknown target type");

    // FILM shares the NTSC entries: "film-dvd" gives 720x480 and gop 18, but a frame rate of
    // 24000/1001.
    const int sized = norm == TargetNorm::PAL ? 1 : 0;  // NTSC-sized entries come first
    if (preset->videoCodec) SetVideoCodec(preset->videoCodec);
    if (preset->audioCodec) SetAudioCodec(preset->audioCodec);
    SetOutputFormat(preset->format);
    SetFrameSize(preset->frameSize[sized]);
    if (preset->pixelFormat[sized]) SetPixelFormat(preset->pixelFormat[sized]);
    SetFrameRate(NormFrameRate(norm));
    if (preset->gop[sized]) SetNamedOptionText("gop", preset->gop[sized]);
    // For dv and dv50 the first entry is already the end mark, so no named option is set.
    for (const NamedOptionValue* option = preset->options; option->name; ++option)
        SetNamedOptionText(option->name, option->value);
    // Replaces whatever sample rate was there. A preset channel count of 0 keeps the present one,
    // except that svcd and dvd turn 1 into 2.
    FAudioSampleRate = preset->audioSampleRate;
    if (preset->audioChannels > 0) FAudioChannels = preset->audioChannels;
    if (preset->monoBecomesStereo && FAudioChannels == 1) FAudioChannels = 2;
    if (preset->muxPreload > 0) FMuxPreload = preset->muxPreload;
    // An aspect ratio that is already nonzero survives the target.
    if (preset->defaultAspect && FFrameAspectRatio == 0) SetAspectRatio(preset->defaultAspect);
}

void TCustomFFmpeg::SetTargetText(const std::string& Text) {
    size_t begin = 0, end = Text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(Text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(Text[end - 1]))) --end;
    const std::string text = Text.substr(begin, end - begin);
    std::string norm = "auto", type = text;
    // Only one prefix is taken off, and only at the very start. For "ntsc-dvd" the prefix has 5
    // characters, leaving norm "ntsc" and type "dvd"; a bare "dvd" keeps "auto".
    for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
        const std::string p = prefix;
        if (text.rfind(p, 0) == 0) {
            norm = p.substr(0, p.size() - 1);
            type = text.substr(p.size());
            break;
        }
    }
    // The last argument makes undecided detection end in NTSC.
    SetTarget(type, norm, "ntsc");
}

}  // namespace vellasto
