// The workers' limits read from the settings store: stored values in range are taken,
// anything else gives the default.
#include "app/core/worker_store_settings.h"

#include <gtest/gtest.h>

#include "tests/support/test_media.h"

namespace vellasto {
namespace {

// Picks the field that belongs to an index of kWorkerStoreValues. The memory limit is held in
// bytes, so the shift by 20 brings it back to the stored unit of 1048576 bytes.
int64_t Field(const WorkerSettings& settings, size_t value) {
    return value == 0 ? settings.StallTimeoutSeconds : settings.MemoryLimit >> 20;
}

TEST(WorkerStoreSettings, EveryValueInRangeIsTakenAndEverythingElseGivesItsDefault) {
    // Field knows two indexes only; a third value would be compared with the wrong field.
    ASSERT_EQ(kWorkerStoreValues.size(), 2u);
    for (size_t i = 0; i < kWorkerStoreValues.size(); ++i) {
        const WorkerStoreValue& value = kWorkerStoreValues[i];
        JsonSettingsStore store(test::TempDir("worker-store") + "/settings.json");
        // Nothing has been written yet, so the default must come back.
        EXPECT_EQ(Field(ReadWorkerSettings(store), i), value.Default) << value.Name;
        for (const int32_t stored : {value.Min, value.Max}) {
            store.WriteInteger(value.Name, stored);
            EXPECT_EQ(Field(ReadWorkerSettings(store), i), stored) << value.Name;
        }
        // One step beyond either end gives the default, not the nearest limit.
        for (const int32_t stored : {value.Min - 1, value.Max + 1}) {
            store.WriteInteger(value.Name, stored);
            EXPECT_EQ(Field(ReadWorkerSettings(store), i), value.Default) << value.Name;
        }
        // Digits stored as text are not converted.
        store.WriteString(value.Name, "30");
        EXPECT_EQ(Field(ReadWorkerSettings(store), i), value.Default) << value.Name;
    }
}

}  // namespace
}  // namespace vellasto
