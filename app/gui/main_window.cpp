/*
 * Runs the main window: builds its widgets and passes the user's actions to the objects that do
 * the work. A choice in a combo box goes into model_ and comes back to the widgets through
 * RefreshCombos, which raises no change signals. Converting goes through driver_, which calls back
 * into the BatchView methods near the end; locked_ is set while the controls are disabled for a
 * batch. Adding goes through adding_, whose callbacks move the list and the progress bar. The
 * constructor's order matters: working objects, widgets, handlers, then stored settings, with the
 * start format applied at the first show.
 */
#include "app/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "app/core/app_settings.h"
#include "app/core/background_adding.h"
#include "app/core/batch_summary.h"
#include "app/core/file_adding.h"
#include "app/core/file_names.h"
#include "app/core/list_texts.h"
#include "app/core/profile_format_choice.h"
#include "app/core/volume_levels.h"
#include "app/core/worker_batch_engine.h"
#include "app/core/worker_probe.h"
#include "app/core/worker_store_settings.h"
#include "app/gui/about_window.h"
#include "app/gui/batch_overview_bar.h"
#include "app/gui/dialog_start_folder.h"
#include "app/gui/dropped_files.h"
#include "app/gui/file_list_model.h"
#include "app/gui/help_window.h"
#include "app/gui/icons.h"
#include "app/gui/options_dialog.h"
#include "app/gui/qt_ui_dispatcher.h"
#include "app/gui/window_dialogs.h"
#include "codecs/codec_libraries.h"
#include "engine/ffmpeg_engine.h"
#include "profiles/format_list.h"

#ifdef VELLASTO_HAVE_PREVIEW
#include "preview/create_preview_panel.h"
#endif

namespace vellasto {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The help page installed beside the program: <prefix>/share/vellasto/help.html for
// <prefix>/bin/vellasto (the build tree has the same shape).
QString InstalledHelpFile() {
    return QFileInfo(Q(ExecutableFolder()) + "../share/vellasto/help.html").absoluteFilePath();
}

}  // namespace

std::string MissingLibraryName(const std::string& bindError) {
    // "Load libraray <file> error: ..." or "Load function <name>@<file> error: ...".
    for (const char* lead : {"Load libraray ", "Load function "}) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test.
        if (bindError.rfind(lead, 0) != 0) continue;
        const size_t end = bindError.find(" error:");
        if (end == std::string::npos) return {};
        std::string name = bindError.substr(std::strlen(lead), end - std::strlen(lead));
        if (const size_t at = name.rfind('@'); at != std::string::npos) name.erase(0, at + 1);
        return name;
    }
    return {};
}

// The codec libraries are bound before a window exists, so a failure ends in a message and
// nullptr, not in a half-built window. Moving the two pointers into the constructor leaves the
// objects where they are, so the dispatcher the engine was built with keeps its address.
std::unique_ptr<TForm1> TForm1::Create(const WindowServices& services) {
    auto dispatcher = std::make_unique<QtUiDispatcher>();
    auto engine = std::make_unique<TFFmpegEngine>(*dispatcher);
    // A binder given in the services replaces the loading from the default codec folder.
    const bool bound = services.BindLibraries ? services.BindLibraries(*engine)
                                              : engine->LoadLibraries(DefaultCodecFolder(), true);
    if (!bound) {
        // The message names the library; the loader's whole reason goes to standard error.
        const std::string error = engine->LastError();
        // Goes out before the message box, so the full reason can be read while the box is still
        // open.
        if (!error.empty()) std::fprintf(stderr, "vellasto: %s\n", error.c_str());
        const QString library = Q(MissingLibraryName(error));
        services.Dialogs->Information(nullptr, library.isEmpty()
                                                   ? QString(kMsgFilesMissing)
                                                   : QString(kMsgFilesMissing) + "\n\r" + library);
        return nullptr;
    }
    return std::unique_ptr<TForm1>(new TForm1(services, std::move(dispatcher), std::move(engine)));
}

TForm1::TForm1(const WindowServices& services, std::unique_ptr<QtUiDispatcher> dispatcher,
               std::unique_ptr<TFFmpegEngine> engine)
    : services_(services),
      dialogs_(*services.Dialogs),
      dispatcher_(std::move(dispatcher)),
      engine_(std::move(engine)) {
    // Starts with the stored limits. ApplyConversionSettings changes them later through SetLimits,
    // which is why the adapter is kept as a member even when the services bring an engine of their
    // own.
    engineAdapter_ = std::make_unique<WorkerBatchEngine>(ReadWorkerSettings(*services_.Store));
    formatChoice_ = std::make_unique<ProfileFormatChoice>(model_);
    // The driver is handed the list, the format choice, the dispatcher and this window as its
    // view, so those have to exist first. It exists before BuildWidgets, whose overview bar asks
    // it for the position.
    driver_ = std::make_unique<BatchDriver>(
        list_, services_.Engine ? *services_.Engine : static_cast<BatchEngine&>(*engineAdapter_),
        *formatChoice_, static_cast<BatchView&>(*this), *dispatcher_);
    actions_ = std::make_unique<FileListActions>(list_, *driver_, engine_->Probe());
    adding_ = std::make_unique<BackgroundAdding>(list_, *dispatcher_);
    desktop_ = ReadDesktopSettings(*services_.Store);

    // FormCreate.
    setWindowTitle(QStringLiteral("Vellasto"));
    setWindowIcon(ProgramIcon());
    BuildWidgets();
    BuildMenus();
    const int volume = desktop_.Volume.value_or(kVolumePositionDefault);
    // A stored position outside the slider's range gives the default volume; setValue() alone
    // would move it to the nearer end of the range.
    TrackBar1->setValue(volume >= kVolumePositionMin && volume <= kVolumePositionMax
                            ? volume
                            : kVolumePositionDefault);
    // Called by hand, because the slider's signal is not connected until ConnectHandlers. Label
    // and driver would otherwise have no volume until the slider is moved.
    TrackBar1Change(TrackBar1->value());
    model_.FillOutputFormatList();
    ComboOutputFormat->setMaxVisibleItems(kFormatListInitialLines);
    RefreshCombos();

    // The About window, then the options dialog, whose creation restores the settings.
    formAbout_ = new TFormAbout(
        desktop_.WebSite, desktop_.SupportMail,
        [this](const QString& url) { dialogs_.OpenUrl(url); }, this);
    form4_ = new TForm4(model_, this);
    // Needs the options dialog, whose signals and check box it connects. It comes before
    // LoadSettings, so a check box that changes there already reaches its handler.
    ConnectHandlers();
    LoadSettings();

#ifdef VELLASTO_HAVE_PREVIEW
    previewHost_->show();
    CreatePreviewPanel(*this, PreviewHost());
#endif

    // Resizable down to a size that fits a 1366x768 screen at 125 % (1093x614 points, less
    // the panel and the title bar); the file list takes what is more. The size of the last
    // run comes back when the screen still has room for it.
    adjustSize();
    // A stored size wins; otherwise the layout's own wish, raised to at least 860 by 620. A wish
    // of 800 by 700 becomes 860 by 700. Either one is then raised to the smallest size the layout
    // can take, and cut to the primary screen below.
    resize(desktop_.WindowSize.value_or(sizeHint().expandedTo(QSize(860, 620)))
               .expandedTo(minimumSizeHint()));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()));
    if (desktop_.WindowPosition) {
        // Only a place where the window can be seen and moved back.
        for (QScreen* screen : QGuiApplication::screens()) {
            // Tests a point 40 pixels right of and 20 below the stored corner. With a screen that
            // starts at (0, 0), a window stored at (-30, 0) gives (10, 20) and is put back; one at
            // (-50, 0) gives (-10, 20) and keeps the place it gets by default.
            if (screen->availableGeometry().contains(*desktop_.WindowPosition + QPoint(40, 20))) {
                move(*desktop_.WindowPosition);
                break;
            }
        }
    }
}

TForm1::~TForm1() {
    // The driver and the adding stop before the engine and the dispatcher go away, and the
    // view lets go of the list before the list goes (the widgets outlive the members).
    adding_.reset();
    driver_.reset();
    // Done while this window is still whole: the handler reads the selection and emits a signal of
    // this class, and neither may happen once destruction has moved on to the base classes.
    disconnect(ListView1->selectionModel(), nullptr, this, nullptr);
    ListView1->setModel(nullptr);
    // Deleted by hand, though it has a parent: Qt would delete it after the members are gone, and
    // its destructor still calls into list_ to remove the listener.
    delete listModel_;
    listModel_ = nullptr;
    engine_->ClearTasks();
}

// Creates the widgets and their layout, and pairs each combo box with its model. The action
// signals are connected later, in ConnectHandlers. The list model must be set here, because
// ConnectHandlers uses the selection model that setModel() creates.
void TForm1::BuildWidgets() {
    auto* central = new QWidget(this);
    setCentralWidget(central);

    ToolBar1 = addToolBar(QStringLiteral("Tools"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(32, 32));
    // Takes the tool bar out of the main window's own context menu, where the user could otherwise
    // hide it.
    ToolBar1->toggleViewAction()->setVisible(false);
    ButtonAddFile =
        ToolBar1->addAction(MakeToolIcon(ToolIcon::AddFile), QStringLiteral("Add File"));
    ButtonRemoveFile =
        ToolBar1->addAction(MakeToolIcon(ToolIcon::RemoveFile), QStringLiteral("Remove File"));
    ButtonClearAll =
        ToolBar1->addAction(MakeToolIcon(ToolIcon::ClearAll), QStringLiteral("Clear All "));
    ToolBar1->addSeparator();
    ButtonStopConvert = ToolBar1->addAction(MakeToolIcon(ToolIcon::Stop), QStringLiteral("Stop"));
    ButtonConvert = ToolBar1->addAction(MakeToolIcon(ToolIcon::Start), QStringLiteral("Start"));
    // Every tool button has a key (Remove's Delete works in the list; Add's Ctrl+O is the
    // menu item's).
    ButtonAddFile->setShortcut(QKeySequence(Qt::Key_Insert));
    ButtonClearAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    ButtonStopConvert->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    ButtonConvert->setShortcut(QKeySequence(Qt::Key_F5));
    ButtonAddFile->setToolTip(QStringLiteral("Add RealMedia files to the list (Insert, Ctrl+O)"));
    ButtonRemoveFile->setToolTip(QStringLiteral("Remove the selected file from the list (Delete)"));
    ButtonClearAll->setToolTip(
        QStringLiteral("Remove every file from the list (Ctrl+Shift+Delete)"));
    ButtonStopConvert->setToolTip(QStringLiteral("Stop the conversions (Shift+F5)"));
    ButtonConvert->setToolTip(QStringLiteral("Convert the checked files (F5)"));

    // Output folder and format.
    EditOutputFolder = new QLineEdit(central);
    // The folder changes through SetOutputFolderText alone, which also tells the driver; typing
    // into the box would get past that.
    EditOutputFolder->setReadOnly(true);
    ButtonBrowseForFolder = new QPushButton(MakeToolIcon(ToolIcon::Browse), QString(), central);
    ButtonBrowseForFolder->setToolTip(QStringLiteral("Choose the output folder"));
    ComboOutputFormat = new FormatComboBox(central);
    ComboOutputFormat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* outputGrid = new QGridLayout;
    outputGrid->addWidget(new QLabel(QStringLiteral("Output Folder :"), central), 0, 0);
    outputGrid->addWidget(EditOutputFolder, 0, 1);
    outputGrid->addWidget(ButtonBrowseForFolder, 0, 2);
    outputGrid->addWidget(new QLabel(QStringLiteral("Set Output Format :"), central), 1, 0);
    outputGrid->addWidget(ComboOutputFormat, 1, 1, 1, 2);
    outputGrid->setColumnStretch(1, 1);

    // The file list.
    listModel_ = new FileListModel(list_, this);
    ListView1 = new QTableView(central);
    ListView1->setModel(listModel_);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // SelectedRow relies on whole rows and a single selection: it takes the first selected row as
    // the one meant.
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setShowGrid(true);
    ListView1->setWordWrap(false);
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 6);
    ListView1->horizontalHeader()->setHighlightSections(false);
    // The columns keep their widths unless this font needs more for the caption or the
    // widest usual content (a duration must not be cut to "00:...:02").
    const QFontMetrics metrics = ListView1->fontMetrics();
    const QFontMetrics headerMetrics = ListView1->horizontalHeader()->fontMetrics();
    // One text per list column, in the column order: the loop below uses the same index for this
    // array and for kListColumns, so a new column needs an entry here too.
    const char* widestContent[] = {"",    "1920x1080", "29.97", "00:00:00",
                                   "MP4", "Loading",   "000000"};
    int listWidth = 0;
    for (size_t i = 0; i < kListColumns.size(); ++i) {
        // The largest of three widths, the measured ones with 14 pixels of margin. A set width of
        // 50 with a caption of 60 and content of 40 pixels gives 74.
        const int width = std::max({kListColumns[i].Width,
                                    headerMetrics.horizontalAdvance(kListColumns[i].Caption) + 14,
                                    metrics.horizontalAdvance(widestContent[i]) + 14});
        ListView1->setColumnWidth(static_cast<int>(i), width);
        listWidth += width;
    }
    // The name column takes the width the others leave, and a long path loses its folder
    // part first (the whole path is the name's tooltip).
    ListView1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView1->horizontalHeader()->setMinimumSectionSize(40);
    ListView1->setTextElideMode(Qt::ElideLeft);
    // Capped at 560, so that wide columns do not keep the window from being made narrower.
    ListView1->setMinimumSize(std::min(listWidth, 560), 120);
    ListView1->resize(listWidth + ListView1->verticalScrollBar()->sizeHint().width() + 4, 230);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list takes no drops itself, so a drag over it goes on to the window, which accepts drops
    // for its whole area.
    ListView1->setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);

    // Video settings.
    auto* videoGroup = new QGroupBox(QStringLiteral(" Video Settings "), central);
    ComboVideoQuality = new QComboBox(videoGroup);
    ComboVideoSize = new QComboBox(videoGroup);
    ComboVideoFramerate = new QComboBox(videoGroup);
    auto* videoGrid = new QGridLayout(videoGroup);
    videoGrid->addWidget(new QLabel(QStringLiteral("Video Quality : "), videoGroup), 0, 0);
    videoGrid->addWidget(ComboVideoQuality, 0, 1);
    videoGrid->addWidget(new QLabel(QStringLiteral("Video Size : "), videoGroup), 1, 0);
    videoGrid->addWidget(ComboVideoSize, 1, 1);
    videoGrid->addWidget(new QLabel(QStringLiteral("Video Framerate : "), videoGroup), 2, 0);
    videoGrid->addWidget(ComboVideoFramerate, 2, 1);
    videoGrid->setColumnStretch(1, 1);

    // Audio settings.
    auto* audioGroup = new QGroupBox(QStringLiteral(" Audio Settings "), central);
    ComboAudioQuality = new QComboBox(audioGroup);
    ComboAudioChannels = new QComboBox(audioGroup);
    TrackBar1 = new QSlider(Qt::Horizontal, audioGroup);
    TrackBar1->setRange(kVolumePositionMin, kVolumePositionMax);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    LabelVolume = new QLabel(audioGroup);
    // Room for the four characters of "200%" from the start, so the slider beside it does not
    // change its length as the label changes.
    LabelVolume->setMinimumWidth(
        LabelVolume->fontMetrics().horizontalAdvance(QStringLiteral("200%")) + 4);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(TrackBar1, 1);
    volumeRow->addWidget(LabelVolume);
    auto* audioGrid = new QGridLayout(audioGroup);
    audioGrid->addWidget(new QLabel(QStringLiteral("Audio Quality :"), audioGroup), 0, 0);
    audioGrid->addWidget(ComboAudioQuality, 0, 1);
    audioGrid->addWidget(new QLabel(QStringLiteral("Audio Channels :"), audioGroup), 1, 0);
    audioGrid->addWidget(ComboAudioChannels, 1, 1);
    audioGrid->addWidget(new QLabel(QStringLiteral("Volume : "), audioGroup), 2, 0);
    audioGrid->addLayout(volumeRow, 2, 1);
    audioGrid->setColumnStretch(1, 1);

    for (QComboBox* quality : {ComboVideoQuality, ComboAudioQuality}) {
        // eventFilter brings the quality hint up to date as the mouse enters the box, before the
        // tooltip is shown.
        quality->installEventFilter(this);
        quality->setToolTipDuration(kHintDurationMs);
    }

    // The preview pane's place, beside the settings.
    previewHost_ = new QWidget(central);
    previewHost_->setObjectName(QStringLiteral("PreviewHost"));
    // Stays hidden unless the constructor builds the preview panel, so the settings take the full
    // width without one.
    previewHost_->hide();

    // Progress and the small Stop.
    ProgressBar1 = new QProgressBar(central);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ButtonStopSmall = new QPushButton(QStringLiteral("Stop"), central);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(ProgressBar1, 1);
    progressRow->addWidget(ButtonStopSmall);

    auto* settingsColumn = new QVBoxLayout;
    auto* groups = new QHBoxLayout;
    groups->addWidget(videoGroup, 1);
    groups->addWidget(audioGroup, 1);
    settingsColumn->addLayout(groups);
    settingsColumn->addStretch();
    // The bar gets a function instead of a value, so that it can ask the driver for the current
    // position whenever it needs it.
    overview_ = new BatchOverviewBar([this] { return driver_->Position(); }, central);
    settingsColumn->addWidget(overview_);
    settingsColumn->addLayout(progressRow);
    auto* settingsArea = new QHBoxLayout;
    settingsArea->addLayout(settingsColumn, 1);
    settingsArea->addWidget(previewHost_);

    auto* layout = new QVBoxLayout(central);
    layout->addLayout(outputGrid);
    layout->addWidget(ListView1, 1);
    layout->addLayout(settingsArea);

    // Hidden selectors that the format, quality and options choices fill.
    ComboVideoCodec = new QComboBox(central);
    ComboVideoBitrate = new QComboBox(central);
    ComboAudioCodec = new QComboBox(central);
    ComboAudioBitrate = new QComboBox(central);
    ComboSamplingRate = new QComboBox(central);
    ComboAspectRatio = new QComboBox(central);
    ComboLetterBox = new QComboBox(central);
    for (QComboBox* hidden :
         {ComboVideoCodec, ComboVideoBitrate, ComboAudioCodec, ComboAudioBitrate, ComboSamplingRate,
          ComboAspectRatio, ComboLetterBox})
        hidden->hide();

    // A combo box follows its model only through an entry here, since RefreshCombos goes through
    // bindings_. Boxes and models are members or children of this window, so the references held
    // by the bindings stay good while it lives.
    const std::pair<QComboBox*, ComboModel*> pairs[] = {
        {ComboOutputFormat, &model_.ComboOutputFormat},
        {ComboVideoQuality, &model_.ComboVideoQuality},
        {ComboVideoSize, &model_.ComboVideoSize},
        {ComboVideoFramerate, &model_.ComboVideoFramerate},
        {ComboAudioQuality, &model_.ComboAudioQuality},
        {ComboAudioChannels, &model_.ComboAudioChannels},
        {ComboVideoCodec, &model_.ComboVideoCodec},
        {ComboVideoBitrate, &model_.ComboVideoBitrate},
        {ComboAudioCodec, &model_.ComboAudioCodec},
        {ComboAudioBitrate, &model_.ComboAudioBitrate},
        {ComboSamplingRate, &model_.ComboSamplingRate},
        {ComboAspectRatio, &model_.ComboAspectRatio},
        {ComboLetterBox, &model_.ComboLetterBox},
    };
    for (const auto& [box, combo] : pairs)
        bindings_.push_back(std::make_unique<ComboBinding>(*box, *combo));

    // Status bar: three panels, 150, 300 and 50 pixels wide.
    const int widths[] = {150, 300, 50};
    for (int i = 0; i < 3; ++i) {
        statusPanels_[static_cast<size_t>(i)] = new QLabel(this);
        statusPanels_[static_cast<size_t>(i)]->setFixedWidth(widths[i]);
        statusPanels_[static_cast<size_t>(i)]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // The last panel gets the stretch factor, the first two keep to the left.
        statusBar()->addWidget(statusPanels_[static_cast<size_t>(i)], i == 2 ? 1 : 0);
    }
    statusBar()->setSizeGripEnabled(false);
    statusPanels_[0]->setText(QStringLiteral("Ready"));
    // Nothing runs yet. DisableControls turns the two Stop buttons on and BatchEnded turns them
    // off.
    SetStopEnabled(false);
}

// Builds the menu bar, the list's context menu and the keys that are not tied to an action. Such a
// key is not switched off by DisableControls, so its handler, or a function it calls, has to test
// for a running batch itself.
void TForm1::BuildMenus() {
    File1 = menuBar()->addMenu(QStringLiteral("&File"));
    AddFiles1 = File1->addAction(QStringLiteral("&Add Files"));
    AddFiles1->setShortcut(QKeySequence::Open);
    File1->addSeparator();
    Convert1 = File1->addAction(QStringLiteral("&Convert"));
    File1->addSeparator();
    Exit1 = File1->addAction(QStringLiteral("E&xit"));

    Options1 = menuBar()->addMenu(QStringLiteral("&Options"));
    SetGeneralOptions1 = Options1->addAction(QStringLiteral("&Set Options"));

    Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
    OpenHelpFile1 = Help1->addAction(QStringLiteral("Open &Help File"));
    OpenHelpFile1->setShortcut(QKeySequence::HelpContents);
    Help1->addSeparator();
    VisitOurWebsite1 = Help1->addAction(QStringLiteral("&Visit Quorva Software Website"));
    Help1->addSeparator();
    About1 = Help1->addAction(QStringLiteral("About"));

    PopupMenu1 = new QMenu(this);
    CheckAllItems1 = PopupMenu1->addAction(QStringLiteral("Check All Items"));
    UncheckAllItems1 = PopupMenu1->addAction(QStringLiteral("Uncheck All Items"));
    PopupMenu1->addSeparator();
    DeleteSelectedItem1 = PopupMenu1->addAction(QStringLiteral("Remove Selected Item"));
    ClearAllItems1 = PopupMenu1->addAction(QStringLiteral("Clear All Items"));
    PopupMenu1->addSeparator();
    PlaySelectedFile1 = PopupMenu1->addAction(QStringLiteral("Play Selected File"));

    // F10 opens the menu bar's first menu; Shift+F10 (and the Menu key, which the list
    // turns into a context menu request itself) the list's menu at the selected row.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        // The File menu is disabled during a batch, and F10 then does nothing.
        if (File1->menuAction()->isEnabled()) menuBar()->setActiveAction(File1->menuAction());
    });
    auto* listMenuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), ListView1);
    // Works only while the list itself has the keyboard focus, so the key is free elsewhere.
    listMenuKey->setContext(Qt::WidgetShortcut);
    connect(listMenuKey, &QShortcut::activated, this, [this] {
        const int row = SelectedRow();
        // visualRect() gives viewport coordinates, the kind ShowListMenu expects. With no row
        // selected, the one-pixel rectangle has its centre at (0, 0), so the menu opens at the top
        // left corner.
        const QRect rect =
            row >= 0 ? ListView1->visualRect(listModel_->index(row, 0)) : QRect(0, 0, 1, 1);
        ShowListMenu(rect.center());
    });

    // The Delete key removes the selected row.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, ListView1);
    // Limited to the focused list, so that Delete pressed in another widget does not remove a
    // file.
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        if (!locked_) DeleteSelectedItem1Click();
    });
}

// Most actions have two ways in, a tool button and a menu item, and both lead to the same handler,
// so a rule put into the handler holds for both. It runs once, after all the widgets, the menus
// and the options dialog have been made.
void TForm1::ConnectHandlers() {
    connect(ButtonAddFile, &QAction::triggered, this, [this] { ButtonAddFileClick(); });
    connect(AddFiles1, &QAction::triggered, this, [this] { ButtonAddFileClick(); });
    connect(ButtonRemoveFile, &QAction::triggered, this, [this] { DeleteSelectedItem1Click(); });
    connect(DeleteSelectedItem1, &QAction::triggered, this, [this] { DeleteSelectedItem1Click(); });
    connect(ButtonClearAll, &QAction::triggered, this, [this] { ClearAllItems1Click(); });
    connect(ClearAllItems1, &QAction::triggered, this, [this] { ClearAllItems1Click(); });
    connect(CheckAllItems1, &QAction::triggered, this, [this] { CheckAllItems1Click(); });
    connect(UncheckAllItems1, &QAction::triggered, this, [this] { UncheckAllItems1Click(); });
    connect(ButtonConvert, &QAction::triggered, this, [this] { ButtonConvertClick(); });
    connect(Convert1, &QAction::triggered, this, [this] { ButtonConvertClick(); });
    connect(ButtonStopConvert, &QAction::triggered, this, [this] { ButtonStopConvertClick(); });
    connect(ButtonStopSmall, &QPushButton::clicked, this, [this] { ButtonStopSmallClick(); });
    connect(ButtonBrowseForFolder, &QPushButton::clicked, this,
            [this] { ButtonBrowseForFolderClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(SetGeneralOptions1, &QAction::triggered, this, [this] { SetGeneralOptions1Click(); });
    connect(OpenHelpFile1, &QAction::triggered, this, [this] { OpenHelpFile1Click(); });
    connect(VisitOurWebsite1, &QAction::triggered, this, [this] { VisitOurWebsite1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowListMenu(position); });
    // The selection model belongs to the model now set; a later setModel() would bring a new one,
    // without this connection.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit RowSelected(SelectedRow()); });

    // This comes from the user's choice and not from RefreshCombos, whose bindings block the box's
    // signals; without that, the handler would set itself off again.
    connect(ComboOutputFormat, &QComboBox::currentIndexChanged, this,
            [this](int index) { ComboOutputFormatChange(index); });
    // Asked at each opening, so a new depth from the options dialog counts the next time the list
    // opens.
    ComboOutputFormat->SetDropDownLines([this] { return form4_->DropDownItems(); });
    // A quality goes through its own select function and not through a plain SetItemIndex, as the
    // combos below do, because it also decides other selectors. RefreshCombos then shows whatever
    // the model settled on.
    connect(ComboVideoQuality, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.SelectVideoQuality(index);
        RefreshCombos();
    });
    connect(ComboAudioQuality, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.SelectAudioQuality(index);
        RefreshCombos();
    });
    const std::pair<QComboBox*, ComboModel*> plain[] = {
        {ComboVideoSize, &model_.ComboVideoSize},
        {ComboVideoFramerate, &model_.ComboVideoFramerate},
        {ComboAudioChannels, &model_.ComboAudioChannels},
    };
    for (const auto& [box, combo] : plain) {
        // A plain pointer to capture: the loop's bindings end with each turn, while the model it
        // points to is a member and stays.
        ComboModel* target = combo;
        connect(box, &QComboBox::currentIndexChanged, this, [this, target](int index) {
            target->SetItemIndex(index);
            RefreshCombos();
        });
    }
    connect(TrackBar1, &QSlider::valueChanged, this,
            [this](int position) { TrackBar1Change(position); });

    connect(form4_, &TForm4::ModelChanged, this, [this] { RefreshCombos(); });
    connect(form4_, &TForm4::DropDownItemsChanged, this,
            [this](int lines) { ComboOutputFormat->setMaxVisibleItems(lines); });
    connect(form4_, &TForm4::ConversionSettingsChanged, this,
            [this] { ApplyConversionSettings(); });
    connect(overview_, &BatchOverviewBar::PauseRequested, this, [this] { PauseBatchClick(); });
    connect(overview_, &BatchOverviewBar::ResumeRequested, this, [this] { ResumeBatchClick(); });
    connect(overview_, &BatchOverviewBar::OpenOutputFolderRequested, this,
            [this] { OpenOutputFolderClick(); });
    connect(overview_, &BatchOverviewBar::CancelAddingRequested, this,
            [this] { CancelAddingClick(); });
    // Passed on at once, unlike the folder, which ButtonConvertClick hands over again at each
    // start.
    connect(form4_->CheckBoxOverWrite, &QCheckBox::toggled, this,
            [this](bool on) { driver_->SetOverwrite(on); });
}

// LoadSettings: run when the options dialog is created. A saved format index that names a
// separator line is ignored like any other index that names no format: restoring it would
// leave the output extension empty.
void TForm1::LoadSettings() {
    AppSettings settings;
    // The qualified name is needed, because the member function of the same name hides the free
    // one.
    vellasto::LoadSettings(*services_.Store, settings);
    SetOutputFolderText(Q(settings.OutputFolder));
    // The test covers three cases: a negative index, one past the end of a format list that has
    // become shorter, and a separator line. In each of them the model keeps the format it had.
    if (settings.ComboOutputFormat >= 0 &&
        settings.ComboOutputFormat < static_cast<int>(FormatListLines.size()) &&
        !IsSeparatorLine(FormatListLines[static_cast<size_t>(settings.ComboOutputFormat)]))
        model_.ComboOutputFormat.SetItemIndex(settings.ComboOutputFormat);
    form4_->CheckBoxOverWrite->setChecked(settings.Overwrite);
    // Set directly as well, because toggled() is not raised when the box already has the stored
    // state, and the driver would then not hear of it.
    driver_->SetOverwrite(settings.Overwrite);
    form4_->SetDropDownItems(settings.DropDownItems);
    model_.ComboLetterBox.SetItemIndex(settings.LetterBox);
    model_.ComboVideoQuality.SetItemIndex(settings.VideoQuality);
    model_.ComboAudioQuality.SetItemIndex(settings.AudioQuality);
    // The changes above went into the model only; this brings them to the widgets.
    RefreshCombos();
    LoadConversionSettings();
}

// Fills the options dialog and sets the driver's number of simultaneous conversions. The memory
// limit is stored in bytes and shown in units of 2^20 bytes: 536870912 >> 20 is 512. The engine
// adapter is left alone, as the constructor built it from the same stored limits.
void TForm1::LoadConversionSettings() {
    const WorkerSettings workers = ReadWorkerSettings(*services_.Store);
    const int simultaneous = ReadSimultaneousConversions(*services_.Store);
    form4_->SetConversionSettings(simultaneous, workers.StallTimeoutSeconds,
                                  static_cast<int>(workers.MemoryLimit >> 20));
    driver_->SetConcurrency(simultaneous);
}

// The dialog's values go to the store first and are then read back, so the running objects work
// with exactly the values that the next start will read.
void TForm1::ApplyConversionSettings() {
    WorkerSettings workers;
    workers.StallTimeoutSeconds = form4_->SpinStallTimeout->value();
    // Widened to 64 bits before the shift: 2048 << 20 is 2147483648, one more than a 32-bit int
    // can hold.
    workers.MemoryLimit = int64_t{form4_->SpinWorkerMemory->value()} << 20;
    WriteWorkerSettings(*services_.Store, workers);
    WriteSimultaneousConversions(*services_.Store, form4_->SpinSimultaneous->value());
    // As stored: out-of-range values are clamped there.
    workers = ReadWorkerSettings(*services_.Store);
    engineAdapter_->SetLimits(workers.StallTimeoutSeconds, workers.MemoryLimit);
    driver_->SetConcurrency(ReadSimultaneousConversions(*services_.Store));
}

// Collects the settings from the places that own them: the folder from its box, the indexes from
// the models, the rest from the options dialog and the window. The two addresses and the last add
// folder are already in desktop_ and are written back with it.
void TForm1::SaveSettings() {
    AppSettings settings;
    settings.OutputFolder = EditOutputFolder->text().toStdString();
    settings.ComboOutputFormat = model_.ComboOutputFormat.ItemIndex();
    settings.Overwrite = form4_->CheckBoxOverWrite->isChecked();
    settings.DropDownItems = form4_->DropDownItems();
    settings.LetterBox = model_.ComboLetterBox.ItemIndex();
    settings.VideoQuality = model_.ComboVideoQuality.ItemIndex();
    settings.AudioQuality = model_.ComboAudioQuality.ItemIndex();
    desktop_.WindowPosition = pos();
    desktop_.WindowSize = size();
    // Size and frame rate are kept as texts and not as indexes, and FormShow looks for those texts
    // in the lists the restored format offers.
    desktop_.VideoSize = Q(model_.ComboVideoSize.Text());
    desktop_.VideoFramerate = Q(model_.ComboVideoFramerate.Text());
    desktop_.Volume = TrackBar1->value();
    // Has to come before the program settings, because it writes without flushing and relies on
    // the save after it.
    WriteDesktopSettings(*services_.Store, desktop_);
    vellasto::SaveSettings(*services_.Store, settings);  // an unwritable store is not reported
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Qt sends a show event again when a hidden window comes back; the start format must not
    // replace the user's choice then.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// The last part of starting up, run inside the first show(). main() adds the command line's files
// after show(), so those rows already get the output extension of the restored format.
void TForm1::FormShow() {
    // Comes first: it settles the output extension used on the next line and which size and frame
    // rate choices are enabled below.
    model_.ApplyStartupFormat();
    actions_->OutputFormatChanged(model_.OutputExt());
    ComboOutputFormat->setMaxVisibleItems(form4_->DropDownItems());
    // The size and frame rate chosen last, where the restored format offers them.
    if (model_.ComboVideoSize.Enabled())
        model_.ComboVideoSize.SelectText(desktop_.VideoSize.toStdString());
    if (model_.ComboVideoFramerate.Enabled())
        model_.ComboVideoFramerate.SelectText(desktop_.VideoFramerate.toStdString());
    RefreshCombos();
    // Once, over the shown window: the user's settings are not silently gone.
    const std::string kept = services_.Store->KeptBadFile();
    if (!kept.empty())
        QTimer::singleShot(0, this, [this, file = Q(kept)] {
            dialogs_.Information(this, QString(kMsgSettingsFileKept).arg(file));
        });
}

// Goes through the reasons to stay open, one by one: files being added, a busy list, a running
// batch the user does not want to stop, and finally the driver's own objection. The settings are
// saved only after the last of them, so a refused close writes nothing.
void TForm1::closeEvent(QCloseEvent* event) {
    // Files being added are cancelled first; the window closes when the adding has ended.
    if (adding_->Running()) {
        // Remembered for the callback at the end of the adding, which calls close() again; that
        // second call gets past this test.
        closeAfterAdding_ = true;
        adding_->Cancel();
        event->ignore();
        return;
    }
    // Not while the list is being filled otherwise, nor while a batch runs: between two rows
    // Converting is clear, but closing then would drop the rest of the batch.
    if (list_.AddFilesBusy()) {
        event->ignore();
        return;
    }
    if (BatchActive()) {
        // Yes stops the batch as Stop does (the running file ends as a stopped one), then
        // quits. The question holds the batch's events, so no row starts under it.
        bool quit = false;
        {
            // Ends with the inner block, so the events held back during the question are free
            // again before the batch is stopped.
            QtUiDispatcher::HoldScope hold(*dispatcher_);
            quit = dialogs_.Confirmation(this, QString(kMsgStopAndQuit));
        }
        if (!quit) {
            event->ignore();
            return;
        }
        // AskConfirmation answers yes while this is set. Without it, stopping could put a second
        // question to a user who has just agreed. It is cleared straight after, so that a later
        // press of Stop asks again.
        stopConfirmed_ = true;
        driver_->ButtonStopConvertClick();
        stopConfirmed_ = false;
    }
    // The driver has the last word, also after a confirmed stop.
    if (!driver_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Saved while the dialogs and widgets the values are read from still exist.
    SaveSettings();
    form4_->hide();
    emit WindowClosing();
    event->accept();
}

// Works out the quality hint when it is needed: on entering the box, and again just before its
// tooltip is shown. The filter sees the event before the box does, so RefreshCombos has set the
// new tooltip in time. The event is passed on, not used up.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::ToolTip) {
        if (watched == ComboVideoQuality) {
            model_.ComboVideoQualityMouseEnter();
            RefreshCombos();
        } else if (watched == ComboAudioQuality) {
            model_.ComboAudioQualityMouseEnter();
            RefreshCombos();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // The cursor shows a refused drop from the start. Dropping is checked once more in AddFiles
    // and RunAddFiles, since the state can change while the drag is under way.
    if (event->mimeData()->hasUrls() && !locked_ && !list_.AddFilesBusy() && !BatchActive())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    // Folders are searched here, on the window's own thread; reading the files' details is then
    // left to the adding job.
    const std::vector<std::string> files = DroppedRealMediaFiles(event->mimeData()->urls());
    event->acceptProposedAction();
    AddFiles(files);
}

// --- Preview seam.

bool TForm1::BatchActive() const {
    // Either answer is enough. Handlers use this and not Converting alone, because Converting is
    // clear for a moment between two rows of a batch.
    return driver_->BatchActive() || driver_->TasksRunning();
}

bool TForm1::CheckOutputFolder() {
    // Hands over the text shown in the box first, so the check is about the folder the user sees.
    driver_->SetOutputFolder(EditOutputFolder->text().toStdString());
    return driver_->CheckOutputFolder();
}

QString TForm1::OutputFolderText() const {
    return EditOutputFolder->text();
}

// Gives -1 when nothing is selected, and callers test for that before using it as an index.
int TForm1::SelectedRow() const {
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString TForm1::RowFileName(int row) const {
    // Callers may hold a row number from before a removal, so an index outside the list gives an
    // empty name instead of reading past the end.
    if (row < 0 || row >= list_.Count()) return {};
    return Q(list_.Row(row).Caption);
}

QWidget* TForm1::PreviewHost() {
    return previewHost_;
}

QAction* TForm1::PlaySelectedFileAction() {
    return PlaySelectedFile1;
}

QString TForm1::StatusText(int panel) const {
    if (panel < 0 || panel > 2) return {};
    return statusPanels_[static_cast<size_t>(panel)]->text();
}

// --- Handlers.

void TForm1::ButtonAddFileClick() {
    StopPreview();
    // Between two rows Converting is clear, but adding would clear the batch's tasks.
    if (BatchActive()) return;
    // The dialog is opened inside the callback, which RunAddFiles calls only after its own checks;
    // the user is not asked for files that could not be added.
    RunAddFiles([this] {
        std::vector<std::string> files;
        const QStringList chosen =
            dialogs_.ChooseFiles(this, QString(kOpenDialogFilter), DialogStartFolder());
        for (const QString& file : chosen) files.push_back(file.toStdString());
        // The folder of the first chosen file becomes a candidate for the next dialog and is
        // written to the store by SaveSettings. A cancelled dialog leaves the old one.
        if (!chosen.isEmpty()) desktop_.AddFolder = QFileInfo(chosen.first()).absolutePath();
        return files;
    });
}

void TForm1::AddFiles(const std::vector<std::string>& files) {
    // Tested before the preview is stopped, so an empty or refused drop does not interrupt what is
    // playing.
    if (files.empty() || BatchActive()) return;
    StopPreview();
    RunAddFiles([files] { return files; });
}

// The common path of the file dialog, drops and the command line. It returns as soon as the job is
// started; rows and progress come in later through the callbacks. Both progress and end are
// reported to this object, which is why the destructor ends adding_ before anything else.
void TForm1::RunAddFiles(const std::function<std::vector<std::string>()>& chooseFiles) {
    // One add at a time, and none while a batch converts (it would clear the batch's tasks).
    if (list_.AddFilesBusy() || adding_->Running() || driver_->Converting()) return;
    // -1 means no row is being followed, so the first added row is scrolled to wherever the list
    // stands now.
    followedRow_ = -1;
    std::vector<std::string> files = chooseFiles();
    if (files.empty()) return;
    // The engine's tasks of an earlier batch go; the rows keep their outcomes.
    driver_->ClearTasks();
    // A probe server of the job's own, with the limits as they are now; it is used and ended
    // on the job's thread.
    auto prober = std::make_shared<WorkerProber>(ReadWorkerSettings(*services_.Store));
    // Counted before the files are moved into the job, which leaves the vector without a usable
    // size.
    const int total = static_cast<int>(files.size());
    overview_->AddingStarted(total);
    // The probe callback shares ownership of the prober, so it lives as long as the job holds the
    // callback. The output extension is taken now, as a value, for the rows this job adds.
    adding_->Start(
        std::move(files), model_.OutputExt(),
        [prober](const std::string& path, const std::atomic<bool>& cancel) {
            return prober->Probe(path, &cancel);
        },
        [this](int done, int all) {
            // New rows go to the end, so the last index is the newest one. The list scrolls along
            // only while the user has not moved away from it.
            ScrollRowIntoView(list_.Count() - 1);
            overview_->AddingProgress(done, all);
            // Whole percent, rounded down: 3 of 8 files gives 37. The max() keeps a total of 0
            // from dividing by zero.
            SetProgressBar(done * 100 / std::max(all, 1));
        },
        [this](int, bool) {
            overview_->AddingEnded();
            SetProgressBar(0);
            // Set by closeEvent when it had to cancel this job first. Cleared before close(), so
            // that it cannot carry over to a later job if that close is refused.
            if (closeAfterAdding_) {
                closeAfterAdding_ = false;
                close();
            }
        });
}

void TForm1::CancelAddingClick() {
    // This is just a request. The bar and the overview are reset by the job's end callback, and
    // rows already added stay in the list.
    adding_->Cancel();
}

// Compares counts because the action may leave the list unchanged; listeners hear about a removal
// only when rows really went.
void TForm1::EmitRowsRemovedIfFewer(int before) {
    if (list_.Count() < before) emit RowsRemoved();
}

void TForm1::DeleteSelectedItem1Click() {
    const int row = SelectedRow();
    if (row < 0) return;
    // Taken before the action, as the comparison afterwards needs the old number.
    const int before = list_.Count();
    actions_->DeleteSelectedItem(row);
    EmitRowsRemovedIfFewer(before);
}

void TForm1::ClearAllItems1Click() {
    const int before = list_.Count();
    actions_->ClearAllItems();
    EmitRowsRemovedIfFewer(before);
}

void TForm1::CheckAllItems1Click() {
    actions_->CheckAllItems();
}

void TForm1::UncheckAllItems1Click() {
    actions_->UncheckAllItems();
}

void TForm1::ButtonConvertClick() {
    // A new batch collects its own failures; left in place, the old ones would turn up in its
    // summary with row numbers that may no longer fit.
    failedRows_.clear();
    const QString folderBefore = EditOutputFolder->text();
    driver_->SetOutputFolder(folderBefore.toStdString());
    // May come back without a batch, for instance after asking for a folder through
    // BrowseForFolder, which changes the text of the box. The comparison with folderBefore below
    // recognises that case, and the second call then finds the folder in place.
    driver_->ButtonConvertClick();
    // A folder chosen at Start's prompt starts the batch at once.
    if (!BatchActive() && EditOutputFolder->text() != folderBefore && list_.Count() > 0 &&
        QFileInfo(EditOutputFolder->text()).isDir())
        driver_->ButtonConvertClick();
    // The list starts at the batch's first row and follows from there.
    if (BatchActive()) {
        overview_->BatchStarted();
        followedRow_ = -1;
        // The loop ends at the first checked row, because ScrollRowIntoView sets followedRow_.
        // With rows 0 and 1 unticked and row 2 ticked, the list starts at row 2.
        for (int row = 0; row < list_.Count() && followedRow_ < 0; ++row)
            if (list_.Row(row).Checked) ScrollRowIntoView(row);
    }
}

void TForm1::ButtonStopConvertClick() {
    driver_->ButtonStopConvertClick();
}

void TForm1::ButtonStopSmallClick() {
    driver_->ButtonStopSmallClick();
}

void TForm1::PauseBatchClick() {
    driver_->PauseBatch();
    // Shows the state the driver reports, not the one asked for, so the button stays right when
    // the driver does not pause.
    overview_->SetPaused(driver_->Paused());
}

void TForm1::ResumeBatchClick() {
    driver_->ResumeBatch();
    overview_->SetPaused(driver_->Paused());
}

void TForm1::OpenOutputFolderClick() {
    // Made absolute so that both the test and the message name the full path, whatever folder the
    // program was started from.
    const QString folder = QFileInfo(EditOutputFolder->text()).absoluteFilePath();
    if (!QFileInfo(folder).isDir() || !dialogs_.OpenUrl(folder))
        dialogs_.Information(
            this, QStringLiteral("The output folder \"%1\" cannot be opened.").arg(folder));
}

void TForm1::ButtonBrowseForFolderClick() {
    // Between two rows Converting is clear, but the batch still reads the folder.
    if (BatchActive()) return;
    // The driver is asked, not the dialog directly; a folder picked through BrowseForFolder
    // reaches the box and the driver together.
    driver_->ChooseOutputFolder();
}

void TForm1::Exit1Click() {
    // Inside the adding loop the list is still being filled; leaving now would destroy it
    // under the loop.
    if (list_.AddFilesBusy()) return;
    // As the close box: the settings are saved, the preview stops.
    if (!close()) return;
    // Reached only when close() was accepted, so the settings have been written by now. The
    // services can put their own function in place of leaving the event loop.
    if (services_.ExitApplication)
        services_.ExitApplication();
    else
        QCoreApplication::exit(0);
}

void TForm1::SetGeneralOptions1Click() {
    // The dialog may have been hidden for some time, so its controls are brought up to the model
    // before it appears.
    form4_->Refresh(locked_);
    form4_->ShowCentred();
}

void TForm1::OpenHelpFile1Click() {
    // A path given in the services takes precedence over the page installed with the program.
    const QString help = services_.HelpFile.isEmpty() ? InstalledHelpFile() : services_.HelpFile;
    OpenHelpPage(this, dialogs_, help);
}

void TForm1::VisitOurWebsite1Click() {
    dialogs_.OpenUrl(desktop_.WebSite);
}

void TForm1::About1Click() {
    formAbout_->Centre();
    dialogs_.ShowModal(*formAbout_);
}

void TForm1::ComboOutputFormatChange(int index) {
    // The index is stored first, since ComboOutputFormatChange reads the choice from the model.
    model_.ComboOutputFormat.SetItemIndex(index);
    if (model_.ComboOutputFormatChange()) {
        // The rows carry the output extension, so they have to hear of the new one. When the model
        // reports no change, they keep the extension they have.
        actions_->OutputFormatChanged(model_.OutputExt());
        ComboOutputFormat->setMaxVisibleItems(form4_->DropDownItems());
    }
    // Runs in both cases, so the boxes show what the model made of the choice.
    RefreshCombos();
}

// One table entry gives both the label and the volume for the driver, so the text on screen cannot
// drift from the value used. The position must lie within the slider's range; the constructor
// checks the stored one for that.
void TForm1::TrackBar1Change(int position) {
    const VolumeLevel& level = VolumeLevelAt(position);
    LabelVolume->setText(QString(level.Label));
    driver_->SetOutputVolume(level.OutputVolume);
}

// The one way from the model to the widgets; call it after each change to model_ or locked_.
// Frequent calls cost little, because a binding whose model has an unchanged revision sets just
// the enabled state.
void TForm1::RefreshCombos() {
    for (auto& binding : bindings_) binding->Refresh(locked_);
    // The constructor calls this before the options dialog exists, hence the test.
    if (form4_) form4_->Refresh(locked_);
}

QString TForm1::DialogStartFolder() const {
    // Qualified, because this member function hides the free function of the same name.
    return vellasto::DialogStartFolder(EditOutputFolder->text(), desktop_.AddFolder);
}

// Keeps the box, its tooltip and the driver's folder in step; a change of folder that goes past
// this function would leave them apart. The tooltip shows a path too long for the box.
void TForm1::SetOutputFolderText(const QString& folder) {
    EditOutputFolder->setText(folder);
    EditOutputFolder->setToolTip(folder);
    driver_->SetOutputFolder(folder.toStdString());
}

void TForm1::ShowListMenu(const QPoint& position) {
    // While a batch runs the menu does not pop up.
    if (locked_) return;
    // The position counts from the viewport, which begins below the header; mapping from the list
    // widget itself would open the menu too high.
    PopupMenu1->popup(ListView1->viewport()->mapToGlobal(position));
}

// --- BatchView.

// The list follows the running (or last added) row only while the row it followed last is
// still in view: once the user has scrolled away it stays where the user put it, and
// following resumes when that row is scrolled back into view.
void TForm1::ScrollRowIntoView(int row) {
    if (row < 0 || row >= listModel_->rowCount()) return;
    if (followedRow_ >= 0 && followedRow_ < listModel_->rowCount()) {
        // A row scrolled out of view has a rectangle outside the viewport. Say row 4 is followed
        // and the user scrolls it away: the call for row 5 returns here and followedRow_ stays 4.
        // Once row 4 is visible again, the next call scrolls on.
        const QRect followed = ListView1->visualRect(listModel_->index(followedRow_, 0));
        if (!ListView1->viewport()->rect().intersects(followed)) return;
    }
    followedRow_ = row;
    ListView1->scrollTo(listModel_->index(row, 0));
}

void TForm1::SetStatusText(int panel, const std::string& text) {
    // A panel number outside 0 to 2 is ignored, as the array has three entries.
    if (panel >= 0 && panel <= 2) statusPanels_[static_cast<size_t>(panel)]->setText(Q(text));
}

void TForm1::SetProgressBar(int position) {
    // Values outside the range are clamped, because QProgressBar ignores a value beyond its limits
    // and would keep showing the old one.
    ProgressBar1->setValue(std::clamp(position, 0, 100));
}

void TForm1::ShowInformation(const std::string& text) {
    dialogs_.Information(this, Q(text));
}

bool TForm1::AskConfirmation(const std::string& text) {
    // Closing the window has asked already.
    if (stopConfirmed_) return true;
    // The question waits in a nested event loop: events of the paused task and the timer
    // wait with it, so no row starts and the batch does not end under the open question.
    QtUiDispatcher::HoldScope hold(*dispatcher_);
    // The hold ends when the function returns, after the answer is known.
    return dialogs_.Confirmation(this, Q(text));
}

// Returns nullopt when the dialog is cancelled and leaves the folder as it was. A chosen folder is
// stored before the return, so the box and the driver have it by the time the caller goes on.
std::optional<std::string> TForm1::BrowseForFolder(const std::string& headline) {
    const auto folder = dialogs_.ChooseFolder(this, Q(headline), DialogStartFolder());
    if (!folder) return std::nullopt;
    SetOutputFolderText(*folder);
    return folder->toStdString();
}

// The tool button and the small button by the progress bar are switched together, so the two
// cannot disagree.
void TForm1::SetStopEnabled(bool enabled) {
    ButtonStopConvert->setEnabled(enabled);
    ButtonStopSmall->setEnabled(enabled);
}

void TForm1::BatchEnded(bool /*stopped*/) {
    SetStopEnabled(false);
    // The tally is read here, when the batch is over, so the overview shows the final numbers.
    overview_->BatchEnded(Q(BatchSummaryText(driver_->Tally())));
}

void TForm1::DisableControls() {
    // Set first, because RefreshCombos below passes it on to the combo boxes and the options
    // dialog. The shortcut and menu handlers test it as well, as disabling the actions does not
    // reach them.
    locked_ = true;
    SetStopEnabled(true);
    // The menu items go with their menus, so their shortcuts are off too.
    for (QAction* action :
         {ButtonAddFile, ButtonRemoveFile, ButtonClearAll, ButtonConvert, AddFiles1, Convert1,
          Exit1, SetGeneralOptions1, OpenHelpFile1, VisitOurWebsite1, About1})
        action->setEnabled(false);
    TrackBar1->setEnabled(false);
    for (QMenu* menu : {File1, Options1, Help1}) menu->menuAction()->setEnabled(false);
    RefreshCombos();
    emit BatchRunningChanged(true);
}

// Undoes DisableControls; an action added to one of the two lists belongs in the other as well.
// The Stop buttons are missing here because BatchEnded switches them off.
void TForm1::EnableControls() {
    locked_ = false;
    for (QAction* action :
         {ButtonAddFile, ButtonRemoveFile, ButtonClearAll, ButtonConvert, AddFiles1, Convert1,
          Exit1, SetGeneralOptions1, OpenHelpFile1, VisitOurWebsite1, About1})
        action->setEnabled(true);
    TrackBar1->setEnabled(true);
    for (QMenu* menu : {File1, Options1, Help1}) menu->menuAction()->setEnabled(true);
    // Brings the video controls back to what the current format allows, before RefreshCombos shows
    // them; a format may leave some of them disabled even without a batch.
    model_.UpdateVideoControlsForFormat();
    RefreshCombos();
    emit BatchRunningChanged(false);
}

// A converted row is unticked as it ends, so the next Start converts only what is left (the
// rest of a stopped batch, the rows that failed) and never writes a second copy beside a
// finished output; ticking it again converts it again.
void TForm1::RowFinished(int row, const std::string& status, const std::string& reason) {
    // Kept until the next Start, for the list of reasons in ShowBatchSummary. Rows can finish out
    // of order, so the entries are in order of ending, not of row.
    if (status == kStatusFail) failedRows_.emplace_back(row, reason);
    // Failed rows keep their tick, as do rows with other outcomes. The range is checked before the
    // row number is used as an index.
    if ((status == kStatusDone || status == kStatusSkip) && row >= 0 && row < list_.Count())
        list_.SetChecked(row, false);
}

// A batch with failures says how many, shows the first failed row and lists every reason
// behind the message's details.
void TForm1::ShowBatchSummary(const BatchTally& tally) {
    const QString text = Q(BatchSummaryText(tally));
    if (failedRows_.empty()) {
        dialogs_.Information(this, text);
        return;
    }
    // Pairs compare by row number first, so this is the topmost failed row, even if a lower one
    // failed earlier. The vector is known not to be empty at this point.
    auto first = std::min_element(failedRows_.begin(), failedRows_.end());
    // The list may have become shorter since the row failed; the message is then shown without
    // selecting a row.
    if (first->first >= 0 && first->first < list_.Count()) {
        ListView1->selectRow(first->first);
        ListView1->scrollTo(listModel_->index(first->first, 0));
    }
    QStringList details;
    for (const auto& [row, reason] : failedRows_) {
        const QString name = row >= 0 && row < list_.Count() ? RowFileName(row) : QString();
        // A row that is gone is listed without its name, and a failure without a reason as
        // "failed", so the number of lines still equals the number of failures.
        details << name + ": " + (reason.empty() ? QStringLiteral("failed") : Q(reason));
    }
    dialogs_.Information(this, text, details.join('\n'));
}

void TForm1::StopPreview() {
    // Just a signal: the window does not know the preview, and without a panel connected to it
    // nothing happens.
    emit PreviewStopRequested();
}

}  // namespace vellasto
