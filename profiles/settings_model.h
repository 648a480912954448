// The main window's output settings as a toolkit-free model: the format list, the nine
// settings combos, the aspect-ratio and letterbox combos, the two quality combos, and the
// rules that connect them. The Qt window binds its widgets to the combos; the command line
// edits the same combos. Every rule exists once, here.
//
// What a front end calls:
//   - At start-up: construct the model (the format list is filled, item 0 selected; the fixed
//     combos are filled; both quality levels are "Normal"). Restore saved item indexes with
//     ComboX.SetItemIndex (no handler runs). When the window is first shown, call
//     ApplyStartupFormat().
//   - The user picks an output format: SelectOutputFormat(index or list text), or
//     ComboOutputFormat.SetItemIndex + ComboOutputFormatChange(). When it returns true, write
//     OutputExt() into the Output column of every file-list row and reset the drop-down line
//     count (both belong to the front end). False means nothing changed (a separator line was
//     picked and the previous choice is selected again).
//   - The user picks a quality level: SelectVideoQuality / SelectAudioQuality, or
//     SetItemIndex + ComboVideoQualityChange / ComboAudioQualityChange. Both levels are
//     re-applied to the current format's bitrate lists.
//   - The user picks a video size, frame rate, audio channels, aspect ratio or letterbox
//     choice: ComboX.SetItemIndex / SelectText only; these combos have no handlers.
//   - The pointer rests on a quality combo: ComboVideoQualityMouseEnter /
//     ComboAudioQualityMouseEnter, then show the combo's Hint().
//   - Per batch row: InitOutputOptions; FrameRate := ReadFrameRate(); ApplyFormatOptions(...)
//     (may throw ProfileConversionError: mark the row failed); then volume, aspect, limit.
//   - After the controls are unlocked at the end of a batch: UpdateVideoControlsForFormat().
//     The video combos' Enabled() carries the format's part of their enabled state; the
//     front end also disables every control while a batch runs.
#pragma once

#include <string>
#include <string_view>

#include "engine/option_records/option_records.h"
#include "profiles/combo_model.h"
#include "profiles/output_formats.h"

namespace vellasto {

class SettingsModel {
public:
    SettingsModel();

    ComboModel ComboOutputFormat;
    // The nine combos a settings set fills.
    ComboModel ComboVideoCodec;
    ComboModel ComboVideoSize;
    ComboModel ComboVideoBitrate;
    ComboModel ComboVideoFramerate;
    ComboModel ComboAudioCodec;
    ComboModel ComboAudioBitrate;
    ComboModel ComboSamplingRate;
    ComboModel ComboAudioChannels;  // "Stereo", "Mono"
    ComboModel ComboAspectRatio;    // "Original", "4:3 (Standard)", "16:9 (Wide Screen)"
    ComboModel ComboLetterBox;      // "None", "LetterBox"
    ComboModel ComboVideoQuality;   // "Highest" ... "Lowest"
    ComboModel ComboAudioQuality;

    // Extension of the last chosen format, upper case without the dot; empty before any.
    const std::string& OutputExt() const { return outputExt_; }
    // Item index of the last valid format choice; 0 at start.
    int LastFormatIndex() const { return lastFormatIndex_; }
    // Catalogue row of the current format list text, or nullptr (separator, no selection).
    const TheAVCodec* CurrentFormat() const;

    // Refills the format list with its lines (OfferedFormatListLines) and selects item 0.
    void FillOutputFormatList();
    // The format choice; see the header comment. Returns whether a format was applied.
    bool ComboOutputFormatChange();
    bool SelectOutputFormat(int itemIndex);
    // By the exact text of a list line; false when no line has that text.
    bool SelectOutputFormat(std::string_view listText);

    // Sets OutputExt and applies the settings set of the format the list shows.
    void FillFormatSettings();
    // The same for any catalogue row, offered in the list or not.
    void FillFormatSettingsFor(const TheAVCodec& row);

    // Disables the video quality, size and frame-rate combos for the list's audio-only
    // formats and enables them otherwise.
    void UpdateVideoControlsForFormat();

    // FrameRate text for the selected frame rate ("Auto" gives "25"; none gives "").
    std::string ReadFrameRate() const;
    // FrameSize text for a size item ("352 x 288 (CIF)" gives "352x288").
    static std::string NormalizeVideoSize(std::string_view text);

    // Runs the option rule of the format the list shows on the record. The source picture
    // (pixels, display aspect num:den; 0 when unknown, aspect 0 meaning width:height) is used
    // only by the letterbox choice. With letterbox the record also gets pads and a
    // FrameAspectRatio of the output frame's shape. Throws ProfileConversionError, with the
    // record unchanged, when a leading number is not a decimal integer.
    void ApplyFormatOptions(TOutputOptions& options, int sourceWidth = 0, int sourceHeight = 0,
                            int sourceAspectNum = 0, int sourceAspectDen = 0) const;
    // The same with the rule of any catalogue row.
    void ApplyFormatOptionsFor(const TheAVCodec& row, TOutputOptions& options, int sourceWidth = 0,
                               int sourceHeight = 0, int sourceAspectNum = 0,
                               int sourceAspectDen = 0) const;

    // Selects, in the bitrate lists, the items that the current quality levels name for the
    // format the list shows; an item that is not there leaves the selection alone.
    void ApplyQualityPresets();
    void ComboVideoQualityChange();
    void ComboAudioQualityChange();
    void SelectVideoQuality(int level);
    void SelectAudioQuality(int level);

    // Set the quality combos' hints to the selected bitrate texts.
    void ComboVideoQualityMouseEnter();
    void ComboAudioQualityMouseEnter();

    // The window's first show: apply the restored format, then the quality presets.
    void ApplyStartupFormat();

private:
    std::string outputExt_;
    int lastFormatIndex_ = 0;
};

}  // namespace vellasto
