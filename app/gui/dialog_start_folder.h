// The folder a file or folder dialog opens in. The toolkit's own choice (the folder last
// visited, remembered across runs) can be /proc, where listing the entries blocks the UI
// thread for good, so every dialog is given a folder of ours.
#pragma once

#include <QString>
#include <array>

namespace vellasto {

struct PseudoFileSystem {
    const char* Name;
    unsigned long Magic;  // statfs f_type
};

// File systems whose entries are not files: a dialog never starts in one.
extern const std::array<PseudoFileSystem, 11> kPseudoFileSystems;

// True for /proc, /sys and /dev and what is below them, and for any folder on one of the
// file systems above wherever it is mounted.
bool IsPseudoFileSystemFolder(const QString& folder);

// The output folder if it still exists, else the folder files were last added from, else
// the user's Videos folder, else the home folder; never a folder of a pseudo file system.
QString DialogStartFolder(const QString& outputFolder, const QString& lastAddFolder);

}  // namespace vellasto
