/*
 * Runs the preview: button presses, menu choices, seek bar moves and calls from the main window
 * all end up as calls to one media player, which delivers its pictures to the pane. Play loads the
 * selected row or resumes a held file, and a running batch blocks the playback and snapshot
 * buttons. A timer copies the player's position back to the seek bar and refreshes the buttons.
 * Code that sets the bar has to block its signals, because a change of its value means a seek.
 */
#include "app/gui/preview/preview_panel.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "app/core/file_names.h"
#include "app/gui/preview/button_pictures.h"
#include "app/gui/preview/play_time_text.h"
#include "app/gui/preview/preview_volume_levels.h"
#include "app/gui/preview/preview_window_link.h"
#include "app/gui/preview/video_window.h"
#include "preview/bitmap_file.h"
#include "preview/snapshot_sound.h"

namespace vellasto {
namespace {

constexpr int kFollowIntervalMs = 100;
constexpr int kSpeakerMenuOffset = 40;
// Names taken by someone else between the free-name search and the exclusive create.
constexpr int kSnapshotNameAttempts = 5;

QToolButton* MakeButton(QWidget* parent, const QString& hint, const QIcon& icon) {
    auto* button = new QToolButton(parent);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    // The object name is built from the hint without its spaces, so "Play" gives "ButtonPlay";
    // changing a hint changes the name by which the button can be found.
    button->setObjectName(QStringLiteral("Button") + QString(hint).remove(QLatin1Char(' ')));
    button->setIcon(icon);
    button->setIconSize(QSize(kButtonPictureSize, kButtonPictureSize));
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// Both players are built from clock_ and audioOutput_, so these two have to stay declared before
// them in the class. A clock passed in services is kept by reference and must outlive the panel.
// The window link is already called from here, through UpdateButtons, so it has to be usable
// during construction.
TPreviewPanel::TPreviewPanel(PreviewWindowLink& window, QWidget* parent,
                             const PreviewPanelServices& services)
    : QWidget(parent),
      window_(window),
      clock_(services.PlayerClock ? *services.PlayerClock : DefaultClock()),
      audioOutput_(services.AudioOutput ? services.AudioOutput
                                        : AudioOutputFactory(MakeSystemAudioOutput)),
      player_(std::make_unique<MediaPlayer>(clock_, audioOutput_)),
      snapSound_(std::make_unique<SoundEffectPlayer>(clock_, audioOutput_)) {
    setObjectName(QStringLiteral("PreviewPanel"));
    VideoWindow1 = new TVideoWindow(this);
    VideoWindow1->setObjectName(QStringLiteral("VideoWindow1"));
    player_->SetFrameSink(VideoWindow1);

    DSTrackBar1 = new QSlider(Qt::Horizontal, this);
    DSTrackBar1->setObjectName(QStringLiteral("DSTrackBar1"));
    DSTrackBar1->setTickPosition(QSlider::NoTicks);
    DSTrackBar1->setRange(0, 0);
    DSTrackBar1->setFixedWidth(kVideoWindowWidth);
    LabelTime = new QLabel(this);
    LabelTime->setObjectName(QStringLiteral("LabelTime"));
    LabelTime->setAccessibleName(QStringLiteral("Elapsed and total time"));
    LabelTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelTime->setFixedWidth(kVideoWindowWidth);

    ButtonPlay = MakeButton(this, QStringLiteral("Play"), PlayIcon());
    ButtonPause = MakeButton(this, QStringLiteral("Pause"), PauseIcon());
    ButtonStop = MakeButton(this, QStringLiteral("Stop"), StopIcon());
    ButtonVolume =
        MakeButton(this, QStringLiteral("Volume"), QIcon(SpeakerPixmap(SpeakerPicture::spkFull)));
    ButtonSnapshot = MakeButton(this, QStringLiteral("Snapshot"), SnapshotIcon());

    PopupMenuSpeaker = new QMenu(this);
    PopupMenuSpeaker->setObjectName(QStringLiteral("PopupMenuSpeaker"));
    Mute1 = PopupMenuSpeaker->addAction(QString::fromUtf8(kPreviewVolumeLevels[0].Caption));
    HalfVolume1 = PopupMenuSpeaker->addAction(QString::fromUtf8(kPreviewVolumeLevels[1].Caption));
    FullVolume1 = PopupMenuSpeaker->addAction(QString::fromUtf8(kPreviewVolumeLevels[2].Caption));
    VolumeLevels = new QActionGroup(this);
    VolumeLevels->setExclusive(true);
    for (size_t i = 0; i < kPreviewVolumeLevels.size(); ++i) {
        // The menu items were added in the order of the level table, so one index serves both;
        // SetVolumeLevel relies on this as well.
        QAction* item = PopupMenuSpeaker->actions()[static_cast<int>(i)];
        item->setCheckable(true);
        VolumeLevels->addAction(item);
        // The level the player starts with is the one marked.
        if (std::clamp(kPreviewVolumeLevels[i].ValueAskedFor, 0, kFullPlayerVolume) ==
            player_->Volume())
            item->setChecked(true);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    for (QToolButton* button : {ButtonPlay, ButtonPause, ButtonStop, ButtonVolume, ButtonSnapshot})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(VideoWindow1);
    layout->addWidget(DSTrackBar1);
    layout->addWidget(LabelTime);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(ButtonPlay, &QToolButton::clicked, this, [this] { ButtonPlayClick(); });
    connect(ButtonPause, &QToolButton::clicked, this, [this] { ButtonPauseClick(); });
    connect(ButtonStop, &QToolButton::clicked, this, [this] { ButtonStopClick(); });
    connect(ButtonVolume, &QToolButton::clicked, this, [this] { ButtonVolumeClick(); });
    connect(ButtonSnapshot, &QToolButton::clicked, this, [this] { ButtonSnapshotClick(); });
    connect(Mute1, &QAction::triggered, this, [this] { Mute1Click(); });
    connect(HalfVolume1, &QAction::triggered, this, [this] { HalfVolume1Click(); });
    connect(FullVolume1, &QAction::triggered, this, [this] { FullVolume1Click(); });
    // valueChanged also reports moves by keyboard or by a click beside the handle, not only drags.
    // It reports setValue from code too, hence the signal blockers wherever the bar is set.
    connect(DSTrackBar1, &QSlider::valueChanged, this, [this](int value) { SeekBarMoved(value); });

    followTimer_ = new QTimer(this);
    followTimer_->setInterval(kFollowIntervalMs);
    connect(followTimer_, &QTimer::timeout, this, [this] { FollowPosition(); });
    followTimer_->start();
    UpdateButtons();
}

TPreviewPanel::~TPreviewPanel() {
    // The player's threads stop before the pane they paint into goes.
    player_->Close();
    // VideoWindow1 is a child widget, deleted by the QWidget destructor after the members of this
    // class, so the pane still exists here and while player_ is destroyed.
    player_->SetFrameSink(nullptr);
}

void TPreviewPanel::ButtonPlayClick() {
    if (Blocked()) return;
    // Both conditions are needed to resume: the pane's own flag and a player that is really held.
    // In all other cases the selected row is loaded afresh, so pressing Play during playback
    // starts the selected file from its beginning.
    if (PreviewPaused && player_->IsPaused()) {
        // Held on its file: playback goes on from there.
        player_->Play();
        PreviewPaused = false;
    } else {
        LoadSelectedRow();
    }
    UpdateButtons();
}

void TPreviewPanel::LoadSelectedRow() {
    PreviewStopped = false;
    PreviewPaused = false;
    player_->Stop();
    const int row = window_.SelectedRow();
    // Without a selection playback has been stopped, but the previous file and PreviewRow are
    // kept.
    if (row < 0) return;
    // Set before the file is opened, so a row whose file fails to open still counts as the current
    // one.
    PreviewRow = row;
    // Stored trimmed because RowsRemoved trims the listed names in the same way before comparing.
    PreviewFile = QString::fromStdString(TrimText(window_.RowFileName(row).toStdString()));
    // A fresh graph: whatever was loaded goes, the pane turns black until the new file shows.
    DeactivateGraph();
    // A file that cannot be opened plays nothing, without a message.
    if (!player_->Open(PreviewFile.toStdString())) return;
    // Has to come after DeactivateGraph, which clears the sound-only name.
    if (!player_->HasVideo()) VideoWindow1->ShowSoundOnly(PreviewFile);
    {
        // Setting the range or value would otherwise reach SeekBarMoved and make the player seek.
        const QSignalBlocker quiet(DSTrackBar1);
        const int64_t duration = player_->DurationMs();
        // The bar counts in milliseconds: a file of 3:15 gives a range of 0 to 195000. Longer than
        // INT_MAX ms, about 24.8 days, the range is capped.
        DSTrackBar1->setRange(0, static_cast<int>(std::min<int64_t>(duration, INT_MAX)));
        DSTrackBar1->setValue(0);
    }
    player_->Play();
    ShowTime();
}

void TPreviewPanel::ButtonPauseClick() {
    // Only what plays can be held: a Pause before anything played leaves Play to load and
    // play the selected file.
    if (Blocked() || !player_->IsPlaying()) return;
    player_->Pause();
    PreviewPaused = true;
    UpdateButtons();
}

void TPreviewPanel::ButtonStopClick() {
    if (Blocked()) return;
    player_->Stop();
    DeactivateGraph();
    PreviewPaused = false;
    PreviewStopped = true;
    UpdateButtons();
}

void TPreviewPanel::ListView1SelectItem(int row) {
    // Selecting the current row again lets playback go on, and so does losing the selection (row
    // below 0). Another row stops it and clears the pause, so the next Play loads that row instead
    // of resuming the old file.
    if (row >= 0 && row != PreviewRow) {
        player_->Stop();
        PreviewPaused = false;
    }
    UpdateButtons();
}

void TPreviewPanel::StopPreviewRequested() {
    player_->Stop();
    PreviewPaused = false;
    // Start asks before its batch begins; once the batch runs, the file is released too.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, after the caller has returned, so BatchActive is asked once
        // Start has had its chance to begin the batch. If files were merely added, the file stays
        // open.
        if (window_.BatchActive()) DeactivateGraph();
        UpdateButtons();
    });
    UpdateButtons();
}

void TPreviewPanel::RowsRemoved() {
    if (!player_->IsOpen()) return;
    // The file is searched by name because removing rows shifts the indexes. If row 4 plays and
    // rows 1 and 2 go, it is found at row 2. When the same file is listed twice, the first row
    // wins.
    for (int row = 0; row < window_.RowCount(); ++row) {
        if (QString::fromStdString(TrimText(window_.RowFileName(row).toStdString())) ==
            PreviewFile) {
            // Without the new index, selecting the file's own row would look like a change and
            // stop it.
            PreviewRow = row;
            return;
        }
    }
    player_->Stop();
    PreviewPaused = false;
    UpdateButtons();
}

void TPreviewPanel::WindowClosing() {
    DeactivateGraph();
}

void TPreviewPanel::SetBatchRunning(bool running) {
    // Stored first, since UpdateButtons reads it through Blocked.
    batchRunning_ = running;
    if (running) {
        player_->Stop();
        PreviewPaused = false;
        DeactivateGraph();
    }
    UpdateButtons();
}

bool TPreviewPanel::Blocked() const {
    // Either source is enough: the flag set by SetBatchRunning, or the window's own answer at this
    // moment, which covers the time before or after that call.
    return batchRunning_ || window_.BatchActive();
}

void TPreviewPanel::UpdateButtons() {
    const bool idle = !Blocked();
    const bool open = player_->IsOpen();
    // Play stays available without a selection while a file is held, because resuming needs no
    // row.
    ButtonPlay->setEnabled(idle && (window_.SelectedRow() >= 0 || PreviewPaused));
    ButtonPause->setEnabled(idle && player_->IsPlaying());
    ButtonStop->setEnabled(idle && open);
    // Enabled for a file without pictures too: a press says why nothing is saved.
    ButtonSnapshot->setEnabled(idle && open);
    DSTrackBar1->setEnabled(idle && open);
}

void TPreviewPanel::ButtonSnapshotClick() {
    if (Blocked()) return;
    if (!player_->IsOpen()) {
        window_.ShowStatusMessage(QStringLiteral("No snapshot: play a file first"));
        return;
    }
    const QString name = QFileInfo(PreviewFile).fileName();
    if (!player_->HasVideo()) {
        window_.ShowStatusMessage(QStringLiteral("No snapshot: \"%1\" has no pictures").arg(name));
        return;
    }
    SaveSnapshot();
}

void TPreviewPanel::SaveSnapshot() {
    RgbPicture picture;
    // The picture is taken before the folder check, which may open a dialog while playback goes
    // on; the one saved is the one shown at the press.
    if (!player_->GrabPicture(picture)) {
        window_.ShowStatusMessage(QStringLiteral("No snapshot: no picture is shown yet"));
        return;
    }
    // The folder check has messages of its own.
    if (!window_.CheckOutputFolder()) return;
    // The snapshot is named after the previewed file but goes to the output folder, not beside the
    // file.
    const std::string base = IncludeTrailingSlash(window_.OutputFolderText().toStdString()) +
                             ExtractFileName(PreviewFile.toStdString());
    for (int attempt = 0; attempt < kSnapshotNameAttempts; ++attempt) {
        const std::string path = UniqueFileName(base, ".bmp");
        std::string error;
        const BitmapWriteResult result = WriteBitmapFile(path, picture, &error);
        // Only a taken name is tried again, with a new search for a free one. Any other failure
        // ends the loop with its error text.
        if (result == BitmapWriteResult::AlreadyExists) continue;
        const QString shownPath = QString::fromStdString(path);
        if (result == BitmapWriteResult::Failed) {
            window_.ShowStatusMessage(QStringLiteral("The snapshot could not be saved as %1: %2")
                                          .arg(shownPath, QString::fromStdString(error)));
            return;
        }
        // Set only after a successful write, so a failed attempt leaves the path of the previous
        // snapshot.
        lastSnapshot_ = shownPath;
        snapSound_->Play(SnapshotSound(), kSnapshotSoundRate);
        window_.ShowStatusMessage(QStringLiteral("Snapshot saved as %1").arg(shownPath));
        return;
    }
    window_.ShowStatusMessage(
        QStringLiteral("The snapshot could not be saved in %1: its names were taken meanwhile")
            .arg(window_.OutputFolderText()));
}

QPoint TPreviewPanel::SpeakerMenuPosition() const {
    // Measured from the button's top left corner: a button at (500, 400) on the screen opens the
    // menu at (460, 360).
    return ButtonVolume->mapToGlobal(QPoint(0, 0)) - QPoint(kSpeakerMenuOffset, kSpeakerMenuOffset);
}

void TPreviewPanel::ButtonVolumeClick() {
    PopupMenuSpeaker->popup(SpeakerMenuPosition());
}

void TPreviewPanel::Mute1Click() {
    SetVolumeLevel(0);
}
void TPreviewPanel::HalfVolume1Click() {
    SetVolumeLevel(1);
}
void TPreviewPanel::FullVolume1Click() {
    SetVolumeLevel(2);
}

// The index must be 0 to 2; it is not checked and picks both the table entry and the menu item.
void TPreviewPanel::SetVolumeLevel(int index) {
    const PreviewVolumeLevel& level = kPreviewVolumeLevels[static_cast<size_t>(index)];
    player_->SetVolume(level.ValueAskedFor);
    ButtonVolume->setIcon(QIcon(SpeakerPixmap(level.Picture)));
    // The exclusive group unchecks the previous level. setChecked does not emit triggered, so the
    // click handlers are not called again.
    PopupMenuSpeaker->actions()[index]->setChecked(true);
    // This is QWidget::window(), the top-level widget, not the link in window_.
    if (QWidget* top = window()) top->update();
}

void TPreviewPanel::DeactivateGraph() {
    // Closing comes first: a player still delivering pictures could put one back after
    // ClearPicture. ShowTime comes last, as it empties the label only once the player is no longer
    // open.
    player_->Close();
    VideoWindow1->ClearPicture();
    ShowTime();
}

void TPreviewPanel::FollowPosition() {
    UpdateButtons();
    // While the user holds the handle the bar is left alone, or each tick would pull it back to
    // the playing position.
    if (player_->IsOpen() && !DSTrackBar1->isSliderDown()) {
        // Following playback is not a user move: no seek.
        const QSignalBlocker quiet(DSTrackBar1);
        DSTrackBar1->setValue(static_cast<int>(std::min<int64_t>(player_->PositionMs(), INT_MAX)));
    }
    ShowTime();
}

void TPreviewPanel::ShowTime() {
    if (!player_->IsOpen()) {
        LabelTime->clear();
        return;
    }
    // While the bar is dragged, the time is where it would seek to.
    const int64_t position =
        DSTrackBar1->isSliderDown() ? DSTrackBar1->value() : player_->PositionMs();
    LabelTime->setText(PlayTimeText(position, player_->DurationMs()));
}

void TPreviewPanel::SeekBarMoved(int value) {
    if (!player_->IsOpen()) return;
    // The bar's value is already in milliseconds, so it goes to the player unconverted. During a
    // drag each change of value asks for another seek.
    player_->Seek(value);
    // The player seeks on its own thread: show where the bar was moved to, not where the
    // picture still is.
    LabelTime->setText(PlayTimeText(value, player_->DurationMs()));
}

}  // namespace vellasto
