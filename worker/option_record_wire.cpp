/*
 * Turns the two option records into message fields and back by walking one table of member
 * pointers per record. PutRecord and GetRecord hand the record's table to the PutFields and
 * GetFields templates, which choose the wire type from the member's C++ type. Only values travel,
 * without names, count or type marks, so the order of the table is the format and both ends must
 * be built with the same tables.
 */
#include "worker/option_record_wire.h"

namespace vellasto::worker {

namespace {

// Appends the fields in table order. The names in the table are not written, so renaming one does
// not change the message, while moving an entry does.
template <typename Record>
void PutFields(WireWriter& writer, const Record& record,
               const std::vector<NamedField<Record>>& fields) {
    for (const auto& field : fields) {
        // The variant holds a pointer to a member of one of several types; visit calls the lambda
        // with the actual pointer type, so the choice below is made at compile time.
        std::visit(
            [&](auto member) {
                const auto& value = record.*member;
                using T = std::decay_t<decltype(value)>;
                // These must be if constexpr: the lambda is compiled for every alternative of
                // RecordField, and a plain if would also have to compile the calls that do not fit
                // the type. A type added to RecordField needs a branch here and in GetFields;
                // without one its fields would be skipped silently.
                if constexpr (std::is_same_v<T, std::string>) writer.PutString(value);
                if constexpr (std::is_same_v<T, int32_t>) writer.PutI32(value);
                if constexpr (std::is_same_v<T, float>) writer.PutF32(value);
                if constexpr (std::is_same_v<T, double>) writer.PutF64(value);
                if constexpr (std::is_same_v<T, bool>) writer.PutBool(value);
                if constexpr (std::is_same_v<T, TMetadataText> || std::is_same_v<T, TGenreText>)
                    writer.PutString(FixedText(value));
            },
            field.Field);
    }
}

// Mirror of PutFields: the same walk with the matching Get for each Put. It does not check the
// reader, so the caller must test Ok() before using the record, as Session::Handle does after its
// last read. One field too many or too few here would also shift whatever follows the record, such
// as the log level, interval and priority of an Add request.
template <typename Record>
void GetFields(WireReader& reader, Record& record, const std::vector<NamedField<Record>>& fields) {
    for (const auto& field : fields) {
        std::visit(
            [&](auto member) {
                // A reference, so that the assignments below change the record itself.
                auto& value = record.*member;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>) value = reader.GetString();
                if constexpr (std::is_same_v<T, int32_t>) value = reader.GetI32();
                if constexpr (std::is_same_v<T, float>) value = reader.GetF32();
                if constexpr (std::is_same_v<T, double>) value = reader.GetF64();
                if constexpr (std::is_same_v<T, bool>) value = reader.GetBool();
                if constexpr (std::is_same_v<T, TMetadataText> || std::is_same_v<T, TGenreText>)
                    SetFixedText(value, reader.GetString());
            },
            field.Field);
    }
}

}  // namespace

const std::vector<NamedField<TInputOptions>>& InputRecordFields() {
    using R = TInputOptions;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the language makes this first initialization safe between threads.
    static const std::vector<NamedField<R>> fields = {
        {"FileName", &R::FileName},         {"FileFormat", &R::FileFormat},
        {"StartTime", &R::StartTime},       {"ProgramID", &R::ProgramID},
        {"ExtraOptions", &R::ExtraOptions},
    };
    return fields;
}

const std::vector<NamedField<TOutputOptions>>& OutputRecordFields() {
    using R = TOutputOptions;
    // A member of the record that has no entry here is not sent, and the receiver keeps the value
    // it had before GetRecord, which in Session::Handle comes from InitOutputOptions. An entry put
    // in the middle moves all later fields, so sender and receiver must change together.
    static const std::vector<NamedField<R>> fields = {
        {"FileName", &R::FileName},
        {"FileFormat", &R::FileFormat},
        {"PacketSize", &R::PacketSize},
        {"MuxRate", &R::MuxRate},
        {"MuxDelay", &R::MuxDelay},
        {"MuxPreload", &R::MuxPreload},
        {"AudioCodec", &R::AudioCodec},
        {"DisableAudio", &R::DisableAudio},
        {"AudioVolume", &R::AudioVolume},
        {"AudioChannels", &R::AudioChannels},
        {"AudioSampleRate", &R::AudioSampleRate},
        {"AudioBitrate", &R::AudioBitrate},
        {"AudioBitrateTolerance", &R::AudioBitrateTolerance},
        {"AudioLanguage", &R::AudioLanguage},
        {"AudioSyncMethod", &R::AudioSyncMethod},
        {"AudioTag", &R::AudioTag},
        {"VideoCodec", &R::VideoCodec},
        {"DisableVideo", &R::DisableVideo},
        {"FrameRate", &R::FrameRate},
        {"FrameSize", &R::FrameSize},
        {"FrameAspectRatio", &R::FrameAspectRatio},
        {"CropTop", &R::CropTop},
        {"CropBottom", &R::CropBottom},
        {"CropLeft", &R::CropLeft},
        {"CropRight", &R::CropRight},
        {"PadTop", &R::PadTop},
        {"PadBottom", &R::PadBottom},
        {"PadLeft", &R::PadLeft},
        {"PadRight", &R::PadRight},
        {"PadColor", &R::PadColor},
        {"GroupPictureSize", &R::GroupPictureSize},
        {"VideoBitrate", &R::VideoBitrate},
        {"VideoMaxRate", &R::VideoMaxRate},
        {"VideoMinRate", &R::VideoMinRate},
        {"VideoBitrateTolerance", &R::VideoBitrateTolerance},
        {"VideoBufferSize", &R::VideoBufferSize},
        {"VideoSyncMethod", &R::VideoSyncMethod},
        {"VideoTag", &R::VideoTag},
        {"DisableSubtitle", &R::DisableSubtitle},
        {"SubtitleLanguage", &R::SubtitleLanguage},
        {"CopyTimestamps", &R::CopyTimestamps},
        {"RecordingTime", &R::RecordingTime},
        {"Timestamp", &R::Timestamp},
        {"Year", &R::Year},
        {"Track", &R::Track},
        {"Title", &R::Title},
        {"Author", &R::Author},
        {"Copyright", &R::Copyright},
        {"Comment", &R::Comment},
        {"Album", &R::Album},
        {"Genre", &R::Genre},
        {"TargetType", &R::TargetType},
        {"TargetNorm", &R::TargetNorm},
        {"TargetDefaultNorm", &R::TargetDefaultNorm},
        {"CustomHook", &R::CustomHook},
        {"BeforeHook", &R::BeforeHook},
        {"HookTimeRanges", &R::HookTimeRanges},
        {"ExtraOptions", &R::ExtraOptions},
    };
    return fields;
}

void PutRecord(WireWriter& writer, const TInputOptions& record) {
    PutFields(writer, record, InputRecordFields());
}

void PutRecord(WireWriter& writer, const TOutputOptions& record) {
    PutFields(writer, record, OutputRecordFields());
}

// Overwrites the listed fields of a record the caller has already initialized.
void GetRecord(WireReader& reader, TInputOptions& record) {
    GetFields(reader, record, InputRecordFields());
}

void GetRecord(WireReader& reader, TOutputOptions& record) {
    GetFields(reader, record, OutputRecordFields());
}

}  // namespace vellasto::worker
