/*
 * Picks the first usable folder from a fixed list of candidates, where usable means an existing
 * folder that does not lie on a pseudo file system.
 */
#include "app/gui/dialog_start_folder.h"

#include <sys/vfs.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vellasto {

const std::array<PseudoFileSystem, 11> kPseudoFileSystems = {{
    {"proc", 0x9fa0},
    {"sysfs", 0x62656572},
    {"devpts", 0x1cd1},
    {"debugfs", 0x64626720},
    {"tracefs", 0x74726163},
    {"securityfs", 0x73636673},
    {"cgroup", 0x27e0eb},
    {"cgroup2", 0x63677270},
    {"configfs", 0x62656570},
    {"bpf", 0xcafe4a11},
    {"pstore", 0x6165676c},
}};

bool IsPseudoFileSystemFolder(const QString& folder) {
    const QFileInfo info(folder);
    // Resolving links first means that a link into /proc is recognised. A missing path has no
    // canonical form, so its text is tidied instead.
    const QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(folder);
    for (const char* top : {"/proc", "/sys", "/dev"}) {
        const QString prefix = QString::fromLatin1(top);
        // The added slash keeps the match to whole names: "/proc/1" matches, "/process" does not.
        if (path == prefix || path.startsWith(prefix + '/')) return true;
    }
    struct statfs fs {};
    // A path that cannot be queried counts as ordinary; the caller's isDir() test has already
    // turned away missing folders.
    if (statfs(QFile::encodeName(path).constData(), &fs) != 0) return false;
    for (const PseudoFileSystem& pseudo : kPseudoFileSystems)
        if (static_cast<unsigned long>(fs.f_type) == pseudo.Magic) return true;
    return false;
}

QString DialogStartFolder(const QString& outputFolder, const QString& lastAddFolder) {
    auto usable = [](const QString& folder) {
        return !folder.isEmpty() && QFileInfo(folder).isDir() && !IsPseudoFileSystemFolder(folder);
    };
    if (usable(outputFolder)) return outputFolder;
    if (usable(lastAddFolder)) return lastAddFolder;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (usable(videos)) return videos;
    return QDir::homePath();
}

}  // namespace vellasto
