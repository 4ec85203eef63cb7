#pragma once
// The image editor window: one tab per picture, each with its work image
// control and scroll bars; menus built from one action table; the tool
// column, the tool options, the navigator and the snapshot list beside the
// tabs. The editor never writes into the archive: its outputs are picture
// files and the clipboard.
#include "processing/ui/editpanels.h"
#include "viewer/pictureservice.h"

#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QTabWidget;
class QToolButton;

namespace orv {

class TfrmEditPicture;
class TRollPanel;

// One command of the editor's menus. A row with a registry code applies that
// operation with the given values (the rest take their defaults); any other
// row runs its handler.
struct TEditAction {
    const char* Name;     // object name of the menu item ("MInvertieren")
    const char* Menu;     // menu path, levels separated by " > "; null: only the shortcut
    const char* Caption;
    const char* Shortcut; // portable text ("Ctrl+O"), or null
    const char* Code;     // registry code, or null
    std::vector<double> Values;
    void (TfrmEditPicture::*Handler)() = nullptr;
    bool Checkable = false;
};

// The table the menus are built from, in menu order.
const std::vector<TEditAction>& EditActions();

class TfrmEditPicture : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmEditPicture(QWidget* parent = nullptr);
    ~TfrmEditPicture() override;

    // Where archive pictures are read from (none: they cannot be opened).
    void SetArchive(TdataImageRead* archive);
    // Loads a picture file off this thread and opens it on a new tab titled
    // with its path; a file that cannot be decoded gives a message and no
    // tab.
    void OpenFile(const QString& path);
    // The same for an archive picture's full original, titled "Bild" + id.
    void OpenArchivePicture(int bildId);
    // Loads a picture file off this thread and adds it to the active tab's
    // picture as a photo object at (100, 100), stored in a manual snapshot;
    // nothing when that tab is closed before the file is read.
    void InsertObjectFile(const QString& path);
    // Opens a copy of the picture on a new tab and makes it the active one;
    // with async the picture is loaded into the work image on its worker.
    void OpenInTab(TPixelImage picture, const QString& title, bool async = false);

    // Saves the active tab's picture (view mode 0) in the format of the
    // file's extension; asks before replacing a file. False when nothing was
    // written (a message names the file when writing failed).
    bool SaveTo(const QString& file);
    // Closes the active tab, asking first when it holds unsaved changes.
    // False when the user cancelled.
    bool CloseTab(int index);

    // The action of a table row by its name, for menus, tool buttons and tests.
    QAction* Action(const QString& name) const;
    int TabCount() const;
    TOrvWorkImage* CurrentWorkImage() const;
    TOrvWorkImage* WorkImageAt(int index) const;
    QToolButton* ZoomInButton() const { return zoomIn_; }
    QToolButton* ZoomOutButton() const { return zoomOut_; }
    TSnapshotPanel* SnapshotPanel() const { return snapshots_; }
    TObjectPanel* ObjectPanel() const { return objects_; }
    TNavigator* Navigator() const { return navigator_; }
    THistogramPanel* HistogramPanel() const { return histogram_; }
    TMagnifierPanel* MagnifierPanel() const { return magnifier_; }
    // Opens or rolls up a side panel by its name ("PHistoPanel", "PLupePanel",
    // "PObjektePanel", "PUndoPanel", "PNavigator").
    void SetPanelOpen(const QString& name, bool open);
    TToolOptions* ToolOptions() const { return options_; }
    QString StatusText() const;
    QString ModeText() const;
    // Lets every command on a worker finish and delivers its result.
    void FinishCommands();
    // Pictures still being loaded.
    int PendingLoads() const { return int(loads_.size()); }

    // The memory the snapshots of one picture may take before the user is
    // warned (once per picture): about 1.5 GB.
    void SetSnapshotWarningLimit(std::int64_t bytes) { snapshotLimit_ = bytes; }

    // Questions and messages go through these (tests answer them).
    using TAsk = std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons buttons)>;
    void SetAsk(TAsk ask) { ask_ = std::move(ask); }

    // The command handlers of the action table.
    void NewImageClick();
    void OpenImageClick();
    void SaveImageClick();
    void CloseImageClick();
    void CopyClick();
    void PasteClick();
    void AddObjectFileClick();
    void BinaryClick();
    void GreyClick();
    void RgbClick();
    void RulersClick();
    void GridClick();
    void ViewObjectClick();
    void ViewAlphaClick();
    void ViewSelectionClick();
    void ZoomInClick();
    void ZoomOutClick();
    void ZoomFitClick();
    void PreviousSnapshotClick();
    void AboutClick();
    void ToolPointerClick();
    void ToolLineClick();

signals:
    // The window was closed (after its questions).
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildMenus();
    void BuildLayout();
    void Loaded(quint64 generation, TPictureRef picture);
    void Run(const TEditAction& action);
    void Apply(TWorkImage::TJob job, const QString& label);
    // Shows the operation's effect dialog for the current layer; applies on OK.
    void RunEffectDialog(const TOperation& op, const QString& label);
    // Adds the picture as a photo object at (x, y) and stores it in a
    // manual snapshot, on the work image's worker.
    void AddLayer(TWorkImage* work, TPixelImage picture, int x, int y, const QString& label);
    void AfterCommand(const TWorkOutcome& outcome, const QString& label);
    void TabChanged();
    void UpdateCommands();
    void SetViewMode(int mode);
    void SetTool(int tool);
    void WarnAboutSnapshots(TWorkImage* work);
    bool AskToSave(int index);
    QMessageBox::StandardButton Ask(const QString& text, QMessageBox::StandardButtons buttons);

    QTabWidget* tabs_ = nullptr;
    TToolOptions* options_ = nullptr;
    TNavigator* navigator_ = nullptr;
    TSnapshotPanel* snapshots_ = nullptr;
    TObjectPanel* objects_ = nullptr;
    THistogramPanel* histogram_ = nullptr;
    TMagnifierPanel* magnifier_ = nullptr;
    TRollPanel* snapshotRoll_ = nullptr;
    std::vector<TRollPanel*> rolls_;
    QToolButton *zoomIn_ = nullptr, *zoomOut_ = nullptr;
    QToolButton *toolPointer_ = nullptr, *toolLine_ = nullptr;
    QLabel* mode_ = nullptr;
    QLabel* zoomText_ = nullptr;
    std::vector<std::pair<QString, QAction*>> actions_;
    int currentTool_ = TOrvWorkImage::ToolPointer;
    int tabsMade_ = 0;

    TPictureService service_{1};
    quint64 generation_ = 0;
    // Files being read: a new tab titled Title, or an object for Into.
    struct TLoad {
        quint64 Generation;
        QString Title;
        QPointer<TWorkImage> Into;
    };
    std::vector<TLoad> loads_;
    TAsk ask_;
    std::int64_t snapshotLimit_ = 1'500'000'000;
};

} // namespace orv
