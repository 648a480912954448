#include "profiles/option_rules.h"

#include <array>
#include <string_view>
#include <utility>

#include "profiles/codec_names.h"
#include "profiles/letterbox.h"
#include "profiles/modern_formats.h"
#include "profiles/setting_text.h"

namespace vellasto {

namespace {

// Extensions whose output the generic rule writes without video: the audio formats. ASF
// is a video container whose settings offer video, so it keeps its video; the Ogg Vorbis
// format is an audio format, so it loses the (empty) video it would otherwise carry.
constexpr std::array<std::string_view, 10> kNoVideoExtensions{"aac", "au", "mp2", "mp3", "wav",
                                                              "wma", "ra", "m4a", "ogg", "amr"};

// Size items that stand for the source's own picture size: no FrameSize is written.
constexpr std::array<std::string_view, 2> kSourceSizeItems{"Original Video Size", "Auto"};

constexpr std::string_view kConstantQualityPrefix = "CRF ";

int32_t ReadKilo(std::string_view text) {
    return ReadDecimalInteger(std::string(LeadingNumber(text)) + "000");
}

int32_t ReadPlain(std::string_view text) {
    return ReadDecimalInteger(LeadingNumber(text));
}

struct Rates {
    int32_t Video = 0;
    int32_t Audio = 0;
    int32_t SampleRate = 0;
};

bool ParseFrameSize(const std::string& size, int& width, int& height) {
    const std::size_t x = size.find('x');
    if (x == std::string::npos) {
        return false;
    }
    try {
        width = ReadDecimalInteger(std::string_view(size).substr(0, x));
        height = ReadDecimalInteger(std::string_view(size).substr(x + 1));
    } catch (const std::exception&) {
        return false;
    }
    return width > 0 && height > 0;
}

// FrameSize from a size item. With the letterbox choice, a source of another shape is scaled
// to fit inside that size and the rest is padded with black; the output then displays at the
// frame's own shape.
void WriteFrameSize(const FormatSelections& selections, TOutputOptions& options) {
    options.FrameSize = NormalizeVideoSize(selections.VideoSize);
    int width = 0;
    int height = 0;
    if (!selections.LetterBox || !ParseFrameSize(options.FrameSize, width, height)) {
        return;
    }
    const std::optional<LetterBoxGeometry> fit =
        FitInsideFrame(width, height, selections.SourceWidth, selections.SourceHeight,
                       selections.SourceAspectNum, selections.SourceAspectDen);
    if (!fit) {
        return;
    }
    options.FrameSize = std::to_string(fit->Width) + "x" + std::to_string(fit->Height);
    // Only the bars in use are written; the other sides stay "not given".
    for (auto [pad, field] :
         {std::pair{fit->PadTop, &options.PadTop}, std::pair{fit->PadBottom, &options.PadBottom},
          std::pair{fit->PadLeft, &options.PadLeft}, std::pair{fit->PadRight, &options.PadRight}}) {
        if (pad > 0) {
            *field = pad;
        }
    }
    options.PadColor = 0;  // black
    options.FrameAspectRatio = std::to_string(width) + ":" + std::to_string(height);
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& set, std::string_view text) {
    for (std::string_view item : set) {
        if (item == text) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ApplyGenericOptions(const FormatSelections& selections, TOutputOptions& options) {
    Rates rates;
    rates.Video = ReadKilo(selections.VideoBitrate);
    rates.Audio = selections.AudioBitrate.find("Kbps") != std::string::npos
                      ? ReadKilo(selections.AudioBitrate)
                      : ReadPlain(selections.AudioBitrate);
    rates.SampleRate = ReadPlain(selections.SamplingRate);

    options.VideoCodec = EngineVideoCodecName(selections.VideoCodec);
    options.AudioCodec = EngineAudioCodecName(selections.AudioCodec);
    if (!Contains(kSourceSizeItems, selections.VideoSize)) {
        WriteFrameSize(selections, options);
    }
    options.AudioChannels = selections.AudioChannels == "Stereo" ? 2 : 1;
    if (selections.OutputExt == "3GP" || selections.OutputExt == "3G2") {
        options.AudioChannels = 1;
    }
    if (Contains(kNoVideoExtensions, LowerCase(selections.OutputExt))) {
        options.DisableVideo = true;
    }
    options.VideoBitrate = rates.Video;
    options.AudioBitrate = rates.Audio;
    options.AudioSampleRate = rates.SampleRate;
}

void ApplyAmrPhoneOptions(const FormatSelections& selections, TOutputOptions& options) {
    Rates rates;
    rates.Video = ReadKilo(selections.VideoBitrate);
    rates.Audio = ReadPlain(selections.AudioBitrate);
    rates.SampleRate = ReadPlain(selections.SamplingRate);

    options.VideoCodec = EngineVideoCodecName(selections.VideoCodec);
    options.AudioCodec = "libamr_nb";
    WriteFrameSize(selections, options);
    options.VideoBitrate = rates.Video;
    options.AudioBitrate = rates.Audio;
    options.AudioSampleRate = rates.SampleRate;
    options.AudioChannels = 1;
}

void ApplyAacDeviceOptions(const FormatSelections& selections, TOutputOptions& options) {
    Rates rates;
    rates.Video = ReadKilo(selections.VideoBitrate);
    rates.Audio = ReadKilo(selections.AudioBitrate);
    rates.SampleRate = ReadPlain(selections.SamplingRate);

    options.VideoCodec = EngineVideoCodecName(selections.VideoCodec);
    options.AudioCodec = "libfaac";
    WriteFrameSize(selections, options);
    options.VideoBitrate = rates.Video;
    options.AudioBitrate = rates.Audio;
    options.AudioSampleRate = rates.SampleRate;
    // The devices play mono and stereo only: a 5.1 source is mixed down.
    options.AudioChannels = selections.AudioChannels == "Stereo" ? 2 : 1;
}

void ApplyModernOptions(const FormatSelections& selections, TOutputOptions& options) {
    const ModernFormat* format = FindModernFormat(selections.FormatName);
    if (format == nullptr) {
        return;
    }
    // A list item that is not a number ("Original", "Lossless") leaves the value unset.
    auto readOptional = [](const std::string& text, int32_t scale) {
        return !text.empty() && text[0] >= '0' && text[0] <= '9' ? ReadPlain(text) * scale : -1;
    };
    std::string quality;
    if (selections.VideoBitrate.rfind(kConstantQualityPrefix, 0) == 0) {
        quality = std::to_string(ReadDecimalInteger(
            std::string_view(selections.VideoBitrate).substr(kConstantQualityPrefix.size())));
    }
    // A format of one's own may give its video levels as bitrates ("1500 Kbps").
    const int32_t videoBitrate = readOptional(selections.VideoBitrate, 1000);
    const int32_t audioBitrate = readOptional(selections.AudioBitrate, 1000);
    const int32_t sampleRate = readOptional(selections.SamplingRate, 1);

    options.FileFormat = std::string(format->Container);
    options.ExtraOptions = std::string(format->FixedOptions);
    if (!quality.empty()) {
        options.ExtraOptions += "\ncrf=" + quality;
    }
    options.AudioCodec = std::string(format->AudioEncoder);
    options.AudioBitrate = audioBitrate;
    options.AudioSampleRate = sampleRate;
    // "Original" keeps the source's channels (5.1 stays 5.1); "Stereo" and "Mono" mix down.
    options.AudioChannels = selections.AudioChannels == "Mono"     ? 1
                            : selections.AudioChannels == "Stereo" ? 2
                                                                   : -1;
    if (format->VideoEncoder.empty()) {
        options.DisableVideo = true;
        return;
    }
    options.VideoCodec = std::string(format->VideoEncoder);
    options.VideoTag = std::string(format->VideoTag);
    if (videoBitrate > 0) {
        options.VideoBitrate = videoBitrate;
    }
    if (!Contains(kSourceSizeItems, selections.VideoSize)) {
        WriteFrameSize(selections, options);
    }
    if (format->SourceTimestamps) {
        options.FrameRate = "1000";
    } else if (selections.VideoFramerate == "Auto") {
        // The source's own rate; a picture is never repeated to fill a longer step.
        options.FrameRate.clear();
        options.VideoSyncMethod = 2;
    }
}

void ApplyOptionRule(OptionRule rule, const FormatSelections& selections, TOutputOptions& options) {
    switch (rule) {
        case OptionRule::Generic:
            ApplyGenericOptions(selections, options);
            break;
        case OptionRule::AmrPhone:
            ApplyAmrPhoneOptions(selections, options);
            break;
        case OptionRule::AacDevice:
            ApplyAacDeviceOptions(selections, options);
            break;
        case OptionRule::Modern:
            ApplyModernOptions(selections, options);
            break;
        case OptionRule::None:
            break;
    }
}

}  // namespace vellasto
