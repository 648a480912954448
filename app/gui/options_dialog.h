// The "Additional Options" dialog: overwriting, the format list's drop-down depth, the
// letterbox and aspect-ratio choices, and how conversions run (how many at once, and the
// workers' stall timeout and memory cap). It is not modal, stays on top of the main window and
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
    QSpinBox* SpinSimultaneous = nullptr;  // conversions at once, 1..cores
    QSpinBox* SpinStallTimeout = nullptr;  // seconds
    QSpinBox* SpinWorkerMemory = nullptr;  // MB; 0: no cap
    QPushButton* Button1 = nullptr;        // "Done"

    // The conversion settings, shown without raising ConversionSettingsChanged.
    void SetConversionSettings(int simultaneous, int stallTimeoutSeconds, int workerMemoryMb);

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
    // One of the three conversion settings changed.
    void ConversionSettingsChanged();

private:
    void SpinEdit1Change();

    SettingsModel& model_;
    std::unique_ptr<ComboBinding> letterBox_;
    std::unique_ptr<ComboBinding> aspectRatio_;
    bool locked_ = false;
};

}  // namespace vellasto
