/*
 * Runs the main window, which lists pictures from the archive or from a folder and shows the
 * current one. A tree node refills bildliste_; choosing a row merely sets wanted_, and the timer
 * lets shown_ follow and calls ShowCurrentPicture. The picture service decodes, a pool thread
 * prepares the drawing, and a queued call brings it back to PictureDecoded on the window's thread.
 * pictureGeneration_ numbers the requests, so that late answers are dropped. aktBild_ describes
 * the picture on display, and commands check it against the list row before they act.
 */
#include "frmmain.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/globals.h"
#include "app/options.h"
#include "app/ui/buttonicons.h"
#include "app/ui/showerror.h"
#include "app/ui/skin.h"
#include "db/datatree.h"
#include "frmmaincodes.h"
#include "import/filelist.h"
#include "imaging/metadata/imageinfos.h"
#include "imaging/orvdibimage.h"
#include "infopanel.h"
#include "keywordpage.h"
#include "listpanel.h"
#include "picturelistmodel.h"
#include "previewpanel.h"
#include "techpanel.h"
#include "thumbnailpage.h"
#include "treeadapter.h"
#include "treepanel.h"
#include "uglobal.h"
#include "viewer/ui/fullscreen.h"
#include "viewer/ui/orvshowimage.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace orv {

using namespace frmmaincodes;

namespace {
const char* kModul = "Tfmain.FormCreate";

// Longest side of the copy of a picture file the previews show: enough for
// any preview area, and small enough that turning or greying it on the user
// interface thread takes a few milliseconds.
constexpr int kDisplaySide = 1600;

// Commands that only make sense with an archive picture current (database
// mode), and the one that only makes sense for a file.
const QStringList kDatabaseOnly{"MSaveImage", "MWoerterbuch", "MBildMerkmale", "MESuche", "MErweitereSuche",
                                "MAehnlichBilder", "MFavoriten", "BDeleteDB", "BSimilar", "BFavorit",
                                "BExportliste", "BVispro", "MXmpSchreiben"};
// Being in file mode is not enough for this one: UpdateCommandStates also asks for an available
// archive, since the file is to go there.
const QStringList kFileOnly{"BAddDB"};
// Commands that need database functions at all.
const QStringList kNeedArchive{"MDBModus", "MImport", "MExport", "MBackupKom", "MBackupNew", "MRestoreData",
                               "MVispro"};

// Brings the longest side down to kDisplaySide and keeps the proportions: 4000 x 3000 becomes 1600
// x 1200, while 1600 x 900 comes back as it is. An empty bitmap is returned unchanged too.
Bitmap24 ReducedCopy(const Bitmap24& full) {
    if (full.Empty() || std::max(full.Width, full.Height) <= kDisplaySide) return full;
    // This image borrows the pixels of full without copying them. The row length is passed
    // explicitly because QImage would otherwise assume its own line alignment.
    const QImage source(full.Data.data(), full.Width, full.Height, full.RowBytes(), QImage::Format_BGR888);
    // Smooth scaling may answer in another pixel format, so the result is converted back before
    // its bytes are copied.
    const QImage small =
        source.scaled(kDisplaySide, kDisplaySide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_BGR888);
    Bitmap24 out;
    out.Width = small.width();
    out.Height = small.height();
    out.Data.resize(static_cast<std::size_t>(out.RowBytes()) * out.Height);
    // Copied row by row, since QImage and Bitmap24 need not pad their rows alike.
    for (int y = 0; y < out.Height; ++y)
        std::memcpy(out.Row(y), small.constScanLine(y), static_cast<std::size_t>(out.RowBytes()));
    return out;
}

} // namespace

// The order of the Build calls matters. Menus, tool bar and preview panel look their commands up
// in actions_, which BuildActions fills, and ConnectPanels needs the widgets made by BuildLayout.
// The start-up steps that can fail come last and are guarded, so the window is complete by then.
TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TfrmMain"));
    connect(&pictureService_, &TPictureService::Loaded, this,
            [this](quint64 generation, const TPictureRef& picture) {
                PictureLoaded(static_cast<unsigned>(generation), picture);
            });
    setWindowTitle(QStringLiteral("ORV-System"));
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildLayout();
    ConnectPanels();
    ConnectCommands();
    ProtectVoid({err::kFrmMainCreate, kLayerWindow, kModul}, [&] {
        StoreSharedSkin(DefaultSkin());
        ApplySkin(this, SharedSkin());
        WriteTrace(kModul, QStringLiteral("Start"));
        Maximize();
        WriteTrace(kModul, QStringLiteral("Rufe Funktion InitFrmMain() auf."));
        // Sets the captions by command name. It has to follow BuildMenus, which registers
        // "MThumbSize"; a name that is not registered counts as a failure there.
        InitFrmMain(this);
        WriteTrace(kModul, QStringLiteral("Rufe Funktion Init() auf."));
        openFilter_ = OpenPictureFilterQt();
        Init(this);
        WriteTrace(kModul, QStringLiteral("Ende"));
    });
}

TfrmMain::~TfrmMain() {
    shutdown_ = true;
    // Raising the number makes Superseded answer true for drawings still running, so they can stop
    // early. clear() removes tasks that have not started, and waitForDone() waits for the others,
    // because they use this window. The globals are freed after that.
    ++pictureGeneration_;
    picturePool_.clear();
    picturePool_.waitForDone();
    ProtectVoid({kDestroy, kLayerWindow}, [&] { FreeGlobals(); });
    // The panels show the window's own picture list and services: they go
    // while those still exist, not after them in the base class's destructor.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// ---- Building -------------------------------------------------------------

QAction* TfrmMain::AddAction(const QString& name, const QString& text) {
    // A command starts disabled and stays so until WireCommand gives it a handler. The name is its
    // key in actions_, and its first letter counts: UpdateCommandStates handles names beginning
    // with M or B.
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    a->setEnabled(false);
    actions_.insert(name, a);
    return a;
}

void TfrmMain::BuildActions() {
    for (const char* n : {"MOpenImage", "MSaveImage", "MImport", "MExport", "MXmpSchreiben", "MPrint", "MPrinterSetup",
                          "MClose",
                          "MEditPicture", "MVispro", "MOption", "MDBModus", "MDateiModus", "MFavoriten", "M50",
                          "M100", "M150", "MImageList", "MTree", "MESuche", "MErweitereSuche", "MWoerterbuch",
                          "MAehnlichBilder", "MBildMerkmale", "MBackupKom", "MBackupNew", "MRestoreData",
                          "MShowHilfe", "MInfo", "MVollbild"})
        AddAction(QString::fromLatin1(n));
    // The two mode entries start unticked; EnterMode ticks the right one when the first mode is
    // entered.
    for (const char* n : {"MDBModus", "MDateiModus", "M50", "M100", "M150", "MImageList", "MTree"})
        actions_.value(n)->setCheckable(true);
    actions_.value("M100")->setChecked(true);
    actions_.value("MImageList")->setChecked(true);
    actions_.value("MTree")->setChecked(true);
    actions_.value("MWoerterbuch")->setVisible(false);
    // This command stands in no menu and is missing from the captions of InitFrmMain, so it gets
    // its text here.
    actions_.value("MVollbild")->setText(QStringLiteral("Vollbildmodus"));
    // The preview buttons go into the same table as the menu commands. BuildLayout hands that
    // table to the preview panel, and WireCommand and UpdateCommandStates treat both kinds alike.
    for (const TPreviewButton& b : PreviewButtons()) {
        QAction* a = AddAction(QString::fromLatin1(b.Name), QString::fromUtf8(b.Hint));
        a->setToolTip(QString::fromUtf8(b.Hint));
        a->setIcon(ButtonIcon(b.Icon));
    }
}

void TfrmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    // An empty name stands for a separator. Any other name must have been registered in actions_
    // before.
    const auto add = [&](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!*n) m->addSeparator();
            else m->addAction(actions_.value(n));
        }
    };
    add(bar->addMenu(QStringLiteral("&Datei")),
        {"MOpenImage", "MSaveImage", "", "MImport", "MExport", "MXmpSchreiben", "", "MPrint", "MPrinterSetup", "",
         "MClose"});
    add(bar->addMenu(QStringLiteral("&Bearbeiten")), {"MEditPicture", "MVispro", "MOption"});
    QMenu* ansicht = bar->addMenu(QStringLiteral("&Ansicht"));
    add(ansicht, {"MDBModus", "MDateiModus", "MFavoriten", ""});
    QMenu* thumbSize = ansicht->addMenu(QString());
    // The submenu's own action is registered like a command, because InitFrmMain sets its title by
    // this name. Until then the title is empty.
    thumbSize->menuAction()->setObjectName(QStringLiteral("MThumbSize"));
    actions_.insert(QStringLiteral("MThumbSize"), thumbSize->menuAction());
    add(thumbSize, {"M50", "M100", "M150"});
    add(ansicht, {"", "MImageList", "MTree"});
    add(bar->addMenu(QStringLiteral("Suche")),
        {"MESuche", "MErweitereSuche", "MWoerterbuch", "MAehnlichBilder", "MBildMerkmale"});
    QMenu* datenbank = bar->addMenu(QStringLiteral("Da&tenbank"));
    datenbank->menuAction()->setObjectName(QStringLiteral("MDatenbank"));
    actions_.insert(QStringLiteral("MDatenbank"), datenbank->menuAction());
    add(datenbank, {"MBackupKom", "MBackupNew", "MRestoreData"});
    add(bar->addMenu(QStringLiteral("&Hilfe")), {"MShowHilfe", "MInfo"});
}

void TfrmMain::BuildToolBar() {
    QToolBar* tb = addToolBar(QStringLiteral("Werkzeuge"));
    tb->setObjectName(QStringLiteral("ToolBar"));
    tb->setMovable(false);
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A tool button runs the menu command of its caption; it shows the
    // command's state through an action of its own that mirrors it.
    const auto button = [&](const char* name, const char* hint, const char* command, const char* icon) {
        QAction* menuAction = actions_.value(command);
        auto* a = new QAction(ButtonIcon(icon), QString::fromUtf8(hint), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString::fromUtf8(hint));
        // Copies the state of the menu command to the button. It runs once at creation and again
        // whenever the command reports a change, so code that enables or ticks a command need not
        // know about the tool bar. The menu command must exist already.
        const auto mirror = [a, menuAction] {
            a->setEnabled(menuAction->isEnabled());
            a->setCheckable(menuAction->isCheckable());
            a->setChecked(menuAction->isChecked());
        };
        mirror();
        connect(menuAction, &QAction::changed, a, mirror);
        connect(a, &QAction::triggered, menuAction, [menuAction] {
            if (menuAction->isCheckable()) menuAction->setChecked(!menuAction->isChecked());
            menuAction->trigger();
        });
        // The names begin with T, which keeps UpdateCommandStates from disabling these actions for
        // want of a handler.
        actions_.insert(a->objectName(), a);
        tb->addAction(a);
        return a;
    };
    button("TBSave", "Bild speichern", "MSaveImage", "save");
    button("TBOpen", "Bild öffnen", "MOpenImage", "open");
    button("TBImport", "Import", "MImport", "import");
    button("TBEdit", "Bild bearbeiten", "MEditPicture", "edit");
    button("TBESuche", "einfache Suche", "MESuche", "search");
    tb->addSeparator();
    button("TBDBModus", "Datenbankmodus", "MDBModus", "database");
    button("TBDateiModus", "Dateimodus", "MDateiModus", "folder");
    button("TBFavoriten", "Favoriten anzeigen", "MFavoriten", "favorite");
    button("TBErweitereSuche", "erweitere Suche", "MErweitereSuche", "extsearch");
    tb->addSeparator();
    button("TBPrint", "Drucken", "MPrint", "print");
    button("TBExport", "Export", "MExport", "export");
    button("TBVollbild", "Vollbildmodus", "MVollbild", "fullscreen");

    // Drop-down buttons: "Ansicht" and "Backup".
    const auto dropDown = [&](const char* name, const char* hint, const char* icon,
                              std::initializer_list<std::pair<const char*, const char*>> entries) {
        // The window is the parent because a tool button does not take ownership of the menu it is
        // given.
        auto* menu = new QMenu(this);
        for (const auto& [caption, command] : entries) {
            QAction* target = actions_.value(command);
            QAction* a = menu->addAction(QString::fromUtf8(caption));
            const auto mirror = [a, target] {
                a->setEnabled(target->isEnabled());
                a->setCheckable(target->isCheckable());
                a->setChecked(target->isChecked());
            };
            mirror();
            connect(target, &QAction::changed, a, mirror);
            connect(a, &QAction::triggered, target, [target] {
                if (target->isCheckable()) target->setChecked(!target->isChecked());
                target->trigger();
            });
        }
        auto* b = new QToolButton(tb);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setIcon(ButtonIcon(icon));
        b->setMenu(menu);
        // The button has no command of its own, so a click opens the menu at once.
        b->setPopupMode(QToolButton::InstantPopup);
        tb->addWidget(b);
        return b;
    };
    dropDown("TBAnsicht", "Ansicht", "view",
             {{"Bilderliste", "MImageList"}, {"Ordnerbaum", "MTree"}});
    dropDown("TBBackup", "Backup", "backup",
             {{"komplettes Backup", "MBackupKom"}, {"Neue Daten sichern", "MBackupNew"},
              {"Daten wiederherstellen", "MRestoreData"}});
    tb->addSeparator();
    button("TBClose", "Programm beenden", "MClose", "quit");
}

void TfrmMain::BuildLayout() {
    split_ = new QSplitter(Qt::Horizontal, this);
    tree_ = new TTreePanel(split_);
    right_ = new QSplitter(Qt::Vertical, split_);
    // The panel works on the window's own bildliste_. The vector is therefore refilled in place,
    // and the panel has to be deleted before it.
    list_ = new TListPanel(bildliste_, right_);
    lower_ = new QTabWidget(right_);
    lower_->setObjectName(QStringLiteral("PBild"));
    preview_ = new TPreviewPanel(lower_);
    preview_->UseActions(actions_);
    lower_->addTab(preview_, QStringLiteral("Vorschau"));
    info_ = new TInfoPanel(lower_);
    lower_->addTab(info_, QStringLiteral("Bildinformationen"));
    keywords_ = new TKeywordPage(lower_);
    lower_->addTab(keywords_, QStringLiteral("Bildinhalt"));
    tech_ = new TTechPanel(lower_);
    lower_->addTab(tech_, QStringLiteral("Technische Informationen"));
    split_->addWidget(tree_);
    split_->addWidget(right_);
    // Extra width is shared one to three between the tree and the right side, extra height equally
    // between the list and the lower pages.
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 3);
    right_->setStretchFactor(0, 1);
    right_->setStretchFactor(1, 1);
    setCentralWidget(split_);

    for (int i = 0; i < 4; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setObjectName(QStringLiteral("Status%1").arg(i + 1));
        status_[i]->setMinimumWidth(120);
        statusBar()->addWidget(status_[i]);
    }
    trackbar_ = new QProgressBar(this);
    trackbar_->setObjectName(QStringLiteral("Trackbar1"));
    trackbar_->setMaximumWidth(200);
    trackbar_->setTextVisible(false);
    trackbar_->setValue(0);
    statusBar()->addPermanentWidget(trackbar_);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("TAktImageInfos"));
    timer_->setInterval(50);
    // Started here because OnTimer asks for the elapsed time from its first tick, possibly before
    // there was any input.
    lastInput_.start();
}

// Links the panels to the window. The signals for a chosen row or cell do not load a picture
// themselves; they set wanted_ and leave the loading to OnTimer, so quick steps through the list
// stay cheap.
void TfrmMain::ConnectPanels() {
    connect(tree_, &TTreePanel::NodeChosen, this, [this](const RMyRec& node) { TreeChange(node); });
    connect(list_, &TListPanel::RowChosen, this,
            [this](int row) { ProtectVoid({kGridClick, kLayerWindow}, [&] { wanted_ = row; }); });
    connect(list_, &TListPanel::InputStarted, this, [this] { NoteInput(); });
    connect(list_, &TListPanel::InputEnded, this, [this] { ready_ = true; });
    connect(list_, &TListPanel::SortWanted, this, [this](int column) { SortList(column); });
    connect(list_, &TListPanel::OpenWanted, this, [this](int row) {
        wanted_ = row;
        ShowFullScreen(this, PictureList(), row, modules_.Images);
    });
    // The page that comes to the front is filled now, with aktIndex_ as its current row, so list
    // and thumbnails agree on the current picture.
    connect(list_, &QTabWidget::currentChanged, this, [this] {
        ProtectVoid({kUpperPageChange, kLayerWindow}, [&] { list_->Refill(aktIndex_); });
    });
    TThumbnailPage* thumbs = list_->Thumbnails();
    connect(thumbs, &TThumbnailPage::CellChosen, this, [this](int index) { ThumbChosen(index); });
    connect(thumbs, &TThumbnailPage::PageWanted, this,
            [this](int index, TThumbnailPage::TPaging button) { PageWanted(index, button); });
    connect(thumbs, &TThumbnailPage::Progress, this, [this](int done, int total) {
        // The maximum is kept at 1 or more, because a progress bar with the range 0 to 0 shows a
        // busy animation. When the last thumbnail is done the bar returns to 0.
        trackbar_->setMaximum(std::max(total, 1));
        trackbar_->setValue(done >= total ? 0 : done);
    });
    connect(lower_, &QTabWidget::currentChanged, this, [this] {
        ProtectVoid({kLowerPageChange, kLayerWindow}, [&] {
            // The statistics of the whole archive are read when this page is opened, not with each
            // picture. FillLowerPage then adds what belongs to the current picture, as it fills no
            // page but the visible one.
            if (lower_->currentWidget() == tech_ && infoSource_) tech_->ShowDatabaseStatistik(infoSource_->DatabaseStatistik());
            FillLowerPage();
        });
    });
    // The tree's popup menu (the categories) belongs to database mode only.
    tree_->Tree()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request gives a position within the tree's viewport, while the menu wants one on the
    // screen. In file mode the tree shows folders, so nothing opens.
    connect(tree_->Tree(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!fileMode_ && treePopup_) treePopup_->exec(tree_->Tree()->viewport()->mapToGlobal(at));
    });
    connect(info_, &TInfoPanel::UpdateClicked, this, [this] { UpdateDescription(); });
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    timer_->start();
}

void TfrmMain::Maximize() {
    // Without a window manager the maximised state alone does not size the window.
    if (const QScreen* s = screen()) resize(s->availableGeometry().size());
    setWindowState(windowState() | Qt::WindowMaximized);
}

// ---- Start-up -------------------------------------------------------------

void TfrmMain::CreateImageContainers() {
    // aktBild_ points into these containers without owning them. They must exist before a picture
    // is shown, as PictureDecoded and the information page use them unchecked.
    imgOriginal_ = std::make_unique<TOrvDIBImage>();
    imgVorschau_ = std::make_unique<TOrvDIBImage>();
    imgThumb_ = std::make_unique<TOrvDIBImage>();
    imgOptimiert_ = std::make_unique<TOrvDIBImage>();
    aktBild_.Original = imgOriginal_.get();
    aktBild_.Vorschau = imgVorschau_.get();
    aktBild_.Thumb = imgThumb_.get();
}

// The sources are built from the window's copy of modules, so that copy is stored first. Elsewhere
// an empty source is the sign that there is no archive to read.
void TfrmMain::AttachArchive(const TArchiveModules& modules) {
    modules_ = modules;
    treeSource_.emplace(modules_);
    listSource_.emplace(modules_);
    pictureSource_.emplace(modules_);
    infoSource_.emplace(modules_);
    list_->Thumbnails()->SetThumbReader(
        [this](const std::vector<int>& ids, TCellPicture kind) { return listSource_->StoredThumbs(ids, kind); });
    AttachOrganising();
}

// Needs AttachArchive before it, since it reads through the tree source. The archive tree is
// merely kept here; ShowArchiveTree puts it on display when database mode is entered.
void TfrmMain::ShowArchiveReady() {
    status_[0]->setText(QStringLiteral("DB OK"));
    archiveTree_ = treeSource_->ArchiveTree();
    keywords_->ShowKeywords(treeSource_->KeywordTree());
    RefreshAuthors();
}

// The opposite of AttachArchive. Organising is detached while the modules and sources still exist,
// and the command states are worked out last, when the archive no longer counts.
void TfrmMain::DisableDatabaseFunctions() {
    DetachOrganising();
    modules_ = {};
    treeSource_.reset();
    listSource_.reset();
    pictureSource_.reset();
    infoSource_.reset();
    UpdateCommandStates();
}

// 0 asks for database mode and is honoured if there is an archive. Any other value, or a missing
// archive, leads to file mode.
void TfrmMain::StartInMode(int dateimodus) {
    if (dateimodus == 0 && ArchiveAvailable()) EnterDatabaseMode();
    else EnterFileMode();
}

// Having a handler is what makes a command eligible for being enabled. An unknown name is ignored.
// Wiring the same name twice would connect both handlers, and a click would run both.
void TfrmMain::WireCommand(const QString& name, std::function<void()> handler) {
    QAction* a = actions_.value(name);
    if (!a) return;
    handlers_.insert(name, handler);
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    UpdateCommandStates();
}

// Works out each command's state afresh from handlers, mode and archive, so it must be called
// after any of these changed. Example: with an archive in file mode, "MImport" is enabled if it is
// wired, "BFavorit" is not, and "BAddDB" is if wired. The tool buttons follow through their
// mirrors.
void TfrmMain::UpdateCommandStates() {
    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
        const QString& name = it.key();
        if (!name.startsWith('M') && !name.startsWith('B')) continue; // tool buttons mirror their command
        // These two are submenus and have no handler, so the rule in the loop would disable them.
        // They are set below.
        if (name == "MThumbSize" || name == "MDatenbank") continue;
        bool on = handlers_.contains(name);
        if (kNeedArchive.contains(name) && !ArchiveAvailable()) on = false;
        if (kDatabaseOnly.contains(name) && (fileMode_ || !ArchiveAvailable())) on = false;
        if (kFileOnly.contains(name) && (!fileMode_ || !ArchiveAvailable())) on = false;
        it.value()->setEnabled(on);
    }
    actions_.value("MDatenbank")->setEnabled(ArchiveAvailable());
    actions_.value("MThumbSize")->setEnabled(true);
    // The preview buttons of the other mode are hidden.
    for (const QString& name : kDatabaseOnly)
        if (name.startsWith('B')) actions_.value(name)->setVisible(!fileMode_);
    // Without an archive the button is still visible in file mode, but disabled by the loop above.
    actions_.value("BAddDB")->setVisible(fileMode_);
}

// ---- Modes ----------------------------------------------------------------

void TfrmMain::EnterDatabaseMode() { SwitchMode(false); }

void TfrmMain::EnterFileMode(const QString& folder) { SwitchMode(true, folder); }

void TfrmMain::SwitchMode(bool fileMode, const QString& folder) {
    ProtectVoid({fileMode ? kEnterFileMode : kEnterDatabaseMode, kLayerWindow}, [&] { EnterMode(fileMode, folder); });
}

// Changes the mode and rebuilds what depends on it. Several steps have a guard of their own, so
// one that fails does not keep the following ones from running and the window ends up in one mode.
void TfrmMain::EnterMode(bool fileMode, const QString& folder) {
    // modeSet_ is false until a mode was entered once, so the first call does the full switch even
    // if fileMode_ already has the wanted value.
    if (modeSet_ && fileMode_ == fileMode) {
        actions_.value(fileMode ? "MDateiModus" : "MDBModus")->setChecked(true); // a click does not untick
        return;
    }
    if (!fileMode && !ArchiveAvailable()) return;
    // Has to come before fileMode_ changes and the list is cleared: it does nothing in file mode,
    // and it needs the row and the record of the picture being left.
    KeepEditedDescription();
    fileMode_ = fileMode;
    modeSet_ = true;
    Optionen().Dateimodus = fileMode ? 1 : 0;
    ProtectVoid({kListReset, kLayerWindow}, [&] { bildliste_.clear(); });
    ProtectVoid({kTitleReset, kLayerWindow}, [&] { ClearDisplay(); });
    list_->Refill(-1);
    actions_.value("MDBModus")->setChecked(!fileMode);
    actions_.value("MDateiModus")->setChecked(fileMode);
    ProtectVoid({kKeywordPageLayout, kLayerWindow},
                [&] { lower_->setTabVisible(lower_->indexOf(keywords_), !fileMode); });
    ProtectVoid({kTechPageLayout, kLayerWindow}, [&] { lower_->setTabVisible(lower_->indexOf(tech_), !fileMode); });
    ProtectVoid({kInfoLayout, kLayerWindow}, [&] { info_->SetFileMode(fileMode); });
    if (fileMode) {
        tree_->SearchPanel()->setFixedHeight(0);
        tree_->ShowFolders();
        tree_->SelectFolder(folder.isEmpty() ? FileModeStartFolder() : folder);
    } else {
        ShowArchiveTree();
    }
    // The organising functions and the command states come last, since the states depend on the
    // new value of fileMode_.
    SetOrganisingActive(!fileMode);
    UpdateCommandStates();
}

// ---- The list and the display ---------------------------------------------

void TfrmMain::TreeChange(const RMyRec& node) {
    // Showing the export list gets an error code of its own. In file mode node codes are not
    // looked at, because a node there stands for a folder.
    const bool exportList = !fileMode_ && node.Code == kCodeExportliste;
    ProtectVoid({exportList ? kShowExportList : kTreeChange, kLayerWindow}, [&] {
        status_[1]->clear(); // the count of a search shown before
        ReplaceList([&](std::vector<TImageListe>& list) {
            if (fileMode_) {
                // The folder is remembered for the next file mode only if it could be listed,
                // which GetFileList reports with 0.
                if (GetFileList(node.Text1, list) == 0) RememberFileModeFolder(node.Text1);
                SortByFileName(list);
            } else if (listSource_) {
                listSource_->ListNode(node, list);
            }
        });
    });
}

// The common way to put other pictures into the list. The question about an edited description
// comes first, while its row still exists; then fill writes into the emptied list, and the first
// picture is shown. The vector stays the same object because the panels refer to it.
void TfrmMain::ReplaceList(const std::function<void(std::vector<TImageListe>&)>& fill) {
    KeepEditedDescription();
    std::vector<TImageListe>& list = bildliste_;
    ProtectVoid({kListReset, kLayerWindow}, [&] { list.clear(); });
    fill(list);
    ShowFirstAfterListChange();
}

// All three positions are set together, so that the timer sees no difference between wanted_ and
// shown_ and does not load the picture a second time. An empty list gives -1 for all of them and
// an empty display.
void TfrmMain::ShowFirstAfterListChange() {
    const int first = PictureList().empty() ? -1 : 0;
    wanted_ = shown_ = aktIndex_ = first;
    list_->Refill(first);
    if (first == 0) ShowCurrentPicture(0);
    else ClearDisplay();
}

void TfrmMain::ChooseRow(int index) {
    wanted_ = index;
    list_->SelectRow(index);
}

// Holds the display back. ready_ becomes true again when the input ends or when OnTimer finds 50
// ms of quiet, so a missing end signal does not block it.
void TfrmMain::NoteInput() {
    lastInput_.restart();
    ready_ = false;
}

void TfrmMain::OnTimer() {
    ProtectVoid({kTimer, kLayerWindow}, [&] {
        // The display follows only after 50 ms without a key or wheel step,
        // so moving through a long list loads nothing on the way.
        const bool quiet = lastInput_.elapsed() > 50;
        // With key steps at 0, 30 and 60 ms the clock restarts each time. The first tick later
        // than 110 ms loads the last row, and the rows passed on the way are skipped.
        if (quiet) ready_ = true;
        if (wanted_ != shown_ && ready_ && quiet) {
            // Asked while shown_ still names the old row, because UpdateDescription writes the new
            // title and author into the row at shown_.
            KeepEditedDescription();
            aktIndex_ = shown_ = wanted_;
            ShowCurrentPicture(wanted_);
        }
    });
}

// The ID commands may act on, or -1. The row at shown_ and the loaded record must name the same
// picture. After a failed load the record holds -1, so no ID is returned although the row has one.
int TfrmMain::CurrentArchivePicture() const {
    const auto& list = bildliste_;
    if (fileMode_ || shown_ < 0 || shown_ >= static_cast<int>(list.size())) return -1;
    const TImageListe& row = list[static_cast<std::size_t>(shown_)];
    return (row.Pfad.isEmpty() && row.ID > 0 && row.ID == aktBild_.ID) ? row.ID : -1;
}

// The counterpart for file mode: the path, provided that row and record agree, otherwise an empty
// string.
QString TfrmMain::CurrentFile() const {
    const auto& list = bildliste_;
    if (!fileMode_ || shown_ < 0 || shown_ >= static_cast<int>(list.size())) return {};
    const TImageListe& row = list[static_cast<std::size_t>(shown_)];
    return row.Pfad == aktBild_.Pfad ? row.Pfad : QString();
}

void TfrmMain::ClearDisplay() {
    // The record is reset with the display, so that no command acts on a
    // picture that is no longer shown.
    ++pictureGeneration_;
    // An ID of -1 together with an empty path means that there is no picture. LowerPageTarget and
    // FillLowerPageTexts stop on that.
    aktBild_.ID = -1;
    aktBild_.Pfad.clear();
    aktBild_.Info = tinfos{};
    aktBild_.Format = 0;
    // The containers are tested because the display may be cleared before CreateImageContainers
    // has run.
    if (imgOriginal_) imgOriginal_->Clear();
    if (imgVorschau_) imgVorschau_->Clear();
    display_.Clear();
    preview_->Clear();
    info_->Clear();
    keywords_->Clear();
    tech_->Clear();
}

// Loads the row into aktBild_ and requests its pixels. A file row has a path, an archive row an
// empty one. An index outside the list, such as -1, clears the display.
void TfrmMain::ShowCurrentPicture(int index) {
    ProtectVoid({kShowCurrentPicture, kLayerWindow}, [&] {
        const auto& list = bildliste_;
        if (index < 0 || index >= static_cast<int>(list.size())) {
            ClearDisplay();
            return;
        }
        // A copy, so it stays valid if a receiver of RecordShown changes the list; row.ID is used
        // after that signal.
        const TImageListe row = list[static_cast<std::size_t>(index)];
        aktBild_.ListIndex = index;
        if (!row.Pfad.isEmpty()) {
            // A file: decoded by the picture service. The previous picture
            // goes at once, so a file that does not decode never shows another one.
            ClearDisplay();
            // Set after ClearDisplay, which empties the path. From here on the record stands for
            // this file, though its pixels are still to come.
            aktBild_.Pfad = row.Pfad;
            aktBild_.ID = -1;
            preview_->SetTitle(DisplayFileName(row.Pfad));
            pictureService_.Request(TPictureKey::File(row.Pfad), ++pictureGeneration_);
            // The next file of the list is decoded ahead.
            std::vector<TPictureKey> ahead;
            // The last row has no successor, and then the list of files to decode ahead stays
            // empty.
            if (index + 1 < static_cast<int>(list.size()) && !list[static_cast<std::size_t>(index + 1)].Pfad.isEmpty())
                ahead.push_back(TPictureKey::File(list[static_cast<std::size_t>(index + 1)].Pfad));
            pictureService_.Prefetch(ahead);
            if (list_->ListPageShown()) list_->Grid()->setFocus();
            return;
        }
        // An archive picture: its record and texts at once, its preview
        // decoded by the picture service (the read stays on this thread,
        // which owns the connection).
        TStoredPicture stored;
        if (!pictureSource_ || !pictureSource_->LoadRecord(aktBild_, row.ID, stored)) {
            ClearDisplay();
            emit PictureShown(index);
            return;
        }
        aktBild_.ListIndex = index;
        aktBild_.Pfad.clear();
        // Emptied before the page is filled, since FillLowerPage draws display_ and would
        // otherwise put the previous picture beside the new texts.
        display_.Clear();
        FillLowerPage();
        emit RecordShown(index);
        // RecordShown has gone out by now, while PictureShown follows from PictureDecoded once the
        // preview has been drawn. The stored data is moved into the request and may not be used
        // afterwards.
        pictureService_.Request(TPictureKey::ArchivePreview(row.ID), ++pictureGeneration_,
                                TStoredOriginal{std::move(stored), aktBild_.Format});
        if (list_->ListPageShown()) list_->Grid()->setFocus();
    });
}

// Receives the decoded picture from the service and starts the drawing on a pool thread. An answer
// with another number than the current one belongs to a picture already left and is dropped.
void TfrmMain::PictureLoaded(unsigned generation, const TPictureRef& picture) {
    if (generation != pictureGeneration_ || shutdown_) return;
    // What the previews show is drawn on a worker: for a file a reduced copy
    // of the original, which the window keeps as well.
    const TPictureTarget target = LowerPageTarget();
    const bool file = !picture->Key.IsArchive();
    // The task gets the size, settings and list position by value, taken on the window's thread.
    // It passes the control's pointer on without using it, as widgets may be used on the window's
    // thread only.
    picturePool_.start([this, generation, index = aktBild_.ListIndex, target, file, picture] {
        YieldToOtherWork();
        Bitmap24 full = file && picture->Ok() ? picture->Picture : Bitmap24{};
        Bitmap24 display = !picture->Ok() ? Bitmap24{} : file ? ReducedCopy(picture->Picture) : picture->Picture;
        // A file that does not decode only clears the display; a stored
        // preview that does not is logged.
        PrepareAndDeliver(generation, index, target, std::move(full), std::move(display),
                          file ? nullptr : picture->Failure);
    });
}

void TfrmMain::PrepareAndDeliver(unsigned generation, int index, const TPictureTarget& target, Bitmap24 full,
                                 Bitmap24 display, std::exception_ptr failure) {
    // Runs on the pool thread. PreparePicture gets a test with which it can notice a newer request
    // and give up.
    TPreparedPicture prepared =
        PreparePicture(std::move(display), target.Size, target.Settings, Superseded(generation));
    // The queued call runs on the window's thread. A result that is out of date is sent as well
    // and rejected by PictureDecoded; a failure is logged before that check, so it is recorded
    // even if the user has moved on.
    QMetaObject::invokeMethod(
        this,
        [this, generation, index, control = target.Control, f = std::move(full), p = std::move(prepared),
         failure = std::move(failure)]() mutable {
            if (failure) LogCaptured({err::kLoadPicture, kLayerData}, failure);
            PictureDecoded(generation, index, std::move(f), control, std::move(p));
        },
        Qt::QueuedConnection);
}

// The answer is worked out at each call from the counter of the living window. That is why the
// destructor waits for the tasks holding this test.
std::function<bool()> TfrmMain::Superseded(unsigned generation) const {
    return [this, generation] { return generation != pictureGeneration_; };
}

void TfrmMain::RedrawPreviewOnWorker() {
    TOrvShowImage* control = preview_->Preview();
    if (display_.Empty()) {
        // A picture still on its way is drawn with these settings when it comes.
        control->Rebuild();
        return;
    }
    // A new number makes any drawing under way obsolete, so of several quick changes the last one
    // is shown.
    const unsigned generation = ++pictureGeneration_;
    // The task works on copies of size, settings and bitmap, so the window can go on changing its
    // own meanwhile.
    picturePool_.start([this, generation, control, size = control->size(), settings = control->Settings(),
                        picture = display_] {
        TPreparedPicture prepared = PreparePicture(picture, size, settings, Superseded(generation));
        QMetaObject::invokeMethod(
            this,
            [this, generation, control, p = std::move(prepared)]() mutable {
                if (generation == pictureGeneration_ && !shutdown_) control->ShowPrepared(std::move(p));
            },
            Qt::QueuedConnection);
    });
}

// The last station of a loaded picture, on the window's thread. For an archive picture just the
// bitmap is put on display; for a file the full original is kept as well, the row gets its size,
// and the texts are filled now.
void TfrmMain::PictureDecoded(unsigned generation, int index, Bitmap24 full, TOrvShowImage* control,
                              TPreparedPicture prepared) {
    // Checked again although PictureLoaded did so, because another picture may have been requested
    // while this one was drawn or waited in the queue.
    if (generation != pictureGeneration_ || shutdown_) return;
    ProtectVoid({kShowCurrentPicture, kLayerWindow}, [&] {
        // Kept for the other lower pages and for redrawing. It must be copied before prepared is
        // moved away below.
        display_ = prepared.Picture;
        if (aktBild_.Pfad.isEmpty()) {
            // The archive picture's texts are on display already.
            imgVorschau_->Picture = display_;
            ShowLowerPagePicture(control, std::move(prepared));
            emit PictureShown(index);
            return;
        }
        imgOriginal_->Picture = std::move(full);
        aktBild_.OrgState = 2;
        // Preview and thumbnail of the record still belong to an earlier picture, so they are
        // marked as not made.
        aktBild_.VorschauState = kStateNotMade;
        aktBild_.ThumbState = kStateNotMade;
        auto& list = bildliste_;
        // The position is checked against the list as it is now. A file that did not decode has an
        // empty original and leaves the size column alone.
        if (index >= 0 && index < static_cast<int>(list.size()) && !imgOriginal_->Picture.Empty()) {
            // A file's size is known once it was shown.
            list[static_cast<std::size_t>(index)].Groesse =
                QStringLiteral("%1 x %2").arg(imgOriginal_->Width()).arg(imgOriginal_->Height());
            list_->Model()->RowChanged(index);
        }
        // Filled after the original was stored, because the information page shows its width and
        // height.
        FillLowerPageTexts();
        ShowLowerPagePicture(control, std::move(prepared));
        emit PictureShown(index);
    });
}

// Finds the control of the visible lower page and the settings for it. Preview and keyword page
// use the stored mode and turn, the information page the stored turn in normal mode, and the
// technical page neither. Files have no stored values. Control stays null when there is no picture
// or the page shows none. It reads widgets and the archive, so it belongs on the window's thread.
TfrmMain::TPictureTarget TfrmMain::LowerPageTarget() const {
    TPictureTarget t;
    const bool file = !aktBild_.Pfad.isEmpty();
    const bool archive = aktBild_.ID > 0;
    if (!file && !archive) return t;
    QWidget* page = lower_->currentWidget();
    const TTurn storedTurn = file ? TTurn::None : TurnOfFormat(aktBild_.Format);
    const TDisplayMode storedMode = file ? TDisplayMode::Normal : DisplayModeOfFormat(aktBild_.Format);
    TDisplayMode mode = TDisplayMode::Normal;
    TTurn turn = storedTurn;
    if (page == preview_) {
        t.Control = preview_->Preview();
        mode = storedMode;
    } else if (page == info_) {
        t.Control = info_->Preview();
    } else if (page == keywords_ && archive) {
        t.Control = keywords_->Preview();
        mode = storedMode;
    } else if (page == tech_ && archive) {
        t.Control = tech_->Preview();
        turn = TTurn::None;
    }
    if (!t.Control) return t;
    t.Size = t.Control->size();
    // Starts from the control's present settings, so anything not set below is carried over.
    t.Settings = t.Control->Settings();
    t.Settings.DisplayMode = mode;
    t.Settings.Turn = turn;
    // The optimised mode shows the result of the picture's own program.
    t.Settings.VisproText = mode == TDisplayMode::Optimized && archive && pictureSource_
                                ? pictureSource_->VisproText(aktBild_.ID)
                                : QString();
    return t;
}

void TfrmMain::ShowLowerPagePicture(TOrvShowImage* preparedFor, std::optional<TPreparedPicture> prepared) {
    ProtectVoid({kBuildPreview, kLayerWindow}, [&] {
        const TPictureTarget t = LowerPageTarget();
        if (!t.Control) return;
        // The settings go in before the bitmap, so that a drawing made by the control itself uses
        // them.
        t.Control->Settings() = t.Settings;
        // The prepared drawing fits the control it was made for. If the user has turned to another
        // page meanwhile, that page draws display_ itself.
        if (prepared && preparedFor == t.Control) t.Control->ShowPrepared(std::move(*prepared));
        else t.Control->SetShownBitmap(display_);
    });
}

void TfrmMain::FillLowerPage() {
    FillLowerPageTexts();
    ShowLowerPagePicture(nullptr, std::nullopt);
}

// Fills the texts of the visible page and leaves the others, which are filled when they are
// opened. This saves reading metadata and keywords that nobody looks at.
void TfrmMain::FillLowerPageTexts() {
    const bool file = !aktBild_.Pfad.isEmpty();
    const bool archive = aktBild_.ID > 0;
    if (!file && !archive) return;
    QWidget* page = lower_->currentWidget();
    if (page == preview_) {
        preview_->SetTitle(file ? DisplayFileName(aktBild_.Pfad) : aktBild_.Info.Titel);
    } else if (page == info_) {
        ProtectVoid({kInfoFields, kLayerWindow}, [&] {
            tinfos info;
            if (file) info = ReadImageInfos(aktBild_.Pfad);
            else if (infoSource_) infoSource_->LoadDetails(aktBild_.ID, info);
            info_->ShowInfos(info, archive, imgOriginal_->Width(), imgOriginal_->Height());
        });
    } else if (page == keywords_ && archive) {
        ProtectVoid({kPictureKeywordTree, kLayerWindow}, [&] {
            // The keyword tree is read again only for another picture, so coming back to the page
            // with the same one costs nothing.
            if (keywords_->PictureKeywordsOf() != aktBild_.ID && infoSource_)
                keywords_->ShowPictureKeywords(aktBild_.ID, infoSource_->ImageKeywords(aktBild_.ID));
        });
    } else if (page == tech_ && archive) {
        if (infoSource_) tech_->ShowRecordStatistik(infoSource_->ImageStatistik(aktBild_.ID, aktBild_.Info.Titel));
    }
}

void TfrmMain::ThumbChosen(int index) {
    ProtectVoid({kThumbClick, kLayerWindow}, [&] {
        NoteInput();
        // shown_ stays as it is until the timer has loaded the picture. aktIndex_ changes at once,
        // so a change of the upper page in between already marks the new cell.
        wanted_ = aktIndex_ = index;
        TThumbnailPage* thumbs = list_->Thumbnails();
        const int first = thumbs->First();
        // With first at 20 and 12 cells to a page, the indices 20 to 31 just move the mark, while
        // 32 or 19 brings up another page.
        if (index >= first && index < first + thumbs->Geometry().PageSize()) thumbs->SetCurrent(index);
        else thumbs->ShowPage(PictureList(), index); // a key left the page: show the page it leads to
    });
}

void TfrmMain::PageWanted(int index, TThumbnailPage::TPaging button) {
    // The error code is kNextPage plus the button's number, so the codes must follow each other in
    // the order of TPaging.
    ProtectVoid({static_cast<std::uint16_t>(kNextPage + static_cast<int>(button)), kLayerWindow}, [&] {
        if (index < 0 || index >= static_cast<int>(PictureList().size())) return;
        wanted_ = aktIndex_ = index;
        list_->Thumbnails()->ShowPage(PictureList(), index);
    });
}

void TfrmMain::SortList(int column) {
    ProtectVoid({kSort, kLayerWindow}, [&] {
        // The edit is settled before the rows move, because it is stored by the row number shown_.
        KeepEditedDescription();
        // A column that was not sorted leaves list and display as they are. After a sort the first
        // row is shown, not the picture that was current before.
        if (!list_->Model()->SortByColumn(column)) return;
        ShowFirstAfterListChange();
    });
}

// Offers to store an edited description before the picture is left. Callers must run it while
// shown_ and aktBild_ still describe that picture, otherwise it returns without asking.
void TfrmMain::KeepEditedDescription() {
    if (fileMode_ || !info_->DescriptionChanged() || CurrentArchivePicture() < 0) return;
    // Marked before the question, because the message box goes on handling events. Another call
    // arriving meanwhile finds no change and does not ask again.
    info_->MarkUnchanged();
    const auto answer = QMessageBox::question(
        this, QStringLiteral("ORV-System"),
        QStringLiteral("Die Bildbeschreibung wurde geändert. Sollen die Änderungen gespeichert werden?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) UpdateDescription();
}

// Writes the archive first and takes the new texts into the record and the list row once that has
// succeeded. Returns false when no archive picture is current or storing failed.
bool TfrmMain::UpdateDescription() {
    return Protect({kUpdate, kLayerWindow}, false, [&] {
        const int id = CurrentArchivePicture();
        if (id < 0 || !infoSource_) return false;
        const TDescription d = info_->Description();
        bool newAuthor = false;
        if (!infoSource_->StoreDescription(id, d, newAuthor)) {
            QMessageBox::warning(this, QStringLiteral("ORV-System"),
                                 QStringLiteral("Die Bildbeschreibung konnte nicht gespeichert werden. Es wurde "
                                                "nichts geändert."));
            return false;
        }
        info_->MarkUnchanged();
        aktBild_.Info.Titel = d.Titel;
        aktBild_.Info.Autor = d.Autor;
        auto& list = bildliste_;
        // shown_ is a valid position here, as CurrentArchivePicture returned an ID for exactly
        // this row.
        TImageListe& row = list[static_cast<std::size_t>(shown_)];
        row.Titel = d.Titel;
        row.Autor = d.Autor;
        list_->Model()->RowChanged(shown_);
        if (newAuthor) RefreshAuthors();
        return true;
    });
}

void TfrmMain::SetDisplayMode(int mode) {
    ProtectVoid({static_cast<std::uint16_t>(kDisplayNormal + mode), kLayerWindow}, [&] {
        TOrvShowImage* p = preview_->Preview();
        const int id = CurrentArchivePicture();
        // In file mode the change is for display alone. In database mode it needs a current
        // picture, because the choice is stored with it.
        if (!fileMode_ && id < 0) return;
        p->Settings().DisplayMode = static_cast<TDisplayMode>(mode);
        p->Settings().VisproText = mode == 2 && id > 0 && pictureSource_ ? pictureSource_->VisproText(id) : QString();
        if (id > 0 && pictureSource_) {
            // The record has to follow, since LowerPageTarget derives mode and turn from it; with
            // the old value, returning to the preview page would bring back the old display.
            aktBild_.Format = FormatOf(p->Settings().DisplayMode, p->Settings().Turn);
            pictureSource_->StoreFormat(id, p->Settings().DisplayMode, p->Settings().Turn);
        }
        // A picture's own program runs on a worker, stopped by the next request.
        if (p->Settings().VisproText.isEmpty()) p->Rebuild();
        else RedrawPreviewOnWorker();
    });
}

void TfrmMain::SetTurn(int turn) {
    static const std::uint16_t codes[] = {2020, 2019, 2018}; // unturned, right, left
    ProtectVoid({codes[std::clamp(turn, 0, 2)], kLayerWindow}, [&] {
        TOrvShowImage* p = preview_->Preview();
        const int id = CurrentArchivePicture();
        if (!fileMode_ && id < 0) return;
        p->Settings().Turn = static_cast<TTurn>(turn);
        p->Rebuild();
        // An archive picture keeps its turn through the stored format. For a file the turn is not
        // kept: the next time the page is filled, LowerPageTarget sets none.
        if (id > 0 && pictureSource_) {
            aktBild_.Format = FormatOf(p->Settings().DisplayMode, p->Settings().Turn);
            pictureSource_->StoreFormat(id, p->Settings().DisplayMode, p->Settings().Turn);
        }
    });
}

void TfrmMain::RefreshAuthors() {
    if (!infoSource_) return;
    QStringList authors = infoSource_->Authors();
    // The global list gets all entries. It is assigned before the first one is removed, which is a
    // choice for searching and not an author that could be entered for a picture.
    if (Globals().Autorenliste) *Globals().Autorenliste = authors;
    if (!authors.isEmpty()) authors.removeFirst(); // "alle Autoren"
    info_->SetAuthors(authors);
}

void TfrmMain::RefreshPictureCount() {
    if (!infoSource_) return;
    ShowPictureCount(infoSource_->PictureCount());
}

void TfrmMain::ShowPictureCount(int count) {
    // A negative count empties the panel, while 0 is shown as a number.
    status_[3]->setText(count < 0 ? QString() : QString::number(count) + QStringLiteral(" Bilder in der DB"));
}

void TfrmMain::ArchiveChanged() {
    RefreshPictureCount();
    RefreshAuthors();
    if (!fileMode_) {
        // The current node is treated as if it had just been chosen, so its list is read again and
        // the first picture is shown.
        if (QTreeWidgetItem* item = tree_->Tree()->currentItem()) TreeChange(item->data(0, Qt::UserRole).value<RMyRec>());
    }
}

void TfrmMain::RebuildArchiveTree() {
    // A tree read afresh holds no searches: the history goes with it.
    history_ = {};
    ReadArchiveTree();
    // In file mode the folders stay on display, and EnterMode shows the archive tree at the next
    // change of mode.
    if (!fileMode_) ShowArchiveTree();
}

void TfrmMain::ShowArchiveTree() {
    tree_->ShowNodes(archiveTree_);
    // The categories root is open when it holds a category, as the tree was built.
    QTreeWidget* tree = tree_->Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree->topLevelItem(i);
        if (NodeData(root).Code == kCodeRubrikenRoot && root->childCount() > 0) root->setExpanded(true);
    }
}

QString TfrmMain::StatusText(int panel) const {
    // Panels are counted from 1, so panel 4 is status_[3]. Other numbers give an empty string.
    return panel >= 1 && panel <= 4 ? status_[panel - 1]->text() : QString();
}

void TfrmMain::FitUpperRegion() {
    // The upper region holds two whole rows of thumbnails, leaving the
    // preview at least a third of the height.
    const int total = right_->height() - right_->handleWidth();
    // Before the splitter has been laid out there is no height to share.
    if (total <= 0) return;
    const QWidget* page = list_->currentWidget();
    // What the panel needs around its page, such as the tabs; it is added to the height of the
    // thumbnail rows.
    const int pageFrame = list_->height() - page->height();
    // With a total of 900, a need of 430 is granted in full, while a need of 700 is cut to 600 and
    // leaves 300 for the preview.
    const int upper = std::min(pageFrame + list_->Thumbnails()->HeightForRows(2, page->width()), total * 2 / 3);
    right_->setSizes({upper, total - upper});
}

void TfrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // "-fimage FILE" opens the file once, at the first activation.
    if (commandLineDone_) return;
    commandLineDone_ = true;
    // Run from the event loop, after this event has been handled, because the heights are not
    // final while the window is being shown.
    QTimer::singleShot(0, this, [this] { ProtectVoid({kResize, kLayerWindow}, [&] { FitUpperRegion(); }); });
    if (!startFile_.isEmpty())
        QTimer::singleShot(0, this, [this, file = startFile_] {
            ProtectVoid({kActivate, kLayerWindow}, [&] { OpenPicture(file, false); });
        });
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    // Asked before the base class handles the event, while the window still shows the description
    // concerned.
    KeepEditedDescription();
    QMainWindow::closeEvent(e);
}

void TfrmMain::resizeEvent(QResizeEvent* e) {
    // During destruction the child widgets are being deleted, so a late resize must not reach the
    // layout.
    if (shutdown_) return;
    ProtectVoid({kResize, kLayerWindow}, [&] { QMainWindow::resizeEvent(e); });
}

// Gives the menu commands their captions. There are two guards: a failure while setting captions
// is reported by the inner one, and as that has dealt with it, the outer one does not show the
// message again.
void InitFrmMain(QWidget* window) {
    const bool outer = ProtectVoid({err::kInitFrmMain, kLayerWindow}, [&] {
        auto* f = qobject_cast<TfrmMain*>(window);
        // A widget of another class is left alone, without an error.
        if (!f) return;
        const bool ok = ProtectVoid({err::kInitFrmMainCaptions, kLayerWindow}, [&] {
            static const std::pair<const char*, const char*> captions[] = {
                {"MOpenImage", "Bild öffnen"},
                {"MSaveImage", "Bild speichern"},
                {"MImport", "Import"},
                {"MExport", "Export"},
                {"MXmpSchreiben", "Metadaten in XMP-Datei schreiben"},
                {"MPrint", "Drucken"},
                {"MPrinterSetup", "Druckereinstellungen"},
                {"MClose", "Beenden"},
                {"MEditPicture", "Bild bearbeiten"},
                {"MVispro", "Bildoptimierung (Vispro)"},
                {"MOption", "Optionen"},
                {"MDBModus", "Datenbankmodus"},
                {"MDateiModus", "Dateimodus"},
                {"MFavoriten", "Favoriten anzeigen"},
                {"MThumbSize", "Thumbnailgröße"},
                {"M50", "50%"},
                {"M100", "100%"},
                {"M150", "150%"},
                {"MImageList", "Bilderliste"},
                {"MTree", "Ordnerbaum"},
                {"MESuche", "einfache Suche"},
                {"MErweitereSuche", "erweiterte Suche"},
                {"MWoerterbuch", "Wörterbuch"},
                {"MAehnlichBilder", "Ähnliche Bilder ..."},
                {"MBildMerkmale", "Bildmerkmale"},
                {"MBackupKom", "Komplettsicherung"},
                {"MBackupNew", "Neue Bilder sichern"},
                {"MRestoreData", "Daten wiederherstellen"},
                {"MShowHilfe", "Hilfe"},
                {"MInfo", "Über ..."},
            };
            for (const auto& [name, caption] : captions) {
                QAction* a = f->Menu(QString::fromLatin1(name));
                // A missing entry ends the loop: captions set before it remain, and those after it
                // are not set.
                if (!a) throw std::runtime_error(std::string("Menüeintrag fehlt: ") + name);
                a->setText(QString::fromUtf8(caption));
            }
        });
        if (!ok) ShowError(err::kMsgUnknown);
    });
    if (!outer) ShowError(err::kMsgUnknown);
}

} // namespace orv
