#pragma once
#include "app/records.h"

#include <QMainWindow>
#include <QMap>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace orv {

class TOrvDIBImage;

// The main window of the archive.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Menu entry by its name ("MOpenImage", "MDatenbank", ...); null if unknown.
    QAction* Menu(const QString& name) const { return menus_.value(name); }
    QMap<QString, QAction*> Menus() const { return menus_; }

    // Controls the start-up initialisation works on.
    QTreeWidget* Tree = nullptr;          // archive or folder tree
    QTreeWidget* TreeSchlagworte = nullptr; // keyword tree
    QTableWidget* SListe = nullptr;       // picture list
    QWidget* PSearch = nullptr;           // search panel
    QWidget* PInvisible = nullptr;
    QLabel* imagepreview = nullptr;       // preview of the current picture
    QLabel* ISchlag = nullptr;
    QLabel* IBildInfosVorschau = nullptr;
    QLabel* ITechVorschau = nullptr;
    QPushButton* BAddDB = nullptr;
    QLabel* Status1 = nullptr;
    QLabel* Status2 = nullptr;
    QLabel* Status3 = nullptr;
    QLabel* Status4 = nullptr;
    QProgressBar* Trackbar1 = nullptr;
    QString OpenPictureFilter; // filter of the open-picture dialog (Qt syntax)

    // The current picture with the window's four image containers.
    orv_Image AktBild;
    std::unique_ptr<TOrvDIBImage> ImgOriginal, ImgVorschau, ImgThumb, ImgOptimiert;
    std::vector<TreeNode> ArchivBaum;     // archive tree as the data layer built it
    std::vector<TreeNode> SchlagwortBaum; // keyword tree as the data layer built it
    std::vector<TreeNode> DateiBaum;      // volumes and folders of the machine

    bool Shutdown = false;    // set while the window is destroyed
    bool Initialised = false; // set at the end of a complete Init
    bool DatabaseMode = false;

    void Maximize();
    // Switches between the archive and the folders of the machine.
    void SwitchToDatabaseMode();
    void SwitchToFileMode();

    // Shows the tree of the current mode in Tree.
    void ShowTree();

private:
    void BuildMenus();
    void BuildLayout();
    QAction* AddMenuItem(QMenu* menu, const QString& name, bool enabled);
    QMap<QString, QAction*> menus_;
};

// Assigns the captions of the main window's menu entries; does nothing for
// any other window.
void InitFrmMain(QWidget* window);

} // namespace orv
