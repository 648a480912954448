/*
 * Moves the worker limits and the conversion count between the settings store and the program,
 * using a name, default and range for each value. Reading replaces an out-of-range number with the
 * default, whereas writing clamps it to the nearest bound.
 */
#include "app/core/worker_store_settings.h"

#include <algorithm>
#include <thread>

namespace vellasto {

// The order counts: the read and write functions below take the timeout at index 0 and the memory
// cap at index 1.
const std::array<WorkerStoreValue, 2> kWorkerStoreValues = {{
    {"Stall Timeout", 60, 1, 86400},
    {"Worker Memory MB", 4096, 0, 1 << 20},
}};

const WorkerStoreValue kSimultaneousConversionsValue = {"Simultaneous Conversions", 1, 1, 1024};

namespace {

// A stored stall timeout of 0 therefore gives 60, not the minimum 1.
int32_t Read(const SettingsStore& store, const WorkerStoreValue& value) {
    const auto stored = store.ReadInteger(value.Name);
    return stored && *stored >= value.Min && *stored <= value.Max ? *stored : value.Default;
}

// Takes 64 bits so that a large number is clamped before it is narrowed.
void Write(SettingsStore& store, const WorkerStoreValue& value, int64_t number) {
    store.WriteInteger(value.Name,
                       static_cast<int32_t>(std::clamp<int64_t>(number, value.Min, value.Max)));
}

}  // namespace

WorkerSettings ReadWorkerSettings(const SettingsStore& store, WorkerSettings settings) {
    auto read = [&](const WorkerStoreValue& value) { return Read(store, value); };
    settings.StallTimeoutSeconds = read(kWorkerStoreValues[0]);
    // Widened before the shift: 4096 MB is 4294967296 bytes, too much for 32 bits.
    settings.MemoryLimit = int64_t{read(kWorkerStoreValues[1])} << 20;
    return settings;
}

void WriteWorkerSettings(SettingsStore& store, const WorkerSettings& settings) {
    Write(store, kWorkerStoreValues[0], settings.StallTimeoutSeconds);
    Write(store, kWorkerStoreValues[1], settings.MemoryLimit >> 20);
}

int MaxSimultaneousConversions() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kSimultaneousConversionsValue.Max);
}

int ReadSimultaneousConversions(const SettingsStore& store) {
    return std::min(Read(store, kSimultaneousConversionsValue), MaxSimultaneousConversions());
}

void WriteSimultaneousConversions(SettingsStore& store, int count) {
    Write(store, kSimultaneousConversionsValue, std::min(count, MaxSimultaneousConversions()));
}

}  // namespace vellasto
