// The files a drop onto the list brings: RealMedia files as they are, folders as the
// RealMedia files in them and in their subfolders (sorted by path); anything else is left out.
#pragma once

#include <QList>
#include <QUrl>
#include <string>
#include <vector>

namespace vellasto {

// True for names ending in .rm, .rmvb or .ra, in any letter case.
bool IsRealMediaFileName(const std::string& name);

std::vector<std::string> DroppedRealMediaFiles(const QList<QUrl>& urls);

}  // namespace vellasto
