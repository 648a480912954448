/*
 * Shows one line of text and the buttons that fit the moment: a batch running, a batch ended, or
 * files being added. BatchStarted sets running_ and starts a timer, whose ticks make Refresh turn
 * the current position and time into text through overview_. The buttons only emit signals; the
 * owner acts on them and reports back through the public methods.
 */
#include "app/gui/batch_overview_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace vellasto {

namespace {

constexpr int kRefreshIntervalMs = 1000;

}  // namespace

BatchOverviewBar::BatchOverviewBar(std::function<BatchPosition()> position, QWidget* parent)
    : QWidget(parent), position_(std::move(position)) {
    // Started before anything else because Now() measures from here when no other clock is set.
    elapsed_.start();
    LabelOverview = new QLabel(this);
    LabelOverview->setObjectName(QStringLiteral("BatchOverview"));
    ButtonPause = new QPushButton(QStringLiteral("Pause"), this);
    ButtonPause->setToolTip(QStringLiteral("Pause the batch; Resume goes on where it stopped"));
    ButtonOpenOutputFolder = new QPushButton(QStringLiteral("Open Output Folder"), this);
    ButtonOpenOutputFolder->setToolTip(
        QStringLiteral("Show the converted files in the file manager"));
    ButtonCancelAdding = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancelAdding->setToolTip(
        QStringLiteral("Stop adding files; the files added so far stay in the list"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LabelOverview, 1);
    layout->addWidget(ButtonPause);
    layout->addWidget(ButtonOpenOutputFolder);
    layout->addWidget(ButtonCancelAdding);
    ButtonPause->hide();
    ButtonOpenOutputFolder->hide();
    ButtonCancelAdding->hide();
    // The row keeps its height whether a button shows or not, so the window does not jump.
    setMinimumHeight(ButtonPause->sizeHint().height());

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
    // The click changes nothing in the bar itself. The button's text and overview_ follow only
    // when SetPaused is called, so they show the state that was reported and not the one asked
    // for.
    connect(ButtonPause, &QPushButton::clicked, this, [this] {
        if (overview_.Paused())
            emit ResumeRequested();
        else
            emit PauseRequested();
    });
    connect(ButtonOpenOutputFolder, &QPushButton::clicked, this,
            [this] { emit OpenOutputFolderRequested(); });
    connect(ButtonCancelAdding, &QPushButton::clicked, this, [this] {
        // Disabled at the first click, so one run of adding asks for cancelling once;
        // AddingStarted enables it again.
        ButtonCancelAdding->setEnabled(false);
        emit CancelAddingRequested();
    });
}

double BatchOverviewBar::Now() const {
    // The timer counts in milliseconds, so 2500 becomes 2.5 seconds.
    return clock_ ? clock_() : static_cast<double>(elapsed_.elapsed()) / 1000.0;
}

void BatchOverviewBar::BatchStarted() {
    // Must be set before the calls below, as Refresh returns early without it.
    running_ = true;
    overview_.Start(Now());
    SetPaused(false);
    ButtonPause->show();
    ButtonPause->setEnabled(true);
    ButtonOpenOutputFolder->hide();
    timer_->start();
    Refresh();
}

void BatchOverviewBar::BatchEnded(const QString& outcome) {
    // Cleared first, so that a later Refresh, for instance from SetPaused, cannot write over the
    // outcome.
    running_ = false;
    timer_->stop();
    // A batch can end while paused; the overview and the button's text are both put back, so the
    // pause is not carried along.
    overview_.Resume(Now());
    ButtonPause->hide();
    ButtonPause->setText(QStringLiteral("Pause"));
    ButtonOpenOutputFolder->show();
    LabelOverview->setText(outcome);
}

void BatchOverviewBar::AddingStarted(int total) {
    ButtonOpenOutputFolder->hide();
    ButtonCancelAdding->setEnabled(true);
    ButtonCancelAdding->show();
    // Shows "0 of" the total at once, before the first file is done.
    AddingProgress(0, total);
}

void BatchOverviewBar::AddingProgress(int done, int total) {
    LabelOverview->setText(QStringLiteral("Adding files: %1 of %2").arg(done).arg(total));
}

// The outcome of an earlier batch was already replaced by the progress text and does not come
// back. If a batch is running, its next tick fills the label again.
void BatchOverviewBar::AddingEnded() {
    ButtonCancelAdding->hide();
    LabelOverview->clear();
}

void BatchOverviewBar::SetPaused(bool paused) {
    if (paused)
        overview_.Pause(Now());
    else
        overview_.Resume(Now());
    ButtonPause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    Refresh();
}

void BatchOverviewBar::Refresh() {
    // Outside a batch the label belongs to the outcome or the adding progress, and position_ is
    // not asked.
    if (!running_) return;
    LabelOverview->setText(QString::fromStdString(overview_.Text(position_(), Now())));
}

}  // namespace vellasto
