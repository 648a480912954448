// The messages between the batch engine and a vellasto-worker process: a frame is a 32-bit
// length, then that many bytes, the first of which is the message type. Numbers are in the
// machine's own byte order (both ends are the same program build).
#pragma once

#include <cstdint>
#include <string>

namespace vellasto::worker {

// Requests, engine to worker.
enum class Request : uint8_t {
    Add = 1,     // input name, input record, log level, progress interval, priority
    Output = 2,  // output name, output record
    Run = 3,
    Stop = 4,
    Pause = 5,
    Resume = 6,
    Probe = 7,      // file name (to a worker started with --probe-server)
    Libraries = 8,  // whether the probe server bound the libraries: answered by a Result
};

// Events, worker to engine.
enum class Event : uint8_t {
    Log = 10,         // index, level, text
    Progress = 11,    // the progress figures
    Terminate = 12,   // index, finished, exception, message
    Result = 13,      // answer to Add, Output and Libraries: success, error text
    Unconfined = 14,  // a part of the confinement that could not be applied, and why
    Probed = 15,      // the facts of a probed file
    ProbeEnded = 16,  // the wait status of a probe that ended without its facts
};

// Frames larger than this are refused as corrupt rather than allocated.
constexpr uint32_t kMaxFrame = 64u << 20;

class WireWriter {
public:
    explicit WireWriter(uint8_t type) { data_.push_back(static_cast<char>(type)); }
    void PutBool(bool value) { PutRaw(static_cast<uint8_t>(value ? 1 : 0)); }
    void PutI32(int32_t value) { PutRaw(value); }
    void PutI64(int64_t value) { PutRaw(value); }
    void PutF32(float value) { PutRaw(value); }
    void PutF64(double value) { PutRaw(value); }
    void PutString(const std::string& value);
    const std::string& Data() const { return data_; }

private:
    template <typename T>
    void PutRaw(T value) {
        data_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    std::string data_;
};

// Reads a frame's fields in order; a read past the end leaves Ok() false and yields zeros.
class WireReader {
public:
    explicit WireReader(const std::string& frame) : data_(frame), pos_(frame.empty() ? 0 : 1) {}
    uint8_t Type() const { return data_.empty() ? 0 : static_cast<uint8_t>(data_[0]); }
    bool GetBool() { return GetRaw<uint8_t>() != 0; }
    int32_t GetI32() { return GetRaw<int32_t>(); }
    int64_t GetI64() { return GetRaw<int64_t>(); }
    float GetF32() { return GetRaw<float>(); }
    double GetF64() { return GetRaw<double>(); }
    std::string GetString();
    bool Ok() const { return ok_; }

private:
    template <typename T>
    T GetRaw() {
        T value{};
        if (pos_ + sizeof value > data_.size()) {
            ok_ = false;
            return value;
        }
        data_.copy(reinterpret_cast<char*>(&value), sizeof value, pos_);
        pos_ += sizeof value;
        return value;
    }
    const std::string& data_;
    size_t pos_;
    bool ok_ = true;
};

// Writes a whole frame; false when the other end is gone.
bool WriteFrame(int fd, const std::string& frame);
// Reads a whole frame; false at the end of the stream or on a corrupt length.
bool ReadFrame(int fd, std::string* frame);

}  // namespace vellasto::worker
