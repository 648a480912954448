// The workers' limits as the window keeps them in the settings store: how long a conversion
// may show no progress, and how much memory a worker may take. Only read: a value that is
// missing, of the other type or out of range gives the default.
#pragma once

#include <array>
#include <cstdint>

#include "app/core/settings_store.h"
#include "app/core/worker_batch_engine.h"

namespace vellasto {

struct WorkerStoreValue {
    const char* Name;
    int32_t Default;
    int32_t Min;
    int32_t Max;
};

// "Stall Timeout" (seconds), "Worker Memory MB" (0: no cap).
extern const std::array<WorkerStoreValue, 2> kWorkerStoreValues;

// `settings` with the stored limits applied.
WorkerSettings ReadWorkerSettings(const SettingsStore& store, WorkerSettings settings = {});
// Stores the two limits of `settings` (the memory cap in whole MB), clamped to their ranges.
void WriteWorkerSettings(SettingsStore& store, const WorkerSettings& settings);

// "Simultaneous Conversions": how many files the window converts at once; 1 (one after the
// other) by default, at most one per processor core.
extern const WorkerStoreValue kSimultaneousConversionsValue;
int MaxSimultaneousConversions();
// The stored count, clamped to 1..MaxSimultaneousConversions(); the default when missing.
int ReadSimultaneousConversions(const SettingsStore& store);
void WriteSimultaneousConversions(SettingsStore& store, int count);

}  // namespace vellasto
