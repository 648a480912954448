/*
 * Turns an input path into the subfolder and name of its output. A template is checked by
 * NameTemplateProblem and filled in by ExpandNameTemplate; both go through WalkTemplate, so they
 * agree on what is a brace, a field or plain text. OutputNaming records the position and subfolder
 * of the listed paths when it is built, and PlaceOf looks them up and expands the template for one
 * file.
 */
#include "cli/output_naming.h"

#include <cctype>
#include <utility>

#include "app/core/file_names.h"

namespace vellasto::cli {

// The member pointer is how a value is found, so an entry added here is both accepted by the check
// and filled in. The order is that of the names in the unknown-field message.
const std::vector<NameField> kNameFields = {
    {"stem", "the input's name without its extension", &NameFields::Stem},
    {"ext", "the input's extension, without the dot", &NameFields::Ext},
    {"format", "a short name of the format, e.g. Apple-TV", &NameFields::Format},
    {"quality", "the quality level, e.g. Normal", &NameFields::Quality},
    {"index", "the file's place in the list (from 1, zero-padded)", &NameFields::Index},
};

namespace {

const NameField* FindField(std::string_view name) {
    for (const NameField& field : kNameFields)
        if (field.Name == name) return &field;
    return nullptr;
}

// Walks a template: literal text goes to `literal`, each field to `field`. Returns the
// problem of a malformed one, or empty.
template <typename Literal, typename Field>
std::string WalkTemplate(std::string_view text, Literal literal, Field field) {
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Doubled braces are taken before single ones, so "{{stem}}" yields the plain text
        // "{stem}" and no field.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal(c);
            i += 2;
            continue;
        }
        if (c == '}') return "a \"}\" without its \"{\" (write \"}}\" for a brace)";
        if (c != '{') {
            literal(c);
            ++i;
            continue;
        }
        // A field's name runs to the nearest "}"; "{a{b}" therefore looks up "a{b" and is reported
        // as unknown.
        const size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos)
            return "a \"{\" without its \"}\" (write \"{{\" for a brace)";
        const std::string_view name = text.substr(i + 1, close - i - 1);
        const NameField* known = FindField(name);
        if (!known) {
            std::string names;
            for (const NameField& f : kNameFields)
                names += (names.empty() ? "{" : ", {") + std::string(f.Name) + "}";
            return "unknown field {" + std::string(name) + "} (known: " + names + ")";
        }
        field(*known);
        i = close + 1;
    }
    return "";
}

}  // namespace

std::string NameTemplateProblem(std::string_view text) {
    if (text.empty()) return "the name template is empty";
    // The literal runs between fields, each checked on its own.
    std::vector<std::string> literals(1);
    bool hasField = false;
    const std::string problem = WalkTemplate(
        text, [&](char c) { literals.back() += c; },
        [&](const NameField&) {
            hasField = true;
            // A new run starts after a field, so the dots of "a.{stem}.b" are not joined and taken
            // for "..".
            literals.emplace_back();
        });
    if (!problem.empty()) return problem;
    std::string visible;
    for (const std::string& literal : literals) {
        for (const char c : literal) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return "the name template holds a control character";
        }
        if (literal.find('/') != std::string::npos)
            return "the name template holds \"/\": it names a file, not a folder "
                   "(see --keep-folders)";
        if (literal.find("..") != std::string::npos) return "the name template holds \"..\"";
        visible += literal;
    }
    if (text.front() == '.') return "the name template starts with a dot (a hidden file)";
    // A template with a field passes here, as its values are not known yet; PlaceOf deals with a
    // name that comes out empty.
    if (!hasField && visible.find_first_not_of(' ') == std::string::npos)
        return "the name template gives an empty name";
    return "";
}

std::string ExpandNameTemplate(std::string_view text, const NameFields& fields) {
    std::string name;
    WalkTemplate(
        text, [&](char c) { name += c; },
        [&](const NameField& field) {
            // Only values need this: a "/" in the plain text was already refused by the check.
            for (const char c : fields.*(field.Value)) name += c == '/' ? '_' : c;
        });
    return name;
}

std::string ShortFormatName(std::string_view formatText) {
    std::string_view text = formatText;
    if (const size_t pattern = text.find(" (*."); pattern != std::string_view::npos)
        text = text.substr(0, pattern);
    std::string name;
    // Dropped characters only set this flag, and the "-" is written when a kept one follows: "A -
    // B" gives "A-B", and a closing ")" leaves nothing behind.
    bool gap = false;
    for (const char c : text) {
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.';
        if (!kept) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '-';
        gap = false;
        name += c;
    }
    // ".." has no place in a name, and a leading dot would hide the file.
    for (size_t dots; (dots = name.find("..")) != std::string::npos;) name.erase(dots, 1);
    // With nothing but dots and dashes left, the search gives npos and the whole name goes, so
    // "..." ends as "format".
    name.erase(0, name.find_first_not_of(".-"));
    return name.empty() ? "format" : name;
}

std::string FormatQualityName(const SettingsModel& model) {
    const bool video = model.ComboVideoSize.Enabled() && !model.ComboVideoCodec.Text().empty();
    return video ? model.ComboVideoQuality.Text() : model.ComboAudioQuality.Text();
}

OutputNaming::OutputNaming(const std::vector<InputFile>& files, bool keepFolders,
                           std::string nameTemplate, std::string formatName, std::string quality)
    : keepFolders_(keepFolders),
      template_(std::move(nameTemplate)),
      format_(ShortFormatName(formatName)),
      quality_(std::move(quality)) {
    // As many digits as the file count has: with 120 files, the seventh gets "007".
    indexWidth_ = std::to_string(files.size()).size();
    // Indexes are list positions, so a repeated path leaves a gap: in a, b, a, c the last file
    // gets 4 and no output gets 3.
    for (size_t i = 0; i < files.size(); ++i)
        entries_.emplace(files[i].Path, Entry{files[i].Subfolder, i + 1});  // the first wins
}

BatchDriver::OutputPlace OutputNaming::PlaceOf(const std::string& inputPath) const {
    BatchDriver::OutputPlace place;
    place.Stem = ChangeFileExt(ExtractFileName(inputPath), "");
    const auto entry = entries_.find(inputPath);
    if (keepFolders_ && entry != entries_.end()) place.Subfolder = entry->second.Subfolder;
    if (template_.empty()) return place;
    NameFields fields;
    fields.Stem = place.Stem;
    const std::string ext = ExtractFileExt(inputPath);
    // The empty check comes first because substr(1) throws on an empty string.
    fields.Ext = ext.empty() ? "" : ext.substr(1);
    fields.Format = format_;
    fields.Quality = quality_;
    // A path outside the list keeps an empty index, which expands to nothing.
    if (entry != entries_.end()) {
        fields.Index = std::to_string(entry->second.Index);
        if (fields.Index.size() < indexWidth_)
            fields.Index.insert(0, indexWidth_ - fields.Index.size(), '0');
    }
    // Fields that are all empty (an input without extension named "{ext}") leave the name
    // as it is without a template.
    const std::string name = ExpandNameTemplate(template_, fields);
    if (!name.empty()) place.Stem = name;
    return place;
}

}  // namespace vellasto::cli
