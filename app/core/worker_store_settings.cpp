#include "app/core/worker_store_settings.h"

namespace vellasto {

const std::array<WorkerStoreValue, 2> kWorkerStoreValues = {{
    {"Stall Timeout", 60, 1, 86400},
    {"Worker Memory MB", 4096, 0, 1 << 20},
}};

WorkerSettings ReadWorkerSettings(const SettingsStore& store, WorkerSettings settings) {
    auto read = [&](const WorkerStoreValue& value) {
        const auto stored = store.ReadInteger(value.Name);
        return stored && *stored >= value.Min && *stored <= value.Max ? *stored : value.Default;
    };
    settings.StallTimeoutSeconds = read(kWorkerStoreValues[0]);
    settings.MemoryLimit = int64_t{read(kWorkerStoreValues[1])} << 20;
    return settings;
}

}  // namespace vellasto
