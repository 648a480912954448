// The option records as message fields. Every field of both records is listed once, as
// data, in option_record_wire.cpp; both ends write and read them by walking that list.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/option_records/option_records.h"
#include "worker/wire.h"

namespace vellasto::worker {

template <typename Record>
using RecordField =
    std::variant<std::string Record::*, int32_t Record::*, float Record::*, double Record::*,
                 bool Record::*, TMetadataText Record::*, TGenreText Record::*>;

template <typename Record>
struct NamedField {
    const char* Name;
    RecordField<Record> Field;
};

const std::vector<NamedField<TInputOptions>>& InputRecordFields();
const std::vector<NamedField<TOutputOptions>>& OutputRecordFields();

void PutRecord(WireWriter& writer, const TInputOptions& record);
void PutRecord(WireWriter& writer, const TOutputOptions& record);
void GetRecord(WireReader& reader, TInputOptions& record);
void GetRecord(WireReader& reader, TOutputOptions& record);

}  // namespace vellasto::worker
