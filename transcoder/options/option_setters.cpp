// The typed setters: each checks its value, raises FFMpegException with the option's
// message when it refuses it, and otherwise changes the transcoder's state.
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "codecs/library_log_levels.h"
#include "transcoder/custom_ffmpeg.h"
#include "transcoder/options/option_values.h"
#include "transcoder/text_format.h"

namespace vellasto {

namespace {

const char* const kPgmyuvDeprecated = "pgmyuv format is deprecated, use image2";

// Numbers inside map and scale texts follow the C library's rules: strtol with base 0, and
// decimal fractions with "." whatever the locale.
struct CReader {
    // Each read moves this forward through text the caller owns, so the string must outlive the
    // reader.
    const char* position;

    long Integer() {
        char* end = nullptr;
        // Base 0 takes the prefix into account: "010" reads as 8 and "0x10" as 16. Without digits
        // the result is 0 and the position stays where it was.
        const long value = std::strtol(position, &end, 0);
        position = end;
        return value;
    }
    double Number() {
        const char* p = position;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        double value = 0;
        const auto result = std::from_chars(p, p + std::char_traits<char>::length(p), value);
        // A failed read leaves the position untouched, before the skipped blanks and sign too,
        // because only p has moved so far.
        if (result.ec != std::errc()) return 0;
        position = result.ptr;
        return negative ? -value : value;
    }
    // Steps over one character, whatever it is, unless the text has ended.
    void SkipOne() {
        if (*position) ++position;
    }
    bool AtEnd() const { return *position == '\0'; }
};

// Rewrites the name in place, so it has to run before the format lookup, which then finds
// "image2". That is why the callers work on a copy of their const argument.
void ApplyPgmyuvRule(TCustomFFmpeg& t, std::string& name) {
    if (name != "pgmyuv") return;
    t.FPgmyuvHack = 1;
    name = "image2";
    t.Log(1, kPgmyuvDeprecated);
}

// Follows the Linux link to the running program. The result ends in one slash, so a file name can
// be appended directly; when the link can't be read it is empty, and such a name becomes relative
// to the working directory.
std::string ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::string folder = exe.parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Packs the first character into the lowest byte: "DIVX" gives 0x58564944. The text must have at
// least four characters, which the tag setters check first. Going through unsigned char keeps a
// character above 127 from sign-extending into the other bytes.
uint32_t FourCharacterTag(const std::string& text) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// An empty name changes nothing. "copy" is not a codec: it raises the stream copy flag and leaves
// the name empty, while another name is stored without being looked up here.
void SetCodecName(const std::string& name, std::string& field, int& streamCopy) {
    if (name.empty()) return;
    field.clear();
    if (name == "copy")
        streamCopy = 1;
    else
        field = name;
}

}  // namespace

// ---- formats and verbosity ----

void TCustomFFmpeg::SetInputFormat(const std::string& Name) {
    if (Name.empty()) return;
    std::string name = Name;
    ApplyPgmyuvRule(*this, name);
    // The field is assigned before the test, so after a refusal it holds null and not the earlier
    // format.
    FInputFormat = ff::av_find_input_format(name.c_str());
    if (!FInputFormat) throw FFMpegException(FormatText("Unknown input format: %s", name.c_str()));
}

void TCustomFFmpeg::SetOutputFormat(const std::string& Name) {
    if (Name.empty()) return;  // the file name decides
    std::string name = Name;
    ApplyPgmyuvRule(*this, name);
    FOutputFormat = ff::av_guess_format(name.c_str(), nullptr, nullptr);
    if (!FOutputFormat)
        throw FFMpegException(FormatText("Unknown output format: %s", name.c_str()));
}

void TCustomFFmpeg::SetFormat(const std::string& Name) {
    std::string name = Name;
    ApplyPgmyuvRule(*this, name);
    FInputFormat = ff::av_find_input_format(name.c_str());
    FOutputFormat = ff::av_guess_format(name.c_str(), nullptr, nullptr);
    // One name serves both directions, and many formats exist only as demuxer or only as muxer.
    // One hit is therefore enough, and the other field is left null.
    if (!FInputFormat && !FOutputFormat)
        throw FFMpegException(FormatText("Unknown input or output format: %s", name.c_str()));
}

// The level is kept unconverted in FVerbose, while the library gets its AV_LOG_* counterpart. A
// later SetNamedOption that finds a debug flag set replaces both with level 2.
void TCustomFFmpeg::SetVerbose(int N) {
    FVerbose = N;
    SetLibraryLogLevel(N);
}

void TCustomFFmpeg::SetBitrate(const std::string& Name, const std::string& Value) {
    if (!SetNamedOption(Name, Value) || !FLogProc) return;
    // The first letter picks the context to read back: "ab" looks at the audio one, "b" and "vb"
    // at the video one.
    const int kind = !Name.empty() && Name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    int64_t bitRate = 0;
    // Reading "b" back from the context gives the number after the library has resolved suffixes:
    // "128k" arrives as 128000 and passes, a bare "128" draws the warning. The low value stays set
    // either way.
    if (ff::av_opt_get_int(FCodecOpts[kind].get(), "b", 0, &bitRate) >= 0 && bitRate < 1000)
        Log(1,
            "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, "
            "not kbits/s");
}

// ---- picture ----

void TCustomFFmpeg::SetFrameRate(const std::string& Text) {
    if (Text.empty()) return;
    // Parsed into a local first, so a refused text leaves the earlier frame rate in place.
    AVRational rate{0, 0};
    if (ff::av_parse_video_rate(&rate, Text.c_str()) < 0)
        throw FFMpegException("Incorrect frame rate");
    FFrameRate = rate;
}

void TCustomFFmpeg::SetFrameSize(const std::string& Text) {
    if (Text.empty()) return;
    int width = 0, height = 0;
    if (ff::av_parse_video_size(&width, &height, Text.c_str()) < 0)
        throw FFMpegException("Incorrect frame size");
    // Both dimensions are checked before either is stored, so "641x480" is refused as a whole and
    // the old size survives.
    if (width % 2 != 0 || height % 2 != 0)
        throw FFMpegException("Frame size must be a multiple of 2");
    FFrameWidth = width;
    FFrameHeight = height;
}

void TCustomFFmpeg::SetAspectRatio(const std::string& Text) {
    if (Text.empty()) return;
    double ratio = 0;
    const size_t colon = Text.find(':');
    if (colon != std::string::npos) {
        const int x = ReadIntegerOr(Text.substr(0, colon), 0);
        const int y = ReadIntegerOr(Text.substr(colon + 1), 0);
        // "16:9" gives about 1.778. When the second number is not positive the ratio stays 0,
        // which avoids the division and is refused below.
        if (y > 0) ratio = static_cast<double>(x) / y;
    } else {
        ratio = ReadNumberOr(Text, 0);
    }
    if (ratio == 0) throw FFMpegException("Incorrect aspect ratio specification.");
    FFrameAspectRatio = static_cast<float>(ratio);
}

void TCustomFFmpeg::SetPixelFormat(const std::string& Name) {
    // The name "list" is a query: it logs the table of formats and leaves the chosen pixel format
    // alone.
    if (Name != "list") {
        FFramePixFmt = ff::av_get_pix_fmt(Name.c_str());
        return;
    }
    if (!FLogProc) return;
    Log(1, "name       nb_components depth is_alpha");
    for (int format = 0;; ++format) {
        const AVPixFmtDescriptor* desc =
            ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
        // Descriptors are numbered from 0 without gaps, so the first null marks the end of the
        // table.
        if (!desc) break;
        const bool alpha = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
        Log(1, FormatText("%-10s      %1d          %2d     %c", desc->name,
                          static_cast<int>(desc->nb_components), desc->comp[0].depth,
                          alpha ? 'y' : 'n'));
    }
}

namespace {
const char* const kVerticalCropRange =
    "Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";
const char* const kHorizontalCropRange =
    "Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";

// Takes a band off one side and shrinks the frame dimension by it at once. Opposite sides share
// that dimension, so the second is checked against what the first left: with height 576, a top
// crop of 560 leaves 16, after which a bottom crop of 14 passes and 16 is refused. The size must
// be known beforehand, since with size 0 even a crop of 0 throws.
void Crop(int n, const char* oddMessage, const char* rangeMessage, int& size, int& band) {
    // A negative value means "not given" and must leave before the parity and range tests, which
    // would otherwise act on it.
    if (n < 0) return;
    if (n % 2 != 0) throw FFMpegException(oddMessage);
    if (n >= size) throw FFMpegException(rangeMessage);
    band = n;
    size -= n;
}

// Unlike Crop this only records the band: the frame size stays as it is, and there is no upper
// limit to check.
void Pad(int n, const char* oddMessage, int& band) {
    if (n < 0) return;
    if (n % 2 != 0) throw FFMpegException(oddMessage);
    band = n;
}
}  // namespace

void TCustomFFmpeg::SetCropTop(int N) {
    Crop(N, "Top crop size must be a multiple of 2", kVerticalCropRange, FFrameHeight,
         FFrameTopBand);
}
void TCustomFFmpeg::SetCropBottom(int N) {
    Crop(N, "Bottom crop size must be a multiple of 2", kVerticalCropRange, FFrameHeight,
         FFrameBottomBand);
}
void TCustomFFmpeg::SetCropLeft(int N) {
    Crop(N, "Left crop size must be a multiple of 2", kHorizontalCropRange, FFrameWidth,
         FFrameLeftBand);
}
void TCustomFFmpeg::SetCropRight(int N) {
    Crop(N, "Right crop size must be a multiple of 2", kHorizontalCropRange, FFrameWidth,
         FFrameRightBand);
}

void TCustomFFmpeg::SetPadTop(int N) {
    Pad(N, "Top pad size must be a multiple of 2", FFramePadTop);
}
void TCustomFFmpeg::SetPadBottom(int N) {
    Pad(N, "Bottom pad size must be a multiple of 2", FFramePadBottom);
}
void TCustomFFmpeg::SetPadLeft(int N) {
    Pad(N, "Left pad size must be a multiple of 2", FFramePadLeft);
}
void TCustomFFmpeg::SetPadRight(int N) {
    Pad(N, "Right pad size must be a multiple of 2", FFramePadRight);
}

void TCustomFFmpeg::SetPadColor(int C) {
    // Red sits in the lowest byte, so 0x0000FF is pure red. It comes out as Y 81, U 90, V 240.
    const int r = C & 255, g = (C >> 8) & 255, b = (C >> 16) & 255;
    // Video range (Y 16..235, U and V 16..240) as the encoders take it, so that black bars
    // are video black. Weights times 1024; >> on a negative sum floors.
    const int y = ((263 * r + 516 * g + 100 * b + 512) >> 10) + 16;
    // The weights of U and of V each add up to 0, so grey gives exactly 128 in both; white becomes
    // 235, 128, 128. The 512 added before the shift rounds to the nearest integer.
    const int u = ((-152 * r - 298 * g + 450 * b + 512) >> 10) + 128;
    const int v = ((450 * r - 377 * g - 73 * b + 512) >> 10) + 128;
    FPadColor = {y, u, v};
}

void TCustomFFmpeg::SetQScale(double X) {
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(X > 0 && X <= 255)) throw FFMpegException("qscale must be > 0.0 and <= 255");
    FVideoQScale = static_cast<float>(X);
}

// ---- codecs, tags, audio ----

void TCustomFFmpeg::SetVideoCodec(const std::string& Name) {
    SetCodecName(Name, FVideoCodecName, FVideoStreamCopy);
}
void TCustomFFmpeg::SetAudioCodec(const std::string& Name) {
    SetCodecName(Name, FAudioCodecName, FAudioStreamCopy);
}
void TCustomFFmpeg::SetSubtitleCodec(const std::string& Name) {
    SetCodecName(Name, FSubtitleCodecName, FSubtitleStreamCopy);
}

void TCustomFFmpeg::SetVideoTag(const std::string& Text) {
    if (Text.empty()) return;
    // The exact length is what lets FourCharacterTag index four characters without checks; shorter
    // tags have to be padded by the caller, for instance with spaces.
    if (Text.size() != 4) throw FFMpegException("video tag parameter must be 4 chars");
    FVideoCodecTag = FourCharacterTag(Text);
}

void TCustomFFmpeg::SetAudioTag(const std::string& Text) {
    if (Text.empty()) return;
    if (Text.size() != 4) throw FFMpegException("audio tag parameter must be 4 chars");
    FAudioCodecTag = FourCharacterTag(Text);
}

void TCustomFFmpeg::SetAudioSampleRate(int N) {
    // Zero and negative values mean "not given" and keep the earlier rate; the channel setter
    // below treats them the same way.
    if (N > 0) FAudioSampleRate = N;
}

void TCustomFFmpeg::SetAudioChannels(int N) {
    if (N > 0) FAudioChannels = N;
}

// ---- passes, limits, statistics ----

void TCustomFFmpeg::SetPass(int N) {
    if (N != 1 && N != 2) throw FFMpegException("pass number can be only 1 or 2");
    FDoPass = N;
}

void TCustomFFmpeg::SetRecordingTimeMs(int64_t Ms) {
    if (Ms <= 0) return;
    // The limit is held in microseconds and the total duration in milliseconds: 90000 ms gives
    // 90000000 and 90000.
    FRecordingTime = Ms * 1000;
    FTotalDuration = static_cast<int>(Ms);
}

void TCustomFFmpeg::SetVStats() {
    FVStatsFileName.clear();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H%M%S", &local);
    // The name carries the local time of this call, such as vstats_142305.log at 14:23:05, and is
    // placed beside the executable. Another call in the same second yields the same name.
    FVStatsFileName = FormatText("%svstats_%s.log", ExecutableFolder().c_str(), clock);
}

// ---- maps, scales, matrices ----

void TCustomFFmpeg::AddStreamMap(const std::string& Text) {
    // Checked before parsing, because the map is written at index FStreamMapCount, which must stay
    // below the array's size.
    if (FStreamMapCount >= kMaxStreamMaps)
        throw FFMpegException(FormatText("Too many stream maps (at most %d)", kMaxStreamMaps));
    TStreamMap map;
    CReader reader{Text.c_str()};
    map.FileIndex = static_cast<int>(reader.Integer());
    reader.SkipOne();
    map.StreamIndex = static_cast<int>(reader.Integer());
    // The separators may be any single character. "0.1" ends here and syncs to itself, file 0
    // stream 1; "0.1:1.0" goes on and takes file 1 stream 0 as its sync source.
    if (!reader.AtEnd()) {
        reader.SkipOne();
        map.SyncFileIndex = static_cast<int>(reader.Integer());
        reader.SkipOne();
        map.SyncStreamIndex = static_cast<int>(reader.Integer());
    } else {
        map.SyncFileIndex = map.FileIndex;
        map.SyncStreamIndex = map.StreamIndex;
    }
    FStreamMaps[FStreamMapCount++] = map;
}

void TCustomFFmpeg::AddMetaDataMap(const std::string& Text) {
    if (FMetaDataMapCount >= kMaxMetaDataMaps)
        throw FFMpegException(FormatText("Too many metadata maps (at most %d)", kMaxMetaDataMaps));
    TMetaDataMap map;
    CReader reader{Text.c_str()};
    // The output file comes first: "0:1" means output 0 takes from input 1. A missing second
    // number reads as 0.
    map.OutFile = static_cast<int>(reader.Integer());
    reader.SkipOne();
    map.InFile = static_cast<int>(reader.Integer());
    FMetaDataMaps[FMetaDataMapCount++] = map;
}

void TCustomFFmpeg::SetInputTSScale(const std::string& Text) {
    CReader reader{Text.c_str()};
    const long stream = reader.Integer();
    reader.SkipOne();
    const double scale = reader.Number();
    // Tested while still a long, before it is used as an index, so a huge or negative number can't
    // reach outside the table.
    if (stream < 0 || stream >= kMaxStreams)
        throw FFMpegException(FormatText("stream index over MAX_STREAMS(%d)", kMaxStreams));
    if (FInputFileCount >= kMaxFiles)
        throw FFMpegException(FormatText("Too many input files (at most %d)", kMaxFiles));
    // The row is chosen by the current input count, so the scale belongs to the input that will
    // take that index. "1:0.5" with no inputs yet sets stream 1 of input 0 to 0.5.
    FInputTSScales[FInputFileCount][stream] = scale;
}

void TCustomFFmpeg::SetMatrix(const std::string& Text, std::vector<uint16_t>& Matrix) {
    // Filled apart from the caller's matrix, which is replaced only once all 64 values are read; a
    // syntax error leaves it as it was.
    std::vector<uint16_t> table(64, 0);
    size_t position = 0;
    for (int i = 0;; ++i) {
        table[i] = static_cast<uint16_t>(std::strtol(Text.c_str() + position, nullptr, 10));
        // The last coefficient needs no comma, so this exit comes before the search, and text
        // after the 64th number is ignored. With "8,16" the search fails at i = 1, and the message
        // names coefficient 1.
        if (i == 63) break;
        const size_t comma = Text.find(',', position);
        if (comma == std::string::npos)
            throw FFMpegException(
                FormatText("Syntax error in matrix \"%s\" at coeff %d", Text.c_str(), i));
        position = comma + 1;
    }
    Matrix = std::move(table);
}

// ---- metadata ----

void TCustomFFmpeg::SetTitle(const std::string& Text) {
    // Empty text keeps the earlier value, here and in the five setters below, so none of them can
    // clear a field.
    if (!Text.empty()) FTitle = Text;
}
void TCustomFFmpeg::SetAuthor(const std::string& Text) {
    if (!Text.empty()) FAuthor = Text;
}
void TCustomFFmpeg::SetCopyright(const std::string& Text) {
    if (!Text.empty()) FCopyright = Text;
}
void TCustomFFmpeg::SetComment(const std::string& Text) {
    if (!Text.empty()) FComment = Text;
}
void TCustomFFmpeg::SetGenre(const std::string& Text) {
    if (!Text.empty()) FGenre = Text;
}
void TCustomFFmpeg::SetAlbum(const std::string& Text) {
    if (!Text.empty()) FAlbum = Text;
}

// ---- setters of the option records only ----

void TCustomFFmpeg::SetStartOffset(int64_t Microseconds) {
    if (Microseconds > 0) FStartTime = Microseconds;
}
void TCustomFFmpeg::SetProgramID(int N) {
    // Zero is a valid program number here, as it is for the volume below, whereas year and track
    // take only values above 0.
    if (N >= 0) FProgramID = N;
}
void TCustomFFmpeg::SetAudioVolume(int N) {
    if (N >= 0) FAudioVolume = N;
}
void TCustomFFmpeg::SetAudioSyncMethod(int N) {
    // Stored without a check, negative values included, as is the video method below.
    FAudioSyncMethod = N;
}
void TCustomFFmpeg::SetVideoSyncMethod(int N) {
    FVideoSyncMethod = N;
}
void TCustomFFmpeg::SetMuxMaxDelay(double X) {
    // The comparison also drops NaN, so the earlier delay survives it; the preload setter works
    // alike.
    if (X > 0) FMuxMaxDelay = static_cast<float>(X);
}
void TCustomFFmpeg::SetMuxPreload(double X) {
    if (X > 0) FMuxPreload = static_cast<float>(X);
}
void TCustomFFmpeg::SetYear(int N) {
    if (N > 0) FYear = N;
}
void TCustomFFmpeg::SetTrack(int N) {
    if (N > 0) FTrack = N;
}

}  // namespace vellasto
