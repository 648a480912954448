/*
 * Keeps the settings as one JSON object in memory, between a Load that reads the file and a Flush
 * that replaces it. The typed reads and writes touch only document_, so a changed value reaches
 * the disk at the next Flush. Load has to come first, because it starts from an empty object and
 * drops values written before it. Load and Flush leave the reason of a failure in lastError_.
 */
#include "app/core/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "app/core/config_folder.h"

namespace vellasto {

namespace {

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Creates every missing folder of `folder` with mode 0700.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    // Parents come first: with only /a present, /a/b/c makes /a/b and then itself.
    const auto slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    // EEXIST is accepted because another program may have made the folder since the stat.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string JsonSettingsStore::DefaultPath() {
    const std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/settings.json";
}

JsonSettingsStore::JsonSettingsStore(std::string path) : path_(std::move(path)) {}

bool JsonSettingsStore::Load() {
    document_ = JsonValue::MakeObject();
    keptBadFile_.clear();
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        // A missing file ends here too, with keptBadFile_ empty since nothing was set aside.
        lastError_ = ErrnoText(path_);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = ParseJson(text.str());
    if (!parsed || parsed->GetKind() != JsonValue::Kind::Object) {
        lastError_ = path_ + ": not a settings file";
        const std::string kept = path_ + ".bad";
        if (std::rename(path_.c_str(), kept.c_str()) == 0) {
            keptBadFile_ = kept;
            lastError_ += "; kept as " + kept + ", the defaults are used";
        }
        return false;
    }
    document_ = std::move(*parsed);
    return true;
}

std::optional<std::string> JsonSettingsStore::ReadString(const std::string& name) const {
    const JsonValue* value = document_.Find(name);
    if (!value || value->GetKind() != JsonValue::Kind::String) return std::nullopt;
    return value->Text();
}

std::optional<int32_t> JsonSettingsStore::ReadInteger(const std::string& name) const {
    const JsonValue* value = document_.Find(name);
    if (!value) return std::nullopt;
    const auto integer = value->IntegerValue();
    // Out of range counts as missing: 3000000000 is above 2147483647 and gives nullopt, not a
    // wrapped number.
    if (!integer || *integer < std::numeric_limits<int32_t>::min() ||
        *integer > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*integer);
}

void JsonSettingsStore::WriteString(const std::string& name, const std::string& value) {
    document_.Set(name, JsonValue::MakeString(value));
}

void JsonSettingsStore::WriteInteger(const std::string& name, int32_t value) {
    document_.Set(name, JsonValue::MakeInteger(value));
}

bool JsonSettingsStore::Flush() {
    if (path_.empty()) {
        lastError_ = "no settings file";
        return false;
    }
    const std::string folder = FolderOf(path_);
    if (!MakeFolders(folder)) {
        lastError_ = ErrnoText(folder);
        return false;
    }
    // The temporary file sits beside the settings file because rename works only within one file
    // system.
    std::string temp = path_ + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        lastError_ = ErrnoText(folder);
        return false;
    }
    const std::string text = WriteJson(document_);
    size_t written = 0;
    bool ok = true;
    // write may take less than asked: if 4096 of 5000 bytes go out, the next call starts at 4096
    // and asks for 904.
    while (ok && written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the settings name on a file whose data
    // never reached the disk.
    ok = ok && fsync(fd) == 0;
    if (!ok) lastError_ = ErrnoText(temp);
    // close can report a late write error; it is noted only if nothing failed earlier, so the
    // first reason stays.
    if (close(fd) != 0 && ok) {
        lastError_ = ErrnoText(temp);
        ok = false;
    }
    if (ok && rename(temp.c_str(), path_.c_str()) != 0) {
        lastError_ = ErrnoText(path_);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // A failure here does not fail the save: the new file is already in place.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace vellasto
