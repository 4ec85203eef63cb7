/*
 * Lets the user arrange the export list, name its files and write them to a folder. The dialog and
 * its table model share one list by reference, so code that reorders or shortens the list renews
 * the model afterwards, and the file names, which depend on position, are shown anew. Start plans
 * the run, shows a refusal or asks about collisions, then calls RunExport on the window's own
 * thread. Pending events are handled between entries; that is how a cancel reaches reject, which
 * requests the stop that ends the run before its next entry.
 */
#include "frmexport.h"

#include "app/endsignals.h"
#include "app/errorcodes.h"
#include "app/filenames.h"
#include "app/failure.h"
#include "app/imagelistsort.h"
#include "app/ui/skin.h"
#include "db/imageread.h"
#include "export/exportrun.h"
#include "exportlistmodel.h"
#include "imaging/orvdibimage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace orv {

namespace {

struct Placeholder {
    const char* caption;
    const char* text;
};
// The index of an entry is also the argument of BPlaceholderClick and the offset added to
// kExportTemplateButton, so moving an entry changes the error code its button reports under.
constexpr Placeholder kPlaceholders[] = {
    {"Id [id]", "[id]"},         {"Autor [autor]", "[autor]"},   {"Titel [titel]", "[titel]"},
    {"Zähler [count]", "[count]"}, {"Uhrzeit [hms]", "[hms]"}, {"Datum [ymd]", "[ymd]"},
};
// The position is the radio button's id and must match the order of kSorts in RSortClick.
constexpr const char* kSortCaptions[] = {"ID", "Titel", "Autor", "Aufnahmezeit"};
constexpr int kThumbSide = 141; // the longer side of a stored thumbnail

// Each ProtectVoid in this window takes its site from here, so the sites differ only in their
// code.
FailureSite Site(std::uint16_t code) { return {code, kLayerWindow, nullptr}; }

// The names in a question stay readable: the first few, then how many more.
QString NameLines(const QStringList& names) {
    // Fifteen names give twelve lines and then "... und 3 weitere"; exactly twelve give no extra
    // line.
    constexpr int kShown = 12;
    QString text = names.mid(0, kShown).join(QLatin1Char('\n'));
    if (names.size() > kShown) text += QStringLiteral("\n... und %1 weitere").arg(names.size() - kShown);
    return text;
}

} // namespace

// The model gets the same list object, not a copy, so the list must outlive the dialog. The
// connections made here run later, but the first fill near the end needs the template field, the
// sort buttons, the model and the preview label to exist already.
Tfexport::Tfexport(TdataImageRead& images, std::vector<TImageListe>& list, QWidget* parent,
                   TChooseFolderFn chooseFolder, const TSidecarSource* sidecars)
    : QDialog(parent), images_(images), sidecars_(sidecars), list_(list), model_(new TExportListModel(list, this)),
      chooseFolder_(std::move(chooseFolder)) {
    setWindowTitle(QStringLiteral("Export"));
    ApplySkin(this, SharedSkin());

    // Template with its placeholder buttons.
    auto* vorlage = new QGroupBox(QStringLiteral("Dateiname"), this);
    ETemplate = new QLineEdit(vorlage);
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        // The captions are read as UTF-8 because "Zähler" holds an umlaut; the inserted texts and
        // the sort captions are plain ASCII, so Latin-1 does for them.
        auto* b = new QPushButton(QString::fromUtf8(kPlaceholders[i].caption), vorlage);
        b->setFocusPolicy(Qt::NoFocus); // the caret stays where the user left it
        connect(b, &QPushButton::clicked, this, [this, i] { BPlaceholderClick(i); });
        buttons->addWidget(b);
    }
    auto* vorlageLayout = new QVBoxLayout(vorlage);
    vorlageLayout->addWidget(ETemplate);
    vorlageLayout->addLayout(buttons);

    // Sorting.
    auto* sortierung = new QGroupBox(QStringLiteral("Sortierung"), this);
    auto* sortLayout = new QHBoxLayout(sortierung);
    sortGroup_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(kSortCaptions[i]), sortierung);
        sortGroup_->addButton(r, i);
        sortLayout->addWidget(r);
    }
    // idClicked comes from a user's click and not from setChecked, so preselecting a button in
    // code does not sort the list.
    connect(sortGroup_, &QButtonGroup::idClicked, this, &Tfexport::RSortClick);

    // Target folder.
    auto* pfadLayout = new QHBoxLayout;
    EPfad = new QLineEdit(this);
    // The wrapper needs the finished line edit, which is why the member starts with nullptr and is
    // assigned here. The folder is read and shown through it from now on.
    pfadField_ = TFolderField(EPfad);
    auto* bPfad = new QPushButton(QStringLiteral("..."), this);
    connect(bPfad, &QPushButton::clicked, this, &Tfexport::BPfadClick);
    pfadLayout->addWidget(new QLabel(QStringLiteral("Pfad"), this));
    pfadLayout->addWidget(EPfad, 1);
    pfadLayout->addWidget(bPfad);
    COriginal = new QCheckBox(QStringLiteral("Original unverändert übernehmen"), this);
    COriginal->setObjectName(QStringLiteral("COriginal"));
    COriginal->setToolTip(QStringLiteral("Schreibt die Datei des Originals Byte für Byte, wenn sie das Format der "
                                         "Vorlage hat; andere Bilder werden neu geschrieben."));
    // Without a sidecar source CXmp stays null, so every use of it has to test the pointer first.
    if (sidecars_) {
        CXmp = new QCheckBox(QStringLiteral("XMP-Datei zu jedem Bild schreiben"), this);
        CXmp->setObjectName(QStringLiteral("CXmp"));
    }

    // The list and the thumbnail of the chosen entry.
    SList = new QTableView(this);
    SList->setModel(model_);
    SList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SList->setSelectionMode(QAbstractItemView::SingleSelection);
    SList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SList->verticalHeader()->hide();
    SList->horizontalHeader()->setStretchLastSection(true);
    SList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SList, &QTableView::clicked, this, [this](const QModelIndex& i) { SListClick(i.row()); });
    popup_ = new QMenu(this);
    connect(popup_->addAction(QStringLiteral("Bild löschen")), &QAction::triggered, this,
            &Tfexport::MBildLoeschenClick);
    connect(popup_->addAction(QStringLiteral("Aktualisieren")), &QAction::triggered, this,
            &Tfexport::MAktualisierenClick);
    // The point arrives in viewport coordinates, as for any scroll area. Mapping it through the
    // table itself would shift the menu by the height of the header.
    connect(SList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popup_->popup(SList->viewport()->mapToGlobal(p)); });
    PVorschau = new QLabel(this);
    // 141 + 8 gives a square of 149 pixels, so the largest thumbnail keeps 4 pixels on each side
    // for the frame and a margin.
    PVorschau->setFixedSize(kThumbSide + 8, kThumbSide + 8);
    PVorschau->setAlignment(Qt::AlignCenter);
    PVorschau->setFrameShape(QFrame::StyledPanel);
    auto* listLayout = new QHBoxLayout;
    listLayout->addWidget(SList, 1);
    listLayout->addWidget(PVorschau, 0, Qt::AlignTop);

    progress_ = new QProgressBar(this);
    progress_->setVisible(false);
    BStart = new QPushButton(QStringLiteral("Start"), this);
    BAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    connect(BStart, &QPushButton::clicked, this, &Tfexport::BStartClick);
    connect(BAbbrechen, &QPushButton::clicked, this, [this] { ProtectVoid(Site(err::kExportCancel), [this] { reject(); }); });
    // Disabling a group box disables the controls inside it, so the template field and the sort
    // buttons need no entries of their own. BAbbrechen is left out because it has to stay
    // clickable during a run.
    lockedWhileRunning_ = {vorlage, sortierung, EPfad, bPfad, COriginal, SList, BStart};
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progress_, 1);
    bottom->addStretch();
    bottom->addWidget(BStart);
    bottom->addWidget(BAbbrechen);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(vorlage);
    layout->addWidget(sortierung);
    layout->addLayout(pfadLayout);
    auto* choices = new QHBoxLayout;
    choices->addWidget(COriginal);
    if (CXmp) choices->addWidget(CXmp);
    choices->addStretch();
    layout->addLayout(choices);
    layout->addLayout(listLayout, 1);
    layout->addLayout(bottom);
    resize(760, 520);

    // The first fill is done by hand: sorting comes before SetTemplate, whose refill then shows
    // the sorted order with its names.
    ProtectVoid(Site(err::kExportOpen), [this] {
        ETemplate->setText(kDefaultExportTemplate);
        sortGroup_->button(0)->setChecked(true);
        SortByID(list_, 1);
        model_->SetTemplate(ETemplate->text());
        ShowThumb(0);
    });
    // Connected only after the default template is set, so that the first setText does not fill
    // the model an extra time.
    connect(ETemplate, &QLineEdit::textChanged, this, [this](const QString& t) {
        ProtectVoid(Site(err::kExportTemplateChange), [&] { model_->SetTemplate(t); });
    });
}

// The argument must be 0 to 5, as it indexes kPlaceholders and picks the error code; 2, for
// example, inserts "[titel]" and reports under kExportTemplateButton + 2.
void Tfexport::BPlaceholderClick(int which) {
    ProtectVoid(Site(static_cast<std::uint16_t>(err::kExportTemplateButton + which)), [&] {
        // insert puts the text at the caret, replacing any selection, and emits textChanged, which
        // passes the new template to the model; no refill is needed here.
        ETemplate->insert(QString::fromLatin1(kPlaceholders[which].text));
        ETemplate->setFocus();
    });
}

void Tfexport::RSortClick(int which) {
    ProtectVoid(Site(static_cast<std::uint16_t>(err::kExportSort + which)), [&] {
        using SortFn = void (*)(std::vector<TImageListe>&, int);
        // Indexed by the button id: 3, captioned "Aufnahmezeit", picks SortByZeit. The list itself
        // is reordered, so the new order also decides the names and the order of the export.
        constexpr SortFn kSorts[] = {SortByID, SortByTitel, SortByAutor, SortByZeit};
        kSorts[which](list_, 1);
        model_->Refill();
        ShowThumb(0);
    });
}

void Tfexport::SListClick(int row) {
    ProtectVoid(Site(err::kExportRowClick), [&] { ShowThumb(row); });
}

void Tfexport::ShowThumb(int row) {
    ProtectVoid(Site(err::kExportPreview), [&] {
        // Clearing first means that each early return below leaves an empty preview instead of the
        // picture of another entry.
        PVorschau->clear();
        const TImageListe* e = model_->Entry(row);
        if (!e) return;
        // A stored thumbnail is at most 141 pixels: read and decoded here, on
        // the archive's thread, it costs less than handing it to a worker.
        const int thumb = images_.LoadThumbImageID(e->ID);
        if (thumb <= 0) return;
        TOrvDIBImage picture;
        if (images_.LoadPicture(picture, thumb) != 0) return;
        QPixmap pm = QPixmap::fromImage(picture.ToQImage());
        // Only larger pictures are scaled, smaller ones keep their size. A picture of 282 x 188
        // becomes 141 x 94.
        if (pm.width() > kThumbSide || pm.height() > kThumbSide)
            pm = pm.scaled(kThumbSide, kThumbSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        PVorschau->setPixmap(pm);
    });
}

void Tfexport::MBildLoeschenClick() {
    ProtectVoid(Site(err::kExportRemove), [&] {
        const int row = SList->currentIndex().row();
        // The grid can show an empty row that has no entry behind it; asking the model first keeps
        // erase from being called for that row.
        if (!model_->Entry(row)) return;
        // A grid row is the list index, so it serves directly as the offset. Only the export list
        // loses the entry; nothing is deleted through images_.
        list_.erase(list_.begin() + row);
        model_->Refill();
        ShowThumb(-1);
    });
}

void Tfexport::MAktualisierenClick() {
    ProtectVoid(Site(err::kExportRefresh), [&] { model_->Refill(); });
}

void Tfexport::BPfadClick() {
    ProtectVoid(Site(err::kExportFolder), [&] {
        const QString dir = chooseFolder_ ? chooseFolder_(this)
                                          : QFileDialog::getExistingDirectory(this, QStringLiteral("Pfad"), EPfad->text());
        // "/a/b" becomes "/a/b/". An empty path is passed on as it is, since adding a slash would
        // turn it into the root folder.
        pfadField_.Show(dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
    });
}

void Tfexport::BStartClick() {
    ProtectVoid(Site(err::kExportRun), [&] {
        // CXmp exists only with a sidecar source, so a plan with sidecars is never made without
        // the source RunExport then needs.
        TExportPlan plan = PlanExport(pfadField_.Path(), ETemplate->text(), list_, CXmp && CXmp->isChecked());
        plan.Original = COriginal->isChecked();
        if (!plan.Refusal.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), plan.Refusal);
            return;
        }
        // "No" is the default button, and any answer but "Yes", including Escape, ends here before
        // a file is written or a control locked.
        if (!plan.Collisions.isEmpty() &&
            QMessageBox::question(this, windowTitle(),
                                  QStringLiteral("Diese Dateien würden ersetzt oder mehrfach geschrieben:\n\n%1\n\n"
                                                 "Trotzdem exportieren?")
                                      .arg(NameLines(plan.Collisions)),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;

        for (QWidget* w : lockedWhileRunning_) w->setEnabled(false);
        // The range is taken before the run because written entries leave the list while it is
        // going on.
        progress_->setRange(0, static_cast<int>(list_.size()));
        progress_->setValue(0);
        progress_->setVisible(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Must be set before RunExport: its callback handles events, and a cancel arriving there
        // would close the dialog if reject still saw false.
        running_ = true;
        StartRun();
        const TExportOutcome outcome = RunExport(
            images_, plan, list_,
            [this](const TExportStep&) {
                // Counts entries done, written or failed alike, so failures move the bar too.
                progress_->setValue(progress_->value() + 1);
                // Keeps the window painted and lets "Abbrechen" be clicked.
                QApplication::processEvents();
            },
            StopRequested, sidecars_);
        // The window is put back in order before any message opens, so the message does not appear
        // under a wait cursor. The refill is needed because the run has removed entries from the
        // list behind the model.
        running_ = false;
        QApplication::restoreOverrideCursor();
        progress_->setVisible(false);
        for (QWidget* w : lockedWhileRunning_) w->setEnabled(true);
        model_->Refill();
        ShowThumb(0);
        // The program is ending: no message holds that up.
        if (EndRequested()) return;
        // The count goes in first and the folder last, so a "%1" within a folder name is not taken
        // for a place to fill.
        QString summary = QStringLiteral("%1 Bilder wurden nach %2 exportiert.")
                              .arg(outcome.Written)
                              .arg(DisplayFileName(plan.Folder));
        // The size is read after the run: ten entries with four written leave six, and entries
        // that failed before the stop are among them.
        if (outcome.Stopped)
            summary += QStringLiteral("\n\nDer Export wurde abgebrochen; %1 Bilder bleiben in der Exportliste.")
                           .arg(list_.size());
        if (outcome.Failures.empty()) {
            QMessageBox::information(this, windowTitle(), summary);
            // The dialog closes by itself only after a run without failures that was not stopped;
            // otherwise it stays open with the remaining entries.
            if (!outcome.Stopped) accept();
            return;
        }
        QStringList lines;
        // A negative position marks a failure of the run as a whole, which has no picture ID worth
        // showing.
        for (const TExportStep& f : outcome.Failures)
            lines << (f.Position < 0 ? f.Error : QStringLiteral("Bild %1: %2").arg(f.ID).arg(f.Error));
        QMessageBox::warning(this, windowTitle(),
                             summary + QStringLiteral("\n\nDiese Bilder konnten nicht exportiert werden und bleiben "
                                                      "in der Exportliste:\n\n%1")
                                           .arg(NameLines(lines)));
    });
}

// During a run BStartClick is still on the call stack, waiting for RunExport, so the dialog only
// requests the stop and stays open. Once the run has ended, a further call closes it as usual.
void Tfexport::reject() {
    if (running_) RequestStop();
    else QDialog::reject();
}

} // namespace orv
