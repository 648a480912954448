// The texts the file list shows and the numbers the driver reads back from them.
#pragma once

#include <cstdint>
#include <string>

namespace vellasto {

// Status texts of the "Progress" column.
inline constexpr const char* kStatusLoading = "Loading";
inline constexpr const char* kStatusDone = "Done";
inline constexpr const char* kStatusAbort = "Abort";
inline constexpr const char* kStatusFail = "Fail";
inline constexpr const char* kStatusError = "Error";
// A row not converted because a complete output of it exists already (command line).
inline constexpr const char* kStatusSkip = "Skip";
inline constexpr const char* kDurationUnknown = "Unknown";
// What a column shows when there is nothing to show.
inline constexpr const char* kBlank = " ";

// Hours, minutes and seconds joined by `separator`, each at least two digits wide
// (3725 gives 01:02:05, 360000 gives 100:00:00); "Unknown" for a negative count.
std::string FormatDuration(int64_t seconds, const std::string& separator);

// "Video Size": "640x480", or one blank without a video stream.
std::string VideoSizeText(bool hasVideo, int width, int height);
// "FrameRate": num/den rounded to two decimals in shortest form (25, 29.97, 23.98); one blank
// without a video stream or when the rate is unknown (a denominator of 0).
std::string FrameRateText(bool hasVideo, int num, int den);
// "Duration" from the container's duration in microseconds: FormatDuration of the whole
// seconds, or "Unknown" when negative (the library's no-value marker).
std::string DurationText(int64_t durationUs);

// The output aspect ratio for the "Original" choice from a "Video Size" text: width/height
// rounded to four decimals in shortest form ("640x480" gives 1.3333, "2x1" gives 2); an empty
// text counts as 640x480, and a text that is not two numbers or has a height of 0 gives
// "1.3333".
std::string AspectRatioFromVideoSize(const std::string& videoSize);

// A real number in its shortest decimal form with "." as the separator.
std::string ShortestDecimal(double value);
// Rounds to the nearest integer, halves to even.
double RoundHalfEven(double value);

}  // namespace vellasto
