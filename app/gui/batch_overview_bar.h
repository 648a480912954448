// The batch at a glance, under the settings: "File 3 of 500" with the time left while a
// batch runs, its Pause/Resume button, and "Open Output Folder" once it has ended; while
// files are being added, how many of how many, with Cancel. The
// window tells it when a batch starts and ends; in between it reads the batch's position
// every second.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "app/core/batch_overview.h"

class QLabel;
class QPushButton;
class QTimer;

namespace vellasto {

class BatchOverviewBar : public QWidget {
    Q_OBJECT
public:
    BatchOverviewBar(std::function<BatchPosition()> position, QWidget* parent);

    QLabel* LabelOverview = nullptr;
    QPushButton* ButtonPause = nullptr;  // "Pause" / "Resume"
    QPushButton* ButtonOpenOutputFolder = nullptr;
    QPushButton* ButtonCancelAdding = nullptr;

    void BatchStarted();
    // `outcome` stays in the bar until the next batch starts.
    void BatchEnded(const QString& outcome);
    // The batch was paused or resumed (by the button or otherwise).
    void SetPaused(bool paused);
    void AddingStarted(int total);
    void AddingProgress(int done, int total);
    void AddingEnded();
    // Reads the position again and updates the text.
    void Refresh();
    // Seconds on a steady clock; tests put their own clock here.
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

signals:
    void PauseRequested();
    void ResumeRequested();
    void OpenOutputFolderRequested();
    void CancelAddingRequested();

private:
    double Now() const;

    std::function<BatchPosition()> position_;
    std::function<double()> clock_;
    QElapsedTimer elapsed_;
    QTimer* timer_ = nullptr;
    BatchOverview overview_;
    bool running_ = false;
};

}  // namespace vellasto
