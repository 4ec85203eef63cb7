#pragma once
// The export window: the export list with the file name each picture will
// get, the template with its placeholder buttons, the sorting, the target
// folder, the thumbnail of the chosen entry, and the export itself.
//
// The window works on the list it is given (the process's export list);
// written entries leave it, entries that fail stay and are reported. Before
// anything is written the checks of PlanExport run, and names that would
// replace a file or each other are put to the user once. While the export
// runs only "Abbrechen" can be used: it stops the run before the next
// picture, keeping the files written. The run ends with a summary.
#include "app/records.h"
#include "app/ui/folderfield.h"

#include <QDialog>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;

namespace orv {

class TdataImageRead;
struct TSidecarSource;
class TExportListModel;

class Tfexport : public QDialog {
    Q_OBJECT
public:
    // chooseFolder: what "..." asks (the program's own folder chooser from
    // the main window; the desktop's folder dialog when empty). With
    // sidecars the dialog offers "XMP-Datei zu jedem Bild schreiben".
    Tfexport(TdataImageRead& images, std::vector<TImageListe>& list, QWidget* parent = nullptr,
             TChooseFolderFn chooseFolder = {}, const TSidecarSource* sidecars = nullptr);

    // For tests and scripted use: the folder and template fields.
    QLineEdit* PfadEdit() const { return EPfad; }
    QLineEdit* TemplateEdit() const { return ETemplate; }
    QTableView* List() const { return SList; }
    QLabel* Preview() const { return PVorschau; }
    QCheckBox* SidecarBox() const { return CXmp; } // null without a sidecar source
    QCheckBox* OriginalBox() const { return COriginal; }

    // Commands, named after their controls.
    void BPlaceholderClick(int which); // 0..5: [id] [autor] [titel] [count] [hms] [ymd]
    void RSortClick(int which);        // 0..3: ID, Titel, Autor, Aufnahmezeit
    void SListClick(int row);
    void MBildLoeschenClick();
    void MAktualisierenClick();
    void BPfadClick();
    void BStartClick();
    // Escape and the window's close button; while the export runs they stop
    // it as "Abbrechen" does.
    void reject() override;

private:
    void ShowThumb(int row);

    TdataImageRead& images_;
    const TSidecarSource* sidecars_;
    QCheckBox* CXmp = nullptr;
    QCheckBox* COriginal = nullptr;
    std::vector<TImageListe>& list_;
    TExportListModel* model_;
    QLineEdit* ETemplate;
    QLineEdit* EPfad;
    QButtonGroup* sortGroup_;
    QTableView* SList;
    QLabel* PVorschau;
    QProgressBar* progress_;
    QPushButton* BStart;
    QPushButton* BAbbrechen;
    QMenu* popup_;
    std::vector<QWidget*> lockedWhileRunning_;
    TChooseFolderFn chooseFolder_;
    TFolderField pfadField_{nullptr};
    bool running_ = false;
};

} // namespace orv
