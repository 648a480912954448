#include "app/core/row_output_options.h"

#include "app/core/batch_driver.h"
#include "app/core/list_texts.h"
#include "app/core/volume_levels.h"

namespace vellasto {

TOutputOptions BuildRowOutputOptions(const OutputFormatChoice& format, const FileRow& row,
                                     int32_t outputVolume) {
    TOutputOptions output;
    InitOutputOptions(output);
    output.FrameRate = format.ReadFrameRate();
    format.ApplyFormatOptions(output, row.Source);
    output.AudioVolume = outputVolume;
    // The catalogue's "100%" is 255/256 of the level; today's formats, the lossless ones
    // among them, keep the decoded samples as they are.
    if (format.IsModernFormat() &&
        outputVolume == VolumeLevelAt(kVolumePositionDefault).OutputVolume)
        output.AudioVolume = kUnchangedVolume;

    // A letterboxed picture already carries the shape of its padded frame: an aspect choice
    // would stretch the whole frame, bars included.
    const bool letterboxed =
        output.PadTop > 0 || output.PadBottom > 0 || output.PadLeft > 0 || output.PadRight > 0;
    switch (letterboxed ? 0 : format.AspectRatioIndex()) {
        case 1:
            output.FrameAspectRatio = "4:3";
            break;
        case 2:
            output.FrameAspectRatio = "16:9";
            break;
        default:
            if (!letterboxed)
                output.FrameAspectRatio = AspectRatioFromVideoSize(row.Columns[lcVideoSize]);
    }

    // Files of unknown or zero length are limited to ten hours; their progress counts
    // against that.
    const std::string& duration = row.Columns[lcDuration];
    if (duration == "00:00:00" || duration == kDurationUnknown)
        output.RecordingTime = kUnknownDurationLimit;
    return output;
}

}  // namespace vellasto
