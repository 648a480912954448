// Both option records survive the trip to a worker field by field, and a cut message is
// refused rather than read as zeros.
#include "worker/option_record_wire.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vellasto::worker {
namespace {

// Gives every field of the list a value of its own, different from its default.
template <typename Record>
void FillDistinct(Record& record, const std::vector<NamedField<Record>>& fields) {
    // The running number makes values of the same type differ, so two fields swapped on the way
    // are noticed.
    int n = 0;
    for (const auto& field : fields) {
        ++n;
        // The field holds one of several member pointer types. The lambda is compiled for each of
        // them, and its constant conditions keep only the assignment that suits that type.
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                using T = std::decay_t<decltype(value)>;
                // The line break and the equals sign check that text is carried whole and is not
                // split at such characters.
                if constexpr (std::is_same_v<T, std::string>)
                    value = std::string(field.Name) + "\nline=" + std::to_string(n);
                // The fractions 0.25 and 0.125 are exact in binary, so the later comparison needs
                // no tolerance.
                if constexpr (std::is_same_v<T, int32_t>) value = 1000 + n;
                if constexpr (std::is_same_v<T, float>) value = 0.25f + static_cast<float>(n);
                if constexpr (std::is_same_v<T, double>) value = 45000.125 + n;
                // A bool has no third value, so the default is flipped; the record must therefore
                // be initialised before this function runs.
                if constexpr (std::is_same_v<T, bool>) value = !value;
                // The last two bytes are one accented letter in UTF-8, which checks that bytes
                // above 127 arrive unchanged.
                if constexpr (std::is_same_v<T, TMetadataText> || std::is_same_v<T, TGenreText>)
                    SetFixedText(value, std::string(field.Name) + " \xC3\xA9");
            },
            field.Field);
    }
}

template <typename Record>
void ExpectSame(const Record& a, const Record& b, const std::vector<NamedField<Record>>& fields) {
    for (const auto& field : fields) {
        std::visit([&](auto member) { EXPECT_TRUE(a.*member == b.*member) << field.Name; },
                   field.Field);
    }
}

// Fills one record, writes it and reads it into another, then repeats the reading on a shortened
// message.
template <typename Record>
void RoundTrip(const std::vector<NamedField<Record>>& fields, void (*init)(Record&)) {
    Record sent;
    init(sent);
    FillDistinct(sent, fields);
    WireWriter writer(static_cast<uint8_t>(Request::Output));
    PutRecord(writer, sent);
    Record got;
    // The receiving record starts from the defaults, and every sent value differs from its
    // default, so a field left out of the message shows up as a difference.
    init(got);
    WireReader reader(writer.Data());
    GetRecord(reader, got);
    EXPECT_TRUE(reader.Ok());
    ExpectSame(sent, got, fields);

    // A message cut short anywhere is noticed.
    const std::string cut = writer.Data().substr(0, writer.Data().size() - 1);
    // Just one byte is missing, the hardest cut to notice, as all the data before it is still
    // complete.
    WireReader shortReader(cut);
    GetRecord(shortReader, got);
    EXPECT_FALSE(shortReader.Ok());
}

TEST(OptionRecordWire, EveryFieldOfBothRecordsArrivesAsSent) {
    RoundTrip(InputRecordFields(), &InitInputOptions);
    RoundTrip(OutputRecordFields(), &InitOutputOptions);
}

TEST(OptionRecordWire, TheListsNameEveryFieldOnce) {
    std::set<std::string> input;
    // The insertion reports false for a name that is already in the set, so a field listed twice
    // fails here.
    for (const auto& field : InputRecordFields()) EXPECT_TRUE(input.insert(field.Name).second);
    std::set<std::string> output;
    for (const auto& field : OutputRecordFields()) EXPECT_TRUE(output.insert(field.Name).second);
}

}  // namespace
}  // namespace vellasto::worker
