// Settings of the desktop side kept beside the seven program settings: the maker's web and
// support mail addresses (with defaults, so they can be changed without a new build) and the
// main window's position.
#pragma once

#include <QPoint>
#include <QString>
#include <array>
#include <optional>

#include "app/core/settings_store.h"

namespace vellasto {

struct DesktopSettingValue {
    const char* Name;
    const char* Default;  // nullptr: no default (the value is only written by the program)
};

// "Website", "Support Mail", "Window Left", "Window Top".
extern const std::array<DesktopSettingValue, 4> kDesktopSettingValues;

struct DesktopSettings {
    QString WebSite;
    QString SupportMail;
    std::optional<QPoint> WindowPosition;
};

// Missing or mistyped values give the defaults; nothing is written.
DesktopSettings ReadDesktopSettings(const SettingsStore& store);
// Writes the values without flushing (the program settings' save flushes them).
void WriteDesktopSettings(SettingsStore& store, const DesktopSettings& settings);

}  // namespace vellasto
