/*
 * Two modal dialogs gather a folder and settings, and a third window runs the backup or restore on
 * the GUI thread while showing its progress. A dialog copies its fields into members only after
 * its checks pass; the two commands at the end read those members once exec() returns Accepted,
 * hand them to the progress window and show it. Its first show event queues Run, which passes
 * Progress as callback to the long-running function. Each callback updates the bars, lets pending
 * events through and then tests for a stop, which arrives in Run as a TEndRequest. The enabled
 * state of BSchliessen doubles as the flag for whether that window may close.
 */
#include "frmbackup.h"

#include "app/endsignals.h"
#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/ui/showerror.h"
#include "app/ui/skin.h"
#include "backup/backupformat.h"
#include "backup/backupwriter.h"
#include "backup/restore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orv {

namespace {

// The codes passed in differ for each handler (7000 to 7003 in the backup dialog, 7010 to 7012 in
// the restore dialog), so a code leads back to one handler.
constexpr FailureSite Site(std::uint16_t code) { return {code, kLayerWindow}; }

// An unexpected failure in a handler: logged, then the general message.
template <class F>
void Handler(std::uint16_t code, const TBackupDialogHooks& hooks, F&& body) {
    // A plain return inside a body leaves only that lambda and counts as success, so a handler
    // that has shown its own message does not get message 2 on top. The bodies capture locals by
    // reference and must therefore not be kept beyond this call.
    if (!ProtectVoid(Site(code), std::forward<F>(body))) hooks.ShowMessage(2);
}

QPushButton* Button(const QString& text, const QString& name, const QString& hint, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

// The folder field with its "..." button, as both dialogs show it.
QHBoxLayout* FolderRow(QWidget* parent, QLineEdit*& edit, QPushButton*& button) {
    // Both pointers are references to the caller's members, so this call is what fills EBackupDir
    // and BBackupDir. It has to come before the TFolderField is built on the edit and before the
    // button is connected.
    edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("EBackupDir"));
    edit->setToolTip(QStringLiteral("gewähltes Backupverzeichnis"));
    edit->setMinimumWidth(320);
    button = Button(QStringLiteral("..."), QStringLiteral("BBackupDir"), QStringLiteral("Backupverzeichnis bestimmen"),
                    parent);
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
    auto* row = new QHBoxLayout;
    // The stretch takes up the spare width and keeps both buttons at the right edge.
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// An empty folder stays empty because it means that the chooser was cancelled; with a slash added
// it would become the root directory. "/media/set" becomes "/media/set/", and "/" is left as it
// is.
QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

} // namespace

TBackupDialogHooks DefaultBackupDialogHooks(TChooseFolderFn chooseFolder) {
    TBackupDialogHooks h;
    // The folder dialog also returns an empty string when cancelled, which is the convention the
    // hooks rely on.
    h.ChooseFolder = chooseFolder ? std::move(chooseFolder) : [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Backupverzeichnis bestimmen"));
    };
    h.ShowMessage = [](int code) { ShowError(code); };
    return h;
}

// ---- TfrmBackup ----------------------------------------------------------------

TfrmBackup::TfrmBackup(QWidget* parent, TBackupDialogHooks hooks) : QDialog(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TfrmBackup"));
    setWindowTitle(QStringLiteral("Backup-Einstellungen"));
    setModal(true);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Backupverzeichnis"), this), 0, 0);
    grid->addLayout(FolderRow(this, EBackupDir, BBackupDir), 0, 1);
    // Replaces the field built on a null edit in the header, now that FolderRow has created the
    // real one.
    field_ = TFolderField(EBackupDir);
    grid->addWidget(new QLabel(QStringLiteral("Backupdateigröße"), this), 1, 0);
    CBSize = new QComboBox(this);
    CBSize->setObjectName(QStringLiteral("CBSize"));
    CBSize->setToolTip(QStringLiteral("maximale Größe einer Backupdatei"));
    // The number is stored as item data beside its label, so the size is found and read by value
    // and not by position or text. The list must keep 640, which showEvent looks up as the
    // preselection; without it findData gives -1 and nothing would be selected.
    for (int mb : {100, 250, 640, 1024, 2048}) CBSize->addItem(QStringLiteral("%1 MB").arg(mb), mb);
    grid->addWidget(CBSize, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Backupbezeichnung"), this), 2, 0);
    EName = new QLineEdit(this);
    EName->setObjectName(QStringLiteral("EName"));
    EName->setToolTip(QStringLiteral("Backupbezeichnung zur Identifizierung"));
    grid->addWidget(EName, 2, 1);
    BOk = Button(QStringLiteral("&OK"), QStringLiteral("BOk"), QStringLiteral("Backup starten"), this);
    BOk->setDefault(true);
    BAbbrechen = Button(QStringLiteral("&Abbrechen"), QStringLiteral("BAbbrechen"), QStringLiteral("Backup abbrechen"),
                        this);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(ButtonRow(BOk, BAbbrechen));
    // The connections come last, when every widget the slots use exists.
    Handler(7000, hooks_, [&] {
        ApplySkin(this, SharedSkin());
        connect(BBackupDir, &QPushButton::clicked, this, [this] { BBackupDirClick(); });
        connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
        connect(BAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    });
}

void TfrmBackup::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Handler(7001, hooks_, [&] {
        // The fields are reset on showing, so a dialog shown again starts without the earlier
        // entries. The values taken over by an earlier OK are not touched here.
        EBackupDir->clear();
        EName->clear();
        CBSize->setCurrentIndex(CBSize->findData(640));
    });
}

void TfrmBackup::BBackupDirClick() {
    // The folder is only displayed here. Whether it can take a backup is tested in BOkClick, since
    // the field may change before OK is pressed.
    Handler(7002, hooks_, [&] { field_.Show(WithSlash(hooks_.ChooseFolder(this))); });
}

void TfrmBackup::BOkClick() {
    Handler(7003, hooks_, [&] {
        QString folder = field_.Path().trimmed();
        // A non-empty answer from CheckBackupDir refuses the folder; the dialog then stays open
        // for another choice.
        if (!CheckBackupDir(folder).isEmpty()) {
            hooks_.ShowMessage(129);
            return;
        }
        // Trimming serves this test only: a name of three blanks is refused, while " Urlaub " is
        // accepted and stored with its blanks.
        if (EName->text().trimmed().isEmpty()) {
            hooks_.ShowMessage(130);
            return;
        }
        // Reached only when both checks have passed. The members must be set before accept(),
        // because the caller reads them as soon as exec() returns.
        folder_ = folder;
        name_ = EName->text();
        sizeMb_ = CBSize->currentData().toInt();
        accept();
    });
}

// ---- TfrmRestore ---------------------------------------------------------------

TfrmRestore::TfrmRestore(QWidget* parent, TBackupDialogHooks hooks) : QDialog(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TfrmRestore"));
    setWindowTitle(QStringLiteral("Daten wiederherstellen"));
    setModal(true);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Backupverzeichnis"), this), 0, 0);
    grid->addLayout(FolderRow(this, EBackupDir, BBackupDir), 0, 1);
    field_ = TFolderField(EBackupDir);
    grid->addWidget(new QLabel(QStringLiteral("Backupbezeichnung"), this), 1, 0);
    LBackupName = new QLabel(this);
    LBackupName->setObjectName(QStringLiteral("LBackupName"));
    grid->addWidget(LBackupName, 1, 1);
    BOk = Button(QStringLiteral("&OK"), QStringLiteral("BOk"), QStringLiteral("Wiederherstellung starten"), this);
    BOk->setDefault(true);
    BAbbrechen = Button(QStringLiteral("&Abbrechen"), QStringLiteral("BAbbrechen"),
                        QStringLiteral("Wiederherstellung abbrechen"), this);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(ButtonRow(BOk, BAbbrechen));
    Handler(7010, hooks_, [&] {
        ApplySkin(this, SharedSkin());
        connect(BBackupDir, &QPushButton::clicked, this, [this] { BBackupDirClick(); });
        connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
        connect(BAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    });
}

// Defined here because the header only forward-declares QLabel. The label is the sole place where
// the set's name is kept.
QString TfrmRestore::LBackupNameText() const { return LBackupName->text(); }

void TfrmRestore::BBackupDirClick() {
    Handler(7011, hooks_, [&] {
        const QString chosen = WithSlash(hooks_.ChooseFolder(this));
        // A cancelled chooser leaves the folder and the name shown so far in place.
        if (chosen.isEmpty()) return;
        // Tested before anything is displayed, so a folder without a backup.ini does not replace
        // an earlier good choice.
        if (!FileStatusOf(chosen + QStringLiteral("backup.ini")).Regular) {
            hooks_.ShowMessage(131);
            return;
        }
        field_.Show(chosen);
        const TBackupIni ini = TBackupIni::Load(chosen + QStringLiteral("backup.ini"));
        // The name lets the user recognise the set; the restore itself is given only the folder.
        LBackupName->setText(ini.Value(QStringLiteral("BACKUP"), QStringLiteral("NAME")));
    });
}

void TfrmRestore::BOkClick() {
    Handler(7012, hooks_, [&] {
        // The slash is needed because the file name is simply appended: "/media/set" would
        // otherwise give "/media/setbackup.ini".
        const QString folder = WithSlash(field_.Path().trimmed());
        // The file is tested again because the field or the disk may have changed since the folder
        // was chosen. The test for empty comes first, as a bare "backup.ini" would be looked up in
        // the current directory.
        if (folder.isEmpty() || !FileStatusOf(folder + QStringLiteral("backup.ini")).Regular) {
            hooks_.ShowMessage(131);
            return;
        }
        folder_ = folder;
        accept();
    });
}

// ---- Tfbackupstat --------------------------------------------------------------

Tfbackupstat::Tfbackupstat(Tdatabackup& data, Modus modus, QWidget* parent)
    : QDialog(parent), data_(data), modus_(modus) {
    setObjectName(QStringLiteral("Tfbackupstat"));
    setWindowTitle(modus == Modus::Backup ? QStringLiteral("Backup") : QStringLiteral("Backup wiederherstellen"));
    setModal(true);
    LSchritt = new QLabel(this);
    LSchritt->setObjectName(QStringLiteral("LSchritt"));
    LSchritt->setMinimumWidth(360);
    PBSchritt = new QProgressBar(this);
    PBSchritt->setObjectName(QStringLiteral("PBSchritt"));
    PBSchritt->setTextVisible(false);
    LGesamt = new QLabel(QStringLiteral("Gesamtfortschritt"), this);
    LGesamt->setObjectName(QStringLiteral("LGesamt"));
    PBGesamt = new QProgressBar(this);
    PBGesamt->setObjectName(QStringLiteral("PBGesamt"));
    PBGesamt->setTextVisible(false);
    BAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    BAbbrechen->setObjectName(QStringLiteral("BAbbrechen"));
    // There is nothing to stop before Run, which enables this button.
    BAbbrechen->setEnabled(false);
    BSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
    BSchliessen->setObjectName(QStringLiteral("BSchliessen"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(LSchritt);
    outer->addWidget(PBSchritt);
    outer->addWidget(LGesamt);
    outer->addWidget(PBGesamt);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(BAbbrechen);
    row->addWidget(BSchliessen);
    outer->addLayout(row);
    ApplySkin(this, SharedSkin());
    // Set as a default in the constructor, so a caller can replace it before the window is shown.
    ShowOutcome = [this](const QString& text, bool failed) {
        if (failed)
            QMessageBox::warning(this, windowTitle(), text);
        else
            QMessageBox::information(this, windowTitle(), text);
    };
    connect(BSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    connect(BAbbrechen, &QPushButton::clicked, this, [this] {
        // The click arrives while Progress is processing events, in the middle of the run. It only
        // records the request; the run ends when that same Progress call reaches StopIfRequested.
        RequestStop();
        BAbbrechen->setEnabled(false);
        LSchritt->setText(QStringLiteral("Wird abgebrochen..."));
    });
}

// Only stores the values. They must be in place before exec(), since the first show event queues
// Run, which reads them.
void Tfbackupstat::SetBackup(const QString& folder, const QString& name, int sizeMb) {
    folder_ = folder;
    name_ = name;
    sizeMb_ = sizeMb;
}

void Tfbackupstat::SetRestore(const QString& folder) { folder_ = folder; }

void Tfbackupstat::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A window can get further show events, for instance after being minimised; without this flag
    // each would queue another run.
    if (started_) return;
    started_ = true;
    // Disabled at once and not in Run, so the window cannot be closed between being shown and the
    // start of the run.
    BSchliessen->setEnabled(false);
    // Runs once the window is on screen, so its first paint is not held up.
    QTimer::singleShot(0, this, [this] { Run(); });
}

void Tfbackupstat::closeEvent(QCloseEvent* e) {
    if (!BSchliessen->isEnabled())
        e->ignore();
    else
        QDialog::closeEvent(e);
}

// Escape ends up here without a close event, so the refusal is needed both here and in closeEvent.
void Tfbackupstat::reject() {
    if (BSchliessen->isEnabled()) QDialog::reject();
}

void Tfbackupstat::Progress(const TBackupProgress& p) {
    // Once a stop is requested, the "Wird abgebrochen..." text set by the button must not be
    // overwritten by the next step's name.
    if (!StopRequested()) LSchritt->setText(p.Schritt);
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
    // The value is capped because QProgressBar ignores one beyond its range: 7 of 5 is shown as 5,
    // a full bar.
    PBSchritt->setRange(0, std::max(1, p.Max));
    PBSchritt->setValue(std::min(p.Wert, std::max(1, p.Max)));
    PBGesamt->setRange(0, std::max(1, p.GesamtMax));
    PBGesamt->setValue(std::min(p.Gesamt, std::max(1, p.GesamtMax)));
    // The run is on this thread; pending events let the bars repaint.
    QCoreApplication::processEvents();
    // Comes before the stop test, so a stop requested in this callback or by a click just
    // processed takes effect in this step and not the next.
    if (AfterStep) AfterStep();
    StopIfRequested();
}

void Tfbackupstat::Run() {
    running_ = true;
    BAbbrechen->setEnabled(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TBackupProgressFn progress = [this](const TBackupProgress& p) { Progress(p); };
    // Stays false when the run is stopped, so a stop is shown as information and not as a warning.
    bool failed = false;
    StartRun();
    try {
        if (modus_ == Modus::Backup)
            failed = BackupOutcome(RunBackupSet(data_, folder_, name_, sizeMb_, progress));
        else
            failed = RestoreOutcome(RunRestoreSet(data_, folder_, false, progress));
    } catch (const TEndRequest&) {
        // The exception skips BackupOutcome and RestoreOutcome, so the text is set here. It
        // differs by mode because a stopped backup is removed while a stopped restore keeps its
        // finished pictures.
        outcome_ = modus_ == Modus::Backup
                       ? QStringLiteral("Die Sicherung wurde abgebrochen. Die Dateien dieser Sicherung wurden wieder "
                                        "gelöscht.")
                       : QStringLiteral("Die Wiederherstellung wurde abgebrochen. Die bis dahin wiederhergestellten "
                                        "Bilder bleiben im Archiv.");
    }
    // Undone before the outcome is shown, so the message box does not appear under a wait cursor.
    QApplication::restoreOverrideCursor();
    running_ = false;
    finished_ = true;
    BAbbrechen->setEnabled(false);
    BSchliessen->setEnabled(true);
    // After an end signal the window closes without a word, so that the
    // program's end is not held up by a message waiting for an answer.
    if (EndRequested()) {
        // Takes effect only because BSchliessen was enabled just above; reject() does nothing
        // while it is disabled.
        reject();
        return;
    }
    // With an empty outcome no message appears, and the window stays open until the user closes
    // it.
    if (!outcome_.isEmpty()) ShowOutcome(outcome_, failed);
}

bool Tfbackupstat::BackupOutcome(const TBackupReport& r) {
    // A failure of the whole run takes precedence over skipped pictures. When neither applies,
    // outcome_ stays empty and the result is false.
    if (!r.Ok()) {
        outcome_ = r.Fehler + QStringLiteral("\n\nDie Dateien dieser Sicherung wurden wieder gelöscht.");
    } else if (!r.Uebersprungen.isEmpty()) {
        // The skipped entries are appended after the arg() calls, so a "%1" inside a file name is
        // not taken for a placeholder.
        outcome_ = QStringLiteral("%1 von %2 Bildern wurden gesichert. Nicht gesichert:\n")
                       .arg(r.Gesichert)
                       .arg(r.Bilder) +
                   r.Uebersprungen.join(QLatin1Char('\n'));
    }
    return !r.Ok() || !r.Uebersprungen.isEmpty();
}

bool Tfbackupstat::RestoreOutcome(const TRestoreReport& r) {
    // Ok() does not look at Vorhanden, so a restore that finds every picture already present ends
    // without a message.
    if (r.Ok()) return false;
    QStringList lines;
    if (!r.Fehler.isEmpty()) lines << r.Fehler;
    // The counts are given for every restore that is not Ok. With 10 pictures listed, 7 restored,
    // 2 present and 1 failed, the line reads 7 of 10 and 2 present, and the failed one follows
    // with its reason below.
    lines << QStringLiteral("%1 von %2 Bildern wurden wiederhergestellt, %3 waren schon vorhanden.")
                 .arg(r.Wiederhergestellt)
                 .arg(r.Bilder)
                 .arg(r.Vorhanden.size());
    if (!r.Fehlgeschlagen.isEmpty()) lines << QStringLiteral("Nicht wiederhergestellt:") << r.Fehlgeschlagen;
    if (!r.Probleme.isEmpty()) lines << QStringLiteral("Probleme:") << r.Probleme;
    outcome_ = lines.join(QLatin1Char('\n'));
    return true;
}

// ---- commands of the main window -------------------------------------------------

void Komplettsicherung(QWidget* parent, Tdatabackup& data, const TChooseFolderFn& chooseFolder) {
    TfrmBackup settings(parent, DefaultBackupDialogHooks(chooseFolder));
    if (settings.exec() != QDialog::Accepted) return;
    Tfbackupstat run(data, Tfbackupstat::Modus::Backup, parent);
    // The values are copied into the run window, which needs them before exec() shows it.
    run.SetBackup(settings.Folder(), settings.BackupName(), settings.SizeMb());
    run.exec();
}

bool DatenWiederherstellen(QWidget* parent, Tdatabackup& data, const TChooseFolderFn& chooseFolder) {
    TfrmRestore settings(parent, DefaultBackupDialogHooks(chooseFolder));
    if (settings.exec() != QDialog::Accepted) return false;
    Tfbackupstat run(data, Tfbackupstat::Modus::Restore, parent);
    run.SetRestore(settings.Folder());
    run.exec();
    // True even when the run failed or was stopped, because pictures and categories restored
    // before that stay in the archive and the caller's tree must show them.
    return true;
}

} // namespace orv
