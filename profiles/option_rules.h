// The rules that turn a format's selected settings into fields of an output record.
#pragma once

#include <string>

#include "engine/option_records/option_records.h"
#include "profiles/output_formats.h"

namespace vellasto {

// What a rule reads: the texts of the selected items (empty with no selection), the chosen
// format's extension, the letterbox choice and the source picture.
struct FormatSelections {
    std::string FormatName;  // the chosen format's catalogue name
    std::string VideoCodec;
    std::string VideoSize;
    std::string VideoFramerate;
    std::string VideoBitrate;
    std::string AudioCodec;
    std::string AudioBitrate;
    std::string SamplingRate;
    std::string AudioChannels;
    std::string OutputExt;
    bool LetterBox = false;
    int SourceWidth = 0;  // 0 when unknown
    int SourceHeight = 0;
    int SourceAspectNum = 0;  // display aspect; 0 means width:height
    int SourceAspectDen = 0;
};

// Each rule reads every number first, so a ProfileConversionError leaves the record untouched.
// Fields a rule does not write keep what the record holds (the engine's "not given" defaults
// after InitOutputOptions).
void ApplyGenericOptions(const FormatSelections& selections, TOutputOptions& options);
void ApplyAmrPhoneOptions(const FormatSelections& selections, TOutputOptions& options);
void ApplyAacDeviceOptions(const FormatSelections& selections, TOutputOptions& options);
// Today's formats: the encoders and fixed options of their row in modern_formats.h, the
// constant-quality item of the video bitrate list ("CRF 23"), the source's own picture size,
// rate, sample rate and channels unless another item is chosen ("Mono" downmixes).
void ApplyModernOptions(const FormatSelections& selections, TOutputOptions& options);

// Runs the given rule; OptionRule::None leaves the record unchanged.
void ApplyOptionRule(OptionRule rule, const FormatSelections& selections, TOutputOptions& options);

}  // namespace vellasto
