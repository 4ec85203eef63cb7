#include "frmmain.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "app/globals.h"
#include "app/options.h"
#include "app/ui/showerror.h"
#include "app/ui/skin.h"
#include "imaging/orvdibimage.h"
#include "imaging/import/filetree.h"
#include "treeadapter.h"
#include "uglobal.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv {

namespace {
const char* kModul = "Tfmain.FormCreate";
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(QStringLiteral("ORV-System"));
    BuildMenus();
    BuildLayout();
    // Creation handler: skin, captions, global state.
    ProtectVoid({err::kFrmMainCreate, kLayerWindow, kModul}, [&] {
        if (!SharedSkin()) SharedSkin() = &DefaultSkin();
        ApplySkin(this, SharedSkin());
        WriteTrace(kModul, QStringLiteral("Start"));
        Maximize();
        WriteTrace(kModul, QStringLiteral("Rufe Funktion InitFrmMain() auf."));
        InitFrmMain(this);
        WriteTrace(kModul, QStringLiteral("Rufe Funktion Init() auf."));
        Init(this);
        ISchlag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        IBildInfosVorschau->setScaledContents(true);
        ITechVorschau->setScaledContents(true);
        WriteTrace(kModul, QStringLiteral("Ende"));
    });
}

TfrmMain::~TfrmMain() {
    Shutdown = true;
    FreeGlobals();
    ImgOriginal.reset();
    ImgVorschau.reset();
    ImgThumb.reset();
    ImgOptimiert.reset();
}

QAction* TfrmMain::AddMenuItem(QMenu* menu, const QString& name, bool enabled) {
    QAction* a = menu->addAction(name);
    a->setObjectName(name);
    a->setEnabled(enabled);
    menus_.insert(name, a);
    return a;
}

void TfrmMain::BuildMenus() {
    // Captions come from InitFrmMain; entries whose windows are not built yet stay disabled.
    QMenuBar* bar = menuBar();
    QMenu* datei = bar->addMenu(QStringLiteral("&Datei"));
    AddMenuItem(datei, "MOpenImage", false);
    AddMenuItem(datei, "MSaveImage", false);
    datei->addSeparator();
    AddMenuItem(datei, "MImport", false);
    AddMenuItem(datei, "MExport", false);
    datei->addSeparator();
    AddMenuItem(datei, "MPrint", false);
    AddMenuItem(datei, "MPrinterSetup", false);
    datei->addSeparator();
    connect(AddMenuItem(datei, "MClose", true), &QAction::triggered, this, &QWidget::close);

    QMenu* bearbeiten = bar->addMenu(QStringLiteral("&Bearbeiten"));
    AddMenuItem(bearbeiten, "MEditPicture", false);
    AddMenuItem(bearbeiten, "MVispro", false);
    AddMenuItem(bearbeiten, "MOption", false);

    QMenu* ansicht = bar->addMenu(QStringLiteral("&Ansicht"));
    QAction* db = AddMenuItem(ansicht, "MDBModus", false);
    db->setCheckable(true);
    QAction* datmod = AddMenuItem(ansicht, "MDateiModus", false);
    datmod->setCheckable(true);
    AddMenuItem(ansicht, "MFavoriten", false);
    ansicht->addSeparator();
    QMenu* thumbSize = ansicht->addMenu(QString());
    thumbSize->menuAction()->setObjectName(QStringLiteral("MThumbSize"));
    menus_.insert(QStringLiteral("MThumbSize"), thumbSize->menuAction());
    for (const char* n : {"M50", "M100", "M150"}) AddMenuItem(thumbSize, n, false)->setCheckable(true);
    menus_.value("M100")->setChecked(true);
    ansicht->addSeparator();
    QAction* liste = AddMenuItem(ansicht, "MImageList", true);
    QAction* baum = AddMenuItem(ansicht, "MTree", true);
    liste->setCheckable(true);
    liste->setChecked(true);
    baum->setCheckable(true);
    baum->setChecked(true);

    QMenu* suche = bar->addMenu(QStringLiteral("Suche"));
    AddMenuItem(suche, "MESuche", false);
    AddMenuItem(suche, "MErweitereSuche", false);
    AddMenuItem(suche, "MWoerterbuch", false)->setVisible(false);
    AddMenuItem(suche, "MAehnlichBilder", false);
    AddMenuItem(suche, "MBildMerkmale", false);

    QMenu* datenbank = bar->addMenu(QStringLiteral("Da&tenbank"));
    datenbank->menuAction()->setObjectName(QStringLiteral("MDatenbank"));
    menus_.insert(QStringLiteral("MDatenbank"), datenbank->menuAction());
    AddMenuItem(datenbank, "MBackupKom", false);
    AddMenuItem(datenbank, "MBackupNew", false);
    AddMenuItem(datenbank, "MRestoreData", false);

    QMenu* hilfe = bar->addMenu(QStringLiteral("&Hilfe"));
    AddMenuItem(hilfe, "MShowHilfe", false);
    AddMenuItem(hilfe, "MInfo", false);
}

void TfrmMain::BuildLayout() {
    auto* split = new QSplitter(Qt::Horizontal, this);

    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    PSearch = new QWidget(left);
    PSearch->setObjectName(QStringLiteral("PSearch"));
    leftLayout->addWidget(PSearch);
    auto* treeGroup = new QGroupBox(QStringLiteral("Ordnerbaum"), left);
    auto* treeLayout = new QVBoxLayout(treeGroup);
    Tree = new QTreeWidget(treeGroup);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    treeLayout->addWidget(Tree);
    leftLayout->addWidget(treeGroup, 1);

    auto* right = new QSplitter(Qt::Vertical, split);
    auto* upper = new QTabWidget(right);
    upper->setObjectName(QStringLiteral("PListen"));
    SListe = new QTableWidget(0, 5, upper);
    SListe->setObjectName(QStringLiteral("SListe"));
    SListe->setSelectionBehavior(QAbstractItemView::SelectRows);
    SListe->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SListe->verticalHeader()->hide();
    upper->addTab(SListe, QStringLiteral("Liste"));

    auto* lower = new QTabWidget(right);
    lower->setObjectName(QStringLiteral("PBild"));
    auto* vorschau = new QWidget(lower);
    auto* vl = new QVBoxLayout(vorschau);
    imagepreview = new QLabel(vorschau);
    imagepreview->setObjectName(QStringLiteral("imagepreview"));
    imagepreview->setAlignment(Qt::AlignCenter);
    vl->addWidget(imagepreview, 1);
    BAddDB = new QPushButton(vorschau);
    BAddDB->setObjectName(QStringLiteral("BAddDB"));
    BAddDB->setToolTip(QStringLiteral("Bild in die Datenbank aufnehmen"));
    BAddDB->setEnabled(false);
    vl->addWidget(BAddDB, 0, Qt::AlignLeft);
    lower->addTab(vorschau, QStringLiteral("Vorschau"));
    IBildInfosVorschau = new QLabel(lower);
    IBildInfosVorschau->setObjectName(QStringLiteral("IBildInfosVorschau"));
    lower->addTab(IBildInfosVorschau, QStringLiteral("Bildinformationen"));
    auto* inhalt = new QWidget(lower);
    auto* il = new QVBoxLayout(inhalt);
    TreeSchlagworte = new QTreeWidget(inhalt);
    TreeSchlagworte->setObjectName(QStringLiteral("TreeSchlagworte"));
    TreeSchlagworte->setHeaderHidden(true);
    il->addWidget(TreeSchlagworte, 1);
    ISchlag = new QLabel(inhalt);
    ISchlag->setObjectName(QStringLiteral("ISchlag"));
    il->addWidget(ISchlag);
    lower->addTab(inhalt, QStringLiteral("Bildinhalt"));
    ITechVorschau = new QLabel(lower);
    ITechVorschau->setObjectName(QStringLiteral("ITechVorschau"));
    lower->addTab(ITechVorschau, QStringLiteral("Technische Informationen"));

    PInvisible = new QWidget(this);
    PInvisible->setObjectName(QStringLiteral("PInvisible"));

    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    setCentralWidget(split);

    connect(menus_.value("MImageList"), &QAction::toggled, upper, &QWidget::setVisible);
    connect(menus_.value("MTree"), &QAction::toggled, left, &QWidget::setVisible);

    Status1 = new QLabel(this);
    Status2 = new QLabel(this);
    Status3 = new QLabel(this);
    Status4 = new QLabel(this);
    Status1->setObjectName(QStringLiteral("Status1"));
    Status4->setObjectName(QStringLiteral("Status4"));
    Trackbar1 = new QProgressBar(this);
    Trackbar1->setObjectName(QStringLiteral("Trackbar1"));
    Trackbar1->setMaximumWidth(200);
    Trackbar1->setTextVisible(false);
    for (QLabel* l : {Status1, Status2, Status3, Status4}) {
        l->setMinimumWidth(120);
        statusBar()->addWidget(l);
    }
    statusBar()->addPermanentWidget(Trackbar1);
}

void TfrmMain::Maximize() {
    // Without a window manager the maximised state alone does not size the window.
    if (const QScreen* s = screen()) resize(s->availableGeometry().size());
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::ShowTree() { FillTreeWidget(Tree, DatabaseMode ? ArchivBaum : DateiBaum); }

void TfrmMain::SwitchToDatabaseMode() {
    DatabaseMode = true;
    Optionen().Dateimodus = 0;
    menus_.value("MDBModus")->setChecked(true);
    menus_.value("MDateiModus")->setChecked(false);
    BAddDB->setVisible(false);
    ShowTree();
}

void TfrmMain::SwitchToFileMode() {
    DatabaseMode = false;
    Optionen().Dateimodus = 1;
    menus_.value("MDBModus")->setChecked(false);
    menus_.value("MDateiModus")->setChecked(true);
    BAddDB->setVisible(true);
    DateiBaum.clear();
    BuildFileTree(DateiBaum);
    ShowTree();
}

void InitFrmMain(QWidget* window) {
    const bool outer = ProtectVoid({err::kInitFrmMain, kLayerWindow}, [&] {
        auto* f = qobject_cast<TfrmMain*>(window);
        if (!f) return;
        const bool ok = ProtectVoid({err::kInitFrmMainCaptions, kLayerWindow}, [&] {
            static const std::pair<const char*, const char*> captions[] = {
                {"MOpenImage", "Bild öffnen"},
                {"MSaveImage", "Bild speichern"},
                {"MImport", "Import"},
                {"MExport", "Export"},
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
                {"MAehnlichBilder", "Ähnliche Bilder"},
                {"MBildMerkmale", "Bildmerkmale"},
                {"MBackupKom", "Komplettsicherung"},
                {"MBackupNew", "Neue Bilder sichern"},
                {"MRestoreData", "Daten wiederherstellen"},
                {"MShowHilfe", "Hilfe"},
                {"MInfo", "Über ..."},
            };
            for (const auto& [name, caption] : captions) {
                QAction* a = f->Menu(QString::fromLatin1(name));
                if (!a) throw std::runtime_error(std::string("Menüeintrag fehlt: ") + name);
                a->setText(QString::fromUtf8(caption));
            }
        });
        if (!ok) ShowError(err::kMsgUnknown);
    });
    if (!outer) ShowError(err::kMsgUnknown);
}

} // namespace orv
