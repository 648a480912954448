// A typed key/value store for the program's settings: strings and 32-bit integers keep their
// type, so a value written as text never reads back as an integer. The store of this platform
// is a JSON file under $XDG_CONFIG_HOME/Quorva/Vellasto/, replaced atomically on every save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/json_value.h"

namespace vellasto {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // nullopt when the value is missing or of the other type.
    virtual std::optional<std::string> ReadString(const std::string& name) const = 0;
    virtual std::optional<int32_t> ReadInteger(const std::string& name) const = 0;
    virtual void WriteString(const std::string& name, const std::string& value) = 0;
    virtual void WriteInteger(const std::string& name, int32_t value) = 0;
    // Makes the written values durable; false when the store cannot be written.
    virtual bool Flush() = 0;
    // Where a stored file that could not be read was kept when the store was loaded; "" when
    // the store was read (or had nothing to read).
    virtual std::string KeptBadFile() const { return {}; }
};

class JsonSettingsStore : public SettingsStore {
public:
    // The settings file of this user: $XDG_CONFIG_HOME (else $HOME/.config) followed by
    // "Quorva/Vellasto/settings.json"; empty when neither variable names a folder.
    static std::string DefaultPath();

    explicit JsonSettingsStore(std::string path);

    // Reads the file. A missing, unreadable or malformed file leaves the store empty and
    // returns false. A file that cannot be read as settings is kept: renamed to
    // "settings.json.bad" (replacing an older one) before the next Flush writes defaults,
    // and KeptBadFile() names it, so the user can be told and nothing is lost unseen.
    bool Load();
    // The name the malformed file was kept under by the last Load; "" when none.
    std::string KeptBadFile() const override { return keptBadFile_; }

    std::optional<std::string> ReadString(const std::string& name) const override;
    std::optional<int32_t> ReadInteger(const std::string& name) const override;
    void WriteString(const std::string& name, const std::string& value) override;
    void WriteInteger(const std::string& name, int32_t value) override;
    // Writes every value (also those of other programs' versions it does not know) to a
    // private temporary file beside the settings file and renames it over the old one. The
    // folders are created (mode 0700) when missing.
    bool Flush() override;

    const std::string& Path() const { return path_; }
    const std::string& LastError() const { return lastError_; }

private:
    std::string path_;
    JsonValue document_ = JsonValue::MakeObject();
    std::string lastError_;
    std::string keptBadFile_;
};

}  // namespace vellasto
