/*
 * Stores a conversion record with its output file and hands it back only while it still fits that
 * file. EncodeOutputRecord turns the record into text, and AttachOutputRecord puts that in an
 * extended attribute or, failing that, in a side file whose first line names the output.
 * ReadOutputRecord takes the attribute first, then the side file, and compares the recorded size
 * and time with the file's own. The output must therefore have its final size and modification
 * time before its record is filled in and attached.
 */
#include "app/core/output_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "app/core/file_names.h"

namespace vellasto {

namespace {

constexpr const char* kAttribute = "user.vellasto.output";
constexpr const char* kFirstLine = "vellasto-output 1";
constexpr const char* kRecordPrefix = ".vellasto-record-";

// Only the writing side looks at this: ReadOutputRecord still prefers an attribute when the file
// has one.
std::atomic<bool> gUseAttributes{true};

int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A value on one line: "\" and line breaks escaped.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Undoes Escape. A backslash before a character other than n or r yields that character, and a
// single backslash at the very end is kept as it is.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// FNV-1a, 64 bits, as 16 hex digits.
std::string Hash(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

bool ReadWhole(const std::string& path, std::string* text) {
    // O_NOFOLLOW refuses a symbolic link under the record's name, and O_NONBLOCK keeps open from
    // waiting on a FIFO, which fstat below then turns away.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 65536) {
        close(fd);
        return false;
    }
    char buffer[4096];
    text->clear();
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text->append(buffer, n);
    close(fd);
    return true;
}

bool WriteRecordFile(const std::string& finalPath, const std::string& text, std::string* error) {
    const std::string path = RecordFilePath(finalPath);
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool written = fd >= 0;
    if (written) {
        written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // fsync and close stand before && so that they run even after a failed step. Flushing
        // before the rename keeps the final name from appearing ahead of its content after a
        // crash.
        written = fsync(fd) == 0 && written;
        written = close(fd) == 0 && written;
    }
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    *error = "cannot write the record file " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
}

}  // namespace

// Complete and the output's size and time are not compared, so a stopped conversion can match as
// well; a caller that cares must check Complete itself.
bool OutputRecord::SameSource(const OutputRecord& other) const {
    return Input == other.Input && InputSize == other.InputSize &&
           InputModified == other.InputModified && Format == other.Format &&
           Settings == other.Settings;
}

bool DescribeInput(const std::string& path, OutputRecord* record) {
    record->Input = AbsolutePath(path);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    record->InputSize = static_cast<int64_t>(info.st_size);
    record->InputModified = Nanoseconds(info.st_mtim);
    return true;
}

std::string EncodeOutputRecord(const OutputRecord& r) {
    std::ostringstream out;
    out << kFirstLine << "\ninput=" << Escape(r.Input) << "\ninput_size=" << r.InputSize
        << "\ninput_modified=" << r.InputModified << "\nformat=" << Escape(r.Format)
        << "\nsettings=" << Escape(r.Settings)
        << "\nstate=" << (r.Complete ? "complete" : "partial") << "\noutput_size=" << r.OutputSize
        << "\noutput_modified=" << r.OutputModified << "\n";
    return out.str();
}

std::optional<OutputRecord> DecodeOutputRecord(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kFirstLine) return std::nullopt;
    OutputRecord r;
    int fields = 0;
    try {
        while (std::getline(in, line)) {
            const auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = line.substr(0, equals);
            const std::string value = Unescape(line.substr(equals + 1));
            ++fields;
            if (key == "input")
                r.Input = value;
            else if (key == "input_size")
                r.InputSize = std::stoll(value);
            else if (key == "input_modified")
                r.InputModified = std::stoll(value);
            else if (key == "format")
                r.Format = value;
            else if (key == "settings")
                r.Settings = value;
            else if (key == "state" && (value == "complete" || value == "partial"))
                r.Complete = value == "complete";
            else if (key == "output_size")
                r.OutputSize = std::stoll(value);
            else if (key == "output_modified")
                r.OutputModified = std::stoll(value);
            else
                --fields;  // a field of a later version
        }
    } catch (const std::exception&) {
        // std::stoll throws when a value does not begin with a number or is out of range; such
        // text is not a record.
        return std::nullopt;
    }
    // The eight fields written by EncodeOutputRecord are needed. An unknown state word is not
    // counted, which leaves seven and refuses the record.
    if (fields < 8) return std::nullopt;
    return r;
}

std::string RecordFilePath(const std::string& outputPath) {
    const auto slash = outputPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : outputPath.substr(0, slash + 1);
    // The hash has a fixed length, so a long output name cannot make the record's name too long.
    return folder + kRecordPrefix + Hash(ExtractFileName(outputPath));
}

void UseAttributeRecords(bool use) {
    gUseAttributes = use;
}

bool AttachOutputRecord(int fd, const std::string& finalPath, const OutputRecord& record,
                        std::string* error) {
    const std::string text = EncodeOutputRecord(record);
    // The attribute belongs to the open file, not to a name, so it survives the later rename to
    // finalPath. Flags of 0 create it or replace an existing one.
    if (gUseAttributes && fsetxattr(fd, kAttribute, text.data(), text.size(), 0) == 0) {
        RemoveRecordFile(finalPath);  // a record file of an earlier output is stale now
        return true;
    }
    // No extended attributes here (or a value too long for them): the record file.
    return WriteRecordFile(finalPath, "output=" + Escape(ExtractFileName(finalPath)) + "\n" + text,
                           error);
}

void MoveRecordFile(const std::string& from, const std::string& to) {
    std::string text;
    // With equal names the removal below would delete the file just written. Finding no record
    // file is normal when the record sits in an attribute.
    if (from == to || !ReadWhole(RecordFilePath(from), &text)) return;
    const auto end = text.find('\n');
    if (end == std::string::npos) return;
    std::string error;
    // The first line is rewritten because ReadOutputRecord checks it against the file name;
    // substr(end) starts with the line feed, so the rest follows unchanged. The old file goes only
    // after the new one is in place.
    if (WriteRecordFile(to, "output=" + Escape(ExtractFileName(to)) + text.substr(end), &error))
        RemoveRecordFile(from);
}

void RemoveRecordFile(const std::string& path) {
    unlink(RecordFilePath(path).c_str());
}

std::optional<OutputRecord> ReadOutputRecord(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::optional<OutputRecord> record;
    std::vector<char> value(65536);
    const ssize_t size = getxattr(path.c_str(), kAttribute, value.data(), value.size());
    // An attribute that is present decides alone: if it does not decode, the record file is not
    // tried.
    if (size > 0) {
        record = DecodeOutputRecord(std::string(value.data(), static_cast<size_t>(size)));
    } else {
        std::string text;
        if (ReadWhole(RecordFilePath(path), &text)) {
            // Two names could share a hash, so the first line must name this very file.
            const auto end = text.find('\n');
            if (end != std::string::npos &&
                text.substr(0, end) == "output=" + Escape(ExtractFileName(path)))
                record = DecodeOutputRecord(text.substr(end + 1));
        }
    }
    // A file changed since its record was written is no longer what the record describes.
    if (record && (record->OutputSize != static_cast<int64_t>(info.st_size) ||
                   record->OutputModified != Nanoseconds(info.st_mtim)))
        return std::nullopt;
    return record;
}

}  // namespace vellasto
