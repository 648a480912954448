#include "app/gui/preview/preview_panel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "app/core/file_names.h"
#include "app/gui/preview/button_pictures.h"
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
    button->setObjectName(QStringLiteral("Button") + QString(hint).remove(QLatin1Char(' ')));
    button->setIcon(icon);
    button->setIconSize(QSize(kButtonPictureSize, kButtonPictureSize));
    button->setAutoRaise(true);
    return button;
}

}  // namespace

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
    connect(DSTrackBar1, &QSlider::valueChanged, this, [this](int value) { SeekBarMoved(value); });

    followTimer_ = new QTimer(this);
    followTimer_->setInterval(kFollowIntervalMs);
    connect(followTimer_, &QTimer::timeout, this, [this] { FollowPosition(); });
    followTimer_->start();
}

TPreviewPanel::~TPreviewPanel() {
    // The player's threads stop before the pane they paint into goes.
    player_->Close();
    player_->SetFrameSink(nullptr);
}

void TPreviewPanel::ButtonPlayClick() {
    if (window_.BatchActive()) return;
    if (PreviewPaused) {
        player_->Play();
        PreviewPaused = false;
        return;
    }
    PreviewStopped = false;
    player_->Stop();
    const int row = window_.SelectedRow();
    if (row < 0) return;
    PreviewRow = row;
    PreviewFile = QString::fromStdString(TrimText(window_.RowFileName(row).toStdString()));
    PreviewPaused = false;
    // A fresh graph: whatever was loaded goes, the pane turns black until the new file shows.
    DeactivateGraph();
    // A file that cannot be opened plays nothing, without a message.
    if (!player_->Open(PreviewFile.toStdString())) return;
    {
        const QSignalBlocker quiet(DSTrackBar1);
        const int64_t duration = player_->DurationMs();
        DSTrackBar1->setRange(0, static_cast<int>(std::min<int64_t>(duration, INT_MAX)));
        DSTrackBar1->setValue(0);
    }
    player_->Play();
}

void TPreviewPanel::ButtonPauseClick() {
    if (window_.BatchActive() || PreviewStopped) return;
    player_->Pause();
    PreviewPaused = true;
}

void TPreviewPanel::ButtonStopClick() {
    if (window_.BatchActive()) return;
    player_->Stop();
    DeactivateGraph();
    PreviewPaused = false;
    PreviewStopped = true;
}

void TPreviewPanel::ListView1SelectItem(int row) {
    if (row < 0 || row == PreviewRow) return;
    player_->Stop();
    PreviewPaused = false;
}

void TPreviewPanel::StopPreviewRequested() {
    player_->Stop();
    PreviewPaused = false;
    // Start asks before its batch begins; once the batch runs, the file is released too.
    QTimer::singleShot(0, this, [this] {
        if (window_.BatchActive()) DeactivateGraph();
    });
}

void TPreviewPanel::RowsRemoved() {
    if (!player_->IsOpen()) return;
    for (int row = 0; row < window_.RowCount(); ++row) {
        if (QString::fromStdString(TrimText(window_.RowFileName(row).toStdString())) ==
            PreviewFile) {
            PreviewRow = row;
            return;
        }
    }
    player_->Stop();
    PreviewPaused = false;
}

void TPreviewPanel::WindowClosing() {
    player_->Close();
    VideoWindow1->ClearPicture();
}

void TPreviewPanel::ButtonSnapshotClick() {
    if (window_.BatchActive() || !player_->IsOpen()) return;
    if (!window_.CheckOutputFolder()) return;
    // Nothing shown yet (a sound file, or before the first picture): nothing to save.
    RgbPicture picture;
    if (!player_->GrabPicture(picture)) return;
    const std::string base = IncludeTrailingSlash(window_.OutputFolderText().toStdString()) +
                             ExtractFileName(PreviewFile.toStdString());
    for (int attempt = 0; attempt < kSnapshotNameAttempts; ++attempt) {
        const std::string path = UniqueFileName(base, ".bmp");
        const BitmapWriteResult result = WriteBitmapFile(path, picture);
        if (result == BitmapWriteResult::AlreadyExists) continue;
        if (result == BitmapWriteResult::Written) {
            lastSnapshot_ = QString::fromStdString(path);
            snapSound_->Play(SnapshotSound(), kSnapshotSoundRate);
        }
        return;
    }
}

QPoint TPreviewPanel::SpeakerMenuPosition() const {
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

void TPreviewPanel::SetVolumeLevel(int index) {
    const PreviewVolumeLevel& level = kPreviewVolumeLevels[static_cast<size_t>(index)];
    player_->SetVolume(level.ValueAskedFor);
    ButtonVolume->setIcon(QIcon(SpeakerPixmap(level.Picture)));
    if (QWidget* top = window()) top->update();
}

void TPreviewPanel::DeactivateGraph() {
    player_->Close();
    VideoWindow1->ClearPicture();
}

void TPreviewPanel::FollowPosition() {
    if (!player_->IsOpen() || DSTrackBar1->isSliderDown()) return;
    // Following playback is not a user move: no seek.
    const QSignalBlocker quiet(DSTrackBar1);
    DSTrackBar1->setValue(static_cast<int>(std::min<int64_t>(player_->PositionMs(), INT_MAX)));
}

void TPreviewPanel::SeekBarMoved(int value) {
    if (!player_->IsOpen()) return;
    player_->Seek(value);
}

}  // namespace vellasto
