// The completion record of an output file: which input it was converted from, with which
// format and settings, and whether the conversion completed or was stopped. It is what
// --skip-existing trusts instead of lengths read from headers.
//
// Where it is kept: an extended attribute ("user.vellasto.output") on the output file
// itself, set on the temporary file before it is renamed to its final name, so the name and
// its record appear in one step and travel together when the file is moved on its file
// system; a file replaced by another program has none. Where the file system refuses
// extended attributes, a small record file in the output folder stands in
// (".vellasto-record-<hash of the output's name>", written under a temporary name and
// renamed). Either way the record names the output's size and modification time, so a file
// changed after it was written no longer counts as recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellasto {

struct OutputRecord {
    std::string Input;           // the input's absolute path, as given
    int64_t InputSize = -1;      // bytes
    int64_t InputModified = 0;   // modification time, ns since the epoch
    std::string Format;          // output extension, upper case ("MP4")
    std::string Settings;        // digest of the output settings (OutputSettingsDigest)
    bool Complete = false;       // false: a stopped conversion, playable but partial
    int64_t OutputSize = -1;     // the output as written: bytes ...
    int64_t OutputModified = 0;  // ... and modification time, ns since the epoch

    // True when `other` names the same input file (path, size, time), format and settings.
    bool SameSource(const OutputRecord& other) const;
};

// Fills Input (`path` made absolute), InputSize and InputModified from the file at `path`;
// false, with only Input filled, when there is no such file.
bool DescribeInput(const std::string& path, OutputRecord* record);

// The record as text (one field per line) and back; nullopt for text that is not a record.
std::string EncodeOutputRecord(const OutputRecord& record);
std::optional<OutputRecord> DecodeOutputRecord(const std::string& text);

// Attaches the record to the open file `fd` that will be named `finalPath`: as its extended
// attribute, else as the record file of `finalPath`. False with the reason in `error`.
bool AttachOutputRecord(int fd, const std::string& finalPath, const OutputRecord& record,
                        std::string* error);
// Moves the record file written for `from` (when there is one) to the name `to`, after the
// output took another name than planned; removes the record file of a name that ends up
// with no output of ours.
void MoveRecordFile(const std::string& from, const std::string& to);
void RemoveRecordFile(const std::string& path);

// The record of the file at `path` that still describes it (same size and modification
// time); nullopt for a file without one, or one changed since.
std::optional<OutputRecord> ReadOutputRecord(const std::string& path);

// The record file's path for an output path.
std::string RecordFilePath(const std::string& outputPath);

// Extended attributes are used unless turned off (for tests of the record-file fallback).
void UseAttributeRecords(bool use);

}  // namespace vellasto
