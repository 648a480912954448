// Settings of the desktop side kept beside the seven program settings: the maker's web and
// support mail addresses (with defaults, so they can be changed without a new build), the
// main window's place and size, the folder files were last added from, and the video size,
// frame rate and volume choices.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

#include "app/core/settings_store.h"

namespace vellasto {

struct DesktopSettingValue {
    const char* Name;
    const char* Default;  // nullptr: no default (the value is only written by the program)
};

// "Website", "Support Mail", "Window Left", "Window Top", "Window Width", "Window Height",
// "Add Folder", "Video Size", "Video Framerate", "Volume".
extern const std::array<DesktopSettingValue, 10> kDesktopSettingValues;

struct DesktopSettings {
    QString WebSite;
    QString SupportMail;
    std::optional<QPoint> WindowPosition;
    std::optional<QSize> WindowSize;
    QString AddFolder;
    // The texts chosen in the two combos (empty: not stored) and the volume slider's position.
    QString VideoSize;
    QString VideoFramerate;
    std::optional<int> Volume;
};

// Missing or mistyped values give the defaults; nothing is written.
DesktopSettings ReadDesktopSettings(const SettingsStore& store);
// Writes the values without flushing (the program settings' save flushes them).
void WriteDesktopSettings(SettingsStore& store, const DesktopSettings& settings);

}  // namespace vellasto
