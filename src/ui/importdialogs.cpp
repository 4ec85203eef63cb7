#include "importdialogs.h"

#include "app/endsignals.h"
#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/filenames.h"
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
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv {

namespace {
constexpr std::uint16_t kAddImageCreate = 3302;
constexpr std::uint16_t kAddImageShow = 3303;
constexpr std::uint16_t kAddImageCategory = 3304;
constexpr std::uint16_t kAddImageCancel = 3305;
constexpr std::uint16_t kAddImageOk = 3306;
constexpr std::uint16_t kStatusCreate = 3312;
constexpr std::uint16_t kStatusClose = 3314;
constexpr std::uint16_t kImportCreate = 3315;
constexpr std::uint16_t kImportOk = 3317;
constexpr std::uint16_t kImportShow = 3318;
constexpr std::uint16_t kImportCategory = 3319;
constexpr std::uint16_t kImportPicker = 3320;
constexpr std::uint16_t kSelectPfadCreate = 3325;
constexpr std::uint16_t kSelectPfadShow = 3326;
constexpr std::uint16_t kSelectPfadOk = 3327;
constexpr std::uint16_t kSelectPfadCancel = 3328;
constexpr std::uint16_t kSelectPfadFolder = 3329;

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
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TVRubriken"));
    tree_->setHeaderHidden(true);
    FillTreeWidget(tree_, categories);
    tree_->expandAll();
    l->addWidget(tree_, 1);
    auto* row = new QFormLayout;
    chosen_ = new QLineEdit(this);
    chosen_->setReadOnly(true);
    row->addRow(QStringLiteral("gewählte Rubrik :"), chosen_);
    l->addLayout(row);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this, choiceCode](QTreeWidgetItem* item) {
        ProtectVoid({choiceCode, kLayerWindow}, [&] {
            if (!item) return;
            chosen_->setText(item->text(0));
            id_ = NodeData(item).Code;
        });
    });
}

QString TCategoryChooser::Chosen() const { return chosen_->text(); }

TChoicePair::TChoicePair(const QString& caption, const QString& first, const QString& second, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(caption, this);
    auto* l = new QVBoxLayout(group);
    first_ = new QRadioButton(first, group);
    second_ = new QRadioButton(second, group);
    first_->setChecked(true);
    l->addWidget(first_);
    l->addWidget(second_);
    outer->addWidget(group);
}

bool TChoicePair::FirstChosen() const { return first_->isChecked(); }

// ---- TfSelectPfad -------------------------------------------------------------

namespace {

// A path field shows a chosen folder readably; while it still shows that, the
// chosen folder (which may hold bytes that are not valid UTF-8) is meant,
// otherwise what was typed.
QString TypedOrChosen(const QLineEdit* edit, const QString& chosen) {
    return !chosen.isEmpty() && edit->text() == DisplayFileName(chosen) ? chosen : edit->text();
}

} // namespace

TfSelectPfad::TfSelectPfad(QWidget* parent) : QDialog(parent) {
    ProtectVoid({kSelectPfadCreate, kLayerWindow}, [&] { Build(); });
}

void TfSelectPfad::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ProtectVoid({kSelectPfadShow, kLayerWindow}, [&] { folders_->setFocus(); });
}

void TfSelectPfad::Build() {
    setWindowTitle(QStringLiteral("Verzeichnis auswählen"));
    resize(420, 460);
    auto* l = new QVBoxLayout(this);
    drives_ = new QComboBox(this);
    for (const TVolume& v : FileTreeVolumes()) {
        const QString text = VolumeText(v);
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
    l->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    l->addWidget(buttons);

    const auto showDrive = [this] {
        FillTreeWidget(folders_, SubFolderNodes(drives_->currentData().toString()));
        const QIcon folder = TreeImageIcon(style(), 0);
        for (int i = 0; i < folders_->topLevelItemCount(); ++i) {
            folders_->topLevelItem(i)->setIcon(0, folder);
            AddFolderLevel(folders_->topLevelItem(i), folder);
        }
    };
    showDrive();
    connect(drives_, &QComboBox::currentIndexChanged, this, showDrive);
    connect(folders_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        ProtectVoid({kSelectPfadFolder, kLayerWindow}, [&] {
            for (int i = 0; i < item->childCount(); ++i) AddFolderLevel(item->child(i), TreeImageIcon(style(), 0));
        });
    });
    connect(folders_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        ProtectVoid({kSelectPfadFolder, kLayerWindow}, [&] {
            if (!item) return;
            chosen_ = NodeData(item).Text1;
            if (!chosen_.endsWith('/')) chosen_ += '/';
            edit_->setText(DisplayFileName(chosen_));
        });
    });
    connect(ok_, &QPushButton::clicked, this, [this] {
        ProtectVoid({kSelectPfadOk, kLayerWindow}, [&] {
            result_ = TypedOrChosen(edit_, chosen_);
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

// ---- TfImport -------------------------------------------------------------------

TfImport::TfImport(const std::vector<TreeNode>& categories, const QStringList& authors, QWidget* parent)
    : QDialog(parent) {
    ProtectVoid({kImportCreate, kLayerWindow}, [&] { Build(categories, authors); });
}

void TfImport::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ProtectVoid({kImportShow, kLayerWindow}, [&] { rubrik_->Tree()->setFocus(); });
}

void TfImport::Build(const std::vector<TreeNode>& categories, const QStringList& authors) {
    setWindowTitle(QStringLiteral("Import "));
    resize(640, 480);
    auto* l = new QHBoxLayout(this);
    rubrik_ = new TCategoryChooser(categories, kImportCategory, this);
    l->addWidget(rubrik_, 1);
    auto* right = new QVBoxLayout;
    auto* form = new QFormLayout;
    auto* pathRow = new QHBoxLayout;
    pfad_ = new QLineEdit(this);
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
    datum_ = new TChoicePair(QStringLiteral("Aufnahmedatum"), QStringLiteral("aktuelles Datum"),
                             QStringLiteral("Erstellungsdatum"), this);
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
            TfSelectPfad picker(this);
            picker.exec();
            chosenPfad_ = picker.Result();
            pfad_->setText(DisplayFileName(chosenPfad_));
        });
    });
    connect(ok, &QPushButton::clicked, this, &TfImport::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfImport::OkClick() {
    ProtectVoid({kImportOk, kLayerWindow}, [&] {
        lastWarning_.clear();
        if (pfad_->text().isEmpty()) lastWarning_ = QStringLiteral("Es muss ein Pfad ausgewählt werden");
        else if (typen_->currentText().isEmpty()) lastWarning_ = QStringLiteral("Es muss ein Dateityp ausgewählt werden");
        else if (rubrik_->Chosen().isEmpty()) lastWarning_ = QStringLiteral("Es muss eine Rubrik ausgewählt werden");
        if (!lastWarning_.isEmpty()) {
            Warn(this, lastWarning_);
            return;
        }
        accept();
    });
}

TImportSettings TfImport::Settings() const {
    TImportSettings s;
    s.Pfad = TypedOrChosen(pfad_, chosenPfad_);
    if (!s.Pfad.endsWith('/')) s.Pfad += '/';
    s.Filter = filter_->text();
    s.Dateityp = typen_->currentText();
    s.RubrikID = rubrik_->ChosenId();
    s.Autor = autor_->currentText();
    s.Standardtitel = titel_->FirstChosen();
    s.AktuellesDatum = datum_->FirstChosen();
    s.BildSpeichern = speichern_->FirstChosen();
    s.DateiMetadaten = metadaten_->isChecked();
    s.DoppelteAufnehmen = doppelte_->isChecked();
    return s;
}

// ---- TfStatus -------------------------------------------------------------------

TfStatus::TfStatus(Tdataimages& images, const TImportSettings& settings, QWidget* parent,
                   const TImportModules& modules)
    : QDialog(parent), images_(images), modules_(modules), settings_(settings) {
    ProtectVoid({kStatusCreate, kLayerWindow}, [&] { Build(); });
}

void TfStatus::Build() {
    setWindowTitle(QStringLiteral("Import"));
    resize(420, 130);
    auto* l = new QVBoxLayout(this);
    label_ = new QLabel(this);
    l->addWidget(label_);
    gauge_ = new QProgressBar(this);
    gauge_->setValue(0);
    l->addWidget(gauge_);
    close_ = new QPushButton(QStringLiteral("Schließen"), this);
    l->addWidget(close_, 0, Qt::AlignRight);
    connect(close_, &QPushButton::clicked, this, [this] {
        ProtectVoid({kStatusClose, kLayerWindow}, [&] { accept(); });
    });
}

void TfStatus::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (ran_) return;
    QTimer::singleShot(0, this, [this] {
        // A run that failed half-way still lets the window be closed.
        if (ProtectVoid({err::kStatusRun, kLayerWindow}, [&] { Run(); })) return;
        running_ = false;
        close_->setEnabled(true);
    });
}

void TfStatus::Run() {
    if (ran_) return;
    ran_ = true;
    running_ = true;
    close_->setEnabled(false);
    label_->setText(QStringLiteral("Initialisiere..."));
    // SIGTERM (the program is asked to end) is seen in the events processed
    // after each picture: the run stops before the next one, keeping what it
    // stored, and the window closes without a word, so that the program's
    // end is not held up by a message waiting for an answer.
    try {
        result_ = RunImport(images_, settings_, [this](const TImportProgress& p) {
            label_->setText(p.Text);
            if (p.Schritt == TImportProgress::Phase::Bestimmen && p.Anzahl >= 0) {
                gauge_->setMaximum(std::max(p.Anzahl, 1));
                gauge_->setValue(0);
            }
            if (p.Schritt == TImportProgress::Phase::Hinzufuegen) {
                gauge_->setMaximum(std::max(p.Anzahl, 1));
                gauge_->setValue(p.Nummer);
            }
            QApplication::processEvents();
            StopIfEndRequested();
        }, modules_);
    } catch (const TEndRequest&) {
        WriteTrace(QStringLiteral("TfStatus.Run"), QStringLiteral("Import durch Signal beendet"));
    }
    running_ = false;
    close_->setEnabled(true);
    if (EndRequested()) {
        reject();
        return;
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

void TfStatus::reject() {
    if (!running_) QDialog::reject();
}

void TfStatus::closeEvent(QCloseEvent* e) {
    if (running_) e->ignore();
    else QDialog::closeEvent(e);
}

// ---- Tfaddimage -----------------------------------------------------------------

Tfaddimage::Tfaddimage(Tdataimages& images, const QString& file, const std::vector<TreeNode>& categories,
                       const QStringList& authors, QWidget* parent)
    : QDialog(parent), images_(images), file_(file) {
    ProtectVoid({kAddImageCreate, kLayerWindow}, [&] { Build(categories, authors); });
}

void Tfaddimage::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ProtectVoid({kAddImageShow, kLayerWindow}, [&] { rubrik_->Tree()->setFocus(); });
}

void Tfaddimage::Build(const std::vector<TreeNode>& categories, const QStringList& authors) {
    setWindowTitle(QStringLiteral("Aktuelles Bild zur Datenbank hinzufügen"));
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
    datum_ = new TChoicePair(QStringLiteral("Aufnahmedatum :"), QStringLiteral("aktuelles Datum"),
                             QStringLiteral("Erstellungsdatum"), this);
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
        const int rc = AddPictureFile(images_, file_, autor_->currentText(), rubrik_->ChosenId(),
                                      ImportDatum(file_, datum_->FirstChosen()),
                                      ImportTitel(file_, titel_->FirstChosen()), speichern_->FirstChosen(),
                                      TAddPictureCaller::SingleAdd);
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
