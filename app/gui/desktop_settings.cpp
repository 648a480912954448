/*
 * Moves the desktop settings between the settings store and a DesktopSettings value. Both
 * directions find a setting's name by its index in one table, so reading and writing use the same
 * keys. Optional members that are unset are not written, which leaves their stored values as they
 * were.
 */
#include "app/gui/desktop_settings.h"

namespace vellasto {

// The order is part of the code: the functions below use fixed indexes, 0 to 9, so a new entry
// belongs at the end.
const std::array<DesktopSettingValue, 10> kDesktopSettingValues = {{
    {"Website", "https://www.quorva.example/vellasto/"},
    {"Support Mail", "support@quorva.example"},
    {"Window Left", nullptr},
    {"Window Top", nullptr},
    {"Window Width", nullptr},
    {"Window Height", nullptr},
    {"Add Folder", nullptr},
    {"Video Size", nullptr},
    {"Video Framerate", nullptr},
    {"Volume", nullptr},
}};

DesktopSettings ReadDesktopSettings(const SettingsStore& store) {
    DesktopSettings settings;
    auto text = [&](const DesktopSettingValue& value) {
        const auto stored = store.ReadString(value.Name);
        // A stored empty text counts as missing here. Use this only for entries with a default,
        // because a std::string must not be built from nullptr.
        return QString::fromStdString(stored && !stored->empty() ? *stored : value.Default);
    };
    settings.WebSite = text(kDesktopSettingValues[0]);
    settings.SupportMail = text(kDesktopSettingValues[1]);
    const auto left = store.ReadInteger(kDesktopSettingValues[2].Name);
    const auto top = store.ReadInteger(kDesktopSettingValues[3].Name);
    // Half a position is dropped. Negative coordinates are kept, since a screen may lie left of or
    // above the primary one.
    if (left && top) settings.WindowPosition = QPoint(*left, *top);
    const auto width = store.ReadInteger(kDesktopSettingValues[4].Name);
    const auto height = store.ReadInteger(kDesktopSettingValues[5].Name);
    // A zero or negative width or height discards the whole size.
    if (width && height && *width > 0 && *height > 0) settings.WindowSize = QSize(*width, *height);
    QString* texts[] = {&settings.AddFolder, &settings.VideoSize, &settings.VideoFramerate};
    for (size_t i = 0; i < 3; ++i) {
        if (const auto value = store.ReadString(kDesktopSettingValues[6 + i].Name))
            *texts[i] = QString::fromStdString(*value);
    }
    // Passed on without a range check; the window compares it with the slider's range.
    settings.Volume = store.ReadInteger(kDesktopSettingValues[9].Name);
    return settings;
}

void WriteDesktopSettings(SettingsStore& store, const DesktopSettings& settings) {
    store.WriteString(kDesktopSettingValues[0].Name, settings.WebSite.toStdString());
    store.WriteString(kDesktopSettingValues[1].Name, settings.SupportMail.toStdString());
    if (settings.WindowPosition) {
        store.WriteInteger(kDesktopSettingValues[2].Name, settings.WindowPosition->x());
        store.WriteInteger(kDesktopSettingValues[3].Name, settings.WindowPosition->y());
    }
    if (settings.WindowSize) {
        store.WriteInteger(kDesktopSettingValues[4].Name, settings.WindowSize->width());
        store.WriteInteger(kDesktopSettingValues[5].Name, settings.WindowSize->height());
    }
    const QString texts[] = {settings.AddFolder, settings.VideoSize, settings.VideoFramerate};
    for (size_t i = 0; i < 3; ++i)
        store.WriteString(kDesktopSettingValues[6 + i].Name, texts[i].toStdString());
    if (settings.Volume) store.WriteInteger(kDesktopSettingValues[9].Name, *settings.Volume);
}

}  // namespace vellasto
