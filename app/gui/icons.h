// Icons of the window: taken from the desktop's icon theme when it has them, otherwise our
// own, drawn here.
#pragma once

#include <QIcon>
#include <array>

namespace vellasto {

enum class ToolIcon { AddFile, RemoveFile, ClearAll, Stop, Start, Browse };

struct ToolIconInfo {
    ToolIcon Icon;
    const char* ThemeName;  // freedesktop icon name
};

extern const std::array<ToolIconInfo, 6> kToolIcons;

// The theme's icon, or the built-in drawing when the theme has none.
QIcon MakeToolIcon(ToolIcon icon);
// The built-in drawing alone.
QIcon FallbackToolIcon(ToolIcon icon);
// The program's own icon: a film strip with an arrow.
QIcon ProgramIcon();

}  // namespace vellasto
