/*
 * Runs the main window of the picture editor, where each tab holds one picture with its view and
 * scroll bars. A static table describes the menu commands; a triggered action goes through Run(),
 * which calls a handler, opens an effect dialog or starts an operation directly. Changes to a
 * picture are handed as jobs to the tab's work image, and their outcome comes back through
 * AfterCommand(), which updates status bar, snapshots and commands. Files and archive pictures are
 * requested from a loading service and arrive later in Loaded(), matched by a rising generation
 * number. TabChanged() points the side panels at the active tab, and UpdateCommands() derives what
 * is enabled from that tab and its busy state.
 */
#include "processing/ui/frmeditpicture.h"

#include "app/endsignals.h"
#include "app/failure.h"
#include "app/ui/buttonicons.h"
#include "app/ui/fabout.h"
#include "imaging/picturecodecs.h"
#include "processing/ui/editdialogs.h"
#include "processing/ui/effectdialog.h"
#include "processing/ui/newimagedialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

namespace orv {

namespace {

// Error codes of the editor's commands (layer 2).
constexpr std::uint16_t kOpenInTab = 5400, kOpenImage = 5501, kRulers = 5502,
                        kZoomIn = 5504, kZoomOut = 5505, kTabChange = 5506, kSaveImage = 5510,
                        kAddObjectFile = 5511;
constexpr std::uint16_t kLayerEditor = 2;

// The captions hold umlauts and degree signs, so they are decoded as UTF-8 explicitly.
QString Text(const char* s) { return QString::fromUtf8(s); }

using E = TfrmEditPicture;

} // namespace

// A side panel that can be rolled up to its title.
class TRollPanel : public QWidget {
public:
    // The start state is set by hand, arrow and visibility included, because the toggled
    // connection is made last and so does not run for it. The layout makes the content a child of
    // this panel, which then owns it.
    TRollPanel(const QString& title, const QString& name, QWidget* content, bool open, QWidget* parent)
        : QWidget(parent), content_(content) {
        setObjectName(name);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        header_ = new QToolButton(this);
        header_->setText(title);
        header_->setCheckable(true);
        header_->setChecked(open);
        header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        header_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        box->addWidget(header_);
        box->addWidget(content_);
        content_->setVisible(open);
        // From here on the header's check mark drives the panel. The signal comes only on a real
        // change, so opening a panel that is open already does not call opened_ again.
        QObject::connect(header_, &QToolButton::toggled, this, [this](bool on) {
            header_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
            content_->setVisible(on);
            if (on && opened_) opened_();
        });
    }
    bool Open() const { return header_->isChecked(); }
    // Goes through the header button, so opening from code takes the same path as a click,
    // callback included.
    void SetOpen(bool on) { header_->setChecked(on); }
    // Holds one function; a second call replaces the first. A panel that is already open does not
    // call it until it has been closed and opened again.
    void OnOpen(std::function<void()> f) { opened_ = std::move(f); }

private:
    // Its checked state is the panel's open state; there is no separate flag.
    QToolButton* header_;
    QWidget* content_;
    // May be empty; it is tested before each call.
    std::function<void()> opened_;
};

// Panels are found by object name, such as "PUndoPanel", not by their title. An unknown name
// changes nothing.
void TfrmEditPicture::SetPanelOpen(const QString& name, bool open) {
    for (TRollPanel* panel : rolls_)
        if (panel->objectName() == name) panel->SetOpen(open);
}

// One row per command: object name, menu path, caption, shortcut, operation code, values for the
// operation, handler, checkable. A row has either a handler or an operation code. The order of the
// rows is the order in the menus, and a null menu makes a command that is reached by its shortcut
// alone. The table is static because the connections made in BuildMenus() keep references to its
// rows.
const std::vector<TEditAction>& EditActions() {
    static const std::vector<TEditAction> table{
        {"MNewImage", "Datei", "Neues Bild erstellen...", nullptr, nullptr, {}, &E::NewImageClick},
        {"MOpenImage", "Datei", "Bild öffnen...", "Ctrl+O", nullptr, {}, &E::OpenImageClick},
        {"Bildspeichern1", "Datei", "Bild speichern...", "Ctrl+S", nullptr, {}, &E::SaveImageClick},
        {"MCloseImage", "Datei", "Bild schließen", "Ctrl+W", nullptr, {}, &E::CloseImageClick},
        {"MKopieren", "Bearbeiten", "Bild kopieren", "Ctrl+C", nullptr, {}, &E::CopyClick},
        {"MEinfuegen", "Bearbeiten", "Bild einfügen", "Ctrl+V", nullptr, {}, &E::PasteClick},
        {"MVorherSnapshot", nullptr, "vorheriger Snapshot", "Ctrl+Z", nullptr, {}, &E::PreviousSnapshotClick},
        {"MBinaer", "Bild > Modus", "Binär...", nullptr, nullptr, {}, &E::BinaryClick},
        {"MGraustufen", "Bild > Modus", "Graustufen...", nullptr, nullptr, {}, &E::GreyClick},
        {"MRGB", "Bild > Modus", "RGB", nullptr, nullptr, {}, &E::RgbClick},
        {"MAddObjektFile", "Bild > Objekt einfügen", "aus Datei...", nullptr, nullptr, {}, &E::AddObjectFileClick},
        {"MInvertieren", "Bild", "Invertieren", "Ctrl+I", "INVERT", {}},
        {"M90Uhr", "Bild > Bild drehen", "90° im Uhrzeigersinn", nullptr, "ROT_90", {}},
        {"M90GUhr", "Bild > Bild drehen", "90° gegen den Uhrzeigersinn", nullptr, "ROT_270", {}},
        {"M180", "Bild > Bild drehen", "180°", nullptr, "ROT_180", {}},
        {"MFlipH", "Bild > Bild drehen", "horizontal Spiegeln", nullptr, "FLIP_H", {}},
        {"MFlipV", "Bild > Bild drehen", "vertikal Spiegeln", nullptr, "FLIP_V", {}},
        {"andererWinkel1", "Bild > Bild drehen", "anderer Winkel...", nullptr, "ROT_BEL", {}},
        {"MRahmEinfach", "Bild > Rahmen", "Einfacher Rahmen...", nullptr, "RAHM_EINFACH", {}},
        {"WeicherRahmen1", "Bild > Rahmen", "Weicher Rahmen...", nullptr, "RAHM_SOFT", {}},
        {"MSchlagSchatten", "Bild > Rahmen", "Schlagschatten...", nullptr, "RAHM_SCHLAG", {}},
        {"MSoftSchlagSchatten", "Bild > Rahmen", "weicher Schlagschatten...", nullptr, "RAHM_SOFTSCHLAG", {}},
        {"MOFilter", "Filter > Fotografie > Schwarz > Weiss", "Orange-Filter", nullptr, "GRAUSTUFEN", {78, 22, 0}},
        {"MGFilter", "Filter > Fotografie > Schwarz > Weiss", "Gelb-Filter", nullptr, "GRAUSTUFEN", {30, 70, 20}},
        {"MGrFilter", "Filter > Fotografie > Schwarz > Weiss", "Grün-Filter", nullptr, "GRAUSTUFEN", {20, 60, 40}},
        {"MRFilter", "Filter > Fotografie > Schwarz > Weiss", "Rot-Filter", nullptr, "GRAUSTUFEN", {75, 0, 25}},
        {"MRFilter1", "Filter > Fotografie > Schwarz > Weiss", "Rot-Filter 25A", nullptr, "GRAUSTUFEN", {200, 0, -100}},
        {"MGrau", "Filter > Fotografie > Schwarz > Weiss", "Graustufen", nullptr, "GRAUSTUFEN", {30, 59, 11}},
        {"MGrau1", "Filter > Fotografie > Schwarz > Weiss", "Graustufen 1", nullptr, "GRAUSTUFEN", {80, 15, 5}},
        {"MHighKo", "Filter > Fotografie > Schwarz > Weiss", "Hoher Kontrast", nullptr, "GRAUSTUFEN", {40, 34, 60}},
        {"MNorCo", "Filter > Fotografie > Schwarz > Weiss", "Normaler Kontrast", nullptr, "GRAUSTUFEN", {43, 33, 30}},
        {"MWeichLeicht", "Filter > Weichzeichner", "Leicht Weichzeichnen", nullptr, "WEICH_LEICHT", {}},
        {"MWeich", "Filter > Weichzeichner", "Weichzeichnen", nullptr, "WEICH_NORMAL", {}},
        {"MWeichStark", "Filter > Weichzeichner", "Stark Weichzeichnen", nullptr, "WEICH_STARK", {}},
        {"MSobel", "Filter > Kanten", "Sobel-Operator", nullptr, "KANTE_SOBEL", {}},
        {"MPrewitt", "Filter > Kanten", "Prewitt-Operator", nullptr, "KANTE_PREWITT", {}},
        {"MCross", "Filter > Kanten", "Roberts-Cross-Operator", nullptr, "KANTE_CROSS", {}},
        {"MLaplace", "Filter > Kanten", "Laplace-Operator", nullptr, "KANTE_LAPLACE", {}},
        {"MShiftLeft", "Filter > Binärbild-Operationen > Shift-Operatoren", "Shift nach links", nullptr, "BIN_SHIFT_LEFT", {}},
        {"MShiftRight", "Filter > Binärbild-Operationen > Shift-Operatoren", "Shift nach rechts", nullptr, "BIN_SHIFT_RIGHT", {}},
        {"MShiftDown", "Filter > Binärbild-Operationen > Shift-Operatoren", "Shift nach unten", nullptr, "BIN_SHIFT_DOWN", {}},
        {"MShiftUp", "Filter > Binärbild-Operationen > Shift-Operatoren", "Shift nach oben", nullptr, "BIN_SHIFT_UP", {}},
        {"M0Nachbarn", "Filter > Binärbild-Operationen > Nachbar-Operatoren", "0 Nachbarn", nullptr, "BIN_0_NACHBARN", {}},
        {"M1Nachbarn", "Filter > Binärbild-Operationen > Nachbar-Operatoren", "1 Nachbar", nullptr, "BIN_1_NACHBARN", {}},
        {"M2Nachbarn", "Filter > Binärbild-Operationen > Nachbar-Operatoren", "2 Nachbarn", nullptr, "BIN_2_NACHBARN", {}},
        {"M3Nachbarn", "Filter > Binärbild-Operationen > Nachbar-Operatoren", "3 Nachbarn", nullptr, "BIN_3_NACHBARN", {}},
        {"M4Nachbarn", "Filter > Binärbild-Operationen > Nachbar-Operatoren", "4 Nachbarn", nullptr, "BIN_4_NACHBARN", {}},
        {"MBlow", "Filter > Binärbild-Operationen", "Blow-Operator", nullptr, "BIN_BLOW", {}},
        {"MShrink", "Filter > Binärbild-Operationen", "Shrink-Operator", nullptr, "BIN_SHRINK", {}},
        {"MRandPixel", "Filter > Binärbild-Operationen", "Randpixel-Filter", nullptr, "BIN_RANDPIXEL", {}},
        {"MFishEye", "Filter > Verzerrungen", "Fisheye-Transformation...", nullptr, "TRANS_FISHEYE", {}},
        {"MLincoln", "Filter > Verzerrungen", "Lincoln-Transformation...", nullptr, "TRANS_LINCOLN", {}},
        {"MSpirale", "Filter > Verzerrungen", "Spiral-Transformation...", nullptr, "TRANS_TWIST", {}},
        {"MLineale", "Ansicht", "Lineale anzeigen", nullptr, nullptr, {}, &E::RulersClick, true},
        {"MRaster", "Ansicht", "Raster anzeigen", nullptr, nullptr, {}, &E::GridClick, true},
        {"MViewObjekt", "Ansicht", "Objekt anzeigen", nullptr, nullptr, {}, &E::ViewObjectClick, true},
        {"MViewAlpha", "Ansicht", "Alphamaske anzeigen", nullptr, nullptr, {}, &E::ViewAlphaClick, true},
        {"MViewAuswahl", "Ansicht", "Auswahl anzeigen", nullptr, nullptr, {}, &E::ViewSelectionClick, true},
        {"MZoomIn", "Ansicht", "Vergrößern", "Ctrl++", nullptr, {}, &E::ZoomInClick},
        {"MZoomOut", "Ansicht", "Verkleinern", "Ctrl+-", nullptr, {}, &E::ZoomOutClick},
        {"MZoomFit", "Ansicht", "Ganzes Bild", "Ctrl+0", nullptr, {}, &E::ZoomFitClick},
        {"MInfo", "Hilfe", "Über ...", nullptr, nullptr, {}, &E::AboutClick},
    };
    return table;
}

TfrmEditPicture::TfrmEditPicture(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TfrmEditPicture"));
    setWindowTitle(QStringLiteral("ORV-System Bildverarbeitungsmodul"));
    // The window object outlives close(), so it can be shown again and its owner decides when to
    // delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The size of the screen, maximised where a window manager does that.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    else
        resize(1200, 800);
    setWindowState(Qt::WindowMaximized);
    BuildLayout();
    BuildMenus();
    connect(&service_, &TPictureService::Loaded, this, &TfrmEditPicture::Loaded);
    // Needs both the widgets of BuildLayout() and the actions of BuildMenus(), so it comes last.
    // With no tab yet it disables all commands except those that work without a picture.
    UpdateCommands();
}

// The commands are finished here because the tabs and their work images are child widgets, which
// still exist now and are destroyed later by the base class.
TfrmEditPicture::~TfrmEditPicture() { FinishCommands(); }

// Turns the table into actions and menus. Each action is also kept in actions_ under its object
// name, through which Action() finds it later.
void TfrmEditPicture::BuildMenus() {
    // Maps a full path to its menu, so rows with the same path share one menu.
    std::map<QString, QMenu*> menus;
    // The menus of a path, made on first use in table order.
    std::function<QMenu*(const QString&)> menuOf = [&](const QString& path) -> QMenu* {
        if (auto it = menus.find(path); it != menus.end()) return it->second;
        // The last separator splits the parent path from the menu's own title. For "Bild > Bild
        // drehen" cut is 4: left(4) gives "Bild", which is looked up or made by recursion, and
        // mid(7) gives "Bild drehen". Without a separator cut is -1 and the menu goes into the
        // menu bar.
        const qsizetype cut = path.lastIndexOf(QStringLiteral(" > "));
        QMenu* menu = cut < 0 ? menuBar()->addMenu(path) : menuOf(path.left(cut))->addMenu(path.mid(cut + 3));
        menus[path] = menu;
        return menu;
    };
    auto* views = new QActionGroup(this);
    for (const TEditAction& row : EditActions()) {
        auto* a = new QAction(Text(row.Caption), this);
        a->setObjectName(Text(row.Name));
        if (row.Shortcut) a->setShortcut(QKeySequence(Text(row.Shortcut)));
        a->setCheckable(row.Checkable);
        const QString name = Text(row.Name);
        // The three view modes exclude each other, and the name prefix alone puts an action in the
        // group. A new checkable command whose name begins with "MView" would join them.
        if (name.startsWith(QStringLiteral("MView"))) views->addAction(a);
        // The mark for view mode 0; it must be set from the start because OpenInTab() derives a
        // new tab's mode from these marks.
        if (name == QStringLiteral("MViewObjekt")) a->setChecked(true);
        if (row.Menu) {
            QMenu* m = menuOf(Text(row.Menu));
            // Groups of the "Ansicht" menu and the window commands.
            if (name == QStringLiteral("MViewObjekt") || name == QStringLiteral("MZoomIn") ||
                name == QStringLiteral("MCloseImage"))
                m->addSeparator();
            m->addAction(a);
        } else {
            // A shortcut works only if its action belongs to some widget; without a menu the
            // window itself takes it.
            addAction(a); // a shortcut of the whole window
        }
        // The row is captured by reference, which holds because the table is static. The signal is
        // triggered, not toggled, so setChecked() from code, as in TabChanged(), moves a mark
        // without running the command.
        connect(a, &QAction::triggered, this, [this, &row] { Run(row); });
        actions_.emplace_back(name, a);
    }
    views->setExclusive(true);
    // The colour modes stand apart from the operations.
    menus[QStringLiteral("Bild")]->insertSeparator(Action(QStringLiteral("MInvertieren")));
}

// Builds three areas from left to right: the tool column, the tool options above the picture tabs,
// and the scrollable side panels. It must not rely on any action, since the menus are built after
// it.
void TfrmEditPicture::BuildLayout() {
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(2, 2, 2, 2);

    // Tool column.
    auto* tools = new QWidget(central);
    tools->setObjectName(QStringLiteral("PTools"));
    auto* column = new QVBoxLayout(tools);
    column->setContentsMargins(0, 0, 0, 0);
    auto tool = [&](const char* name, const char* hint, const char* icon) {
        auto* b = new QToolButton(tools);
        b->setObjectName(Text(name));
        b->setToolTip(Text(hint));
        b->setIcon(ButtonIcon(icon));
        b->setText(Text(hint));
        b->setCheckable(true);
        // Exclusive among the buttons with the same parent, so choosing one tool releases the
        // other.
        b->setAutoExclusive(true);
        b->setFixedSize(34, 34);
        b->setIconSize(QSize(24, 24));
        column->addWidget(b);
        return b;
    };
    toolPointer_ = tool("BToolPointer", "Zeiger: Objekt wählen und verschieben", "pointer");
    toolLine_ = tool("BToolLine", "Linie zeichnen", "line");
    toolPointer_->setChecked(true);
    column->addStretch();
    connect(toolPointer_, &QToolButton::clicked, this, &TfrmEditPicture::ToolPointerClick);
    connect(toolLine_, &QToolButton::clicked, this, &TfrmEditPicture::ToolLineClick);
    row->addWidget(tools);

    auto* split = new QSplitter(Qt::Horizontal, central);
    auto* middle = new QWidget(split);
    auto* stack = new QVBoxLayout(middle);
    stack->setContentsMargins(0, 0, 0, 0);
    options_ = new TToolOptions(middle);
    stack->addWidget(options_);
    tabs_ = new QTabWidget(middle);
    tabs_->setObjectName(QStringLiteral("PIMages"));
    tabs_->setTabsClosable(true);
    tabs_->setDocumentMode(true);
    // The tabs and the hint label share one place in the layout, and one of them is visible at a
    // time. OpenInTab() swaps them for the first picture, CloseTab() swaps them back after the
    // last.
    tabs_->hide();
    auto* empty = new QLabel(QStringLiteral("Kein Bild geöffnet – \"Datei > Bild öffnen...\" (Strg+O)"), middle);
    // OpenInTab() and CloseTab() find the label by this name, as no member points to it.
    empty->setObjectName(QStringLiteral("NoPicture"));
    empty->setAlignment(Qt::AlignCenter);
    stack->addWidget(empty, 1);
    stack->addWidget(tabs_, 1);
    // Qt sends currentChanged only when the index changes, so the methods that add or remove tabs
    // also call TabChanged() themselves.
    connect(tabs_, &QTabWidget::currentChanged, this, &TfrmEditPicture::TabChanged);
    connect(tabs_, &QTabWidget::tabCloseRequested, this, &TfrmEditPicture::CloseTab);
    // Colour and width hold for the whole window: a change goes to every open tab, and OpenInTab()
    // reads the current values for a new one.
    connect(options_, &TToolOptions::ColourChanged, this, [this](std::uint32_t c) {
        for (int i = 0; i < TabCount(); ++i) WorkImageAt(i)->SetLineColour(c);
    });
    connect(options_, &TToolOptions::WidthChanged, this, [this](int w) {
        for (int i = 0; i < TabCount(); ++i) WorkImageAt(i)->SetLineWidth(w);
    });

    // Side panels.
    auto* scroll = new QScrollArea(split);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* side = new QWidget(scroll);
    auto* panels = new QVBoxLayout(side);
    panels->setContentsMargins(2, 2, 2, 2);
    auto* nav = new QWidget(side);
    auto* navBox = new QVBoxLayout(nav);
    navBox->setContentsMargins(0, 0, 0, 0);
    navigator_ = new TNavigator(nav);
    navBox->addWidget(navigator_);
    auto* zoomRow = new QHBoxLayout;
    auto zoomButton = [&](const char* name, const char* hint, const char* icon) {
        auto* b = new QToolButton(nav);
        b->setObjectName(Text(name));
        b->setToolTip(Text(hint));
        b->setIcon(ButtonIcon(icon));
        return b;
    };
    zoomOut_ = zoomButton("BZoomOut", "Verkleinern", "zoomout");
    zoomIn_ = zoomButton("BZoomIn", "Vergrößern", "zoomin");
    zoomText_ = new QLabel(nav);
    zoomText_->setAlignment(Qt::AlignCenter);
    zoomRow->addWidget(zoomIn_);
    zoomRow->addWidget(zoomText_, 1);
    zoomRow->addWidget(zoomOut_);
    navBox->addLayout(zoomRow);
    connect(zoomIn_, &QToolButton::clicked, this, &TfrmEditPicture::ZoomInClick);
    connect(zoomOut_, &QToolButton::clicked, this, &TfrmEditPicture::ZoomOutClick);
    // Wraps a content widget in a panel and appends it, so the order of the calls below is the
    // order on screen. Registration in rolls_ is what makes a panel reachable for SetPanelOpen().
    auto roll = [&](const char* title, const char* name, QWidget* content, bool open) {
        auto* panel = new TRollPanel(Text(title), Text(name), content, open, side);
        panels->addWidget(panel);
        rolls_.push_back(panel);
        return panel;
    };
    roll("Navigator", "PNavigator", nav, true);
    histogram_ = new THistogramPanel(side);
    // Recounts on opening, so that a panel unrolled after changes to the picture shows current
    // numbers.
    roll("Histogramm", "PHistoPanel", histogram_, false)->OnOpen([this] { histogram_->Recount(); });
    magnifier_ = new TMagnifierPanel(side);
    roll("Lupe", "PLupePanel", magnifier_, false);
    objects_ = new TObjectPanel(side);
    roll("Objekte", "PObjektePanel", objects_, false);
    snapshots_ = new TSnapshotPanel(side);
    snapshotRoll_ = roll("Snapshot-Liste", "PUndoPanel", snapshots_, false);
    // Opening the list starts at the newest snapshot: with 3 snapshots the shown index becomes 2,
    // and with none it becomes -1. PreviousSnapshotClick() depends on this starting point.
    snapshotRoll_->OnOpen([this] {
        if (TOrvWorkImage* v = CurrentWorkImage()) {
            v->Work()->SetShownSnapshot(v->Work()->Model().UndoList().SnapshotCount() - 1);
            snapshots_->Refresh();
        }
    });
    panels->addStretch();
    // Commands started from the snapshot list end in the same place as menu commands, so messages
    // and enabled states are handled alike.
    connect(snapshots_, &TSnapshotPanel::Outcome, this,
            [this](const TWorkOutcome& o) { AfterCommand(o, QStringLiteral("Snapshot")); });
    scroll->setWidget(side);
    split->addWidget(middle);
    split->addWidget(scroll);
    // Only the picture side has a stretch factor, so it takes the extra width when the window
    // grows while the side panels keep theirs.
    split->setStretchFactor(0, 1);
    split->setSizes({900, 248});
    row->addWidget(split, 1);
    setCentralWidget(central);

    mode_ = new QLabel(this);
    mode_->setObjectName(QStringLiteral("StImageMode"));
    // A permanent widget stays visible while showMessage() displays temporary text, so the colour
    // mode is not covered by it.
    statusBar()->addPermanentWidget(mode_);
}

// Gives null for a name that is not in the table. Most callers here use the result without a test,
// so renaming a row means changing the literals in this file too.
QAction* TfrmEditPicture::Action(const QString& name) const {
    for (const auto& [n, a] : actions_)
        if (n == name) return a;
    return nullptr;
}

int TfrmEditPicture::TabCount() const { return tabs_->count(); }

// Gives null for an index out of range, including -1, since the tab widget then has no page. Pages
// made by OpenInTab() contain exactly one view.
TOrvWorkImage* TfrmEditPicture::WorkImageAt(int index) const {
    QWidget* page = tabs_->widget(index);
    return page ? page->findChild<TOrvWorkImage*>() : nullptr;
}

TOrvWorkImage* TfrmEditPicture::CurrentWorkImage() const {
    return tabs_->count() > 0 ? WorkImageAt(tabs_->currentIndex()) : nullptr;
}

QString TfrmEditPicture::StatusText() const { return statusBar()->currentMessage(); }
QString TfrmEditPicture::ModeText() const { return mode_->text(); }

void TfrmEditPicture::SetArchive(TdataImageRead* archive) { service_.SetArchive(archive); }

// The result comes later in Loaded(). The entry is recorded before the request, so an answer finds
// it however soon it arrives; the path serves as title. An empty path, as from a cancelled file
// dialog, is ignored.
void TfrmEditPicture::OpenFile(const QString& path) {
    if (path.isEmpty()) return;
    loads_.push_back({++generation_, path, nullptr});
    service_.Request(TPictureKey::File(path), generation_);
}

// The target is fixed now, not when the file has been read, because the user may switch tabs in
// between.
void TfrmEditPicture::InsertObjectFile(const QString& path) {
    TOrvWorkImage* view = CurrentWorkImage();
    if (path.isEmpty() || !view) return;
    loads_.push_back({++generation_, path, view->Work()});
    service_.Request(TPictureKey::File(path), generation_);
}

// There is no path here, so the title is made from the number: picture 17 is called "Bild17".
void TfrmEditPicture::OpenArchivePicture(int bildId) {
    loads_.push_back({++generation_, QStringLiteral("Bild") + QString::number(bildId), nullptr});
    service_.Request(TPictureKey::Archive(bildId), generation_);
}

// Receives the answers to OpenFile(), InsertObjectFile() and OpenArchivePicture(). The generation
// finds the recorded request, which tells whether the picture becomes a new tab or an object in an
// existing one.
void TfrmEditPicture::Loaded(quint64 generation, TPictureRef picture) {
    QString title;
    QPointer<TWorkImage> into;
    bool object = false;
    for (auto it = loads_.begin(); it != loads_.end();) {
        if (it->Generation == generation) {
            title = it->Title;
            into = it->Into;
            object = !it->Into.isNull();
        }
        // Removes the answered request and all older ones. With 3, 4 and 5 waiting, the answer to
        // 4 leaves only 5; a late answer to 3 then finds no entry, its title stays empty and it is
        // dropped below.
        it = it->Generation <= generation ? loads_.erase(it) : it + 1;
    }
    if (object) {
        // Only onto a picture that is still open.
        bool open = false;
        // A non-null pointer is not enough: after CloseTab() the work image lives on until the
        // event loop deletes its page. So the target must also be found in one of the tabs.
        for (int i = 0; i < TabCount() && into; ++i) open = open || WorkImageAt(i)->Work() == into;
        if (!open) return;
    }
    // An empty title means that no request matched this generation.
    if (title.isEmpty() || !picture) return;
    if (!picture->Ok()) {
        LogCaptured({kOpenImage, kLayerEditor}, picture->Failure);
        // For a file only its name is shown, without the folders; an archive title has none and is
        // used whole.
        const QString name = picture->Key.IsArchive() ? title : QFileInfo(title).fileName();
        Ask(QStringLiteral("\"%1\" konnte nicht als Bild gelesen werden; es wurde nichts geöffnet.").arg(name),
            QMessageBox::Ok);
        return;
    }
    TPixelImage img;
    img.Picture = picture->Picture;
    if (object)
        AddLayer(into, std::move(img), 100, 100, QStringLiteral("Objekt einfügen"));
    else
        OpenInTab(std::move(img), title, true);
}

// Builds a page with view, work image and scroll bars and makes it the current tab. An empty
// picture opens nothing. Work image and view get the page as parent, so they are deleted together
// with it.
void TfrmEditPicture::OpenInTab(TPixelImage picture, const QString& title, bool async) {
    ProtectVoid({kOpenInTab, kLayerEditor}, [&] {
        if (picture.Picture.Empty()) return;
        // Counts up and is not lowered when a tab closes, so the object names (t1, e1, sv1, sh1,
        // then t2 and so on) are not used twice.
        const int n = ++tabsMade_;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("t%1").arg(n));
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        auto* work = new TWorkImage(page);
        auto* view = new TOrvWorkImage(work, page);
        view->setObjectName(QStringLiteral("e%1").arg(n));
        auto* v = new QScrollBar(Qt::Vertical, page);
        v->setObjectName(QStringLiteral("sv%1").arg(n));
        v->setFixedWidth(20);
        auto* h = new QScrollBar(Qt::Horizontal, page);
        h->setObjectName(QStringLiteral("sh%1").arg(n));
        h->setFixedHeight(20);
        grid->addWidget(view, 0, 0);
        grid->addWidget(v, 0, 1);
        grid->addWidget(h, 1, 0);
        // The view follows the marks of the "Ansicht" menu and the tool.
        view->SetRulers(Action(QStringLiteral("MLineale"))->isChecked());
        view->SetGrid(Action(QStringLiteral("MRaster"))->isChecked());
        view->SetTool(currentTool_);
        view->SetLineColour(options_->Colour());
        view->SetLineWidth(options_->Width());
        // The same numbering as the marks array in TabChanged(): 0 object, 1 alpha mask, 2
        // selection.
        work->SetViewMode(Action(QStringLiteral("MViewAlpha"))->isChecked()     ? 1
                          : Action(QStringLiteral("MViewAuswahl"))->isChecked() ? 2
                                                                                : 0);
        view->AttachScrollBars(h, v);
        connect(work, &TWorkImage::BusyChanged, this, &TfrmEditPicture::UpdateCommands);
        // Signals from a tab in the background are filtered out, because UpdateCommands()
        // describes the active tab alone.
        connect(work, &TWorkImage::Changed, this, [this, work] {
            if (CurrentWorkImage() && CurrentWorkImage()->Work() == work) UpdateCommands();
        });
        // The page is not in the tab widget yet, so a signal sent during this call meets the
        // previously active tab or none. The TabChanged() at the end brings the commands up to
        // date.
        work->SetBaseImage(std::move(picture), async);
        connect(work, &TWorkImage::ImageTypeChanged, this, [this, work] {
            if (CurrentWorkImage() && CurrentWorkImage()->Work() == work) UpdateCommands();
        });
        connect(view, &TOrvWorkImage::ViewChanged, this, [this, view] {
            if (view == CurrentWorkImage()) UpdateCommands();
        });
        connect(view, &TOrvWorkImage::LineRecorded, this,
                [this](const TWorkOutcome& o) { AfterCommand(o, QStringLiteral("Linie zeichnen")); });
        // Takes the part after the last slash: "/bilder/a.png" becomes "a.png", while "Bild17" has
        // no slash and stays whole. The tooltip keeps the full title.
        const QString caption = title.section('/', -1);
        const int index = tabs_->addTab(page, caption);
        tabs_->setTabToolTip(index, title);
        tabs_->show();
        if (QWidget* empty = findChild<QWidget*>(QStringLiteral("NoPicture"))) empty->hide();
        tabs_->setCurrentIndex(index);
        // Called explicitly because the first tab is already current after addTab(), so
        // setCurrentIndex() sends no signal for it. A second run merely sets the same state again.
        TabChanged();
    });
}

// Points each side panel at the active tab's view or work image, or at null when no tab is left,
// so that no panel holds on to a closed picture.
void TfrmEditPicture::TabChanged() {
    ProtectVoid({kTabChange, kLayerEditor}, [&] {
        TOrvWorkImage* view = CurrentWorkImage();
        navigator_->SetWorkImage(view);
        histogram_->SetWorkImage(view ? view->Work() : nullptr);
        magnifier_->SetWorkImage(view);
        snapshots_->SetWorkImage(view ? view->Work() : nullptr);
        objects_->SetWorkImage(view ? view->Work() : nullptr);
        if (view) {
            // SetTool() changes only the tab that is active at the time; the others catch up here
            // when they come to the front.
            if (view->Tool() != currentTool_) view->SetTool(currentTool_);
            // The marks show the active tab's view mode.
            const char* marks[] = {"MViewObjekt", "MViewAlpha", "MViewAuswahl"};
            // The view mode belongs to the picture, so the menu mark must follow the tab. The
            // index relies on ViewMode() being 0, 1 or 2. The exclusive group clears the other
            // marks, and no handler runs, as setChecked() does not send triggered.
            Action(Text(marks[view->Work()->ViewMode()]))->setChecked(true);
        }
        UpdateCommands();
    });
}

// Derives every enabled state afresh from the active tab instead of tracking changes, so it can be
// called at any time after construction. Without a tab, or while its command runs, only the
// entries in the always list stay enabled.
void TfrmEditPicture::UpdateCommands() {
    TOrvWorkImage* view = CurrentWorkImage();
    const bool usable = view && !view->Work()->Busy();
    static const QStringList always{"MNewImage", "MOpenImage", "MInfo", "MLineale", "MRaster"};
    for (const auto& [name, a] : actions_)
        if (!always.contains(name)) a->setEnabled(usable);
    // The zoom buttons follow the active tab.
    zoomIn_->setEnabled(usable && view->CanZoomIn());
    zoomOut_->setEnabled(usable && view->CanZoomOut());
    // Overrides what the loop above set for these two actions, so menu, shortcut and button obey
    // the same zoom limits.
    Action(QStringLiteral("MZoomIn"))->setEnabled(zoomIn_->isEnabled());
    Action(QStringLiteral("MZoomOut"))->setEnabled(zoomOut_->isEnabled());
    zoomText_->setText(view ? QStringLiteral("%1 %").arg(view->Zoom()) : QString());
    static const char* modes[] = {"Modus: RGB", "Modus: Graustufen", "Modus: Binär"};
    // The clamp keeps the index inside the three texts: a type of 5 would show the last one, a
    // negative one the first.
    mode_->setText(view ? Text(modes[std::clamp(view->Work()->ImageType(), 0, 2)]) : QString());
    toolPointer_->setEnabled(usable);
    toolLine_->setEnabled(usable);
    // Kept as a constant so that it can be recognised: below, only this message is cleared, and
    // another one, such as the note after saving, stays until it expires.
    static const QString waiting = QStringLiteral("Bitte warten: der Befehl läuft ...");
    if (view && view->Work()->Busy())
        statusBar()->showMessage(waiting);
    else if (statusBar()->currentMessage() == waiting)
        statusBar()->clearMessage();
    snapshots_->Refresh();
}

// Relies on every tab having a view, which OpenInTab() ensures. It covers the background tabs too,
// whose commands may still be running.
void TfrmEditPicture::FinishCommands() {
    for (int i = 0; i < TabCount(); ++i) WorkImageAt(i)->Work()->Finish();
}

// Decides in a fixed order: a handler wins, then an operation with an effect dialog, and what
// remains runs at once with its values. An operation code that the registry does not know does
// nothing.
void TfrmEditPicture::Run(const TEditAction& row) {
    if (row.Handler) {
        (this->*row.Handler)();
        return;
    }
    const TOperation* op = FindOperation(row.Code);
    if (!op) return;
    if (FindEffectDialog(row.Code)) {
        RunEffectDialog(*op, Text(row.Caption));
        return;
    }
    TOpArgs args = DefaultArgs(*op);
    // The row's values replace the defaults from the front, up to the shorter of the two lists.
    // "Orange-Filter" puts 78, 22 and 0 into the first three; a row with empty values keeps all
    // defaults.
    for (std::size_t i = 0; i < row.Values.size() && i < args.Values.size(); ++i) args.Values[i] = row.Values[i];
    Apply(TWorkImage::ApplyJob(*op, args), Text(row.Caption));
}

// Lets the user set the values in the dialog and then runs the operation on the full picture.
// Cancelling leaves the picture as it was.
void TfrmEditPicture::RunEffectDialog(const TOperation& op, const QString& label) {
    TOrvWorkImage* view = CurrentWorkImage();
    if (!view || view->Work()->Busy()) return;
    auto dialog = CreateEffectDialog(op.Code, this);
    if (!dialog) return;
    // The dialog previews on its own reduced copy of the current layer.
    const TPixelImage picture = view->Work()->Model().Layers()[std::size_t(view->Work()->CurrentLayer())].Image;
    // The dialog keeps a pointer to the picture, so it gets a local copy that lives until exec()
    // has returned.
    dialog->SetPicture(picture);
    if (dialog->exec() != QDialog::Accepted) return;
    Apply(TWorkImage::ApplyJob(op, dialog->Args()), label);
}

void TfrmEditPicture::NewImageClick() {
    TNewImageDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const TNewImageForm& form = dialog.Form();
    TPixelImage picture;
    // Gives the picture the size in pixels from the form; OpenInTab() would reject an empty one.
    picture.Picture.SetSize(static_cast<int>(form.PixelWidth), static_cast<int>(form.PixelHeight));
    OpenInTab(std::move(picture), QString::fromStdString(form.Title));
}

// The common way for operations and colour modes to reach the active picture. The label travels
// with the callback, because the outcome itself does not say which command it belongs to.
void TfrmEditPicture::Apply(TWorkImage::TJob job, const QString& label) {
    TOrvWorkImage* view = CurrentWorkImage();
    if (!view) return;
    view->Work()->Execute(std::move(job), true, [this, label](const TWorkOutcome& o) { AfterCommand(o, label); });
}

// On failure the message names the command and, if there is one, the reason, in the form "RGB
// nicht ausgeführt: ...". On success an old message is cleared.
void TfrmEditPicture::AfterCommand(const TWorkOutcome& outcome, const QString& label) {
    TOrvWorkImage* view = CurrentWorkImage();
    if (!outcome.Done)
        statusBar()->showMessage(QStringLiteral("%1 nicht ausgeführt%2").arg(label,
                                 outcome.Reason.isEmpty() ? QString() : QStringLiteral(": ") + outcome.Reason));
    else
        statusBar()->clearMessage();
    // A negative index means that the command has no snapshot to show; the selection then stays
    // where it is.
    if (view && outcome.Snapshot >= 0) view->Work()->SetShownSnapshot(outcome.Snapshot);
    UpdateCommands();
    if (view && outcome.Done) WarnAboutSnapshots(view->Work());
}

void TfrmEditPicture::WarnAboutSnapshots(TWorkImage* work) {
    // Before the next snapshot, which may store every layer again, would pass
    // the limit; once per picture.
    if (work->SnapshotWarningGiven() || work->SnapshotBytes() + work->LayerBytes() < snapshotLimit_) return;
    // Set before the question, because a message box runs its own event loop: a command that ends
    // meanwhile would otherwise bring up a second warning.
    work->SetSnapshotWarningGiven();
    Ask(QStringLiteral("Die Snapshots dieses Bildes belegen bald über 1,5 GB Arbeitsspeicher. Speichern Sie das Bild "
                       "und öffnen Sie es neu, um den Verlauf zu leeren."),
        QMessageBox::Ok);
}

// If ask_ is set it answers instead of a message box, so the questions can be answered without a
// user. A lone OK button gives the warning icon, any other set the question icon.
QMessageBox::StandardButton TfrmEditPicture::Ask(const QString& text, QMessageBox::StandardButtons buttons) {
    if (ask_) return ask_(text, buttons);
    QMessageBox box(buttons == QMessageBox::Ok ? QMessageBox::Warning : QMessageBox::Question, windowTitle(), text,
                    buttons, this);
    // button() gives null for a button that was not asked for, hence the tests. The texts are set
    // here so that they are German whatever translation Qt has loaded.
    if (QAbstractButton* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("Ja"));
    if (QAbstractButton* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("Nein"));
    if (QAbstractButton* b = box.button(QMessageBox::Cancel)) b->setText(QStringLiteral("Abbrechen"));
    return QMessageBox::StandardButton(box.exec());
}

// ---- Files ---------------------------------------------------------------------

void TfrmEditPicture::OpenImageClick() {
    ProtectVoid({kOpenImage, kLayerEditor}, [&] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Bild öffnen"), QString(),
                                                          QStringLiteral("Alle Dateien (*)"));
        // After a cancelled dialog the path is empty, which OpenFile() ignores.
        OpenFile(file);
    });
}

void TfrmEditPicture::SaveImageClick() {
    ProtectVoid({kSaveImage, kLayerEditor}, [&] {
        if (!CurrentWorkImage()) return;
        QString selected;
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Bild speichern"), QString(),
            QStringLiteral("Bmp-Bild (*.bmp);;Jpg-Bild (*.jpg);;Tif-Bild (*.tif);;Png-Bild (*.png)"), &selected,
            QFileDialog::DontConfirmOverwrite);
        // The file dialog is told not to ask about overwriting, because the final name is known
        // only after the chosen filter has been considered here. SaveTo() asks about that name
        // instead.
        if (!file.isEmpty()) SaveTo(SavePictureTarget(file, selected));
    });
}

// Gives true only when the file has been written. Every other way out, be it a running command, an
// unsuitable ending, a refusal to overwrite or an error, gives false and leaves the picture marked
// as modified.
bool TfrmEditPicture::SaveTo(const QString& file) {
    TOrvWorkImage* view = CurrentWorkImage();
    if (!view || view->Work()->Busy() || file.isEmpty()) return false;
    // The ending of the name alone decides the format.
    const PictureFormat format = WritablePictureFormat(QFileInfo(file).suffix());
    if (format == PictureFormat::Unknown) {
        Ask(QStringLiteral("\"%1\" hat keine Endung eines Bildformats, das gespeichert werden kann (bmp, jpg, tif, png).")
                .arg(file),
            QMessageBox::Ok);
        return false;
    }
    // The question comes only for an existing file, and any answer but Yes keeps it.
    if (QFileInfo::exists(file) &&
        Ask(QStringLiteral("Die Datei \"%1\" gibt es schon. Soll sie ersetzt werden?").arg(file),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    // Encoding and writing can both throw; the exception is caught as a value so that it can be
    // logged and shown to the user.
    const std::exception_ptr failure = Captured([&] {
        // The picture itself, whatever the view mode shows; written to a
        // temporary file that replaces the target only when complete.
        WritePictureFile(file, EncodePicture(format, view->Work()->Composite()));
    });
    if (failure) {
        LogCaptured({kSaveImage, kLayerEditor}, failure);
        Ask(QStringLiteral("Das Bild konnte nicht als \"%1\" gespeichert werden: %2").arg(file, CapturedText(failure)),
            QMessageBox::Ok);
        return false;
    }
    // Comes after the check for failure, since AskToSave() takes the cleared mark as proof that
    // the changes are on disk.
    view->Work()->MarkSaved();
    statusBar()->showMessage(QStringLiteral("Gespeichert: %1").arg(file), 5000);
    return true;
}

// Gives true when the tab may be closed: nothing was changed, the user gave the changes up, or
// they have been saved.
bool TfrmEditPicture::AskToSave(int index) {
    TOrvWorkImage* view = WorkImageAt(index);
    if (!view || !view->Work()->Modified()) return true;
    // Shows the user which picture is meant, and is needed for saving as well: SaveImageClick()
    // works on the current tab, not on an index.
    tabs_->setCurrentIndex(index);
    const auto answer = Ask(QStringLiteral("\"%1\": Sollen die Änderungen gespeichert werden?").arg(tabs_->tabText(index)),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::No) return true;
    SaveImageClick();
    // SaveImageClick() returns nothing, so the mark is read again. It is still set if the file
    // dialog was cancelled or writing failed, and then the tab stays open.
    return !view->Work()->Modified();
}

// Gives false only if the user keeps the tab open; an index without a view counts as closed.
bool TfrmEditPicture::CloseTab(int index) {
    TOrvWorkImage* view = WorkImageAt(index);
    if (!view) return true;
    // Before the question, so that a command still under way is counted when AskToSave() looks for
    // changes.
    view->Work()->Finish();
    if (!AskToSave(index)) return false;
    QWidget* page = tabs_->widget(index);
    tabs_->removeTab(index);
    // removeTab() takes the page out but does not delete it. Deletion waits for the event loop, so
    // the work image still exists while the panels below let go of it.
    page->deleteLater();
    navigator_->SetWorkImage(nullptr);
    snapshots_->SetWorkImage(nullptr);
    objects_->SetWorkImage(nullptr);
    if (tabs_->count() == 0) {
        tabs_->hide();
        if (QWidget* empty = findChild<QWidget*>(QStringLiteral("NoPicture"))) empty->show();
    }
    // Closing a background tab does not change the active picture, yet the panels were just set to
    // null; this gives them the active one again.
    TabChanged();
    return true;
}

void TfrmEditPicture::CloseImageClick() {
    if (CurrentWorkImage()) CloseTab(tabs_->currentIndex());
}

// Asks about each changed picture in turn. One Cancel stops the closing and keeps all tabs, even
// if earlier ones were already saved.
void TfrmEditPicture::closeEvent(QCloseEvent* e) {
    // First of all, so that the modified marks read below are final.
    FinishCommands();
    // An end signal (logout, kill) closes without questions that nobody
    // would answer.
    for (int i = 0; i < TabCount() && !EndRequested(); ++i)
        if (!AskToSave(i)) {
            e->ignore();
            return;
        }
    e->accept();
    // Sent only after the event was accepted, so listeners do not hear of an attempt that the user
    // cancelled.
    emit Closed();
}

// Copies the current layer alone, whereas SaveTo() writes all layers put together.
void TfrmEditPicture::CopyClick() {
    TOrvWorkImage* view = CurrentWorkImage();
    if (!view || view->Work()->Busy()) return;
    const auto& layers = view->Work()->Model().Layers();
    QApplication::clipboard()->setImage(ToQImage(layers[std::size_t(view->Work()->CurrentLayer())].Image.Picture));
}

// The clipboard picture becomes a new layer at the top left corner of the open picture. A
// clipboard without an image gives a null QImage, and nothing happens.
void TfrmEditPicture::PasteClick() {
    TOrvWorkImage* view = CurrentWorkImage();
    const QImage image = QApplication::clipboard()->image();
    if (!view || image.isNull()) return;
    TPixelImage picture;
    picture.Picture = FromQImage(image);
    AddLayer(view->Work(), std::move(picture), 0, 0, QStringLiteral("Bild einfügen"));
}

void TfrmEditPicture::AddObjectFileClick() {
    ProtectVoid({kAddObjectFile, kLayerEditor}, [&] {
        if (!CurrentWorkImage()) return;
        // A cancelled dialog gives an empty path, which InsertObjectFile() ignores.
        InsertObjectFile(QFileDialog::getOpenFileName(this, QStringLiteral("Bild öffnen"), QString(),
                                                      QStringLiteral("Alle Dateien (*)")));
    });
}

// Shared by pasting and by inserting from a file. The first function changes the model, the second
// updates the window once that is done.
void TfrmEditPicture::AddLayer(TWorkImage* work, TPixelImage picture, int x, int y, const QString& label) {
    // The tab can be closed before the command ends. The guarded pointer then becomes null, and
    // the callback leaves without touching anything.
    const QPointer<TWorkImage> target = work;
    const bool started = work->Execute(
        [picture = std::move(picture), x, y](TWorkImageModel& m) {
            TWorkOutcome o;
            // A negative result means that the layer was not added; then no snapshot is taken
            // either.
            const int layer = m.AddObject(picture, x, y, kLayerPhoto);
            // The new layer is stored at once in a snapshot of its own.
            o.Done = layer >= 0 && m.TakeManualSnapshot() >= 0;
            // The new layer becomes the current one, so that following commands such as copying or
            // an effect dialog use it.
            if (o.Done) m.SetCurrentLayer(layer);
            else o.Reason = QStringLiteral("Das Objekt konnte nicht eingefügt werden.");
            return o;
        },
        true, [this, target, label](const TWorkOutcome& o) {
            if (!target) return;
            // Selects the newest snapshot, which after success is the one just taken: with 5
            // snapshots that is index 4.
            target->SetShownSnapshot(target->Model().UndoList().SnapshotCount() - 1);
            AfterCommand(o, label);
        });
    // Execute() turned the job down, so the callback will not report anything and the message is
    // given here.
    if (!started) statusBar()->showMessage(QStringLiteral("%1 nicht ausgeführt: ein Befehl läuft noch").arg(label));
}

// ---- Colour modes --------------------------------------------------------------

void TfrmEditPicture::BinaryClick() {
    if (!CurrentWorkImage()) return;
    Tfbinaer dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Copied out of the dialog because the job keeps the value, while the dialog is gone when this
    // method returns.
    const int mode = dialog.Mode();
    Apply([mode](TWorkImageModel& m) { return TWorkImage::Outcome(m, m.SetImageTypeBinary(mode)); },
          QStringLiteral("Binär"));
}

void TfrmEditPicture::GreyClick() {
    if (!CurrentWorkImage()) return;
    TfGraustufen dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const int variant = dialog.Variant();
    Apply([variant](TWorkImageModel& m) { return TWorkImage::Outcome(m, m.SetImageTypeGrey(variant)); },
          QStringLiteral("Graustufen"));
}

// Needs no test for an open picture, because Apply() makes it.
void TfrmEditPicture::RgbClick() {
    Apply([](TWorkImageModel& m) { return TWorkImage::Outcome(m, m.SetImageTypeRGB()); }, QStringLiteral("RGB"));
}

// ---- View ------------------------------------------------------------------------

void TfrmEditPicture::RulersClick() {
    ProtectVoid({kRulers, kLayerEditor}, [&] {
        // The mark has already changed when the handler runs, so it gives the new state. It goes
        // to all tabs; later ones read it in OpenInTab().
        const bool on = Action(QStringLiteral("MLineale"))->isChecked();
        for (int i = 0; i < TabCount(); ++i) WorkImageAt(i)->SetRulers(on);
    });
}

void TfrmEditPicture::GridClick() {
    const bool on = Action(QStringLiteral("MRaster"))->isChecked();
    for (int i = 0; i < TabCount(); ++i) WorkImageAt(i)->SetGrid(on);
}

// Unlike rulers and grid, the view mode is set for the active picture only; TabChanged() moves the
// menu mark when another tab comes forward.
void TfrmEditPicture::SetViewMode(int mode) {
    if (TOrvWorkImage* view = CurrentWorkImage()) view->Work()->SetViewMode(mode);
}

void TfrmEditPicture::ViewObjectClick() { SetViewMode(0); }
void TfrmEditPicture::ViewAlphaClick() { SetViewMode(1); }
void TfrmEditPicture::ViewSelectionClick() { SetViewMode(2); }

void TfrmEditPicture::ZoomInClick() {
    ProtectVoid({kZoomIn, kLayerEditor}, [&] {
        if (TOrvWorkImage* view = CurrentWorkImage()) view->ZoomIn();
        // The new zoom may have reached a limit, so the buttons and the percentage are worked out
        // again.
        UpdateCommands();
    });
}

void TfrmEditPicture::ZoomOutClick() {
    ProtectVoid({kZoomOut, kLayerEditor}, [&] {
        if (TOrvWorkImage* view = CurrentWorkImage()) view->ZoomOut();
        UpdateCommands();
    });
}

void TfrmEditPicture::ZoomFitClick() {
    if (TOrvWorkImage* view = CurrentWorkImage()) view->ZoomToFit();
    UpdateCommands();
}

void TfrmEditPicture::PreviousSnapshotClick() {
    if (!CurrentWorkImage()) return;
    // The order matters. If the list was closed, opening it selects the newest snapshot, index 3
    // of 4, and Previous() starts from there. If it was open, SetOpen() changes nothing and
    // repeated Ctrl+Z goes on from the snapshot shown.
    snapshotRoll_->SetOpen(true);
    snapshots_->Previous();
}

void TfrmEditPicture::AboutClick() { Tfabout(this).exec(); }

// The choice is remembered for the whole window but given to the active view alone; new tabs get
// it in OpenInTab(), the others in TabChanged().
void TfrmEditPicture::SetTool(int tool) {
    currentTool_ = tool;
    options_->ShowTool(tool);
    if (TOrvWorkImage* view = CurrentWorkImage()) view->SetTool(tool);
}

void TfrmEditPicture::ToolPointerClick() { SetTool(TOrvWorkImage::ToolPointer); }
void TfrmEditPicture::ToolLineClick() { SetTool(TOrvWorkImage::ToolLine); }

} // namespace orv
