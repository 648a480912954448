// Progress figures of a run (to the progress procedure, or as the classic one-line text),
// the end-of-run size summary, and the per-frame video statistics file.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "transcoder/custom_ffmpeg.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

constexpr size_t kReportLineSize = 1024;

// The report line: each part is appended at the end and cut to the space left.
class ReportLine {
public:
    __attribute__((format(printf, 2, 3))) void Append(const char* format, ...) {
        const size_t used = text_.size();
        // With 1023 characters stored only the terminator would fit, so later parts are dropped
        // without an error.
        if (used + 1 >= kReportLineSize) return;
        char buffer[kReportLineSize];
        va_list arguments;
        va_start(arguments, format);
        // The limit includes the terminating null, so text_ never grows beyond 1023 characters.
        std::vsnprintf(buffer, kReportLineSize - used, format, arguments);
        va_end(arguments);
        text_ += buffer;
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Takes the squared error as a fraction of the squared peak and returns decibels: 0.0001 gives 40.
// A picture without error gives infinity.
double Psnr(double d) {
    return -10.0 * std::log10(d);
}

// An output without an I/O context counts as 0 bytes. Where the size can't be had, as on a stream
// that can't seek, the current write position stands in for it.
int64_t OutputSize(AVFormatContext* output) {
    if (!output || !output->pb) return 0;
    int64_t size = ff::avio_size(output->pb);
    if (size < 0) size = ff::avio_seek(output->pb, 0, SEEK_CUR);
    return size < 0 ? 0 : size;
}

// The picture's signal-to-noise ratio per plane and overall; at the end over every frame.
void AppendPsnr(ReportLine& line, const TCustomFFmpeg::TOutputStreamView& ost, bool final) {
    const AVCodecContext* enc = ost.Codec;
    double errorSum = 0, scaleSum = 0;
    line.Append("PSNR=");
    static const char kPlanes[] = {'Y', 'U', 'V'};
    for (int j = 0; j < 3; ++j) {
        const double error =
            static_cast<double>(final ? ost.Figures.TotalError[j] : ost.Figures.CodedError[j]);
        // The largest possible squared error of a luma plane, 255 squared for each pixel, is what
        // the error sum is measured against.
        double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
        // The final errors are sums over the whole run, so the reference has to grow by the same
        // number of frames.
        if (final) scale *= ost.Figures.FrameNumber;
        // Each chroma plane is weighted as a quarter of the luma plane, as in 4:2:0, which makes
        // the overall reference 1.5 times the luma one.
        if (j > 0) scale /= 4;
        errorSum += error;
        scaleSum += scale;
        line.Append("%c:%2.2f ", kPlanes[j], Psnr(error / scale));
    }
    line.Append("*:%2.2f ", Psnr(errorSum / scaleSum));
}

}  // namespace

// Walks the streams once to build the text line and collect the figures, then hands them to the
// progress callback or, without one, logs the line. Frame number, fps and quality come from the
// first video stream and stay at -1 when there is none. The size is that of a single output file.
void TCustomFFmpeg::ReportProgress(const std::vector<TOutputStreamView>& OutputStreams,
                                   TRunCounters& Counters, bool Final) {
    int frameNumber = -1;
    int fps = -1;
    float quality = -1.0f;
    AVFormatContext* first = FOutputFiles[0]         ? FOutputFiles[0].get()
                             : OutputStreams.empty() ? nullptr
                                                     : OutputStreams.front().File;
    const int64_t totalSize = OutputSize(first);
    ReportLine line;
    // Larger than a real stream time, so it marks that no stream has reported a positive time yet.
    constexpr double kNoTime = 1e10;
    double time = kNoTime;

    bool firstVideo = true;
    for (const TOutputStreamView& ost : OutputStreams) {
        const AVCodecContext* enc = ost.Codec;
        const bool video = enc && enc->codec_type == AVMEDIA_TYPE_VIDEO;
        // Dividing by the lambda factor turns the encoder's figure back into a quantiser; copied
        // streams have none and show -1.
        const float streamQuality =
            ost.EncodingNeeded ? static_cast<float>(ost.Figures.CodedQuality) / kLambdaPerQp
                               : -1.0f;
        // Further video streams add only their quality to the line.
        if (video && !firstVideo) line.Append("q=%2.1f ", static_cast<double>(streamQuality));
        if (video && firstVideo) {
            firstVideo = false;
            const double elapsed =
                static_cast<double>(ff::av_gettime() - Counters.TimerStart) / 1000000.0;
            frameNumber = ost.Figures.FrameNumber;
            // Nothing is reported before the first picture is out, not even at the end.
            if (frameNumber < 1) return;
            // Rounds to the nearest whole rate: 100 frames in 6 seconds is 16.67, plus 0.5 and cut
            // gives 17. In the first second the rate is reported as 0.
            fps = elapsed > 1 ? static_cast<int>(std::trunc(frameNumber / elapsed + 0.5)) : 0;
            quality = streamQuality;
            line.Append("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps,
                        static_cast<double>(quality));
            if (Final) line.Append("L");
            if (FQpHist) {
                const int qp = static_cast<int>(
                    std::lrint(static_cast<double>(ost.Figures.CodedQuality) / kLambdaPerQp));
                // The histogram lives in the run's counters and gains one entry per report, not
                // per encoded frame. Quantisers outside its range are not counted.
                if (qp >= 0 && qp < kQpHistogramSize) ++Counters.QpHistogram[qp];
                // Prints a rounded base-2 logarithm per quantiser in hex to keep the row short: a
                // count of 0 shows 0, and 100 shows 7. Adding 1 avoids the logarithm of zero.
                for (int j = 0; j < 32; ++j)
                    line.Append(
                        "%X", static_cast<int>(std::lrint(std::log2(Counters.QpHistogram[j] + 1))));
            }
            if (enc->flags & AV_CODEC_FLAG_PSNR) AppendPsnr(line, ost, Final);
        }
        if (ost.Stream && ost.LastPts != AV_NOPTS_VALUE) {
            const double streamTime =
                static_cast<double>(ost.LastPts) * av_q2d(ost.Stream->time_base);
            // The smallest positive end time wins, so the reported time is one that the streams
            // counted here have all reached.
            if (streamTime > 0 && streamTime < time) time = streamTime;
        }
    }
    const bool haveTime = time < kNoTime;
    // The floor keeps the division for the bit rate from blowing up on a very short output.
    if (time < 0.01) time = 0.01;

    if (FProgressProc || FVerbose > 0 || Final) {
        // Bit rates count in 1000s while sizes count in 1024s: 1000000 bytes over 10 seconds is
        // 800.0 kbits/s but is shown as 977kB.
        const double bitRate = static_cast<double>(totalSize) * 8 / time / 1000;
        line.Append("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s",
                    static_cast<double>(totalSize) / 1024, time, bitRate);
        if (FVerbose > 1) line.Append(" dup=%d drop=%d", Counters.FramesDup, Counters.FramesDrop);
        if (FProgressProc) {
            // Before any stream has a positive time there is no duration to tell.
            const int duration = haveTime ? static_cast<int>(std::trunc(time * 1000)) : -1;
            FProgressProc(this, frameNumber, fps, duration, quality, static_cast<float>(bitRate),
                          totalSize, FTotalDuration);
        } else if (FVerbose >= 0 && FLogProc) {
            Log(1, line.Text());
        }
    }

    // The closing summary goes to the log even when a progress callback took the figures above.
    if (Final && FVerbose >= 0 && FLogProc) {
        // Overhead is what the file holds beyond the stream data and headers, as a share of these:
        // 1020000 bytes for 1000000 of payload is 2.00%.
        const double raw =
            static_cast<double>(Counters.AudioSize + Counters.VideoSize + Counters.ExtraSize);
        // This summary's own formatting: "%f" shows two decimals.
        Log(1, FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead "
                          "%.2f%%\r\n",
                          static_cast<double>(Counters.VideoSize) / 1024,
                          static_cast<double>(Counters.AudioSize) / 1024,
                          static_cast<double>(Counters.ExtraSize) / 1024,
                          (static_cast<double>(totalSize) - raw) * 100 / raw));
    }
}

void TCustomFFmpeg::WriteVideoStats(const TOutputStreamView& OutputStream, int FrameSize,
                                    const TRunCounters& Counters) {
    // The file opens on the first call, replacing old contents, and stays open for the following
    // frames. A failed open throws.
    if (!FVStatsFile) {
        FVStatsFile.reset(std::fopen(FVStatsFileName.c_str(), "w"));
        if (!FVStatsFile) throw FFMpegException("fopen fail: " + FVStatsFileName);
    }
    const AVCodecContext* enc = OutputStream.Codec;
    if (!enc || enc->codec_type != AVMEDIA_TYPE_VIDEO) return;
    std::FILE* file = FVStatsFile.get();

    std::fprintf(file, "frame= %5d q= %2.1f ", OutputStream.Figures.FrameNumber,
                 static_cast<double>(OutputStream.Figures.CodedQuality) / kLambdaPerQp);
    if (enc->flags & AV_CODEC_FLAG_PSNR) {
        // Only the luma error of the current picture is used here, unlike the progress line, which
        // covers three planes.
        const double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
        std::fprintf(file, "PSNR= %6.2f ",
                     Psnr(static_cast<double>(OutputStream.Figures.CodedError[0]) / scale));
    }
    std::fprintf(file, "f_size= %6d ", FrameSize);
    double time = static_cast<double>(OutputStream.Figures.SyncPts) * av_q2d(enc->time_base);
    if (time < 0.01) time = 0.01;
    // Treats the frame as lasting one tick of the encoder's time base: 5000 bytes at 1/25 is 1000
    // kbits/s.
    const double bitRate = FrameSize * 8 / av_q2d(enc->time_base) / 1000.0;
    const double averageBitRate = static_cast<double>(Counters.VideoSize) * 8 / time / 1000.0;
    std::fprintf(file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 static_cast<double>(Counters.VideoSize) / 1024, time, bitRate, averageBitRate);
    std::fprintf(file, "type= %c\n",
                 ff::av_get_picture_type_char(
                     static_cast<AVPictureType>(OutputStream.Figures.CodedPictType)));
}

}  // namespace vellasto
