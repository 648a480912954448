/*
 * Resolves the text a user typed to one item of a list by trying a row of tests from the strictest
 * to the loosest. Each test runs over the whole list before the next is tried, and the first with
 * a hit ends the search with either one index or the list of candidates.
 */
#include "cli/choice_matching.h"

#include <cctype>

namespace vellasto::cli {

namespace {

// Makes "320 X 240" and "320x240" equal. The cast to unsigned char is needed because tolower is
// undefined for negative values, which bytes beyond ASCII can have.
std::string Folded(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

ChoiceMatch MatchChoice(const std::vector<std::string>& items, const std::string& text) {
    ChoiceMatch match;
    const std::string wanted = Folded(text);
    // An empty text would pass the "starts with" test for every item.
    if (wanted.empty()) return match;
    using Test = bool (*)(const std::string& item, const std::string& raw,
                          const std::string& folded, const std::string& wanted);
    const Test steps[] = {
        [](const std::string& item, const std::string& raw, const std::string&,
           const std::string&) { return item == raw; },
        [](const std::string&, const std::string&, const std::string& folded,
           const std::string& w) { return folded == w; },
        // The name without its bracketed tail: "iPod" is "iPod (*.mp4)", not "iPod Touch".
        [](const std::string& item, const std::string&, const std::string&, const std::string& w) {
            return Folded(item.substr(0, item.find(" ("))) == w;
        },
        [](const std::string&, const std::string&, const std::string& folded,
           const std::string& w) { return folded.rfind(w, 0) == 0; },
        [](const std::string&, const std::string&, const std::string& folded,
           const std::string& w) { return folded.find(w) != std::string::npos; },
    };
    for (const Test step : steps) {
        std::vector<int> found;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!Folded(items[i]).empty() && step(items[i], text, Folded(items[i]), wanted))
                found.push_back(static_cast<int>(i));
        }
        // A single hit wins even if a looser test would find more items.
        if (found.size() == 1) {
            match.Index = found[0];
            return match;
        }
        // Looser tests could only blur the choice further, so the search ends with Index still -1.
        if (found.size() > 1) {
            for (int i : found) match.Candidates.push_back(items[static_cast<size_t>(i)]);
            return match;
        }
    }
    return match;
}

}  // namespace vellasto::cli
