/*
 * Builds the options dialog's widgets and passes each change on as a signal. The letterbox and
 * aspect-ratio selectors write straight into the settings model the main window also uses, while
 * the spin boxes hold their own values and only announce that they changed. Signals are connected
 * last in the constructor, after every widget has its first value. While a batch runs, Refresh
 * greys out the fields that must not change under it.
 */
#include "app/gui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/app_settings.h"
#include "app/core/worker_store_settings.h"

namespace vellasto {

// The dialog keeps a reference to the model, so the model must outlive it.
TForm4::TForm4(SettingsModel& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      model_(model) {
    setWindowTitle(QStringLiteral("Additional Options"));
    setModal(false);

    auto* general = new QGroupBox(QStringLiteral(" Additional Options "), this);
    CheckBoxOverWrite =
        new QCheckBox(QStringLiteral("Overwrite Existing File With The Same Name"), general);
    SpinEdit1 = new QSpinBox(general);
    // A typed number outside 26..47 is accepted by the field and clamped when it is taken.
    SpinEdit1->setRange(0, 999);
    SpinEdit1->setValue(kDropDownItemsMin);
    // Without keyboard tracking the value changes only when the entry is finished. Otherwise the
    // first digit of "30" would already count as 3 and be clamped to 26 while the user is still
    // typing.
    SpinEdit1->setKeyboardTracking(false);
    auto* depthRow = new QHBoxLayout;
    depthRow->addWidget(SpinEdit1);
    depthRow->addWidget(
        new QLabel(QStringLiteral("Drop Down Items in Output Format List"), general));
    depthRow->addStretch();
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(CheckBoxOverWrite);
    generalLayout->addLayout(depthRow);

    auto* video = new QGroupBox(QStringLiteral(" General Video Settings "), this);
    ComboLetterBox = new QComboBox(video);
    ComboAspectRatio = new QComboBox(video);
    auto* videoLayout = new QFormLayout(video);
    videoLayout->addRow(QStringLiteral("Video Zoom : "), ComboLetterBox);
    videoLayout->addRow(QStringLiteral("Video Aspect Ratio : "), ComboAspectRatio);

    auto* conversions = new QGroupBox(QStringLiteral(" Conversions "), this);
    SpinSimultaneous = new QSpinBox(conversions);
    SpinSimultaneous->setRange(1, MaxSimultaneousConversions());
    SpinSimultaneous->setToolTip(
        QStringLiteral("How many files are converted at the same time (1 to the number of "
                       "processor cores)"));
    SpinStallTimeout = new QSpinBox(conversions);
    // Entry 0 of the table is the stall timeout and entry 1 the memory cap; the ranges here and
    // the defaults below rely on that order.
    SpinStallTimeout->setRange(kWorkerStoreValues[0].Min, kWorkerStoreValues[0].Max);
    SpinStallTimeout->setSuffix(QStringLiteral(" s"));
    SpinStallTimeout->setToolTip(
        QStringLiteral("A conversion that shows no progress for this long fails"));
    SpinWorkerMemory = new QSpinBox(conversions);
    SpinWorkerMemory->setRange(kWorkerStoreValues[1].Min, kWorkerStoreValues[1].Max);
    SpinWorkerMemory->setSingleStep(256);
    // Qt shows this text instead of the number when the box stands at its minimum, so the minimum
    // has to be the value that means no cap.
    SpinWorkerMemory->setSpecialValueText(QStringLiteral("No limit"));
    SpinWorkerMemory->setToolTip(
        QStringLiteral("The memory one conversion may take; a file that needs more fails"));
    for (QSpinBox* spin : {SpinSimultaneous, SpinStallTimeout, SpinWorkerMemory})
        spin->setKeyboardTracking(false);
    SetConversionSettings(kSimultaneousConversionsValue.Default, kWorkerStoreValues[0].Default,
                          kWorkerStoreValues[1].Default);
    auto* conversionsLayout = new QFormLayout(conversions);
    conversionsLayout->addRow(QStringLiteral("Simultaneous conversions : "), SpinSimultaneous);
    conversionsLayout->addRow(QStringLiteral("Stall Timeout : "), SpinStallTimeout);
    conversionsLayout->addRow(QStringLiteral("Worker Memory MB : "), SpinWorkerMemory);

    Button1 = new QPushButton(QStringLiteral("Done"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(video);
    layout->addWidget(conversions);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    letterBox_ = std::make_unique<ComboBinding>(*ComboLetterBox, model_.ComboLetterBox);
    aspectRatio_ = std::make_unique<ComboBinding>(*ComboAspectRatio, model_.ComboAspectRatio);
    // Fills the selectors before the handlers below are connected, so the first fill is not
    // written back into the model.
    Refresh(false);

    // The model is updated before the signal goes out, so a listener that reads it sees the new
    // choice.
    connect(ComboLetterBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.ComboLetterBox.SetItemIndex(index);
        emit ModelChanged();
    });
    connect(ComboAspectRatio, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.ComboAspectRatio.SetItemIndex(index);
        emit ModelChanged();
    });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });
    // The signal does not tell which setting changed; a listener reads the boxes.
    for (QSpinBox* spin : {SpinSimultaneous, SpinStallTimeout, SpinWorkerMemory})
        connect(spin, &QSpinBox::valueChanged, this, [this] { emit ConversionSettingsChanged(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);
}

// Each box limits the number to its own range, and with signals blocked the caller is not told. A
// stored count of 16 on a machine that allows 8 shows as 8.
void TForm4::SetConversionSettings(int simultaneous, int stallTimeoutSeconds, int workerMemoryMb) {
    const QSignalBlocker blockSimultaneous(SpinSimultaneous);
    const QSignalBlocker blockStall(SpinStallTimeout);
    const QSignalBlocker blockMemory(SpinWorkerMemory);
    SpinSimultaneous->setValue(simultaneous);
    SpinStallTimeout->setValue(stallTimeoutSeconds);
    SpinWorkerMemory->setValue(workerMemoryMb);
}

// The bindings are destroyed before the base class deletes the child widgets, so they never
// outlive their combos.
TForm4::~TForm4() = default;

int TForm4::DropDownItems() const {
    return std::clamp(SpinEdit1->value(), kDropDownItemsMin, kDropDownItemsMax);
}

// The handler is called directly because setValue raises nothing when the number stays the same.
// When it does change, listeners hear the same count twice.
void TForm4::SetDropDownItems(int lines) {
    SpinEdit1->setValue(std::clamp(lines, kDropDownItemsMin, kDropDownItemsMax));
    SpinEdit1Change();
}

// With 60 typed, lines is 47; setValue(47) re-enters this handler, which emits 47, and the outer
// call returns without emitting.
void TForm4::SpinEdit1Change() {
    const int lines = DropDownItems();
    if (SpinEdit1->value() != lines) {
        SpinEdit1->setValue(lines);  // runs this handler again with the clamped value
        return;
    }
    emit DropDownItemsChanged(lines);
}

void TForm4::Refresh(bool locked) {
    locked_ = locked;
    letterBox_->Refresh(locked);
    aspectRatio_->Refresh(locked);
    // Overwriting and the line count are read per batch row and per opening of the list:
    // they stay as they are until the batch ends.
    CheckBoxOverWrite->setEnabled(!locked);
    SpinEdit1->setEnabled(!locked);
    // The running batch keeps its conversions and workers as they were started.
    for (QSpinBox* spin : {SpinSimultaneous, SpinStallTimeout, SpinWorkerMemory})
        spin->setEnabled(!locked);
}

// The size is settled first because the centring uses it: an owner centred on (500, 400) and a
// dialog of 300 by 200 give a corner at (350, 300). Raising and activating bring forward a dialog
// that is already open.
void TForm4::ShowCentred() {
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

}  // namespace vellasto
