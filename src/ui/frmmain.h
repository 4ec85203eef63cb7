#pragma once
// The main window: the hub of the archive. It is put together from panel
// widgets - the tree panel (left), the list panel with the pages "Liste" and
// "Thumbnails" (upper right), and the lower pages "Vorschau",
// "Bildinformationen", "Bildinhalt" and "Technische Informationen" - each of
// which reaches the archive through its own small adapter. Every menu and
// tool-bar command is a named action; frmmain_commands.cpp wires them.
#include "app/records.h"
#include "archiveadapters.h"
#include "archivemodules.h"
#include "processing/raster.h"
#include "searchpanel.h"
#include "thumbnailpage.h"
#include "viewer/pictureservice.h"
#include "viewer/showimage.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMap>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;

namespace orv {

class TOrvDIBImage;
class TOrvShowImage;
class TTreePanel;
class TListPanel;
class TPreviewPanel;
class TInfoPanel;
class TTechPanel;
class TKeywordPage;
class TCategoryMenu;
class TSearchPanel;
class TKeywordCommands;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // ---- What start-up tells the window -----------------------------------

    // Creates the window's four image containers and ties them to the current record.
    void CreateImageContainers();
    // The archive is open: the window works with these data modules.
    void AttachArchive(const TArchiveModules& modules);
    // Shows "DB OK" and the archive's picture count, and reads the trees and
    // the photographers.
    void ShowArchiveReady();
    // Without database functions: everything that needs the archive is disabled.
    void DisableDatabaseFunctions();
    // Enters the mode the options name (0 database, 1 files).
    void StartInMode(int dateimodus);
    // Init ran to its end.
    void MarkInitialised() { initialised_ = true; }
    bool IsInitialised() const { return initialised_; }
    void Maximize();

    // ---- Commands ---------------------------------------------------------

    // The action of a command by its name ("MOpenImage", "BGrau", ...); null if unknown.
    QAction* Menu(const QString& name) const { return actions_.value(name); }
    QMap<QString, QAction*> Menus() const { return actions_; }
    // Connects a command to its handler and marks it as built: from then on
    // it is enabled whenever the mode allows it. Unbuilt commands stay visible
    // and disabled.
    void WireCommand(const QString& name, std::function<void()> handler);

    // The popup menu of the archive tree (database mode only).
    void SetTreePopup(QMenu* menu) { treePopup_ = menu; }

    void EnterDatabaseMode();
    // File mode starts in folder, by default in the one last shown
    // (FileModeStartFolder).
    void EnterFileMode(const QString& folder = {});
    bool FileMode() const { return fileMode_; }
    bool ArchiveAvailable() const { return modules_.Available(); }
    const TArchiveModules& ArchiveModules() const { return modules_; }

    // Opens a picture file: file mode, its folder listed, its row chosen.
    // showList forces the page "Liste". False when the folder is not found.
    bool OpenPicture(const QString& file, bool showList = true);
    // Saves the current archive picture's full picture under file in the
    // writable format of its extension (WritablePictureFormat). False with a warning shown
    // when there is no current archive picture or it cannot be loaded or written.
    bool SaveCurrentPicture(const QString& file);
    // Stores the description fields of the current archive picture.
    bool UpdateDescription();
    // Sets the display mode (0..2) or the turn (0..2) of the preview; in
    // database mode it is stored with the picture.
    void SetDisplayMode(int mode);
    void SetTurn(int turn);
    // Lists the current node again and refreshes count and photographers
    // (after the archive changed).
    void ArchiveChanged();
    // Reads the archive tree again and shows it in database mode ("Baum aktualisieren").
    void RebuildArchiveTree();

    // ---- State ------------------------------------------------------------

    // The window's picture list (the current tree node's or folder's
    // pictures), handed to the windows that show them.
    std::vector<TImageListe>& PictureList() { return bildliste_; }
    // The picture file ("-fimage FILE") shown in file mode at the first activation.
    void SetStartFile(const QString& file) { startFile_ = file; }
    const orv_Image& CurrentRecord() const { return aktBild_; }
    int WantedIndex() const { return wanted_; }
    int ShownIndex() const { return shown_; }
    int AktIndex() const { return aktIndex_; }
    // The id of the archive picture on display, or -1 when none is (or the
    // record no longer belongs to the row shown): commands on "the current
    // picture" act only on this one.
    int CurrentArchivePicture() const;
    // Path of the file on display in file mode, or empty.
    QString CurrentFile() const;
    // Makes index the wanted list position (as a click in the list does).
    void ChooseRow(int index);
    // Shows the picture at index at once (the deferred display calls it
    // once the list has been quiet): loads the record or decodes the file and
    // fills the visible lower page.
    void ShowCurrentPicture(int index);

    TTreePanel* TreePanel() const { return tree_; }
    TListPanel* ListPanel() const { return list_; }
    TPreviewPanel* PreviewPanel() const { return preview_; }
    TInfoPanel* InfoPanel() const { return info_; }
    TTechPanel* TechPanel() const { return tech_; }
    TCategoryMenu* CategoryMenu() const { return categories_; }
    TKeywordCommands* KeywordCommands() const { return keywordCommands_; }
    TSearchPanel* Search() const { return search_; }
    const TSearchHistory& SearchHistory() const { return history_; }
    // Runs the simple search as "Start" does and lists the similar pictures
    // of the current one as "Ähnliche Bilder ..." does.
    void RunSearch(const QString& text, const QString& author) { SearchStart(text, author); }
    void ListSimilarPictures();
    QTabWidget* LowerPages() const { return lower_; }
    QString StatusText(int panel) const;
    QProgressBar* Gauge() const { return trackbar_; }
    QString OpenPictureFilter() const { return openFilter_; }

signals:
    // The picture at index is on display (once it was decoded on a worker).
    void PictureShown(int index);
    // The record of the archive picture at index is current and its texts are
    // on display; its picture follows with PictureShown.
    void RecordShown(int index);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildLayout();
    void ConnectPanels();
    void ConnectCommands(); // frmmain_commands.cpp
    QAction* AddAction(const QString& name, const QString& text = {});
    void UpdateCommandStates();
    // Sizes the upper right region for two whole rows of thumbnails.
    void FitUpperRegion();

    void TreeChange(const RMyRec& node);
    void ReplaceList(const std::function<void(std::vector<TImageListe>&)>& fill);
    void ShowFirstAfterListChange();
    void ClearDisplay();
    // The texts and the picture of the lower page shown.
    void FillLowerPage();
    void FillLowerPageTexts();
    // The control of the lower page shown that shows the picture, with the
    // settings it shows it with (none when there is no picture).
    struct TPictureTarget {
        TOrvShowImage* Control = nullptr;
        QSize Size;
        TShowSettings Settings;
    };
    TPictureTarget LowerPageTarget() const;
    // Shows display_ in the lower page's control; a buffer prepared for that
    // control is taken as it is.
    void ShowLowerPagePicture(TOrvShowImage* preparedFor, std::optional<TPreparedPicture> prepared);
    void OnTimer();
    void NoteInput();
    void ThumbChosen(int index);
    void PageWanted(int index, TThumbnailPage::TPaging button);
    void SortList(int column);
    // On a worker: draws display for target and hands it to PictureDecoded
    // (a decoding failure is logged there, on this thread).
    void PrepareAndDeliver(unsigned generation, int index, const TPictureTarget& target, Bitmap24 full,
                           Bitmap24 display, std::exception_ptr failure = nullptr);
    // A picture from the picture service: what the previews show is drawn
    // for it on a worker, unless another picture was asked for since.
    void PictureLoaded(unsigned generation, const TPictureRef& picture);
    // True once a request of this generation is no longer wanted.
    std::function<bool()> Superseded(unsigned generation) const;
    // Draws display_ again in the preview's control on a worker: for a
    // picture's own program, which may run long.
    void RedrawPreviewOnWorker();
    // A picture decoded on a worker (full: a file's original; prepared: what
    // the previews show), taken unless another picture was asked for since.
    void PictureDecoded(unsigned generation, int index, Bitmap24 full, TOrvShowImage* control,
                        TPreparedPicture prepared);
    // Asks whether edited description fields are to be stored before the
    // picture changes.
    void KeepEditedDescription();
    void SwitchMode(bool fileMode, const QString& folder = {});
    void EnterMode(bool fileMode, const QString& folder);
    // Shows the archive tree in the tree panel.
    void ShowArchiveTree();
    void RefreshAuthors();
    void RefreshPictureCount();

    // Command handlers (frmmain_commands.cpp).
    void MOpenImageClick();
    void MSaveImageClick();
    // "Bild bearbeiten": the editor, modal, with the picture on display.
    void MEditPictureClick();
    void MImportClick();
    void MXmpSchreibenClick();
    void BAddDBClick();
    void BDeleteDBClick();
    void BFavoritClick();
    void BExportlisteClick();
    // The organising commands: category menu, search, keywords (frmmain_organise.cpp).
    void AttachOrganising();
    void DetachOrganising();
    void SetOrganisingActive(bool databaseMode);
    void ConnectOrganisingCommands();
    void ReadArchiveTree();
    void KeywordsChanged();
    void SearchStart(const QString& text, const QString& author);
    // Replaces the list by what a search found and says in the status bar
    // how many pictures that are, or noneFound.
    void ListFound(const std::function<void(std::vector<TImageListe>&)>& fill, const QString& noneFound);
    void SetThumbSize(int percent);

    TArchiveModules modules_;
    std::vector<TImageListe> bildliste_; // the list panel shows it
    std::optional<TTreeSource> treeSource_;
    std::optional<TListSource> listSource_;
    std::optional<TPictureSource> pictureSource_;
    std::optional<TInfoSource> infoSource_;

    QMap<QString, QAction*> actions_;
    QMap<QString, std::function<void()>> handlers_;
    QMenu* treePopup_ = nullptr;
    TCategoryMenu* categories_ = nullptr;
    TKeywordCommands* keywordCommands_ = nullptr;
    TSearchPanel* search_ = nullptr;
    TSearchHistory history_;
    bool treeClickLists_ = false; // the list shows a search: a click on the current node lists it again

    TTreePanel* tree_ = nullptr;
    TListPanel* list_ = nullptr;
    QTabWidget* lower_ = nullptr;
    TPreviewPanel* preview_ = nullptr;
    TInfoPanel* info_ = nullptr;
    TKeywordPage* keywords_ = nullptr;
    TTechPanel* tech_ = nullptr;
    QSplitter* split_ = nullptr;
    QSplitter* right_ = nullptr; // the list panel above the lower pages
    QLabel* status_[4] = {};
    QProgressBar* trackbar_ = nullptr;
    QTimer* timer_ = nullptr; // TAktImageInfos

    orv_Image aktBild_;
    std::unique_ptr<TOrvDIBImage> imgOriginal_, imgVorschau_, imgThumb_, imgOptimiert_;
    Bitmap24 display_; // what the previews show of the current picture
    std::vector<TreeNode> archiveTree_;
    QString openFilter_;

    bool fileMode_ = true;
    bool modeSet_ = false;
    bool initialised_ = false;
    bool shutdown_ = false;
    bool commandLineDone_ = false;
    QString startFile_;
    int wanted_ = -1;   // the list position the user has chosen
    int shown_ = -1;    // the list position on display
    int aktIndex_ = -1; // the list position last made current
    bool ready_ = true;
    QElapsedTimer lastInput_;
    // Pictures for the display are drawn on these workers; each
    // request has a generation so that only the last one asked for is shown,
    // and a picture's program, read by the workers, stops once it has moved on.
    std::atomic<unsigned> pictureGeneration_ = 0;
    QThreadPool picturePool_;
    // Decodes the pictures shown (a few kept, the next file ahead) on a
    // worker that gives way to the thumbnail cells of a page shown meanwhile.
    TPictureService pictureService_{3, nullptr, true};
};

// Assigns the captions of the main window's menu entries; does nothing for
// any other window.
void InitFrmMain(QWidget* window);

} // namespace orv
