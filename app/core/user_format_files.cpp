/*
 * Turns a folder of JSON files into output formats and hands the good ones to SetUserFormats.
 * LoadUserFormats reads the folder; each file passes through a size-limited read, the JSON parser,
 * a field-by-field copy into a UserFormatSpec and finally CheckUserFormat. The steps for one file
 * share a single reason string: empty means that all is well so far, and the first problem fills
 * it. A bad file becomes an entry in Problems and does not stop the files after it.
 */
#include "app/core/user_format_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "app/core/config_folder.h"
#include "app/core/json_value.h"
#include "profiles/user_format_codecs.h"

namespace vellasto {

namespace {

namespace fs = std::filesystem;

std::string Quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Reading stops at the first problem, which `reason` keeps.
class FieldReader {
public:
    // The string must be empty at this point, since Ok() takes any text in it as a failure. It
    // belongs to the caller and must outlive the reader.
    explicit FieldReader(std::string* reason) : reason_(reason) {}

    bool Ok() const { return reason_->empty(); }

    // A later failure is dropped, so callers can read several fields in a row and test Ok() once
    // afterwards.
    void Fail(std::string text) {
        if (Ok()) {
            *reason_ = std::move(text);
        }
    }

    // Fails on a member the schema does not have: a misspelt field would otherwise be
    // ignored silently.
    void OnlyFields(const JsonValue& object, std::string_view where,
                    std::initializer_list<std::string_view> fields) {
        for (const auto& [name, value] : object.Members()) {
            if (std::find(fields.begin(), fields.end(), name) == fields.end()) {
                // `where` is appended as it stands, so it brings its own leading space: unknown
                // field "colour" in "video".
                Fail("unknown field " + Quote(name) + std::string(where));
                return;
            }
        }
    }

    // nullptr has two meanings: an optional object that is absent, which leaves Ok() true, and a
    // recorded failure. Callers need Ok() to tell them apart.
    const JsonValue* Object(const JsonValue& parent, std::string_view name, bool required) {
        const JsonValue* value = parent.Find(name);
        if (value == nullptr) {
            if (required) {
                Fail("missing field " + Quote(name));
            }
            return nullptr;
        }
        if (value->GetKind() != JsonValue::Kind::Object) {
            Fail(Quote(name) + " must be an object");
            return nullptr;
        }
        return value;
    }

    std::string Text(const JsonValue& parent, std::string_view name, bool required,
                     std::string fallback = {}) {
        // The fallback comes back after a failure too, so a returned text is meaningful only while
        // Ok() holds.
        const JsonValue* value = parent.Find(name);
        if (value == nullptr) {
            if (required) {
                Fail("missing field " + Quote(name));
            }
            return fallback;
        }
        if (value->GetKind() != JsonValue::Kind::String) {
            Fail(Quote(name) + " must be a string");
            return fallback;
        }
        return value->Text();
    }

    // A whole number, or the word given for "the source's" (0).
    long long NumberOr(const JsonValue& parent, std::string_view name, std::string_view word,
                       double* real = nullptr) {
        const JsonValue* value = parent.Find(name);
        if (value == nullptr ||
            (value->GetKind() == JsonValue::Kind::String && value->Text() == word)) {
            // `*real` is not touched here, so the caller's own default stays in force.
            return 0;
        }
        if (value->GetKind() == JsonValue::Kind::Number) {
            if (const auto whole = value->IntegerValue()) {
                if (real != nullptr) {
                    *real = static_cast<double>(*whole);
                }
                return *whole;
            }
            // Only a caller that passes `real` accepts a fraction: 23.976 is stored there and the
            // 1 returned is not the value. Without `real` the same number is reported as a
            // failure.
            if (real != nullptr) {
                // stod throws for a number beyond the range of double, such as 1e999; the empty
                // handler then lets it reach the Fail below.
                try {
                    *real = std::stod(value->Text());
                    return 1;
                } catch (const std::exception&) {
                }
            }
        }
        Fail(Quote(name) + " must be " + Quote(word) + " or a number");
        return 0;
    }

    std::array<int, kQualityLevelCount> Levels(const JsonValue& parent, std::string_view name,
                                               std::string_view where) {
        std::array<int, kQualityLevelCount> levels{};
        const JsonValue* value = parent.Find(name);
        if (value == nullptr) {
            Fail("missing field " + Quote(name) + std::string(where));
            return levels;
        }
        const bool fits = value->GetKind() == JsonValue::Kind::Array &&
                          value->Elements().size() == kQualityLevelCount;
        // A list of the wrong length never enters the loop, and a bad element breaks out of it;
        // both end at the Fail below. The only successful exit is the return after the last
        // element, so a failed list may come back partly filled.
        for (std::size_t i = 0; fits && i < kQualityLevelCount; ++i) {
            const auto whole = value->Elements()[i].IntegerValue();
            // The range test comes before the cast to int, so a huge number is refused and not cut
            // down.
            if (value->Elements()[i].GetKind() != JsonValue::Kind::Number || !whole || *whole < 0 ||
                *whole > 1000000) {
                break;
            }
            levels[i] = static_cast<int>(*whole);
            if (i + 1 == kQualityLevelCount) {
                return levels;
            }
        }
        Fail(Quote(name) + std::string(where) + " must be a list of " +
             std::to_string(kQualityLevelCount) + " whole numbers, Highest to Lowest");
        return levels;
    }

private:
    std::string* reason_;
};

void ReadVideo(FieldReader& reader, const JsonValue& video, UserFormatSpec& spec) {
    reader.OnlyFields(video, " in \"video\"",
                      {"codec", "size", "frame_rate", "crf", "bitrate", "tag"});
    spec.VideoCodec = reader.Text(video, "codec", true);
    // The word "none" is stored as an empty codec, and the remaining video fields are not read.
    if (spec.VideoCodec == "none") {
        spec.VideoCodec.clear();
        return;
    }
    const std::string size = reader.Text(video, "size", false, "original");
    if (size != "original") {
        // WIDTHxHEIGHT, digits only.
        const std::size_t x = size.find('x');
        // For "1920x1080" x is 4 and 9 - 4 - 1 = 4 characters follow it, giving 1920 and 1080. The
        // npos test must come first, as the subtractions are unsigned. One to five digits a side
        // also keep stoi from throwing, the largest being 99999.
        const bool digits = x != std::string::npos && x > 0 && x < 6 && size.size() - x - 1 > 0 &&
                            size.size() - x - 1 < 6 &&
                            std::all_of(size.begin(), size.end(),
                                        [](char c) { return c == 'x' || (c >= '0' && c <= '9'); });
        // The character test above allows "x" anywhere, so a second one, as in "19x20x3", is
        // caught here.
        if (!digits || size.find('x', x + 1) != std::string::npos) {
            reader.Fail("\"size\" must be \"original\" or WIDTHxHEIGHT");
            return;
        }
        spec.Width = std::stoi(size.substr(0, x));
        spec.Height = std::stoi(size.substr(x + 1));
    }
    // The returned number is not needed: the rate arrives through the pointer, and "auto" or a
    // missing field leaves FrameRate as it was.
    reader.NumberOr(video, "frame_rate", "auto", &spec.FrameRate);
    spec.VideoTag = reader.Text(video, "tag", false);
    if (!reader.Ok()) {
        return;
    }
    const UserEncoder* encoder = FindUserEncoder(spec.VideoCodec);
    if (encoder == nullptr || !encoder->Video) {
        return;  // the check names the codec
    }
    // The encoder decides which list is required, "crf" or "bitrate"; one of neither kind needs no
    // list.
    if (encoder->Levels == LevelKind::Crf) {
        spec.VideoLevels = reader.Levels(video, "crf", " in \"video\"");
    } else if (encoder->Levels == LevelKind::Bitrate) {
        spec.VideoLevels = reader.Levels(video, "bitrate", " in \"video\"");
    }
}

void ReadAudio(FieldReader& reader, const JsonValue& audio, UserFormatSpec& spec) {
    reader.OnlyFields(audio, " in \"audio\"", {"codec", "sample_rate", "bitrate"});
    spec.AudioCodec = reader.Text(audio, "codec", true);
    const long long rate = reader.NumberOr(audio, "sample_rate", "original");
    // 48000 is kept, "original" or a missing field gives 0, and a number outside 0 to 10000000,
    // such as -5 or 20000000, becomes -1. The bounds are tested before the cast, so it cannot
    // overflow.
    spec.SampleRate = rate > 0 && rate <= 10000000 ? static_cast<int>(rate) : (rate == 0 ? 0 : -1);
    if (!reader.Ok()) {
        return;
    }
    const UserEncoder* encoder = FindUserEncoder(spec.AudioCodec);
    // An unknown codec, or a video one named here, records no failure at this point; the spec goes
    // on to CheckUserFormat with the codec name in it.
    if (encoder != nullptr && !encoder->Video && encoder->Levels == LevelKind::Bitrate) {
        spec.AudioLevels = reader.Levels(audio, "bitrate", " in \"audio\"");
    }
}

void ReadOptions(FieldReader& reader, const JsonValue& options, UserFormatSpec& spec) {
    for (const auto& [name, value] : options.Members()) {
        if (value.GetKind() != JsonValue::Kind::String &&
            value.GetKind() != JsonValue::Kind::Number) {
            reader.Fail("option " + Quote(name) + " must be a string or a number");
            return;
        }
        // Numbers are stored as text just like strings, so after this step the two can no longer
        // be told apart.
        spec.Options.emplace_back(name, value.Text());
    }
}

// The file's bytes, or nullopt with the reason.
std::optional<std::string> ReadBounded(const fs::path& path, std::string* reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *reason = "cannot be read";
        return std::nullopt;
    }
    // One byte more than the limit is requested: a file of exactly the limit passes, and a larger
    // one shows itself by the extra byte without being read whole.
    std::string text(kMaxUserFormatFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A file shorter than the buffer sets the end and fail bits but not the bad bit, so testing
    // the stream itself would refuse every normal file.
    if (in.bad()) {
        *reason = "cannot be read";
        return std::nullopt;
    }
    if (text.size() > kMaxUserFormatFileBytes) {
        *reason = "larger than " + std::to_string(kMaxUserFormatFileBytes / 1024) + " KiB";
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::string UserFormatsFolder() {
    const std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/formats";
}

std::optional<UserFormatSpec> ReadUserFormatText(std::string_view text, std::string* reason) {
    // Needed before the reader is built: text left from an earlier call would count as a failure.
    reason->clear();
    const std::optional<JsonValue> document = ParseJson(text);
    if (!document) {
        *reason = "not valid JSON";
        return std::nullopt;
    }
    if (document->GetKind() != JsonValue::Kind::Object) {
        *reason = "not a JSON object";
        return std::nullopt;
    }
    FieldReader reader(reason);
    UserFormatSpec spec;
    reader.OnlyFields(*document, "",
                      {"name", "extension", "container", "video", "audio", "options"});
    spec.Name = reader.Text(*document, "name", true);
    spec.Extension = reader.Text(*document, "extension", true);
    spec.Container = reader.Text(*document, "container", true);
    // Looked up before the video section is read, so a missing "audio" is reported ahead of any
    // problem inside "video".
    const JsonValue* audio = reader.Object(*document, "audio", true);
    if (const JsonValue* video = reader.Object(*document, "video", false); video && reader.Ok()) {
        ReadVideo(reader, *video, spec);
    }
    if (audio != nullptr && reader.Ok()) {
        ReadAudio(reader, *audio, spec);
    }
    if (const JsonValue* options = reader.Object(*document, "options", false);
        options && reader.Ok()) {
        ReadOptions(reader, *options, spec);
    }
    if (!reader.Ok()) {
        return std::nullopt;
    }
    *reason = CheckUserFormat(spec);
    // The check runs only on a spec whose fields were all read without a problem, and its text
    // becomes the reason as it stands.
    if (!reason->empty()) {
        return std::nullopt;
    }
    return spec;
}

UserFormatFolder ReadUserFormatFolder(const std::string& folder) {
    UserFormatFolder result;
    std::error_code error;
    // No folder is a normal state: the result is empty, without a problem entry. The error_code
    // form keeps the test from throwing.
    if (folder.empty() || !fs::is_directory(folder, error)) {
        return result;
    }
    std::vector<fs::path> files;
    fs::directory_iterator entries(folder, error);
    if (error) {
        result.Problems.push_back({folder, "cannot be read: " + error.message()});
        return result;
    }
    for (const fs::directory_entry& entry : entries) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified. Sorting settles which of two files with the same format name
    // wins, and which files fall beyond the limit.
    std::sort(files.begin(), files.end());
    std::vector<std::string> takenBy;  // file of each accepted format, by position
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string fileName = files[i].filename().string();
        // The limit counts files, rejected ones included, and each file beyond it gets its own
        // entry.
        if (i >= kMaxUserFormatFiles) {
            result.Problems.push_back(
                {fileName, "more than " + std::to_string(kMaxUserFormatFiles) + " format files"});
            continue;
        }
        // Tested before the file is opened, because opening a FIFO would wait for a writer.
        if (!fs::is_regular_file(files[i], error)) {
            result.Problems.push_back({fileName, "not a regular file"});
            continue;
        }
        std::string reason;
        const std::optional<std::string> text = ReadBounded(files[i], &reason);
        std::optional<UserFormatSpec> spec;
        // When the read failed, `reason` is already filled and `spec` stays empty, so the file is
        // reported below.
        if (text) {
            spec = ReadUserFormatText(*text, &reason);
        }
        // `spec` is part of the loop condition because the body resets it: the loop must end
        // before spec->Name is used again.
        for (std::size_t k = 0; spec && k < result.Formats.size(); ++k) {
            if (result.Formats[k].Name == spec->Name) {
                reason = "the name " + Quote(spec->Name) + " is taken by " + takenBy[k];
                spec.reset();
            }
        }
        if (!spec) {
            result.Problems.push_back({fileName, reason});
            continue;
        }
        result.Formats.push_back(std::move(*spec));
        // Added in step with Formats, so that takenBy[k] names the file behind Formats[k].
        takenBy.push_back(fileName);
    }
    return result;
}

std::vector<UserFormatProblem> LoadUserFormats(const std::string& folder) {
    UserFormatFolder read = ReadUserFormatFolder(folder);
    // Accepted formats are handed over even when other files had problems.
    SetUserFormats(read.Formats);
    // Problems is a member of a local object, so a plain return would copy it.
    return std::move(read.Problems);
}

}  // namespace vellasto
