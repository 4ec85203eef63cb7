/*
 * Runs a modal dialog that picks an image file as test picture. A folder made current in the tree
 * fills the file table, and a selected row starts a decode on the picture service under a new
 * generation number. The decoded picture comes back through a signal, is dropped if a newer
 * request has been made, and otherwise feeds the preview. "OK" hands over that decoded picture;
 * pressed too early, it is remembered and carried out when the picture arrives.
 */
#include "vispro/ui/ftestbild.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "import/filelist.h"
#include "viewer/pictureservice.h"
#include "vispro/ui/fviewres.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace orv {

namespace {
// The name cell shows the file name without its suffix, so the full path travels with it under
// this role.
constexpr int kPathRole = Qt::UserRole + 1;
}

TfTestbild::TfTestbild(const TTestImage& current, bool databaseConnected, QWidget* parent)
    : QDialog(parent), pictures_(std::make_unique<TPictureService>(1)) {
    setWindowTitle(QStringLiteral("Testbild"));
    setObjectName(QStringLiteral("TfTestbild"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_, 1);

    auto* filePage = new QSplitter(Qt::Horizontal, tabs_);
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The index for "/" set on the tree below makes the view start at the same root as the model.
    model_->setRootPath(QStringLiteral("/"));
    folders_ = new QTreeView(filePage);
    folders_->setObjectName(QStringLiteral("Folders"));
    folders_->setModel(model_);
    folders_->setRootIndex(model_->index(QStringLiteral("/")));
    for (int c = 1; c < model_->columnCount(); ++c) folders_->hideColumn(c);
    folders_->setHeaderHidden(true);
    auto* right = new QSplitter(Qt::Vertical, filePage);
    files_ = new QTableWidget(0, 4, right);
    files_->setObjectName(QStringLiteral("Files"));
    files_->setHorizontalHeaderLabels(
        {QStringLiteral("Dateiname"), QStringLiteral("Erw."), QStringLiteral("Größe"), QStringLiteral("Datum")});
    files_->setSelectionBehavior(QAbstractItemView::SelectRows);
    files_->setSelectionMode(QAbstractItemView::SingleSelection);
    files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    files_->verticalHeader()->hide();
    files_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    preview_ = new TVisPictureView(right);
    // The present test picture stays in the preview until a file has been decoded.
    preview_->SetPicture(current.Picture);
    filePage->setStretchFactor(0, 1);
    filePage->setStretchFactor(1, 2);
    tabs_->addTab(filePage, QStringLiteral("Bilddatei"));

    auto* dbPage = new QLabel(
        current.Id > 0 ? QStringLiteral("Das Testbild ist das Archivbild Nr. %1.").arg(current.Id)
                       : QStringLiteral("Ein Archivbild wird Testbild, wenn der Editor mit ihm geöffnet wird."),
        tabs_);
    dbPage->setAlignment(Qt::AlignCenter);
    dbPage->setWordWrap(true);
    // The page is added even without a connection and then only hidden. The file page was added
    // first and so has index 0, which OkClick tests for.
    const int dbTab = tabs_->addTab(dbPage, QStringLiteral("Datenbankbild"));
    tabs_->setTabVisible(dbTab, databaseConnected);

    hint_ = new QLabel(this);
    hint_->hide();
    layout->addWidget(hint_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    row->addWidget(ok_);
    row->addWidget(cancel_);
    layout->addLayout(row);

    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(folders_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        ProtectVoid({err::kTestbildFolder, kLayerWindow}, [&] { ListFiles(model_->filePath(i)); });
    });
    connect(files_, &QTableWidget::itemSelectionChanged, this,
            [this] { ProtectVoid({err::kTestbildFile, kLayerWindow}, [&] { FileChosen(); }); });
    connect(pictures_.get(), &TPictureService::Loaded, this,
            [this](quint64 g, TPictureRef p) {
                ProtectVoid({err::kTestbildFile, kLayerWindow}, [&] { PictureLoaded(g, p); });
            });
    connect(ok_, &QPushButton::clicked, this, [this] { ProtectVoid({err::kTestbildOk, kLayerWindow}, [&] { OkClick(); }); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // This comes after the connections because it works through them: ShowFolder fills the table,
    // and selectRow starts the decode that "OK" needs before it can return the file.
    if (current.Id >= 1 && databaseConnected) {
        tabs_->setCurrentIndex(dbTab);
    } else if (!current.Path.isEmpty()) {
        // Back at the file the program has: its folder, then the row of
        // exactly that path.
        const QFileInfo info(current.Path);
        ShowFolder(info.absolutePath());
        for (int r = 0; r < files_->rowCount(); ++r)
            if (files_->item(r, 0)->data(kPathRole).toString() == info.absoluteFilePath()) files_->selectRow(r);
    }
    resize(1000, 640);
}

// Defined here, where TPictureService is a complete type, because the unique_ptr to it must be
// able to delete it; the header only declares the class.
TfTestbild::~TfTestbild() = default;

void TfTestbild::ShowFolder(const QString& folder) {
    const QModelIndex index = model_->index(folder);
    if (index.isValid()) {
        folders_->setCurrentIndex(index); // lists the folder through currentChanged
        folders_->scrollTo(index);
    }
    // When currentChanged has already listed this folder, folder_ is equal and nothing more is
    // done. An invalid index, a folder that was already current, or a path the model spells
    // differently ("/a/" against "/a") is listed directly here.
    if (folder_ != folder) ListFiles(folder);
}

void TfTestbild::ListFiles(const QString& folder) {
    folder_ = folder;
    // Emptying the table also takes away the selection; FileChosen ignores the empty path that
    // results, so the preview keeps its picture.
    files_->setRowCount(0);
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    const QLocale locale;
    for (const QFileInfo& f : entries) {
        if (!IsKnownPictureFile(f.fileName())) continue;
        const int r = files_->rowCount();
        files_->insertRow(r);
        // The name is split at its last dot: "haus.2.jpg" gives "haus.2" here and "jpg" in the
        // next column.
        auto* name = new QTableWidgetItem(f.completeBaseName());
        name->setData(kPathRole, f.absoluteFilePath());
        files_->setItem(r, 0, name);
        files_->setItem(r, 1, new QTableWidgetItem(f.suffix()));
        files_->setItem(r, 2, new QTableWidgetItem(locale.formattedDataSize(f.size())));
        files_->setItem(r, 3, new QTableWidgetItem(locale.toString(f.lastModified(), QLocale::ShortFormat)));
    }
}

QString TfTestbild::SelectedFile() const {
    // With whole rows selected this holds one item per cell, and only the one in column 0 carries
    // the path. Without a selection the result is an empty string.
    const QList<QTableWidgetItem*> selected = files_->selectedItems();
    for (const QTableWidgetItem* item : selected)
        if (item->column() == 0) return item->data(kPathRole).toString();
    return {};
}

void TfTestbild::FileChosen() {
    const QString path = SelectedFile();
    // The file already asked for is not decoded a second time, whether its picture has arrived or
    // not.
    if (path.isEmpty() || path == loadingPath_) return;
    hint_->hide();
    loadingPath_ = path;
    // The old result is cleared before the request, so that OkClick cannot pair the new path with
    // the previous file's picture.
    loaded_ = loadFailed_ = false;
    loadedPicture_ = {};
    pictures_->Request(TPictureKey::File(path), ++generation_);
}

void TfTestbild::PictureLoaded(quint64 generation, const TPictureRef& picture) {
    // If file A was asked for as 1 and file B as 2, the answer 1 no longer matches generation_ and
    // is ignored, even when it arrives last.
    if (generation != generation_ || !picture) return;
    loaded_ = true;
    loadFailed_ = !picture->Ok();
    if (!loadFailed_) {
        loadedPicture_ = picture->Picture;
        preview_->SetPicture(loadedPicture_);
    } else {
        preview_->SetPicture({});
        Say(QStringLiteral("Die Datei kann nicht als Bild gelesen werden."));
    }
    if (okPending_) {
        // Cleared before the call, since loaded_ is now true and OkClick either accepts or reports
        // the unreadable file without waiting again.
        okPending_ = false;
        OkClick();
    }
}

void TfTestbild::Say(const QString& text) {
    hint_->setText(text);
    hint_->show();
}

void TfTestbild::OkClick() {
    if (tabs_->currentIndex() != 0) { // the archive picture stays the test picture
        // Rejecting leaves chosen_ empty, which tells the caller to keep the test picture it has.
        reject();
        return;
    }
    const QString path = SelectedFile();
    if (path.isEmpty()) {
        Say(QStringLiteral("Bitte wählen Sie eine Bilddatei aus."));
        return;
    }
    if (path != loadingPath_ || !loaded_) { // still decoding: finish when it arrives
        // Returns at once if this file is already being decoded; otherwise it starts the request
        // that the pending "OK" waits for.
        FileChosen();
        okPending_ = true;
        return;
    }
    if (loadFailed_) {
        Say(QStringLiteral("Die Datei kann nicht als Bild gelesen werden."));
        return;
    }
    // The one place that sets chosen_, reached only with a picture decoded from exactly the
    // selected path.
    chosen_ = TTestImage{loadedPicture_, -1, path};
    accept();
}

std::optional<TTestImage> AskTestImage(const TTestImage& current, bool databaseConnected, QWidget* parent) {
    TfTestbild dialog(current, databaseConnected, parent);
    // The return code of exec is not needed, because Chosen is empty unless "OK" was accepted.
    dialog.exec();
    return dialog.Chosen();
}

} // namespace orv
