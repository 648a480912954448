// A drop-down list without free text, as plain data: items plus the selected index.
// Front ends bind their widgets to it (Qt) or edit it directly (command line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellasto {

class ComboModel {
public:
    static constexpr int kNoSelection = -1;

    const std::vector<std::string>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }

    // Selected item index, or kNoSelection.
    int ItemIndex() const { return itemIndex_; }
    // Text of the selected item; empty with no selection.
    std::string Text() const;

    // An index outside the list leaves no item selected (as a native combo does).
    void SetItemIndex(int index);
    // Selects the item whose whole text equals the text. Returns false, and leaves the
    // selection alone, when there is none.
    bool SelectText(std::string_view text);
    // Index of the first item whose whole text equals the text, or kNoSelection.
    int IndexOf(std::string_view text) const;

    // Replaces the whole list; the selection becomes the given index (kNoSelection allowed).
    void Assign(std::vector<std::string> items, int itemIndex);
    // Empties the list; no item is selected.
    void Clear();

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    const std::string& Hint() const { return hint_; }
    void SetHint(std::string hint);

    // Grows with every change of items, selection, enabled state or hint, so a front end can
    // refresh only the widgets whose model changed.
    uint64_t Revision() const { return revision_; }

private:
    void Touch() { ++revision_; }

    std::vector<std::string> items_;
    int itemIndex_ = kNoSelection;
    bool enabled_ = true;
    std::string hint_;
    uint64_t revision_ = 0;
};

}  // namespace vellasto
