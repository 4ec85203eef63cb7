// The main window's commands: every menu, tool-bar and preview-button
// command is wired here, in one place. A command whose window or subsystem
// is not built yet stays unwired and therefore disabled; wiring it is one
// WireCommand line below.
#include "app/failure.h"
#include "app/filenames.h"
#include "app/globals.h"
#include "app/ui/fabout.h"
#include "app/ui/foptionen.h"
#include "backup/ui/frmbackup.h"
#include "db/dataimages.h"
#include "db/datatree.h"
#include "export/exportrun.h"
#include "export/ui/frmexport.h"
#include "export/xmpsidecar.h"
#include "frmmain.h"
#include "categorymenu.h"
#include "frmmaincodes.h"
#include "importdialogs.h"
#include "infopanel.h"
#include "imaging/orvdibimage.h"
#include "listpanel.h"
#include "picturelistmodel.h"
#include "previewpanel.h"
#include "thumbnailpage.h"
#include "treeadapter.h"
#include "treepanel.h"
#include "processing/ui/frmeditpicture.h"
#include "viewer/ui/fullscreen.h"

#include <QAction>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTreeWidget>
#include <optional>

namespace orv {

using namespace frmmaincodes;

namespace {
// Shows a refusal or failure to the user. It writes no log entry, so callers that also want one
// throw inside Protect().
void Warn(QWidget* parent, const QString& text) { QMessageBox::warning(parent, QStringLiteral("ORV-System"), text); }
} // namespace

// Ties each command name to a handler. A handler either wraps its work in ProtectVoid() here, with
// its own log code, or calls a method that does so itself. ConnectOrganisingCommands() at the end
// creates the search panel and connects signals, so a second run would double both.
void TfrmMain::ConnectCommands() {
    WireCommand("MClose", [this] { ProtectVoid({kClose, kLayerWindow}, [&] { close(); }); });
    WireCommand("MOpenImage", [this] { MOpenImageClick(); });
    WireCommand("MSaveImage", [this] { MSaveImageClick(); });
    WireCommand("MEditPicture", [this] { MEditPictureClick(); });
    WireCommand("MImport", [this] { MImportClick(); });
    // Failures of the backup and the restore are logged by their own
    // dialogs and runs; the commands drop them without an entry of their own.
    WireCommand("MBackupKom", [this] {
        Silently(false, [&] {
            if (modules_.Backup) Komplettsicherung(this, *modules_.Backup, ChooseFolder);
            return true;
        });
    });
    WireCommand("MRestoreData", [this] {
        Silently(false, [&] {
            // Without a backup module, or when the restore reports false, the tree and the lists
            // stay as they are. Only a successful restore replaces what they show.
            if (!modules_.Backup || !DatenWiederherstellen(this, *modules_.Backup, ChooseFolder)) return false;
            RebuildArchiveTree();
            ArchiveChanged();
            return true;
        });
    });
    WireCommand("MDBModus", [this] { ProtectVoid({kDBModus, kLayerWindow}, [&] { EnterDatabaseMode(); }); });
    WireCommand("MDateiModus", [this] { ProtectVoid({kDateiModus, kLayerWindow}, [&] { EnterFileMode(); }); });
    WireCommand("MImageList", [this] {
        // The panel follows the entry's check mark instead of flipping its own state, so menu and
        // panel cannot drift apart.
        ProtectVoid({kBilderliste, kLayerWindow}, [&] { ListPanel()->setVisible(Menu("MImageList")->isChecked()); });
    });
    WireCommand("MTree", [this] {
        ProtectVoid({kOrdnerbaum, kLayerWindow}, [&] { TreePanel()->setVisible(Menu("MTree")->isChecked()); });
    });
    WireCommand("M50", [this] { SetThumbSize(50); });
    WireCommand("M100", [this] { SetThumbSize(100); });
    WireCommand("M150", [this] { SetThumbSize(150); });
    WireCommand("BOriginal", [this] { SetDisplayMode(0); });
    WireCommand("BGrau", [this] { SetDisplayMode(1); });
    WireCommand("BOptimiert", [this] { SetDisplayMode(2); });
    // The turn numbers are 1 for right, 2 for left and 0 for unturned. The log codes from
    // kDisplayNormal on list left before right, so a code cannot be had by adding the turn to a
    // base.
    WireCommand("BRechts", [this] { SetTurn(1); });
    WireCommand("BLinks", [this] { SetTurn(2); });
    WireCommand("BUngedreht", [this] { SetTurn(0); });
    WireCommand("BAddDB", [this] { BAddDBClick(); });
    WireCommand("BDeleteDB", [this] { BDeleteDBClick(); });
    WireCommand("BFavorit", [this] { BFavoritClick(); });
    WireCommand("MOption", [this] { ProtectVoid({kOptionen, kLayerWindow}, [&] { Tfoptionen(this).exec(); }); });
    WireCommand("MInfo", [this] { ProtectVoid({kUeber, kLayerWindow}, [&] { Tfabout(this).exec(); }); });
    WireCommand("BExportliste", [this] { BExportlisteClick(); });
    WireCommand("MExport", [this] {
        ProtectVoid({kExport, kLayerWindow}, [&] {
            if (!modules_.Images || !Globals().Exportliste) return;
            // Stays empty without an export module, and the dialog then receives a null pointer.
            // The object is declared outside the dialog's expression because the dialog works with
            // its address until exec() returns.
            std::optional<TSidecarSource> sidecars;
            if (modules_.Export) sidecars.emplace(TSidecarSource{*modules_.Export, modules_.Images->Keywords()});
            Tfexport(modules_.Images->Read(), *Globals().Exportliste, this, ChooseFolder,
                     sidecars ? &*sidecars : nullptr)
                .exec();
            // Written entries have left the export list: its node, when shown, shows what is left.
            QTreeWidgetItem* item = TreePanel()->Tree()->currentItem();
            // The list is read again only if the archive tree is showing and the export list is
            // its current node. For another node, the picture list does not depend on what was
            // exported.
            if (!fileMode_ && item && NodeData(item).Code == kCodeExportliste) TreeChange(NodeData(item));
        });
    });
    WireCommand("MXmpSchreiben", [this] { MXmpSchreibenClick(); });
    WireCommand("MVollbild", [this] {
        ProtectVoid({kFullScreen, kLayerWindow},
                    [&] { ShowFullScreen(this, PictureList(), WantedIndex(), ArchiveModules().Images); });
    });
    ConnectOrganisingCommands();
}

// Expects 50, 100 or 150. Another value would be logged as the third size and leave all three
// entries unchecked.
void TfrmMain::SetThumbSize(int percent) {
    const int index = percent == 50 ? 0 : percent == 100 ? 1 : 2;
    // The sum is an int, and braces refuse to narrow it silently, hence the cast. For 100 percent
    // the index is 1 and the code 2521 + 1 = 2522.
    ProtectVoid({static_cast<std::uint16_t>(kThumbSize + index), kLayerWindow}, [&] {
        // All three marks are set explicitly, so exactly one is on afterwards, even if the user
        // clicked the entry that was already checked.
        Menu("M50")->setChecked(percent == 50);
        Menu("M100")->setChecked(percent == 100);
        Menu("M150")->setChecked(percent == 150);
        ListPanel()->Thumbnails()->SetSizePercent(percent);
        // The size is stored in any case, but the refill is left out while another page is in
        // front. AktIndex() is handed over so that the refilled page keeps its current picture.
        if (ListPanel()->ThumbnailPageShown()) ListPanel()->Refill(AktIndex());
    });
}

void TfrmMain::MOpenImageClick() {
    ProtectVoid({kOpenImage, kLayerWindow}, [&] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Bild öffnen"), {}, OpenPictureFilter());
        // An empty name means that the user cancelled the dialog.
        if (!file.isEmpty()) OpenPicture(file);
    });
}

// Switches to file mode, selects the picture's folder in the tree and then looks for the picture
// in the resulting list. True means that the folder could be selected, whether or not the picture
// was found in the list. False means that the mode switch or the folder selection failed, or that
// an exception was caught.
bool TfrmMain::OpenPicture(const QString& file, bool showList) {
    return Protect({kOpenImage, kLayerWindow}, false, [&] {
        wanted_ = 0;
        const QFileInfo fi(file);
        EnterFileMode(fi.absolutePath());
        // EnterFileMode() hands back no result here, so the mode itself tells whether the switch
        // took place.
        if (!FileMode()) return false;
        if (showList) ListPanel()->setCurrentWidget(ListPanel()->Grid());
        if (!TreePanel()->SelectFolder(fi.absolutePath())) return false;
        // Read only after the folder is selected, because an index counts only for that folder's
        // list. Paths are compared as QFileInfo objects and not as text, so one location written
        // in two ways still matches.
        const auto& list = PictureList();
        for (int i = 0; i < static_cast<int>(list.size()); ++i)
            if (QFileInfo(list[static_cast<std::size_t>(i)].Pfad) == fi) {
                // The row is selected only if the list page is in front. wanted_ is set after
                // that, so it ends up at i whatever the selection caused.
                if (ListPanel()->ListPageShown()) ListPanel()->SelectRow(i);
                wanted_ = i;
                ready_ = true;
                return true;
            }
        return true;
    });
}

void TfrmMain::MSaveImageClick() {
    ProtectVoid({kSaveImage, kLayerWindow}, [&] {
        // A negative number means that no archive picture is shown. Pictures in file mode are
        // files already and are not saved from here.
        if (CurrentArchivePicture() < 0) return;
        QString selected;
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Bild speichern"), aktBild_.Info.Titel,
            QStringLiteral("Bmp-Bild (*.bmp);;Jpg-Bild (*.jpg);;Tif-Bild (*.tif);;Png-Bild (*.png)"), &selected);
        // The chosen filter goes along with the name, since the user may have typed a name without
        // a suffix and the suffix later decides the format.
        if (!file.isEmpty()) SaveCurrentPicture(SavePictureTarget(file, selected));
    });
}

void TfrmMain::MEditPictureClick() {
    ProtectVoid({kEditPicture, kLayerWindow}, [&] {
        const QString file = CurrentFile();
        // A file takes precedence: the archive is asked for a picture only if no file is shown.
        // The number stays -1 for a file, and the archive branch below is reached only with a
        // valid one.
        const int id = file.isEmpty() ? CurrentArchivePicture() : -1;
        if (file.isEmpty() && id < 0) return;
        TfrmEditPicture editor(this);
        editor.setWindowFlag(Qt::Window);
        editor.setWindowModality(Qt::ApplicationModal);
        // The full picture, loaded off this thread: a file by its path, an
        // archive picture's original titled by its number.
        if (!file.isEmpty()) {
            editor.OpenFile(file);
        } else {
            editor.SetArchive(&modules_.Images->Read());
            editor.OpenArchivePicture(id);
        }
        // The editor is a local object and showMaximized() returns at once, so without this loop
        // it would be destroyed before the user could work with it. The connection is made before
        // the window is shown, so that a Closed signal cannot be missed.
        QEventLoop loop;
        connect(&editor, &TfrmEditPicture::Closed, &loop, &QEventLoop::quit);
        editor.showMaximized();
        loop.exec();
    });
}

// Loads the full picture of the current archive entry into imgOriginal_, then encodes it in the
// format given by the file's suffix and writes it. The result is true only if the file was
// written.
bool TfrmMain::SaveCurrentPicture(const QString& file) {
    return Protect({kSaveImage, kLayerWindow}, false, [&] {
        const int id = CurrentArchivePicture();
        if (id < 0 || !pictureSource_) return false;
        // On a failed load the method leaves before the target file is touched. If the picture
        // refers to a file, the message names that file so that the user knows what to look for.
        if (!pictureSource_->LoadFullPicture(*imgOriginal_, id)) {
            const QString referenced = pictureSource_->ReferencedFile(id);
            Warn(this, referenced.isEmpty()
                           ? QStringLiteral("Das Bild konnte nicht geladen werden; es wurde nichts gespeichert.")
                           : QStringLiteral("Die Bilddatei \"%1\", auf die das Bild verweist, konnte nicht geladen "
                                            "werden; es wurde nichts gespeichert.")
                                 .arg(DisplayFileName(referenced)));
            return false;
        }
        const PictureFormat format = WritablePictureFormat(QFileInfo(file).suffix());
        // This inner guard catches a failed encoding or writing and turns it into false, so that
        // the warning below can still be shown. With the outer guard alone an exception would skip
        // that message. The unknown format is thrown for the same reason: it takes the same path
        // as a write error.
        const bool ok = Protect({kSaveImage, kLayerWindow}, false, [&] {
            if (format == PictureFormat::Unknown)
                throw std::runtime_error("Unbekanntes Bildformat: " + QFileInfo(file).suffix().toStdString());
            WritePictureFile(file, EncodePicture(format, imgOriginal_->Picture));
            return true;
        });
        if (!ok) Warn(this, QStringLiteral("Das Bild konnte nicht als %1 gespeichert werden.").arg(file));
        return ok;
    });
}

void TfrmMain::MImportClick() {
    ProtectVoid({kImport, kLayerWindow}, [&] {
        if (!treeSource_ || !categories_) return;
        QStringList authors = infoSource_->Authors();
        // The first entry of Authors() is not offered in this dialog, nor in the one of
        // BAddDBClick(). The search panel, by contrast, gets the whole list.
        if (!authors.isEmpty()) authors.removeFirst();
        // The dialog opens with the category chosen in the tree, if one is.
        const QTreeWidgetItem* current = TreePanel()->Tree()->currentItem();
        // Only a positive code in the archive tree counts as a category. A node with code 7
        // preselects 7; a node with a negative code, no node at all or file mode gives 0.
        const int chosen = !fileMode_ && current && NodeData(current).Code > 0 ? NodeData(current).Code : 0;
        TfImport dialog(
            treeSource_->Categories(), authors, this, chosen,
            [this](const QString& name, int parentCode, QString* reason) {
                return modules_.Tree->InsertRubrikToDB(name, parentCode, reason);
            },
            categories_->Questions());
        const int shown = dialog.exec();
        // The dialog's callback stores new categories while the dialog is still open, so they
        // exist even if the import is then cancelled. They must therefore be added to the tree
        // before the result is checked.
        for (const TCreatedCategory& c : dialog.CreatedCategories())
            categories_->ShowNewCategory(c.Name, c.Id, c.ParentCode);
        if (shown != QDialog::Accepted) return;
        TfStatus status(*modules_.Images, dialog.Settings(), this, TImportModules{modules_.SWort, modules_.Inhalt});
        status.exec();
        // Runs whatever the status dialog returned; its result is not asked.
        ArchiveChanged();
    });
}

void TfrmMain::MXmpSchreibenClick() {
    ProtectVoid({kXmpSchreiben, kLayerWindow}, [&] {
        const int id = CurrentArchivePicture();
        if (id < 0 || !modules_.Images || !modules_.Export) return;
        QString target;
        // An empty reason means success, and target then names the written file for the status
        // bar. Otherwise the reason is the text of the warning.
        const QString reason =
            WriteLinkedSidecar(TSidecarSource{*modules_.Export, modules_.Images->Keywords()}, id, &target);
        if (!reason.isEmpty()) Warn(this, reason);
        else status_[1]->setText(QStringLiteral("Metadaten geschrieben: %1").arg(DisplayFileName(target)));
    });
}

void TfrmMain::BAddDBClick() {
    ProtectVoid({kAddImage, kLayerWindow}, [&] {
        const QString file = CurrentFile();
        if (file.isEmpty() || !treeSource_) return;
        QStringList authors = infoSource_->Authors();
        if (!authors.isEmpty()) authors.removeFirst();
        Tfaddimage dialog(*modules_.Images, file, treeSource_->Categories(), authors, this);
        dialog.exec();
        // Closing the dialog without adding anything leaves the lists untouched.
        if (dialog.Added()) ArchiveChanged();
    });
}

// Deletes the shown picture after a question and moves on to a neighbour. The archive comes first:
// if it refuses, neither the export list nor the picture list has been changed.
void TfrmMain::BDeleteDBClick() {
    ProtectVoid({kDeleteImage, kLayerWindow}, [&] {
        const int id = CurrentArchivePicture();
        if (id < 0 || !pictureSource_) return;
        if (QMessageBox::question(this, QStringLiteral("ORV-System"),
                                  QStringLiteral("Soll das Bild wirklich gelöscht werden?"),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        if (!pictureSource_->Delete(id)) {
            QMessageBox::warning(this, QStringLiteral("ORV-System"), QStringLiteral("Das Bild konnte nicht gelöscht werden."));
            return;
        }
        // The export list holds copies of its own, so the entry has to be taken out separately or
        // it would refer to a picture that is gone.
        if (Globals().Exportliste) RemoveFromExportList(*Globals().Exportliste, id);
        auto& list = PictureList();
        list.erase(list.begin() + shown_);
        // Must come before another picture is shown, so that edits left over in the deleted
        // picture's fields no longer count as changes.
        info_->MarkUnchanged();
        // The follower moves up into the freed place, so the index usually stays. If the last of 5
        // pictures goes, min(4, 3) gives 3; if the only one goes, min(0, -1) gives -1 and the
        // display is cleared.
        const int next = std::min(wanted_, static_cast<int>(list.size()) - 1);
        // All three indexes are set together before the refill, since the old ones may point past
        // the end of the shortened list.
        wanted_ = shown_ = aktIndex_ = next;
        ListPanel()->Refill(next);
        if (next >= 0) ShowCurrentPicture(next);
        else ClearDisplay();
        RefreshPictureCount();
        RefreshAuthors();
    });
}

void TfrmMain::BExportlisteClick() {
    ProtectVoid({kAddToExportList, kLayerWindow}, [&] {
        // The number only shows that an archive picture is on display; the entry itself is fetched
        // by its position shown_.
        const int id = CurrentArchivePicture();
        if (id < 0 || !Globals().Exportliste) return;
        // The export list keeps its own copy: the picture list is refilled by the next tree click.
        Globals().Exportliste->push_back(PictureList()[static_cast<std::size_t>(shown_)]);
        QMessageBox::information(this, QStringLiteral("ORV-System"),
                                 QStringLiteral("Das Bild wurde zur Exportliste hinzugefügt"));
    });
}

void TfrmMain::BFavoritClick() {
    ProtectVoid({kFavorit, kLayerWindow}, [&] {
        const int id = CurrentArchivePicture();
        if (id < 0 || !pictureSource_) return;
        pictureSource_->AddFavorit(id);
        // The lower page is filled again so that it takes in the new favourite.
        FillLowerPage();
    });
}

} // namespace orv
