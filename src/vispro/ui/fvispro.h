#pragma once
// Tfvispro, "Visuelle Programme": the program editor. One tab page per open
// program, each a scroll box holding its drawing surface; the palette of
// component kinds on the left; the commands in the menus "Datei" and
// "Start" and on the tool bar. A program runs on a worker (progress and
// "Abbrechen" in the status bar, the commands disabled meanwhile); the
// result window opens when every component ran.
//
// Test pictures are loaded on the picture service's worker: a file by its
// path, an archive picture (no path) as its full original. The test picture
// kept per page is the picture a run starts from; a run's result never
// replaces it.
#include "processing/raster.h"
#include "vispro/ui/ftestbild.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

class Tdatavispro;
class TdataImageRead;
class TOrvVispro;
class TORVInvisibleVisPro;
class TPictureService;
class TVisPictureView;
class TVisRunner;
struct TLoadedPicture;
struct TVisRunOutcome;

// What the editor is opened with: the archive's programs and pictures (null
// without a database) and the current picture of the main window.
struct TVisproContext {
    Tdatavispro* Vispro = nullptr;
    TdataImageRead* Pictures = nullptr;
    int BildId = -1;
    QString Path;
};

// What the editor asks the user. The window answers with its dialogs; tests
// answer directly.
struct TVisproQuestions {
    std::function<QString()> OpenFile;                     // a .vis file to read; empty: cancelled
    std::function<QString(const QString& name)> SaveFile;  // a .vis file to write; empty: cancelled
    std::function<std::optional<QString>()> ProgramName;   // the name to store under
    std::function<std::optional<QString>()> SelectProgram; // a stored program's name
    std::function<std::optional<TTestImage>(const TTestImage& current)> TestImage;
    std::function<void(const Bitmap24& result, const Bitmap24& source)> ShowResult;
    std::function<void(const QString& text)> Inform;
    // Closing with unsaved programs: true closes all the same.
    std::function<bool(const QStringList& unsaved)> DiscardUnsaved;
};

class Tfvispro : public QDialog {
    Q_OBJECT
public:
    explicit Tfvispro(const TVisproContext& context, QWidget* parent = nullptr);
    ~Tfvispro() override;

    // Replaces the dialogs (tests); the window's own are the default.
    TVisproQuestions& Questions() { return ask_; }

    // The commands, by the name of their menu entry.
    QAction* Command(const QString& caption) const;
    QTreeWidget* Palette() const { return palette_; }
    QTabWidget* Pages() const { return pages_; }
    QProgressBar* Progress() const { return progress_; }
    QPushButton* CancelButton() const { return cancel_; }

    // The program of the current page; null without a page.
    TOrvVispro* CurrentSurface() const;
    TORVInvisibleVisPro* CurrentProgram() const;
    // The current page's test picture (the picture a run starts from).
    const Bitmap24* CurrentTestPicture() const;
    // True while a test picture or a run is awaited.
    bool Busy() const;
    bool Modified(int page) const;

    // Adds a component of the palette's leaf with that caption to the current
    // page at (5, 5); false for a group or no page.
    bool AddFromPalette(const QString& caption);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    struct TPage;

    void BuildCommands();
    void BuildPalette();
    TPage& NewPage(const QString& caption, std::unique_ptr<TORVInvisibleVisPro> program);
    TPage* Current() const;
    // Loads the picture of the page's test image (kept as its runs' source).
    void LoadTestPicture(TPage& page);
    void PictureLoaded(quint64 generation, const std::shared_ptr<const TLoadedPicture>& picture);
    void RunFinished(TVisRunOutcome outcome);
    void UpdateCommands();
    // The current page's test picture and what it is, below the palette.
    void ShowTestPicture();
    void Caption(TPage& page, const QString& caption);
    void Saved(TPage& page);
    void Inform(const QString& text);

    void NewClick();
    void LoadFileClick();
    void SaveClick();
    void SaveAsClick();
    void LoadDbClick();
    void SaveDbClick();
    void StartClick();
    void TestbildClick();
    bool WriteFile(TPage& page, const QString& path);
    void StoreInDatabase(TPage& page);

    TVisproContext context_;
    TVisproQuestions ask_;
    std::unique_ptr<TPictureService> pictures_;
    TVisRunner* runner_ = nullptr;
    std::vector<std::unique_ptr<TPage>> pages_list_;
    int pagesCreated_ = 0;
    quint64 generation_ = 0;
    quint64 runGeneration_ = 0;
    TPage* runPage_ = nullptr;

    QTreeWidget* palette_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* testCaption_ = nullptr;
    TVisPictureView* testView_ = nullptr;
    std::vector<QAction*> commands_;
};

} // namespace orv
