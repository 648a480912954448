#include "app/gui/desktop_settings.h"

namespace vellasto {

const std::array<DesktopSettingValue, 4> kDesktopSettingValues = {{
    {"Website", "https://www.quorva.example/vellasto/"},
    {"Support Mail", "support@quorva.example"},
    {"Window Left", nullptr},
    {"Window Top", nullptr},
}};

DesktopSettings ReadDesktopSettings(const SettingsStore& store) {
    DesktopSettings settings;
    auto text = [&](const DesktopSettingValue& value) {
        const auto stored = store.ReadString(value.Name);
        return QString::fromStdString(stored && !stored->empty() ? *stored : value.Default);
    };
    settings.WebSite = text(kDesktopSettingValues[0]);
    settings.SupportMail = text(kDesktopSettingValues[1]);
    const auto left = store.ReadInteger(kDesktopSettingValues[2].Name);
    const auto top = store.ReadInteger(kDesktopSettingValues[3].Name);
    if (left && top) settings.WindowPosition = QPoint(*left, *top);
    return settings;
}

void WriteDesktopSettings(SettingsStore& store, const DesktopSettings& settings) {
    store.WriteString(kDesktopSettingValues[0].Name, settings.WebSite.toStdString());
    store.WriteString(kDesktopSettingValues[1].Name, settings.SupportMail.toStdString());
    if (settings.WindowPosition) {
        store.WriteInteger(kDesktopSettingValues[2].Name, settings.WindowPosition->x());
        store.WriteInteger(kDesktopSettingValues[3].Name, settings.WindowPosition->y());
    }
}

}  // namespace vellasto
