// Binds a QComboBox to a ComboModel of the profiles: the widget shows the model's items,
// selection, enabled state and hint. The model is the truth; the window writes the user's
// choice into it and refreshes every binding afterwards.
#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "profiles/combo_model.h"

namespace vellasto {

class ComboBinding {
public:
    ComboBinding(QComboBox& box, ComboModel& model) : box_(box), model_(model) {}

    // Brings the widget up to the model (without raising its change signals). `locked`
    // disables it whatever the model says.
    void Refresh(bool locked);

    QComboBox& Box() { return box_; }
    ComboModel& Model() { return model_; }

private:
    QComboBox& box_;
    ComboModel& model_;
    uint64_t seenRevision_ = UINT64_MAX;
    std::vector<std::string> seenItems_;
};

// The output format list: its separator lines are disabled items that keep their text and
// place, so neither the mouse nor the arrow keys land on one; and its drop-down depth is
// honoured, which Qt's own styles ignore for a list that cannot be typed into.
class FormatComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FormatComboBox(QWidget* parent = nullptr);

    // Asked for the number of lines each time the list opens.
    void SetDropDownLines(std::function<int()> lines) { dropDownLines_ = std::move(lines); }
    // Makes the items whose text is a separator line unselectable.
    void DisableSeparatorItems();

    void showPopup() override;

private:
    std::function<int()> dropDownLines_;
};

}  // namespace vellasto
