/*
 * Turns a small wrapper script into a media path and a frame rate, without running any of it.
 * ReadAvsWrapperScript loads the file with a size cap, passes the text to ParseAvsWrapperScript
 * and then makes the media path usable from outside the script's folder. The parser is
 * deliberately narrow: it checks two calls by shape, and whatever does not fit gets the same
 * refusal message. Failure is reported by false plus a message, and the script structure is only
 * meaningful after true.
 */
#include "transcoder/setup/avs_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vellasto {

namespace {

// The reader asks for one byte more than this, so a file of exactly 65536 bytes passes and a
// longer one is noticed without being read whole.
constexpr size_t kMaxScriptSize = 64 * 1024;

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Carriage returns count as space here, which is how scripts with CRLF line ends parse although
// getline splits at the line feed only.
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Reads `prefix("<quoted>"` at the start of line (prefix compared without letter case) and
// returns the quoted text and what follows its closing quote.
bool QuotedCall(const std::string& line, const std::string& prefix, std::string& quoted,
                std::string& rest) {
    // A line shorter than the prefix just compares unequal, since substr clips its length. The
    // prefix includes the opening parenthesis, so a blank before it is refused.
    if (Lower(line.substr(0, prefix.size())) != Lower(prefix)) return false;
    size_t position = prefix.size();
    while (position < line.size() && line[position] == ' ') ++position;
    if (position >= line.size() || line[position] != '"') return false;
    // There is no escape for quotes: the next one closes the text. For LoadPlugin("a.dll") the
    // opening quote is at 11 and the next at 17, giving the 5 characters a.dll and a rest of ")".
    const size_t close = line.find('"', position + 1);
    if (close == std::string::npos) return false;
    quoted = line.substr(position + 1, close - position - 1);
    rest = line.substr(close + 1);
    return true;
}

// The last part of a path written with either kind of separator.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "fps=25" or "fps=29.97" (with optional blanks) as a rational frame rate.
bool ParseFps(const std::string& value, AVRational& rate) {
    const std::string text = Trim(value);
    double fps = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fps);
    // The number must fill the whole text, so "25fps" fails. Writing the test as !(fps > 0) also
    // turns away NaN, and the upper bound turns away infinity.
    if (error != std::errc() || end != text.data() + text.size() || !(fps > 0) || fps > 1000)
        return false;
    // Whole rates stay exact; others get a denominator of 1001 or 1000.
    const double rounded = static_cast<double>(static_cast<int>(fps + 0.5));
    if (fps == rounded) {
        rate = AVRational{static_cast<int>(rounded), 1};
    } else {
        // 29.97 * 1001 = 29999.97 rounds to 30000, a multiple of 1000, so the rate becomes
        // 30000/1001. 12.5 * 1001 rounds to 12513, which is not, so it becomes 12500/1000.
        const double ntsc = fps * 1001.0;
        const double ntscRounded = static_cast<double>(static_cast<long long>(ntsc + 0.5));
        if (std::abs(ntsc - ntscRounded) < 1 && static_cast<long long>(ntscRounded) % 1000 == 0)
            rate = AVRational{static_cast<int>(ntscRounded), 1001};
        else
            rate = AVRational{static_cast<int>(fps * 1000.0 + 0.5), 1000};
    }
    return true;
}

}  // namespace

bool IsAvsScriptName(const std::string& fileName) {
    const std::string extension = Lower(std::filesystem::path(fileName).extension().string());
    return extension == ".avs";
}

bool ParseAvsWrapperScript(const std::string& text, TAvsWrapperScript& script, std::string& error) {
    const std::string refused =
        "not a DirectShowSource wrapper script (only LoadPlugin(\"...DirectShowSource.dll\") "
        "followed by DirectShowSource(\"file\", fps=N, convertfps=true) is supported)";
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        line = Trim(line);
        if (!line.empty()) lines.push_back(line);
    }
    // Blank lines are already gone, so exactly two statements must remain; a comment line or an
    // empty file is refused too.
    if (lines.size() != 2) {
        error = refused;
        return false;
    }

    std::string plugin, rest;
    // The plugin is never loaded; its base name only has to begin with directshowsource, in any
    // letter case.
    if (!QuotedCall(lines[0], "LoadPlugin(", plugin, rest) || Trim(rest) != ")" ||
        Lower(BaseName(plugin)).rfind("directshowsource", 0) != 0) {
        error = refused;
        return false;
    }

    std::string media;
    if (!QuotedCall(lines[1], "DirectShowSource(", media, rest) || Trim(media).empty()) {
        error = refused;
        return false;
    }
    rest = Trim(rest);
    if (rest.empty() || rest.back() != ')') {
        error = refused;
        return false;
    }
    rest = rest.substr(0, rest.size() - 1);

    // The arguments after the file: exactly fps=... and convertfps=true, in any order.
    bool haveFps = false, haveConvert = false;
    std::istringstream arguments(rest);
    for (std::string argument; std::getline(arguments, argument, ',');) {
        argument = Trim(argument);
        // The rest begins with the comma after the file name, so the first piece is empty and must
        // be skipped.
        if (argument.empty()) continue;
        const size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            error = refused;
            return false;
        }
        const std::string name = Lower(Trim(argument.substr(0, equals)));
        const std::string value = Trim(argument.substr(equals + 1));
        // A repeated fps fails the !haveFps test before ParseFps runs and falls through to the
        // refusal, so the first rate is not overwritten.
        if (name == "fps" && !haveFps && ParseFps(value, script.FrameRate)) {
            haveFps = true;
        } else if (name == "convertfps" && !haveConvert && Lower(value) == "true") {
            haveConvert = true;
        } else {
            error = refused;
            return false;
        }
    }
    if (!haveFps || !haveConvert) {
        error = refused;
        return false;
    }
    script.MediaFile = Trim(media);
    return true;
}

bool ReadAvsWrapperScript(const std::string& scriptPath, TAvsWrapperScript& script,
                          std::string& error) {
    std::ifstream file(scriptPath, std::ios::binary);
    if (!file) {
        error = "cannot read the script";
        return false;
    }
    std::string text(kMaxScriptSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read sets the stream's fail state, yet gcount still holds the bytes that arrived.
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxScriptSize) {
        error = "script too large";
        return false;
    }
    if (!ParseAvsWrapperScript(text, script, error)) return false;
    std::filesystem::path media(script.MediaFile);
    // With /work/a.avs naming b.rmvb this gives /work/b.rmvb. A script given without a folder has
    // an empty parent path, so the media path stays relative to the current directory.
    if (media.is_relative()) media = std::filesystem::path(scriptPath).parent_path() / media;
    script.MediaFile = media.string();
    // Scripts are resolved one level deep only, so a nested name would otherwise reach the demuxer
    // as if it were media.
    if (IsAvsScriptName(script.MediaFile)) {
        error = "a wrapper script may not name another script";
        return false;
    }
    return true;
}

}  // namespace vellasto
