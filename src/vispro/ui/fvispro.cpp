/*
 * Runs the editor window for visual programs, with one tab per open program. Menu actions call the
 * click handlers through an error guard, and the handlers reach files, the archive and the user
 * through the functions in ask_. A new or loaded program gets a page first and then asks the
 * picture service for its test picture; the answer finds its page by generation number. "Start"
 * hands the current program and that picture to the runner, whose outcome goes back to the page it
 * was started from. While a run is going on, pages and palette are disabled and UpdateCommands
 * must be called after each change of state.
 */
#include "vispro/ui/fvispro.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/ui/buttonicons.h"
#include "db/datavispro.h"
#include "viewer/pictureservice.h"
#include "vispro/ui/fselectvispro.h"
#include "vispro/ui/fviewres.h"
#include "vispro/ui/visprosurface.h"
#include "vispro/ui/visrunner.h"
#include "vispro/visgeometry.h"
#include "vispro/visprogram.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv {

namespace {

const QString kTitle = QStringLiteral("Visuelle Programme");
const QString kFilter = QStringLiteral("Visuelle Programme (*.vis)");
const QString kStored = QStringLiteral("Das visuelle Programm wurde erfolgreich gespeichert.");
const QString kNotStored = QStringLiteral("Das visuelle Programm konnte nicht gespeichert werden.");

// The kind the palette offers under that caption; 0 for none.
int KindOfCaption(const QString& caption) {
    // Kinds without a group are not in the palette and are passed over. If two kinds had the same
    // caption, the first one would be taken.
    for (const TVisKind& k : VisKinds())
        if (k.Group && caption == QString::fromUtf8(k.Caption)) return k.Typ;
    return 0;
}

// A run's picture source without a change of the program: the picture
// arrived for the test image it already names.
void TakeSource(TORVInvisibleVisPro& program, const Bitmap24& picture) {
    TVisRun run;
    run.SetSource(picture);
    program.TakeRun(std::move(run));
}

QString WithVisExtension(QString path) {
    // "a" becomes "a.vis", while "a.txt" keeps its own suffix. An empty path means the dialog was
    // cancelled and has to stay empty, because the callers test for that.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".vis");
    return path;
}

} // namespace

// One open program: the scroll box is the tab's widget, and the surface inside it holds the
// program. Pages are kept by unique_ptr, so a reference to one stays good when the list grows.
struct Tfvispro::TPage {
    QScrollArea* Box = nullptr;
    TOrvVispro* Surface = nullptr;
    quint64 Loading = 0; // the generation of the test picture awaited; 0 none
};

Tfvispro::Tfvispro(const TVisproContext& context, QWidget* parent)
    : QDialog(parent), context_(context), pictures_(std::make_unique<TPictureService>(2)) {
    setWindowTitle(kTitle);
    setObjectName(QStringLiteral("Tfvispro"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    pictures_->SetArchive(context_.Pictures);
    runner_ = new TVisRunner(this);

    // Every question to the user goes through a function in ask_, so each can be replaced without
    // touching the commands. The handlers test a function before calling it and treat a missing
    // one like a cancelled dialog.
    ask_.OpenFile = [this] { return QFileDialog::getOpenFileName(this, QStringLiteral("Vispro laden"), {}, kFilter); };
    ask_.SaveFile = [this](const QString& name) {
        // The suffix is added after the file dialog has closed, so the dialog itself has only seen
        // the name as typed.
        return WithVisExtension(QFileDialog::getSaveFileName(this, QStringLiteral("Vispro speichern"), name, kFilter));
    };
    ask_.ProgramName = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Speichern..."),
                                                   QStringLiteral("Vispro-Bezeichnung: "), QLineEdit::Normal, {}, &ok);
        // Cancelling gives no value, which differs from confirming an empty text; StoreInDatabase
        // gives up on both.
        return ok ? std::optional<QString>(name) : std::nullopt;
    };
    ask_.SelectProgram = [this]() -> std::optional<QString> {
        return context_.Vispro ? SelectVispro(*context_.Vispro, this) : std::nullopt;
    };
    ask_.TestImage = [this](const TTestImage& current) {
        return AskTestImage(current, context_.Vispro != nullptr, this);
    };
    ask_.ShowResult = [this](const Bitmap24& result, const Bitmap24& source) { Tfviewres(result, source, this).exec(); };
    ask_.Inform = [this](const QString& text) { QMessageBox::information(this, kTitle, text); };
    ask_.DiscardUnsaved = [this](const QStringList& unsaved) {
        // "No" is the default button, so pressing Enter by mistake keeps the window and the
        // unsaved programs.
        return QMessageBox::question(this, kTitle,
                                     QStringLiteral("Diese visuellen Programme sind nicht gespeichert: %1.\n"
                                                    "Das Fenster trotzdem schließen?")
                                         .arg(unsaved.join(QStringLiteral(", "))),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QSplitter(Qt::Vertical, split);
    palette_ = new QTreeWidget(left);
    palette_->setObjectName(QStringLiteral("Palette"));
    palette_->setHeaderLabel(QStringLiteral("Visuelle Komponenten"));
    // The current page's test picture, the picture "Start" hands on.
    auto* testBox = new QWidget(left);
    auto* testLayout = new QVBoxLayout(testBox);
    testLayout->setContentsMargins(0, 4, 0, 0);
    testCaption_ = new QLabel(testBox);
    testCaption_->setWordWrap(true);
    testView_ = new TVisPictureView(testBox);
    testLayout->addWidget(testCaption_);
    testLayout->addWidget(testView_, 1);
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 2);
    pages_ = new QTabWidget(split);
    pages_->setObjectName(QStringLiteral("Pages"));
    split->setStretchFactor(1, 1);
    split->setSizes({220, 1000});
    // Has to run after the layout exists and before the splitter is added to it: the toolbar is
    // appended to the same layout, and this order puts it above the pages.
    BuildCommands();
    BuildPalette();
    layout->addWidget(split, 1);

    auto* status = new QStatusBar(this);
    status_ = new QLabel(status);
    progress_ = new QProgressBar(status);
    progress_->setMaximumWidth(240);
    progress_->hide();
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), status);
    cancel_->hide();
    status->addWidget(status_, 1);
    status->addPermanentWidget(progress_);
    status->addPermanentWidget(cancel_);
    layout->addWidget(status);

    connect(cancel_, &QPushButton::clicked, runner_, &TVisRunner::Stop);
    connect(runner_, &TVisRunner::Progress, this, [this](int done, int total) {
        // A maximum of 0 would turn the bar into Qt's endless busy indicator, so a total of 0 is
        // shown as 0 of 1.
        progress_->setMaximum(std::max(1, total));
        // QProgressBar ignores a value above its maximum; capping it lets the bar still reach its
        // end.
        progress_->setValue(std::min(done, total));
    });
    // The outcome is taken by value so that the run inside it can be moved on into the program.
    connect(runner_, &TVisRunner::Finished, this, [this](TVisRunOutcome outcome) {
        ProtectVoid({err::kVisproRunDone, kLayerWindow}, [&] { RunFinished(std::move(outcome)); });
    });
    connect(pictures_.get(), &TPictureService::Loaded, this, [this](quint64 g, TPictureRef p) {
        ProtectVoid({err::kVisproPictureLoaded, kLayerWindow}, [&] { PictureLoaded(g, p); });
    });
    // Both the enabled commands and the test picture box depend on the current page, so a change
    // of tab refreshes the two together.
    connect(pages_, &QTabWidget::currentChanged, this, [this] {
        UpdateCommands();
        ShowTestPicture();
    });
    connect(palette_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        ProtectVoid({err::kVisproPalette, kLayerWindow}, [&] {
            // Only leaves stand for a component; a double click on a group merely folds or unfolds
            // it.
            if (item && item->childCount() == 0) AddFromPalette(item->text(0));
        });
    });
    resize(1280, 860);
    // Sets the state for a window without pages. It touches the progress bar and the cancel
    // button, so they must have been created by now.
    UpdateCommands();
}

// Defined here because TPage and TPictureService are complete types only in this source, and the
// owning pointers need that to delete them.
Tfvispro::~Tfvispro() = default;

void Tfvispro::BuildCommands() {
    auto* menus = new QMenuBar(this);
    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Makes one menu action whose handler runs inside ProtectVoid with its own error code. The
    // object name is more than a label: UpdateCommands compares it to decide when the action is
    // enabled, so a renamed action must be renamed there too.
    auto command = [&](const QString& caption, const char* name, auto handler, std::uint16_t code) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler, code] { ProtectVoid({code, kLayerWindow}, [&] { (this->*handler)(); }); });
        commands_.push_back(a);
        return a;
    };
    QMenu* datei = menus->addMenu(QStringLiteral("&Datei"));
    QAction* neu = command(QStringLiteral("Neues Vispro erstellen"), "MNeu", &Tfvispro::NewClick, err::kVisproNew);
    QAction* laden = command(QStringLiteral("Vispro laden"), "MLaden", &Tfvispro::LoadFileClick, err::kVisproLoadFile);
    QAction* speichern = command(QStringLiteral("Vispro speichern"), "MSpeichern", &Tfvispro::SaveClick, err::kVisproSave);
    QAction* unter = command(QStringLiteral("Vispro speichern unter"), "MSpeichernUnter", &Tfvispro::SaveAsClick, err::kVisproSaveAs);
    QAction* ladenDb = command(QStringLiteral("Vispro laden (Datenbank)"), "MLadenDB", &Tfvispro::LoadDbClick, err::kVisproLoadDb);
    QAction* speichernDb = command(QStringLiteral("Vispro speichern (Datenbank)"), "MSpeichernDB", &Tfvispro::SaveDbClick, err::kVisproSaveDb);
    datei->addActions({neu, laden, speichern, unter});
    datei->addSeparator();
    datei->addActions({ladenDb, speichernDb});
    QMenu* start = menus->addMenu(QStringLiteral("&Start"));
    QAction* run = command(QStringLiteral("Start"), "MStart", &Tfvispro::StartClick, err::kVisproStart);
    QAction* testbild = command(QStringLiteral("Testbild"), "MTestbild", &Tfvispro::TestbildClick, err::kVisproTestbild);
    start->addActions({run, testbild});

    // A toolbar button is a second action with a shorter text that only triggers the menu action,
    // so both go through the same guarded handler. It copies the enabled state whenever the menu
    // action changes, and it is not added to commands_, so Command finds menu actions only.
    auto button = [&](QAction* a, const QString& text, const char* icon) {
        auto* b = new QAction(ButtonIcon(icon), text, this);
        b->setToolTip(a->text());
        connect(b, &QAction::triggered, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        tools->addAction(b);
    };
    button(neu, QStringLiteral("Neues Vispro"), "vispro");
    button(laden, QStringLiteral("Vispro öffnen"), "open");
    button(speichern, QStringLiteral("Vispro speichern"), "save");
    tools->addSeparator();
    button(testbild, QStringLiteral("Testbild"), "view");
    button(run, QStringLiteral("Start"), "next");
    layout()->setMenuBar(menus);
    // The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(tools);
}

void Tfvispro::BuildPalette() {
    // Returns the child with this text or creates it, so kinds that name the same group or
    // subgroup gather under one node whatever their order in the table.
    auto child = [](QTreeWidgetItem* parent, const QString& text) {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text) return parent->child(i);
        return new QTreeWidgetItem(parent, {text});
    };
    for (const TVisKind& k : VisKinds()) {
        if (!k.Group) continue;
        QTreeWidgetItem* at = child(palette_->invisibleRootItem(), QString::fromUtf8(k.Group));
        // Without a subgroup the component hangs directly under its group.
        if (k.SubGroup) at = child(at, QString::fromUtf8(k.SubGroup));
        QTreeWidgetItem* leaf = child(at, QString::fromUtf8(k.Caption));
        leaf->setToolTip(0, QStringLiteral("Doppelklick: auf das Programm setzen"));
    }
    palette_->expandAll();
}

QAction* Tfvispro::Command(const QString& caption) const {
    for (QAction* a : commands_)
        if (a->text() == caption) return a;
    return nullptr;
}

Tfvispro::TPage* Tfvispro::Current() const {
    QWidget* w = pages_->currentWidget();
    // Matched by widget and not by index, so the order of the list need not follow the order of
    // the tabs. The result is null while no page is open.
    for (const auto& p : pages_list_)
        if (p->Box == w) return p.get();
    return nullptr;
}

TOrvVispro* Tfvispro::CurrentSurface() const {
    TPage* p = Current();
    return p ? p->Surface : nullptr;
}

TORVInvisibleVisPro* Tfvispro::CurrentProgram() const {
    TPage* p = Current();
    return p ? &p->Surface->Program() : nullptr;
}

const Bitmap24* Tfvispro::CurrentTestPicture() const {
    TPage* p = Current();
    return p ? &p->Surface->Program().SourceImage() : nullptr;
}

bool Tfvispro::Busy() const {
    // A test picture still being loaded on any page counts as busy, not only on the current one.
    if (runner_->Running()) return true;
    for (const auto& p : pages_list_)
        if (p->Loading) return true;
    return false;
}

bool Tfvispro::Modified(int page) const {
    QWidget* w = pages_->widget(page);
    for (const auto& p : pages_list_)
        if (p->Box == w) return p->Surface->Program().Modified();
    return false;
}

// Takes over the program, builds its surface and scroll box, and makes the new tab current. It
// does not ask for the test picture; the callers do that with LoadTestPicture once the page
// exists.
Tfvispro::TPage& Tfvispro::NewPage(const QString& caption, std::unique_ptr<TORVInvisibleVisPro> program) {
    auto page = std::make_unique<TPage>();
    const int n = ++pagesCreated_;
    page->Box = new QScrollArea(pages_);
    page->Box->setObjectName(QStringLiteral("t%1").arg(n));
    page->Surface = new TOrvVispro;
    page->Surface->SetProgram(std::move(program));
    page->Box->setWidget(page->Surface);
    // The surface takes the area of a box: that of an open page, which is
    // laid out already, else about what the tab widget leaves (at least a
    // usable size before the window is first shown); it follows the box's
    // size from then on and grows with its controls.
    const QSize area = !pages_list_.empty() ? pages_list_.front()->Box->viewport()->size()
                                            : pages_->size().expandedTo(QSize(800, 600)) - QSize(12, 48);
    page->Surface->FitSize(area);
    // The viewport is watched, not the box, since its size is the area the surface really has.
    page->Box->viewport()->installEventFilter(this);
    TPage& p = *page;
    // The lambda may keep a reference to the page, because moving the unique_ptr into the list
    // below does not move the page itself.
    connect(p.Surface, &TOrvVispro::Changed, this, [this, &p] { Caption(p, pages_->tabText(pages_->indexOf(p.Box))); });
    // Must come before addTab: the first tab added makes currentChanged fire at once, and its
    // slots look the page up in this list.
    pages_list_.push_back(std::move(page));
    pages_->setCurrentIndex(pages_->addTab(p.Box, caption));
    UpdateCommands();
    return p;
}

void Tfvispro::Caption(TPage& page, const QString& caption) {
    QString text = caption;
    // The caption may come straight from the tab with its star. "neu*" is cut to "neu" first, and
    // the star is put back only while the program is modified, so stars never pile up.
    if (text.endsWith(QLatin1Char('*'))) text.chop(1);
    pages_->setTabText(pages_->indexOf(page.Box), page.Surface->Program().Modified() ? text + QLatin1Char('*') : text);
}

void Tfvispro::Saved(TPage& page) {
    // Marked before the caption is set, since Caption reads the modified state to decide on the
    // star.
    page.Surface->Program().MarkSaved();
    Caption(page, page.Surface->Program().Name());
}

void Tfvispro::Inform(const QString& text) {
    if (ask_.Inform) ask_.Inform(text);
}

void Tfvispro::LoadTestPicture(TPage& page) {
    TORVInvisibleVisPro& program = page.Surface->Program();
    // The old picture goes first, so neither the preview nor a run can use it for the new test
    // image while loading lasts or after it fails.
    TakeSource(program, {});
    // An answer still under way for this page no longer matches and will be dropped. If no request
    // follows, the page counts as finished with an empty picture and can be started.
    page.Loading = 0;
    // A file by its path; an archive picture without one as its full original.
    std::optional<TPictureKey> key;
    if (!program.TestImagePfad().isEmpty()) key = TPictureKey::File(program.TestImagePfad());
    else if (program.TestImageId() > 0 && context_.Pictures) key = TPictureKey::Archive(program.TestImageId());
    if (key) {
        // The counter is shared by all pages, so a number belongs to one request of one page.
        page.Loading = ++generation_;
        pictures_->Request(*key, page.Loading);
    }
    UpdateCommands();
    ShowTestPicture();
}

void Tfvispro::PictureLoaded(quint64 generation, const TPictureRef& picture) {
    for (const auto& p : pages_list_) {
        // An answer that no page waits for any more, for example after a new test picture was
        // chosen, changes nothing here.
        if (p->Loading != generation) continue;
        p->Loading = 0;
        // A test picture that cannot be read leaves the page with an empty
        // one; the program keeps its id and path.
        if (picture && picture->Ok()) TakeSource(p->Surface->Program(), picture->Picture);
        else if (picture) status_->setText(QStringLiteral("Das Testbild %1 konnte nicht geladen werden.")
                                               .arg(picture->Key.IsArchive() ? QString::number(picture->Key.BildID) : picture->Key.Path));
    }
    // The service keeps only the newest request that has not started: a
    // page that asked before this one may have been passed over; it asks
    // again.
    for (const auto& p : pages_list_)
        if (p->Loading && p->Loading < generation) {
            // One page asks again per answer. If pages wait on 3 and 4 when 5 arrives, the first
            // asks anew as 6; when 6 arrives, the page with 4 is older and asks as 7.
            // LoadTestPicture refreshes commands and preview itself, hence the return.
            LoadTestPicture(*p);
            return;
        }
    UpdateCommands();
    ShowTestPicture();
}

void Tfvispro::UpdateCommands() {
    const bool running = runner_->Running();
    TPage* page = Current();
    for (QAction* a : commands_) {
        const QString n = a->objectName();
        // Nothing may be triggered during a run. Saving and choosing a test picture also need a
        // page, "Start" needs its picture to have arrived, and the database commands need the
        // archive; loading from it works without a page.
        bool on = !running;
        if (n == u"MSpeichern" || n == u"MSpeichernUnter" || n == u"MTestbild") on = on && page;
        else if (n == u"MStart") on = on && page && !page->Loading;
        else if (n == u"MLadenDB" || n == u"MSpeichernDB") on = on && context_.Vispro && (n == u"MLadenDB" || page);
        a->setEnabled(on);
    }
    palette_->setEnabled(!running);
    // Disabling the tabs keeps the user from editing the program or changing the page while the
    // run is under way.
    pages_->setEnabled(!running);
    progress_->setVisible(running);
    cancel_->setVisible(running);
}

void Tfvispro::ShowTestPicture() {
    const TPage* page = Current();
    const TORVInvisibleVisPro* program = page ? &page->Surface->Program() : nullptr;
    testView_->SetPicture(program ? program->SourceImage() : Bitmap24());
    QString text = QStringLiteral("Testbild: ");
    if (!program) text += QStringLiteral("-");
    else if (page->Loading) text += QStringLiteral("wird geladen ...");
    else if (!program->TestImagePfad().isEmpty()) text += QFileInfo(program->TestImagePfad()).fileName();
    else if (program->TestImageId() > 0) text += QStringLiteral("Archivbild Nr. %1").arg(program->TestImageId());
    else text += QStringLiteral("keines (\"Testbild\" wählt eines)");
    // A picture still loading is empty too, so that case is excluded before an empty one is called
    // unreadable.
    if (program && !page->Loading && program->SourceImage().Empty() && !program->TestImagePfad().isEmpty())
        text += QStringLiteral(" (nicht lesbar)");
    testCaption_->setText(text);
}

bool Tfvispro::AddFromPalette(const QString& caption) {
    TPage* page = Current();
    const int typ = KindOfCaption(caption);
    // Start and end components cannot be added by hand, even if the caption names one. An unknown
    // caption, no open page or a running program is refused in the same way.
    if (!page || typ == 0 || typ == kVisStart || typ == kVisEnde || runner_->Running()) return false;
    page->Surface->AddKind(typ, QPoint(5, 5));
    return true;
}

// ---- commands -----------------------------------------------------------

void Tfvispro::NewClick() {
    // The page is made before the program is filled, because VisNewProgram needs the size of the
    // surface.
    TPage& page = NewPage(QStringLiteral("neu"), std::make_unique<TORVInvisibleVisPro>());
    TORVInvisibleVisPro& program = page.Surface->Program();
    VisNewProgram(program, page.Surface->size());
    // A file path from the context wins over an archive number; -1 is the id that stands for a
    // file.
    if (!context_.Path.isEmpty()) program.SetTestImage(-1, context_.Path);
    else if (context_.BildId > 0) program.SetTestImage(context_.BildId, {});
    // Nothing of it is the user's work yet.
    program.MarkSaved();
    Caption(page, QStringLiteral("neu"));
    LoadTestPicture(page);
}

void Tfvispro::LoadFileClick() {
    const QString path = ask_.OpenFile ? ask_.OpenFile() : QString();
    if (path.isEmpty()) return;
    auto program = std::make_unique<TORVInvisibleVisPro>();
    // The page is created only after the program was read, so a bad file leaves no empty tab
    // behind.
    if (!program->LoadFromIniFile(path)) {
        Inform(program->LoadError().isEmpty() ? QStringLiteral("Die Datei %1 konnte nicht gelesen werden.").arg(path)
                                              : program->LoadError());
        return;
    }
    LoadTestPicture(NewPage(QFileInfo(path).completeBaseName(), std::move(program)));
}

bool Tfvispro::WriteFile(TPage& page, const QString& path) {
    if (!page.Surface->Program().SaveToIniFile(path)) {
        Inform(QStringLiteral("Das visuelle Programm konnte nicht in %1 gespeichert werden.").arg(path));
        return false;
    }
    // Reached only after a successful write; on failure the star stays and closing the window
    // still asks.
    Saved(page);
    return true;
}

void Tfvispro::SaveClick() {
    TPage* page = Current();
    if (!page) return;
    TORVInvisibleVisPro& program = page->Surface->Program();
    // The place the program is tied to decides: its file first, then its archive row, and only a
    // program with neither asks for a path.
    if (!program.FilePath().isEmpty()) {
        WriteFile(*page, program.FilePath());
    } else if (program.DatabaseId() > 0) {
        StoreInDatabase(*page); // a program from the archive goes back there
    } else {
        const QString path = ask_.SaveFile ? ask_.SaveFile(program.Name()) : QString();
        if (!path.isEmpty()) WriteFile(*page, path);
    }
}

void Tfvispro::SaveAsClick() {
    TPage* page = Current();
    if (!page) return;
    const QString path = ask_.SaveFile ? ask_.SaveFile(page->Surface->Program().Name()) : QString();
    if (!path.isEmpty()) WriteFile(*page, path);
}

void Tfvispro::LoadDbClick() {
    if (!context_.Vispro) return;
    const std::optional<QString> name = ask_.SelectProgram ? ask_.SelectProgram() : std::nullopt;
    if (!name || name->isEmpty()) return;
    QString text;
    int id = -1;
    // Any result other than 0 is a failure. The row number comes back in id and is kept below, so
    // that a later save needs no new name.
    if (context_.Vispro->LoadVispro(*name, text, &id) != 0) {
        Inform(QStringLiteral("Das visuelle Programm \"%1\" konnte nicht geladen werden.").arg(*name));
        return;
    }
    auto program = std::make_unique<TORVInvisibleVisPro>();
    if (!program->LoadFromText(text)) {
        Inform(program->LoadError());
        return;
    }
    // Stored again, it goes back into its own row.
    program->SetDatabaseId(id);
    program->MarkSaved();
    LoadTestPicture(NewPage(*name, std::move(program)));
}

void Tfvispro::SaveDbClick() {
    TPage* page = Current();
    if (page && context_.Vispro) StoreInDatabase(*page);
}

// Stores the program and tells the user how it went. context_.Vispro must be set on entry. A
// cancelled or blank name ends it without a message and changes nothing.
void Tfvispro::StoreInDatabase(TPage& page) {
    TORVInvisibleVisPro& program = page.Surface->Program();
    // A program from the archive keeps its name and row; a new one is named.
    QString name = program.Name();
    if (program.DatabaseId() <= 0) {
        const std::optional<QString> asked = ask_.ProgramName ? ask_.ProgramName() : std::nullopt;
        if (!asked || asked->trimmed().isEmpty()) return;
        name = *asked;
    }
    QString text;
    int id = program.DatabaseId();
    // A program that cannot be turned into text counts as -1 and gets the general failure message;
    // -2 means the name is taken. The id is passed in as the present row, and its value after
    // success is recorded in the program.
    const int result = program.SaveToText(name, text) ? context_.Vispro->StoreVispro(text, name, id) : -1;
    if (result == 0) {
        program.SetDatabaseId(id);
        Saved(page);
        Inform(kStored);
    } else if (result == -2) {
        Inform(QStringLiteral("In der Datenbank ist schon ein visuelles Programm mit dem Namen \"%1\" vorhanden.").arg(name));
    } else {
        Inform(kNotStored);
    }
}

void Tfvispro::StartClick() {
    TPage* page = Current();
    if (!page || runner_->Running() || page->Loading) return;
    TORVInvisibleVisPro& program = page->Surface->Program();
    // The page is remembered because the outcome arrives later through a signal. The run number
    // given to Start is what RunFinished compares to recognise the latest run.
    runPage_ = page;
    progress_->setValue(0);
    if (runner_->Start(program, program.SourceImage(), ++runGeneration_))
        status_->setText(QStringLiteral("Das Programm läuft ..."));
    UpdateCommands();
}

void Tfvispro::RunFinished(TVisRunOutcome outcome) {
    TPage* page = runPage_;
    runPage_ = nullptr;
    // Done before the test below, so that commands and progress bar are brought up to date even
    // for an outcome that is then ignored.
    UpdateCommands();
    status_->clear();
    if (outcome.Generation != runGeneration_ || !page) return;
    TORVInvisibleVisPro& program = page->Surface->Program();
    // From here on the results are read from the program, since the run has been moved out of the
    // outcome; only its code is still used.
    program.TakeRun(std::move(outcome.Run));
    // Requested before the result dialog opens, so that the surface can show the state of the run
    // behind it.
    page->Surface->update();
    if (outcome.Code == kVisRunComplete) {
        if (ask_.ShowResult) ask_.ShowResult(program.WorkingImage(), program.SourceImage());
    } else if (outcome.Code == kVisRunStopped) {
        Inform(program.RunStopReason());
    } else if (outcome.Code == kVisRunIncomplete) {
        status_->setText(QStringLiteral("Die rot gezeigten Komponenten konnten nicht ausgeführt werden."));
    }
}

void Tfvispro::TestbildClick() {
    TPage* page = Current();
    if (!page || !ask_.TestImage) return;
    TORVInvisibleVisPro& program = page->Surface->Program();
    // The dialog sees the picture runs start from, never a result.
    const std::optional<TTestImage> chosen =
        ask_.TestImage({program.SourceImage(), program.TestImageId(), program.TestImagePfad()});
    // No value means the dialog was left without a new file, and the program is not touched.
    if (!chosen) return;
    // The chosen picture is already decoded. Clearing the number stops an earlier request from
    // overwriting it when its answer arrives.
    page->Loading = 0;
    program.SetSourceImage(chosen->Picture, chosen->Id, chosen->Path);
    UpdateCommands();
    ShowTestPicture();
}

bool Tfvispro::eventFilter(QObject* watched, QEvent* e) {
    // A page's surface fills its box when the window grows or shrinks.
    if (e->type() == QEvent::Resize)
        for (const auto& p : pages_list_)
            if (p->Box->viewport() == watched) p->Surface->FitSize(p->Box->viewport()->size());
    // The event is passed on and not swallowed, so the viewport still handles its own resize.
    return QDialog::eventFilter(watched, e);
}

// ---- closing --------------------------------------------------------------

void Tfvispro::closeEvent(QCloseEvent* e) {
    // Asks about unsaved programs before stopping the run, so that "No" leaves both the window and
    // the run as they were. It accepts the event itself and does not call QDialog::closeEvent,
    // which would call reject and so come back here.
    ProtectVoid({err::kVisproClose, kLayerWindow}, [&] {
        QStringList unsaved;
        for (int i = 0; i < pages_->count(); ++i)
            if (Modified(i)) {
                QString t = pages_->tabText(i);
                if (t.endsWith(QLatin1Char('*'))) t.chop(1);
                unsaved << t;
            }
        if (!unsaved.isEmpty() && ask_.DiscardUnsaved && !ask_.DiscardUnsaved(unsaved)) {
            e->ignore();
            return;
        }
        runner_->Stop();
        e->accept();
    });
}

// close returns false when closeEvent has ignored the event; the dialog then stays open and is not
// given the rejected result.
void Tfvispro::reject() {
    // Esc and the window's close button go through the same question.
    if (close()) QDialog::reject();
}

} // namespace orv
