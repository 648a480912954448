/*
 * Keeps a list and its selected index consistent, and counts changes. The index is kNoSelection or
 * a valid position, so Text() needs no range check. SelectText goes through IndexOf and
 * SetItemIndex, so choosing the current item again counts nothing.
 */
#include "profiles/combo_model.h"

#include <utility>

namespace vellasto {

std::string ComboModel::Text() const {
    return itemIndex_ == kNoSelection ? std::string() : items_[itemIndex_];
}

void ComboModel::SetItemIndex(int index) {
    const int next = (index >= 0 && index < Count()) ? index : kNoSelection;
    if (next != itemIndex_) {
        itemIndex_ = next;
        Touch();
    }
}

bool ComboModel::SelectText(std::string_view text) {
    const int index = IndexOf(text);
    if (index == kNoSelection) {
        return false;
    }
    SetItemIndex(index);
    return true;
}

int ComboModel::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i) {
        if (items_[i] == text) {
            return i;
        }
    }
    return kNoSelection;
}

void ComboModel::Assign(std::vector<std::string> items, int itemIndex) {
    items_ = std::move(items);
    // Checked after the move, so Count() is the new list's: index 3 with three items becomes
    // kNoSelection. Touch() follows even if nothing differs.
    itemIndex_ = (itemIndex >= 0 && itemIndex < Count()) ? itemIndex : kNoSelection;
    Touch();
}

void ComboModel::Clear() {
    Assign({}, kNoSelection);
}

void ComboModel::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        Touch();
    }
}

void ComboModel::SetHint(std::string hint) {
    if (hint != hint_) {
        hint_ = std::move(hint);
        Touch();
    }
}

}  // namespace vellasto
