// The preview under the file list: the pane, the seek bar and the Play, Pause, Stop, Volume
// and Snapshot buttons, with the window's preview state and the rules between them.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "preview/audio_output.h"
#include "preview/clock.h"
#include "preview/media_player.h"
#include "preview/sound_effect_player.h"

class QMenu;
class QAction;
class QActionGroup;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;

namespace vellasto {

class PreviewWindowLink;
class TVideoWindow;

struct PreviewPanelServices {
    Clock* PlayerClock = nullptr;    // empty: the system clock
    AudioOutputFactory AudioOutput;  // empty: the sound server, else silence
};

class TPreviewPanel : public QWidget {
    Q_OBJECT
public:
    TPreviewPanel(PreviewWindowLink& window, QWidget* parent,
                  const PreviewPanelServices& services = {});
    ~TPreviewPanel() override;

    // --- Handlers (public so tests drive them as a user would).
    void ButtonPlayClick();
    void ButtonPauseClick();
    void ButtonStopClick();
    void ButtonSnapshotClick();
    void ButtonVolumeClick();
    void Mute1Click();
    void HalfVolume1Click();
    void FullVolume1Click();
    void PlaySelectedFile1Click() { ButtonPlayClick(); }
    void ListView1SelectItem(int row);

    // --- From the window.
    // Adding files or starting a batch: playback stops; a starting batch also releases the file.
    void StopPreviewRequested();
    // Rows were removed or the list cleared: the preview follows its file, and stops when the
    // file is no longer listed.
    void RowsRemoved();
    // The window closes: the file is released and every thread joined.
    void WindowClosing();
    // A batch starts or ends: while it runs the file is released and the buttons are off.
    void SetBatchRunning(bool running);

    // --- State, for the window and tests.
    bool PreviewPaused = false;
    bool PreviewStopped = false;
    int PreviewRow = 0;
    QString PreviewFile;

    MediaPlayer& FilterGraph1() { return *player_; }
    // Where the last snapshot went (empty when none was saved).
    QString LastSnapshotPath() const { return lastSnapshot_; }
    int SnapshotSoundsPlayed() const { return snapSound_->SoundsPlayed(); }

    TVideoWindow* VideoWindow1 = nullptr;
    QSlider* DSTrackBar1 = nullptr;
    QLabel* LabelTime = nullptr;  // "0:42 / 3:15" beside the seek bar
    QToolButton* ButtonPlay = nullptr;
    QToolButton* ButtonPause = nullptr;
    QToolButton* ButtonStop = nullptr;
    QToolButton* ButtonVolume = nullptr;
    QToolButton* ButtonSnapshot = nullptr;
    QMenu* PopupMenuSpeaker = nullptr;
    QAction* Mute1 = nullptr;
    QAction* HalfVolume1 = nullptr;
    QAction* FullVolume1 = nullptr;
    QActionGroup* VolumeLevels = nullptr;  // one level checked: the one in effect

    // Where the Volume button's pop-up menu opens, in screen coordinates.
    QPoint SpeakerMenuPosition() const;

    // Enables the buttons that would do something now (the pane also does this on its own
    // timer, for selection changes it is not told about).
    void UpdateButtons();

private:
    bool Blocked() const;
    void LoadSelectedRow();
    void SetVolumeLevel(int index);
    void DeactivateGraph();
    void FollowPosition();
    void ShowTime();
    void SeekBarMoved(int value);
    void SaveSnapshot();

    PreviewWindowLink& window_;
    Clock& clock_;
    AudioOutputFactory audioOutput_;
    std::unique_ptr<MediaPlayer> player_;
    std::unique_ptr<SoundEffectPlayer> snapSound_;
    QTimer* followTimer_ = nullptr;
    QString lastSnapshot_;
    bool batchRunning_ = false;
};

}  // namespace vellasto
