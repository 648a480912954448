// Finding the list item a user means: the exact text, or a part of it that names only one.
#pragma once

#include <string>
#include <vector>

namespace vellasto::cli {

struct ChoiceMatch {
    int Index = -1;                       // the item, or -1
    std::vector<std::string> Candidates;  // when the text named several items
};

// Matching steps, the first that finds anything decides: the exact text; the same text
// ignoring case and blanks; the text before its bracketed part (" (...)") ignoring case and
// blanks; items starting with the text (ignoring case and blanks);
// items containing it. A step that finds several items is ambiguous. Empty items (the
// format list's separators count as such) never match.
ChoiceMatch MatchChoice(const std::vector<std::string>& items, const std::string& text);

}  // namespace vellasto::cli
