/*
 * Carries a ComboModel's items, selection, hint and enabled state into its combo box, and lets the
 * format box open as a scrolling list with its separator lines disabled.
 */
#include "app/gui/combo_binding.h"

#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include "profiles/format_list.h"

namespace vellasto {

void ComboBinding::Refresh(bool locked) {
    // `locked` is not part of the model's revision, so this has to come before the early return.
    box_.setEnabled(model_.Enabled() && !locked);
    if (model_.Revision() == seenRevision_) return;
    seenRevision_ = model_.Revision();
    // Without the blocker, clearing and refilling the box would raise currentIndexChanged, and the
    // window's handlers would write those passing indexes into the model.
    const QSignalBlocker blocker(&box_);
    if (model_.Items() != seenItems_) {
        seenItems_ = model_.Items();
        box_.clear();
        for (const std::string& item : seenItems_) box_.addItem(QString::fromStdString(item));
        // Rebuilt items start out enabled, so the separators are disabled again after each
        // rebuild.
        if (auto* formats = qobject_cast<FormatComboBox*>(&box_)) formats->DisableSeparatorItems();
    }
    box_.setCurrentIndex(model_.ItemIndex());
    box_.setToolTip(QString::fromStdString(model_.Hint()));
}

namespace {

// Lets a drop-down list open as a scrolling list of a set depth instead of a menu that
// shows every item.
class ListPopupStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

FormatComboBox::FormatComboBox(QWidget* parent) : QComboBox(parent) {
    auto* style = new ListPopupStyle;
    // setStyle() takes no ownership; the parent deletes the style.
    style->setParent(this);
    setStyle(style);
}

void FormatComboBox::DisableSeparatorItems() {
    auto* items = qobject_cast<QStandardItemModel*>(model());
    if (!items) return;
    for (int i = 0; i < items->rowCount(); ++i) {
        QStandardItem* item = items->item(i);
        if (item && IsSeparatorLine(item->text().toStdString()))
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
}

void FormatComboBox::showPopup() {
    // Calling an empty std::function would throw, hence the test.
    if (dropDownLines_) setMaxVisibleItems(dropDownLines_());
    QComboBox::showPopup();
}

}  // namespace vellasto
