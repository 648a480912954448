// The "Additional Options" dialog: overwriting, the format list's drop-down depth, and the
// letterbox and aspect-ratio choices. It is not modal, stays on top of the main window and
// lives as long as the main window; changes take effect at once.
#pragma once

#include <QDialog>
#include <memory>

#include "app/gui/combo_binding.h"
#include "profiles/settings_model.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace vellasto {

class TForm4 : public QDialog {
    Q_OBJECT
public:
    // The two selectors show `model`'s letterbox and aspect-ratio combos, which the main
    // window shares.
    TForm4(SettingsModel& model, QWidget* parent);
    ~TForm4() override;

    QCheckBox* CheckBoxOverWrite = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QComboBox* ComboLetterBox = nullptr;
    QComboBox* ComboAspectRatio = nullptr;
    QPushButton* Button1 = nullptr;  // "Done"

    // The drop-down line count in the field: its value, clamped to 26..47.
    int DropDownItems() const;
    void SetDropDownItems(int lines);

    // Brings the two selectors up to the model and applies the lock of a running batch.
    void Refresh(bool locked);

    // Opens (or raises) the dialog centred on its parent.
    void ShowCentred();

signals:
    // A selector changed the shared model.
    void ModelChanged();
    // SpinEdit1Change: the line count the format list opens with.
    void DropDownItemsChanged(int lines);

private:
    void SpinEdit1Change();

    SettingsModel& model_;
    std::unique_ptr<ComboBinding> letterBox_;
    std::unique_ptr<ComboBinding> aspectRatio_;
    bool locked_ = false;
};

}  // namespace vellasto
