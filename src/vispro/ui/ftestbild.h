#pragma once
// TfTestbild, the test picture of a program: a picture file chosen from a
// folder tree and a file list with a preview, or (tab "Datenbankbild", while
// the archive is connected) the archive picture the program already has.
//
// The dialog receives the program's source picture with its test id and
// path, never a run's result, and gives a new test picture only when "OK"
// is pressed on a picture file that could be read (Chosen); "Abbrechen",
// closing, or "OK" on the database tab leave the program's test picture as it
// was. Files are decoded on the picture service's worker.
#include "processing/raster.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeView;

namespace orv {

class TPictureService;
class TVisPictureView;
struct TLoadedPicture;

struct TTestImage {
    Bitmap24 Picture;
    int Id = 0;   // archive picture (> 0), -1 for a file, 0 none
    QString Path; // the picture file; empty for an archive picture
};

class TfTestbild : public QDialog {
    Q_OBJECT
public:
    TfTestbild(const TTestImage& current, bool databaseConnected, QWidget* parent = nullptr);
    ~TfTestbild() override;

    QTabWidget* Tabs() const { return tabs_; }
    QTreeView* Folders() const { return folders_; }
    QTableWidget* Files() const { return files_; }
    TVisPictureView* Preview() const { return preview_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* Hint() const { return hint_; }

    // Lists the picture files of folder (and makes it the tree's current one).
    void ShowFolder(const QString& folder);
    // The folder whose files are listed; the file of the current row.
    const QString& Folder() const { return folder_; }
    QString SelectedFile() const;

    // The picture chosen with "OK"; none otherwise.
    const std::optional<TTestImage>& Chosen() const { return chosen_; }

private:
    void ListFiles(const QString& folder);
    void FileChosen();
    void PictureLoaded(quint64 generation, const std::shared_ptr<const TLoadedPicture>& picture);
    void OkClick();
    void Say(const QString& text);

    std::unique_ptr<TPictureService> pictures_;
    QTabWidget* tabs_ = nullptr;
    QFileSystemModel* model_ = nullptr;
    QTreeView* folders_ = nullptr;
    QTableWidget* files_ = nullptr;
    TVisPictureView* preview_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString folder_;
    // The file last asked for and, once decoded, its picture.
    quint64 generation_ = 0;
    QString loadingPath_;
    bool loaded_ = false;
    bool loadFailed_ = false;
    Bitmap24 loadedPicture_;
    bool okPending_ = false;
    std::optional<TTestImage> chosen_;
};

// The dialog over parent: the new test picture, or none when nothing was chosen.
std::optional<TTestImage> AskTestImage(const TTestImage& current, bool databaseConnected, QWidget* parent);

} // namespace orv
