/*
 * Turns an option's date or duration text into microseconds with the library's parser, raising
 * FFMpegException when the parser refuses the text.
 */
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/text_format.h"

namespace vellasto {

int64_t TCustomFFmpeg::ParseTimeText(const std::string& OptionName, const std::string& Value,
                                     bool IsDuration) {
    int64_t microseconds = 0;
    // A negative result is the refusal; the duration "1.5" gives 1500000.
    if (ff::av_parse_time(&microseconds, Value.c_str(), IsDuration ? 1 : 0) < 0) {
        throw FFMpegException(FormatText("Invalid %s specification for %s: %s",
                                         IsDuration ? "duration" : "date", OptionName.c_str(),
                                         Value.c_str()));
    }
    return microseconds;
}

}  // namespace vellasto
