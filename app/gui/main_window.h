// The main window: tool bar, output folder and format, the file list, the video and audio
// settings, the place of the preview pane, progress and status bar, menus. It owns the
// engine, the file list, the settings model and the batch driver, shows what they do
// (BatchView) and runs the start-up and the settings of the program.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/batch_driver.h"
#include "app/core/file_list.h"
#include "app/core/settings_store.h"
#include "app/gui/combo_binding.h"
#include "app/gui/desktop_settings.h"
#include "profiles/settings_model.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTableView;
class QToolBar;

namespace vellasto {

class BackgroundAdding;
class BatchEngine;
class BatchOverviewBar;
class WorkerBatchEngine;
class WorkerProber;
class FileListActions;
class FileListModel;
class ProfileFormatChoice;
class QtUiDispatcher;
class TFFmpegEngine;
class TForm4;
class TFormAbout;
class WindowDialogs;

inline constexpr const char* kMsgFilesMissing =
    "Some files are missing. Please re-install this software";
// The open dialog's filter; the patterns in both letter cases so that "clip.RMVB" shows too.
inline constexpr const char* kOpenDialogFilter =
    "All Supported Files (*.rm *.rmvb *.ra *.RM *.RMVB *.RA)";
inline constexpr const char* kMsgStopAndQuit = "Stop the conversions and quit?";
// Said once at start when the settings file could not be read; %1 is where it was kept.
inline constexpr const char* kMsgSettingsFileKept =
    "The settings file could not be read, so Vellasto started with its default settings.\n"
    "The unreadable file was kept as \"%1\".";
inline constexpr int kFormatListInitialLines = 25;
inline constexpr int kHintDurationMs = 30000;

// The library file named by a binding error ("Load libraray libavcodec.so.59 error: ..."),
// or empty.
std::string MissingLibraryName(const std::string& bindError);

// What the window needs from outside; tests put stand-ins here.
struct WindowServices {
    WindowDialogs* Dialogs = nullptr;  // required
    SettingsStore* Store = nullptr;    // required
    // Binds the codec libraries; empty: the Common folder beside the program, then the
    // system's libraries.
    std::function<bool(TFFmpegEngine&)> BindLibraries;
    // A scripted engine for the batch in place of the real one (tests).
    BatchEngine* Engine = nullptr;
    // "Exit": empty ends the application's event loop.
    std::function<void()> ExitApplication;
    // The help page; empty: the page installed with the program.
    QString HelpFile;
};

class TForm1 : public QMainWindow, private BatchView {
    Q_OBJECT
public:
    // Binds the codec libraries first. When that fails, shows "Some files are missing.
    // Please re-install this software" and returns nullptr: there is no window.
    static std::unique_ptr<TForm1> Create(const WindowServices& services);
    ~TForm1() override;

    // --- For the preview pane.
    bool BatchActive() const;
    bool CheckOutputFolder();
    QString OutputFolderText() const;
    int SelectedRow() const;  // -1 when no row is selected
    QString RowFileName(int row) const;
    // Where the pane goes; it has no layout of its own, the pane installs one.
    QWidget* PreviewHost();
    QAction* PlaySelectedFileAction();

    // --- Handlers (public so tests can drive them as a user would).
    void ButtonAddFileClick();
    void DeleteSelectedItem1Click();
    void ClearAllItems1Click();
    void CheckAllItems1Click();
    void UncheckAllItems1Click();
    void ButtonConvertClick();
    void ButtonStopConvertClick();
    void ButtonStopSmallClick();
    void PauseBatchClick();
    void ResumeBatchClick();
    void OpenOutputFolderClick();
    void ButtonBrowseForFolderClick();
    void Exit1Click();
    void SetGeneralOptions1Click();
    void OpenHelpFile1Click();
    void VisitOurWebsite1Click();
    void About1Click();
    // Adds files as the open dialog would (drops use this). The files are probed in the
    // background: the rows appear as they are known, AddFilesBusy() until the last.
    void AddFiles(const std::vector<std::string>& files);
    // Stops adding files; the rows added so far stay.
    void CancelAddingClick();

    // --- State and parts, for tests and the preview.
    FileList& List() { return list_; }
    SettingsModel& Model() { return model_; }
    BatchDriver& Driver() { return *driver_; }
    TFFmpegEngine& Engine() { return *engine_; }
    QtUiDispatcher& Dispatcher() { return *dispatcher_; }
    TForm4& OptionsDialog() { return *form4_; }
    TFormAbout& AboutWindow() { return *formAbout_; }
    BatchOverviewBar& Overview() { return *overview_; }
    bool ControlsLocked() const { return locked_; }
    QString StatusText(int panel) const;

    QToolBar* ToolBar1 = nullptr;
    QAction* ButtonAddFile = nullptr;
    QAction* ButtonRemoveFile = nullptr;
    QAction* ButtonClearAll = nullptr;
    QAction* ButtonStopConvert = nullptr;
    QAction* ButtonConvert = nullptr;
    QLineEdit* EditOutputFolder = nullptr;
    QPushButton* ButtonBrowseForFolder = nullptr;
    FormatComboBox* ComboOutputFormat = nullptr;
    QTableView* ListView1 = nullptr;
    QComboBox* ComboVideoQuality = nullptr;
    QComboBox* ComboVideoSize = nullptr;
    QComboBox* ComboVideoFramerate = nullptr;
    QComboBox* ComboAudioQuality = nullptr;
    QComboBox* ComboAudioChannels = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel* LabelVolume = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* ButtonStopSmall = nullptr;
    // Filled by the format and quality choices and the options dialog; not shown.
    QComboBox* ComboVideoCodec = nullptr;
    QComboBox* ComboVideoBitrate = nullptr;
    QComboBox* ComboAudioCodec = nullptr;
    QComboBox* ComboAudioBitrate = nullptr;
    QComboBox* ComboSamplingRate = nullptr;
    QComboBox* ComboAspectRatio = nullptr;
    QComboBox* ComboLetterBox = nullptr;
    QMenu* File1 = nullptr;
    QMenu* Options1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* AddFiles1 = nullptr;
    QAction* Convert1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* SetGeneralOptions1 = nullptr;
    QAction* OpenHelpFile1 = nullptr;
    QAction* VisitOurWebsite1 = nullptr;
    QAction* About1 = nullptr;
    QMenu* PopupMenu1 = nullptr;  // the file list's pop-up menu
    QAction* CheckAllItems1 = nullptr;
    QAction* UncheckAllItems1 = nullptr;
    QAction* DeleteSelectedItem1 = nullptr;
    QAction* ClearAllItems1 = nullptr;
    QAction* PlaySelectedFile1 = nullptr;

signals:
    void PreviewStopRequested();
    void RowSelected(int row);
    void RowsRemoved();
    void WindowClosing();
    // The batch's lock of the window: on when a batch starts, off when it ends.
    void BatchRunningChanged(bool running);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TForm1(const WindowServices& services, std::unique_ptr<QtUiDispatcher> dispatcher,
           std::unique_ptr<TFFmpegEngine> engine);

    void BuildWidgets();
    void BuildMenus();
    void ConnectHandlers();
    void LoadSettings();
    // Reads the conversion settings (at once, stall timeout, memory cap) from the store into
    // the options dialog and the batch; ApplyConversionSettings stores the dialog's.
    void LoadConversionSettings();
    void ApplyConversionSettings();

    void FormShow();
    void SaveSettings();

    void ComboOutputFormatChange(int index);
    void TrackBar1Change(int position);
    // Brings every combo up to the settings model.
    void RefreshCombos();
    void SetOutputFolderText(const QString& folder);
    // Where the next file or folder dialog opens.
    QString DialogStartFolder() const;
    void RunAddFiles(const std::function<std::vector<std::string>()>& chooseFiles);
    void EmitRowsRemovedIfFewer(int before);
    void ShowListMenu(const QPoint& position);

    // BatchView.
    void ScrollRowIntoView(int row) override;
    void SetStatusText(int panel, const std::string& text) override;
    void SetProgressBar(int position) override;
    void ShowInformation(const std::string& text) override;
    bool AskConfirmation(const std::string& text) override;
    std::optional<std::string> BrowseForFolder(const std::string& headline) override;
    void DisableControls() override;
    void EnableControls() override;
    void StopPreview() override;
    void ShowBatchSummary(const BatchTally& tally) override;
    void RowFinished(int row, const std::string& status, const std::string& reason) override;
    void BatchEnded(bool stopped) override;
    // Stop does something only while a batch runs.
    void SetStopEnabled(bool enabled);

    WindowServices services_;
    WindowDialogs& dialogs_;
    std::unique_ptr<QtUiDispatcher> dispatcher_;
    std::unique_ptr<TFFmpegEngine> engine_;
    // Worker processes run the conversions; engine_ keeps the probe.
    std::unique_ptr<WorkerBatchEngine> engineAdapter_;
    FileList list_;
    SettingsModel model_;
    std::unique_ptr<ProfileFormatChoice> formatChoice_;
    std::unique_ptr<BatchDriver> driver_;
    std::unique_ptr<FileListActions> actions_;
    std::unique_ptr<BackgroundAdding> adding_;
    FileListModel* listModel_ = nullptr;
    std::vector<std::unique_ptr<ComboBinding>> bindings_;
    TForm4* form4_ = nullptr;
    TFormAbout* formAbout_ = nullptr;
    QWidget* previewHost_ = nullptr;
    BatchOverviewBar* overview_ = nullptr;
    std::array<QLabel*, 3> statusPanels_{};
    DesktopSettings desktop_;
    // Rows that failed in the current or last batch, with why, in the order they ended.
    std::vector<std::pair<int, std::string>> failedRows_;
    int followedRow_ = -1;  // the row the list scrolled to last during a batch or an add
    bool locked_ = false;
    bool stopConfirmed_ = false;  // the close box's question stands for Stop's
    bool shown_ = false;
    bool closeAfterAdding_ = false;  // the close box cancelled an add; closing follows it
};

}  // namespace vellasto
