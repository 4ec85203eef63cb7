/*
 * Builds the four dialogs that bring pictures into the archive and carries their choices to the
 * import code. The import dialog gathers a folder, a category and the options into a
 * TImportSettings, and the progress window takes such settings and calls RunImport from inside its
 * own event handling. A separate dialog prepares and stores one given file directly. The category
 * tree and the radio button groups are shared widgets, so the import dialog and the single-file
 * dialog read their choices the same way. Slots and event handlers mostly run their work inside
 * Protect or ProtectVoid with a code of their own.
 */
#include "importdialogs.h"

#include "app/endsignals.h"
#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/ui/skin.h"
#include "db/datatree.h"
#include "import/addpicturefile.h"
#include "import/filetree.h"
#include "treeadapter.h"
#include "treepanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace orv {

namespace {
// Each code goes into a Protect or ProtectVoid call together with kLayerWindow and marks the
// action it came from, so a new handler needs a number that is not taken yet. A few are shared on
// purpose: kSelectPfadFolder covers both opening and choosing a folder, and the two Ok codes also
// cover saving the date choice.
constexpr std::uint16_t kAddImageCreate = 3302;
constexpr std::uint16_t kAddImageShow = 3303;
constexpr std::uint16_t kAddImageCategory = 3304;
constexpr std::uint16_t kAddImageCancel = 3305;
constexpr std::uint16_t kAddImageOk = 3306;
constexpr std::uint16_t kStatusCreate = 3312;
constexpr std::uint16_t kStatusClose = 3314;
constexpr std::uint16_t kStatusCancel = 3316;
constexpr std::uint16_t kImportCreate = 3315;
constexpr std::uint16_t kImportOk = 3317;
constexpr std::uint16_t kImportShow = 3318;
constexpr std::uint16_t kImportCategory = 3319;
constexpr std::uint16_t kImportPicker = 3320;
constexpr std::uint16_t kImportNewCategory = 3321;
constexpr std::uint16_t kSelectPfadCreate = 3325;
constexpr std::uint16_t kSelectPfadShow = 3326;
constexpr std::uint16_t kSelectPfadOk = 3327;
constexpr std::uint16_t kSelectPfadCancel = 3328;
constexpr std::uint16_t kSelectPfadFolder = 3329;

// The box is editable, so a name outside the list can be typed. Callers therefore read
// currentText() and not the index, which need not belong to the typed name. With an empty list the
// text starts empty.
QComboBox* AuthorCombo(const QStringList& authors, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->addItems(authors);
    if (!authors.isEmpty()) box->setCurrentIndex(0);
    return box;
}

void Warn(QWidget* parent, const QString& text) { QMessageBox::warning(parent, QStringLiteral("ORV-System"), text); }
} // namespace

// ---- Shared parts -----------------------------------------------------------

TCategoryChooser::TCategoryChooser(const std::vector<TreeNode>& categories, std::uint16_t choiceCode, QWidget* parent)
    : QWidget(parent) {
    // Widgets made here get a Qt parent, which deletes them; the member pointers own nothing and
    // must not be deleted by hand. The same holds for the dialogs below.
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TVRubriken"));
    tree_->setHeaderHidden(true);
    FillTreeWidget(tree_, categories);
    tree_->expandAll();
    // Set explicitly, the empty choice stays when the tree gets the focus.
    tree_->setCurrentItem(nullptr);
    l->addWidget(tree_, 1);
    // Made without a parent, the row gets its owner through the addLayout call below.
    auto* row = new QFormLayout;
    chosen_ = new QLineEdit(this);
    chosen_->setReadOnly(true);
    row->addRow(QStringLiteral("gewählte Rubrik :"), chosen_);
    l->addLayout(row);
    // The one place that sets chosen_ and id_, so text and id come from the same node. A click,
    // the keyboard, Choose() and AddChosen() all end here through the signal. The code is captured
    // by value because the constructor's parameter is gone when the signal fires.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this, choiceCode](QTreeWidgetItem* item) {
        ProtectVoid({choiceCode, kLayerWindow}, [&] {
            if (!item) return;
            chosen_->setText(item->text(0));
            id_ = NodeData(item).Code;
        });
    });
}

QString TCategoryChooser::Chosen() const { return chosen_->text(); }

namespace {
// Walks the whole tree, including nodes under closed parents, and stops at the first node with
// this Code. The cost grows with the size of the tree, which is fine for a single choice but not
// for a call per node.
QTreeWidgetItem* CategoryItem(QTreeWidget* tree, int id) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (NodeData(*it).Code == id) return *it;
    return nullptr;
}
} // namespace

// An id of 0 or below is not looked up at all, so it cannot match a node whose Code happens to be
// 0. The text field and id_ are not touched here: setCurrentItem raises currentItemChanged, and
// that handler fills them.
void TCategoryChooser::Choose(int id) {
    QTreeWidgetItem* item = id > 0 ? CategoryItem(tree_, id) : nullptr;
    tree_->setCurrentItem(item);
    if (item) tree_->scrollToItem(item);
}

// The order matters: the item needs its Code and its place in the tree before Choose(id), which
// finds it by walking the tree for that Code. A parentId that the tree does not have is treated
// like 0, and the item is inserted without a parent.
void TCategoryChooser::AddChosen(const QString& name, int id, int parentId) {
    QTreeWidgetItem* parent = parentId > 0 ? CategoryItem(tree_, parentId) : nullptr;
    auto* item = new QTreeWidgetItem(QStringList{name});
    RMyRec data;
    data.Code = id;
    item->setData(0, Qt::UserRole, QVariant::fromValue(data));
    InsertSortedChild(tree_, parent, item);
    if (parent) parent->setExpanded(true);
    Choose(id);
}

TChoicePair::TChoicePair(const QString& caption, const QString& first, const QString& second, QWidget* parent,
                         const QString& third)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(caption, this);
    auto* l = new QVBoxLayout(group);
    first_ = new QRadioButton(first, group);
    second_ = new QRadioButton(second, group);
    // Radio buttons with the same parent exclude each other, so from here on checking one of them
    // unchecks the others, and no code has to clear a button.
    first_->setChecked(true);
    l->addWidget(first_);
    l->addWidget(second_);
    if (!third.isEmpty()) {
        // Stays null in a pair of two, which is why Chosen() and Choose() test third_ before using
        // it.
        third_ = new QRadioButton(third, group);
        l->addWidget(third_);
    }
    outer->addWidget(group);
}

bool TChoicePair::FirstChosen() const { return first_->isChecked(); }

// The first button is the fallback: 1 for the second, 2 for an existing and checked third,
// otherwise 0.
int TChoicePair::Chosen() const { return second_->isChecked() ? 1 : third_ && third_->isChecked() ? 2 : 0; }

// An index without a button falls back to the first one. Choose(2) checks the third button where
// there is one, but the first in a group of two; Choose(7) checks the first in both.
void TChoicePair::Choose(int index) {
    QRadioButton* b = index == 1 ? second_ : index == 2 && third_ ? third_ : first_;
    b->setChecked(true);
}

namespace {

// The date choice of both dialogs, starting with the choice last used.
TChoicePair* NewDateChoice(const QString& caption, QWidget* parent) {
    // The order of the three texts is tied to the values of TImportDate, because the choice is
    // cast to and from the button index. If the third button is checked, Chosen() gives 2,
    // ChosenDate() turns it into the TImportDate with value 2, and a later dialog calls Choose(2).
    // Reordering the buttons or the enum alone would silently change the meaning of a saved
    // choice.
    auto* pair = new TChoicePair(caption, QStringLiteral("aktuelles Datum"), QStringLiteral("Erstellungsdatum"), parent,
                                 QStringLiteral("Aufnahmedatum aus EXIF"));
    pair->Choose(static_cast<int>(Silently(TImportDate::Current, [] { return LoadImportDateChoice(); })));
    return pair;
}

TImportDate ChosenDate(const TChoicePair* pair) { return static_cast<TImportDate>(pair->Chosen()); }

// Keeps the choice for the next dialog; a settings file that cannot be
// written is logged and does not stop the import.
void KeepDateChoice(std::uint16_t code, const TChoicePair* pair) {
    ProtectVoid({code, kLayerWindow}, [&] { SaveImportDateChoice(ChosenDate(pair)); });
}

} // namespace

// ---- TfSelectPfad -------------------------------------------------------------

TfSelectPfad::TfSelectPfad(QWidget* parent) : QDialog(parent) {
    ProtectVoid({kSelectPfadCreate, kLayerWindow}, [&] { Build(); });
}

void TfSelectPfad::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ProtectVoid({kSelectPfadShow, kLayerWindow}, [&] { folders_->setFocus(); });
}

void TfSelectPfad::Build() {
    setWindowTitle(QStringLiteral("Verzeichnis auswählen"));
    ApplySkin(this, SharedSkin());
    resize(420, 460);
    auto* l = new QVBoxLayout(this);
    drives_ = new QComboBox(this);
    for (const TVolume& v : FileTreeVolumes()) {
        const QString text = VolumeText(v);
        // The root is added in brackets only when the text differs from it: a volume "Fotos" at
        // "/mnt/fotos" reads "Fotos (/mnt/fotos)", while one whose text is "/" stays "/". The root
        // is also kept as item data, since the visible text cannot be used as a path.
        drives_->addItem(text == v.Root ? text : text + QStringLiteral(" (") + v.Root + QStringLiteral(")"), v.Root);
    }
    l->addWidget(drives_);
    // The folders as the main window's file mode lists them (by their bytes,
    // so that names that are not valid UTF-8 can be chosen too), one level
    // read ahead of what is open.
    folders_ = new QTreeWidget(this);
    folders_->setHeaderHidden(true);
    l->addWidget(folders_, 1);
    edit_ = new QLineEdit(this);
    // field_ works on edit_, so it can be bound only once the line edit exists. This dialog sets
    // and reads the path through field_ and not through the text of edit_.
    field_ = TFolderField(edit_);
    l->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    l->addWidget(buttons);

    // Lists the folders of the chosen volume and reads one more level below each, so that a folder
    // with subfolders can be opened at all. It captures only this, because it goes on serving the
    // signal after Build() has returned.
    const auto showDrive = [this] {
        FillTreeWidget(folders_, SubFolderNodes(drives_->currentData().toString()));
        const QIcon folder = TreeImageIcon(style(), 0);
        for (int i = 0; i < folders_->topLevelItemCount(); ++i) {
            folders_->topLevelItem(i)->setIcon(0, folder);
            AddFolderLevel(folders_->topLevelItem(i), folder);
        }
    };
    // Called once by hand, since the first volume became current while the box was filled, before
    // the signal was connected.
    showDrive();
    connect(drives_, &QComboBox::currentIndexChanged, this, showDrive);
    connect(folders_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        ProtectVoid({kSelectPfadFolder, kLayerWindow}, [&] {
            // Opening a folder shows its children, so their own children are read now. When "a" is
            // opened and shows "a/b", the folders in "a/b" are added so that "b" can be opened
            // next.
            for (int i = 0; i < item->childCount(); ++i) AddFolderLevel(item->child(i), TreeImageIcon(style(), 0));
        });
    });
    connect(folders_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        ProtectVoid({kSelectPfadFolder, kLayerWindow}, [&] {
            // When no folder is current any more, the path shown before is kept.
            if (!item) return;
            QString chosen = NodeData(item).Text1;
            // "/home/bilder" becomes "/home/bilder/", while the root "/" already ends with the
            // slash and is not doubled.
            if (!chosen.endsWith('/')) chosen += '/';
            field_.Show(chosen);
        });
    });
    connect(ok_, &QPushButton::clicked, this, [this] {
        ProtectVoid({kSelectPfadOk, kLayerWindow}, [&] {
            // Stored before accept() ends the dialog, because ChooseFolder() reads Result() right
            // after exec(). This is the only place that fills result_, so closing the window in
            // another way leaves it empty just like the cancel button.
            result_ = field_.Path();
            accept();
        });
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        ProtectVoid({kSelectPfadCancel, kLayerWindow}, [&] {
            result_.clear();
            reject();
        });
    });
}

// The return value of exec() is not needed, as an empty result already stands for cancelling. The
// picker lives only for this call, and the caller gets a copy of the path.
QString ChooseFolder(QWidget* parent) {
    TfSelectPfad picker(parent);
    picker.exec();
    return picker.Result();
}

// ---- TfImport -------------------------------------------------------------------

TfImport::TfImport(const std::vector<TreeNode>& categories, const QStringList& authors, QWidget* parent, int chosen,
                   TCreateCategoryFn create, TUserQuestions ask)
    : QDialog(parent), create_(std::move(create)), ask_(std::move(ask)) {
    ProtectVoid({kImportCreate, kLayerWindow}, [&] {
        // Build() creates rubrik_, so it has to run before Choose(). It also reads create_, which
        // the initializer list has set by then.
        Build(categories, authors);
        rubrik_->Choose(chosen);
    });
}

// The top level has two forms here: the chooser says 0, while the creating function and created_
// use kCodeRubrikenRoot. With category 12 chosen both are 12. AddChosen() then makes the new
// category the chosen one, so a second click creates the next category below it and not beside it.
// Entries in created_ stay even when the dialog is cancelled afterwards.
void TfImport::NewCategoryClick() {
    ProtectVoid({kImportNewCategory, kLayerWindow}, [&] {
        if (!create_) return;
        const int parentId = rubrik_->ChosenId();
        const int parentCode = parentId > 0 ? parentId : kCodeRubrikenRoot;
        const auto created = AskNewCategory(ask_, parentCode, create_);
        if (!created) return;
        created_.push_back({created->Name, created->Id, parentCode});
        rubrik_->AddChosen(created->Name, created->Id, parentId);
    });
}

void TfImport::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ProtectVoid({kImportShow, kLayerWindow}, [&] { rubrik_->Tree()->setFocus(); });
}

void TfImport::Build(const std::vector<TreeNode>& categories, const QStringList& authors) {
    setWindowTitle(QStringLiteral("Import "));
    ApplySkin(this, SharedSkin());
    resize(640, 480);
    auto* l = new QHBoxLayout(this);
    rubrik_ = new TCategoryChooser(categories, kImportCategory, this);
    auto* left = new QVBoxLayout;
    left->addWidget(rubrik_, 1);
    newCategory_ = new QPushButton(QStringLiteral("Neue Rubrik"), this);
    newCategory_->setToolTip(QStringLiteral("Eine Rubrik unter der gewählten anlegen"));
    // The button is made in either case and merely hidden, so NewCategoryButton() is never null
    // after Build(). NewCategoryClick() tests create_ again because it can also be called
    // directly.
    newCategory_->setVisible(bool(create_));
    left->addWidget(newCategory_, 0, Qt::AlignLeft);
    connect(newCategory_, &QPushButton::clicked, this, &TfImport::NewCategoryClick);
    l->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* form = new QFormLayout;
    auto* pathRow = new QHBoxLayout;
    pfad_ = new QLineEdit(this);
    pathField_ = TFolderField(pfad_);
    pfad_->setObjectName(QStringLiteral("EPfad"));
    auto* pick = new QPushButton(QStringLiteral("..."), this);
    pathRow->addWidget(pfad_, 1);
    pathRow->addWidget(pick);
    form->addRow(QStringLiteral("Pfad :"), pathRow);
    filter_ = new QLineEdit(QStringLiteral("*"), this);
    form->addRow(QStringLiteral("Filter :"), filter_);
    typen_ = new QComboBox(this);
    typen_->addItems(ImportFileTypes());
    typen_->setCurrentIndex(0);
    form->addRow(QStringLiteral("Dateitypen :"), typen_);
    autor_ = AuthorCombo(authors, this);
    form->addRow(QStringLiteral("Autor :"), autor_);
    right->addLayout(form);
    datum_ = NewDateChoice(QStringLiteral("Aufnahmedatum"), this);
    titel_ = new TChoicePair(QStringLiteral("Bildtitel"), QStringLiteral("Standartwert"), QStringLiteral("Dateiname"),
                             this);
    speichern_ = new TChoicePair(QStringLiteral("Speicherart"), QStringLiteral("Bild in Datenbank speichern"),
                                 QStringLiteral("Bildreferenz speichern"), this);
    right->addWidget(datum_);
    right->addWidget(titel_);
    right->addWidget(speichern_);
    metadaten_ = new QCheckBox(QStringLiteral("Schlagworte und Bewertung aus der Datei übernehmen"), this);
    metadaten_->setObjectName(QStringLiteral("CMetadaten"));
    metadaten_->setChecked(true);
    doppelte_ = new QCheckBox(QStringLiteral("Auch Bilder aufnehmen, die schon im Archiv sind"), this);
    doppelte_->setObjectName(QStringLiteral("CDoppelte"));
    right->addWidget(metadaten_);
    right->addWidget(doppelte_);
    right->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole);
    right->addWidget(buttons);
    l->addLayout(right, 1);

    connect(pick, &QPushButton::clicked, this, [this] {
        ProtectVoid({kImportPicker, kLayerWindow}, [&] {
            pathField_.Show(ChooseFolder(this));
        });
    });
    // The button box's own accepted signal is not connected, so the Ok button closes the dialog
    // only if OkClick() calls accept().
    connect(ok, &QPushButton::clicked, this, &TfImport::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfImport::OkClick() {
    ProtectVoid({kImportOk, kLayerWindow}, [&] {
        // Cleared first, so that LastWarning() is empty after a click that passed. Only the first
        // failing check is told, in the order path, file type, category. The path is tested just
        // for not being empty; a folder that does not exist shows up later as the Abbruch text of
        // the run.
        lastWarning_.clear();
        if (pfad_->text().isEmpty()) lastWarning_ = QStringLiteral("Es muss ein Pfad ausgewählt werden");
        else if (typen_->currentText().isEmpty()) lastWarning_ = QStringLiteral("Es muss ein Dateityp ausgewählt werden");
        else if (rubrik_->Chosen().isEmpty()) lastWarning_ = QStringLiteral("Es muss eine Rubrik ausgewählt werden");
        if (!lastWarning_.isEmpty()) {
            Warn(this, lastWarning_);
            return;
        }
        // Reached only after the checks, so a cancelled dialog does not change the choice that the
        // next one starts with.
        KeepDateChoice(kImportOk, datum_);
        accept();
    });
}

// Read this after an accepted Ok, which ensures a path and a category. The slash is added for any
// path lacking one, so an empty path would come out as "/".
TImportSettings TfImport::Settings() const {
    TImportSettings s;
    s.Pfad = pathField_.Path();
    if (!s.Pfad.endsWith('/')) s.Pfad += '/';
    s.Filter = filter_->text();
    s.Dateityp = typen_->currentText();
    s.RubrikID = rubrik_->ChosenId();
    s.Autor = autor_->currentText();
    // For the two-button groups the first button means true: default title here, and picture
    // stored in the database for BildSpeichern. Swapping the buttons would invert these settings.
    s.Standardtitel = titel_->FirstChosen();
    s.Datum = ChosenDate(datum_);
    s.BildSpeichern = speichern_->FirstChosen();
    s.DateiMetadaten = metadaten_->isChecked();
    s.DoppelteAufnehmen = doppelte_->isChecked();
    return s;
}

// ---- TfStatus -------------------------------------------------------------------

TfStatus::TfStatus(Tdataimages& images, const TImportSettings& settings, QWidget* parent,
                   const TImportModules& modules)
    : QDialog(parent), images_(images), modules_(modules), settings_(settings) {
    // images_ is only referenced and must outlive the window, while settings_ and modules_ are
    // copies, so the caller's objects may go away before the run starts.
    ProtectVoid({kStatusCreate, kLayerWindow}, [&] { Build(); });
}

void TfStatus::Build() {
    setWindowTitle(QStringLiteral("Import"));
    ApplySkin(this, SharedSkin());
    resize(420, 130);
    auto* l = new QVBoxLayout(this);
    label_ = new QLabel(this);
    l->addWidget(label_);
    gauge_ = new QProgressBar(this);
    gauge_->setValue(0);
    l->addWidget(gauge_);
    failures_ = new QListWidget(this);
    failures_->setObjectName(QStringLiteral("LFehler"));
    failures_->setWordWrap(true); // a long path and its reason stay readable without scrolling
    failures_->setVisible(false);
    l->addWidget(failures_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    // There is nothing to stop until Run() enables the button.
    cancel_->setEnabled(false);
    buttons->addWidget(cancel_);
    close_ = new QPushButton(QStringLiteral("Schließen"), this);
    buttons->addWidget(close_);
    l->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        ProtectVoid({kStatusCancel, kLayerWindow}, [&] {
            // This runs inside the processEvents() call of Run(), so it only records the request
            // and returns; the import itself notices it through StopRequested. The button is
            // disabled because one request is enough.
            RequestStop();
            cancel_->setEnabled(false);
            label_->setText(QStringLiteral("Wird abgebrochen..."));
        });
    });
    connect(close_, &QPushButton::clicked, this, [this] {
        ProtectVoid({kStatusClose, kLayerWindow}, [&] { accept(); });
    });
}

void TfStatus::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A window that is hidden and shown again must not import a second time.
    if (ran_) return;
    // Deferred to the event loop, so that showing is finished before the long run begins. With
    // this as context the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // A run that failed half-way still lets the window be closed.
        if (ProtectVoid({err::kStatusRun, kLayerWindow}, [&] { Run(); })) return;
        // Run() did not reach its own resets. If running_ stayed true, reject() and closeEvent()
        // would refuse to close the window for good.
        running_ = false;
        cancel_->setEnabled(false);
        close_->setEnabled(true);
    });
}

void TfStatus::Run() {
    if (ran_) return;
    // Set before the import starts, because events are processed during the run and a nested call
    // of Run() has to return at once.
    ran_ = true;
    running_ = true;
    close_->setEnabled(false);
    cancel_->setEnabled(true);
    label_->setText(QStringLiteral("Initialisiere..."));
    // "Abbrechen" and SIGTERM (the program is asked to end) are seen in the
    // events processed after each picture: the run stops before the next one,
    // keeping what it stored. After an end signal the window closes without a
    // word, so that the program's end is not held up by a message waiting for
    // an answer.
    StartRun();
    result_ = RunImport(
        images_, settings_,
        [this](const TImportProgress& p) {
            // Once a stop is requested, the text set by the cancel button stays instead of being
            // overwritten by the next progress report.
            if (!StopRequested()) label_->setText(p.Text);
            // A negative count leaves the gauge as it is.
            if (p.Schritt == TImportProgress::Phase::Bestimmen && p.Anzahl >= 0) {
                // At least 1, because a QProgressBar with minimum and maximum both 0 shows an
                // endless busy animation. Zero pictures give a range of 0 to 1 at value 0; with 40
                // pictures, number 10 stands at 25 percent.
                gauge_->setMaximum(std::max(p.Anzahl, 1));
                gauge_->setValue(0);
            }
            if (p.Schritt == TImportProgress::Phase::Hinzufuegen) {
                gauge_->setMaximum(std::max(p.Anzahl, 1));
                gauge_->setValue(p.Nummer);
            }
            // RunImport works in the window's own thread, so without this call neither the label
            // and gauge would be redrawn nor a click on the cancel button arrive. It also lets
            // attempts to close the window in, which running_ turns away.
            QApplication::processEvents();
        },
        modules_, StopRequested);
    // Has to come before the reject() below, which does nothing while running_ is true.
    running_ = false;
    cancel_->setEnabled(false);
    close_->setEnabled(true);
    if (EndRequested()) {
        WriteTrace(QStringLiteral("TfStatus.Run"), QStringLiteral("Import durch Signal beendet"));
        reject();
        return;
    }
    if (result_.Beendet)
        label_->setText(QStringLiteral("Abgebrochen: %1 von %2 Bildern hinzugefügt")
                            .arg(result_.Hinzugefuegt())
                            .arg(result_.Anzahl));
    failures_->addItems(result_.Fehlgeschlagen);
    if (!result_.Fehlgeschlagen.isEmpty()) {
        failures_->setVisible(true);
        // Only ever enlarges: the initial 420 x 130 becomes 560 x 320, and a window pulled to 700
        // x 200 becomes 700 x 320.
        resize(std::max(width(), 560), std::max(height(), 320));
    }
    // A run that could not start says why (a missing folder is not "0 pictures").
    if (!result_.Abbruch.isEmpty()) Warn(this, result_.Abbruch);
    else if (result_.Fehler > 0) Warn(this, ImportFailureText(result_.Fehler));
    // Files skipped as already archived are named, so that none is missed unnoticed.
    if (result_.Abbruch.isEmpty() && result_.SchonImArchiv > 0)
        Warn(this, ImportKnownText(result_.SchonImArchiv) + QStringLiteral(":\n") +
                       QStringList(result_.SchonVorhanden.mid(0, 20)).join(QLatin1Char('\n')) +
                       (result_.SchonVorhanden.size() > 20 ? QStringLiteral("\n...") : QString()));
}

// The Escape key also ends in reject(), so this keeps the window open during the run, when images_
// and the members are still in use by Run() further up the call stack.
void TfStatus::reject() {
    if (!running_) QDialog::reject();
}

// Closing by the window frame arrives here as an event; ignoring it keeps the window visible.
void TfStatus::closeEvent(QCloseEvent* e) {
    if (running_) e->ignore();
    else QDialog::closeEvent(e);
}

// ---- Tfaddimage -----------------------------------------------------------------

Tfaddimage::Tfaddimage(Tdataimages& images, const QString& file, const std::vector<TreeNode>& categories,
                       const QStringList& authors, QWidget* parent)
    : QDialog(parent), images_(images), file_(file) {
    // images_ is a reference that must stay valid as long as the dialog, while the file name is
    // copied.
    ProtectVoid({kAddImageCreate, kLayerWindow}, [&] { Build(categories, authors); });
}

void Tfaddimage::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ProtectVoid({kAddImageShow, kLayerWindow}, [&] { rubrik_->Tree()->setFocus(); });
}

void Tfaddimage::Build(const std::vector<TreeNode>& categories, const QStringList& authors) {
    setWindowTitle(QStringLiteral("Aktuelles Bild zur Datenbank hinzufügen"));
    ApplySkin(this, SharedSkin());
    resize(600, 420);
    auto* l = new QHBoxLayout(this);
    rubrik_ = new TCategoryChooser(categories, kAddImageCategory, this);
    l->addWidget(rubrik_, 1);
    auto* right = new QVBoxLayout;
    auto* form = new QFormLayout;
    autor_ = AuthorCombo(authors, this);
    form->addRow(QStringLiteral("Autor :"), autor_);
    right->addLayout(form);
    speichern_ = new TChoicePair(QStringLiteral("Speicherart"), QStringLiteral("Bild in Datenbank speichern"),
                                 QStringLiteral("Bildreferenz speichern"), this);
    titel_ = new TChoicePair(QStringLiteral("Bildtitel"), QStringLiteral("Standardwert"), QStringLiteral("Dateiname"),
                             this);
    datum_ = NewDateChoice(QStringLiteral("Aufnahmedatum :"), this);
    right->addWidget(speichern_);
    right->addWidget(titel_);
    right->addWidget(datum_);
    right->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    right->addWidget(buttons);
    l->addLayout(right, 1);
    connect(ok, &QPushButton::clicked, this, &Tfaddimage::OkClick);
    connect(cancel, &QPushButton::clicked, this,
            [this] { ProtectVoid({kAddImageCancel, kLayerWindow}, [&] { reject(); }); });
}

// A failing check leaves the dialog open for another try. Once storing was tried, the dialog
// closes either way, with accept() or reject(), and added_ keeps the outcome for the caller.
bool Tfaddimage::OkClick() {
    return Protect({kAddImageOk, kLayerWindow}, false, [&] {
        if (rubrik_->Chosen().isEmpty()) {
            Warn(this, QStringLiteral("Zum Einfügen des Bildes muss eine Rubrik gewählt werden."));
            return false;
        }
        if (autor_->currentText().isEmpty()) {
            Warn(this, QStringLiteral("Zum Einfügen des Bildes muss ein Autor gewählt werden."));
            return false;
        }
        KeepDateChoice(kAddImageOk, datum_);
        // Prepared here (not by AddPictureFile) so that the date can be the
        // capture date of the file's EXIF record.
        TPreparedFile prepared;
        // Must run before the store call, whose date argument uses prepared.Aufnahme as filled in
        // here.
        PreparePictureFile(file_, prepared);
        const int rc = StorePreparedFile(images_, prepared, autor_->currentText(), rubrik_->ChosenId(),
                                         ImportDatum(file_, ChosenDate(datum_), prepared.Aufnahme),
                                         ImportTitel(file_, titel_->FirstChosen()), speichern_->FirstChosen(),
                                         TAddPictureCaller::SingleAdd);
        // Only 0 counts as success. Every other code leads to the same general message, so the
        // number itself is not shown to the user.
        added_ = rc == 0;
        QMessageBox::information(this, QStringLiteral("ORV-System"),
                                 added_ ? QStringLiteral("Bild wurde erfolgreich in der Datenbank aufgenommen")
                                        : QStringLiteral("Bild konnte nicht in die Datenbank aufgenommen werden"));
        if (added_) accept();
        else reject();
        return added_;
    });
}

} // namespace orv
