#pragma once
// The backup and restore windows: the backup settings dialog TfrmBackup, the
// restore dialog TfrmRestore, and the progress window Tfbackupstat that runs
// a backup or a restore and shows its steps. The main window reaches them
// through Komplettsicherung and DatenWiederherstellen.
#include "app/ui/folderfield.h"

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace orv {

class Tdatabackup;
struct TBackupProgress;
struct TBackupReport;
struct TRestoreReport;

// What the dialogs ask through: the folder chooser and the message dialog.
struct TBackupDialogHooks {
    TChooseFolderFn ChooseFolder;              // empty: cancelled
    std::function<void(int code)> ShowMessage; // ShowError
};
// The given folder chooser (the program's own, from the main window; the
// desktop's folder dialog when none is given) and ShowError.
TBackupDialogHooks DefaultBackupDialogHooks(TChooseFolderFn chooseFolder = {});

class TfrmBackup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBackup(QWidget* parent = nullptr, TBackupDialogHooks hooks = DefaultBackupDialogHooks());

    QLineEdit* EBackupDir = nullptr;
    QPushButton* BBackupDir = nullptr;
    QComboBox* CBSize = nullptr;
    QLineEdit* EName = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BAbbrechen = nullptr;

    // The settings taken over by "&OK".
    QString Folder() const { return folder_; }
    QString BackupName() const { return name_; }
    int SizeMb() const { return sizeMb_; }

    void BBackupDirClick();
    void BOkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TBackupDialogHooks hooks_;
    TFolderField field_{nullptr};
    QString folder_, name_;
    int sizeMb_ = 640;
};

class TfrmRestore : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRestore(QWidget* parent = nullptr, TBackupDialogHooks hooks = DefaultBackupDialogHooks());

    QLineEdit* EBackupDir = nullptr;
    QPushButton* BBackupDir = nullptr;
    QLabel* LBackupName = nullptr;
    QPushButton* BOk = nullptr;
    QPushButton* BAbbrechen = nullptr;

    QString Folder() const { return folder_; }
    QString BackupName() const { return LBackupNameText(); }

    void BBackupDirClick();
    void BOkClick();

private:
    QString LBackupNameText() const;
    TBackupDialogHooks hooks_;
    TFolderField field_{nullptr};
    QString folder_;
};

// The progress window. The run starts when the window is shown for the
// first time; until it has ended "Schließen" is disabled and closing the
// window is refused. "Abbrechen" stops the run at its next step, as an end
// of the program (SIGTERM) does: a backup deletes what it wrote, a restore
// keeps every picture restored so far. At the end the outcome is shown (a
// failure, the pictures skipped or not restored with their reasons, a stop).
class Tfbackupstat : public QDialog {
    Q_OBJECT
public:
    enum class Modus { Backup, Restore };
    Tfbackupstat(Tdatabackup& data, Modus modus, QWidget* parent = nullptr);

    // What to run; set before the window is shown.
    void SetBackup(const QString& folder, const QString& name, int sizeMb);
    void SetRestore(const QString& folder);

    QLabel* LSchritt = nullptr;
    QProgressBar* PBSchritt = nullptr;
    QLabel* LGesamt = nullptr;
    QProgressBar* PBGesamt = nullptr;
    QPushButton* BAbbrechen = nullptr;
    QPushButton* BSchliessen = nullptr;

    // Escape and the window's close button: refused while the run lasts.
    void reject() override;

    bool Running() const { return running_; }
    bool Finished() const { return finished_; }
    // The outcome shown at the end (empty when everything went through).
    QString Outcome() const { return outcome_; }
    // How the outcome is shown; a message box unless replaced (tests).
    std::function<void(const QString& text, bool failed)> ShowOutcome;
    // Called after every progress step (tests); the window has repainted.
    std::function<void()> AfterStep;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Run();
    void Progress(const TBackupProgress& p);
    // The outcome of a finished run into outcome_; true when it failed.
    bool BackupOutcome(const TBackupReport& r);
    bool RestoreOutcome(const TRestoreReport& r);

    Tdatabackup& data_;
    Modus modus_;
    QString folder_, name_;
    int sizeMb_ = 640;
    bool started_ = false, running_ = false, finished_ = false;
    QString outcome_;
};

// "Komplettsicherung": the settings dialog, then the progress window.
void Komplettsicherung(QWidget* parent, Tdatabackup& data, const TChooseFolderFn& chooseFolder);
// "Daten wiederherstellen": the restore dialog, then the progress window.
// True when a restore ran (the caller rebuilds its category tree).
bool DatenWiederherstellen(QWidget* parent, Tdatabackup& data, const TChooseFolderFn& chooseFolder);

} // namespace orv
