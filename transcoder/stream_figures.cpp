/*
 * Unpacks the quality side data of an encoded packet into the stream's figures, replacing the last
 * packet's values and adding to the totals.
 */
#include "transcoder/stream_figures.h"

#include <cstring>

namespace vellasto {

void ReadQualityStats(TStreamFigures& figures, const AVPacket* pkt) {
    size_t size = 0;
    const uint8_t* data = ff::av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    if (!data || size < 5) return;
    int32_t quality;
    std::memcpy(&quality, data, 4);
    figures.CodedQuality = quality;
    figures.CodedPictType = data[4];
    const int errors = size >= 6 ? data[5] : 0;
    // Errors are 8 bytes each from offset 8, so two need 24 bytes.
    for (int i = 0; i < errors && i < 4 && 8 + 8 * static_cast<size_t>(i + 1) <= size; ++i) {
        uint64_t e;
        std::memcpy(&e, data + 8 + 8 * i, 8);
        figures.CodedError[i] = e;
        figures.TotalError[i] += e;
    }
}

}  // namespace vellasto
