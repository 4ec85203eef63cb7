// The main window's organising commands: the category popup of the archive
// tree, the keyword page's buttons, the search panel with its history, the
// extended search, the word list, the favourites, similar pictures, the
// texture values, the program editor and linking a program to a picture. The panels and dialogs live in their own files; this file ties
// them to the window's state.
#include "app/failure.h"
#include "app/globals.h"
#include "categorymenu.h"
#include "db/dataimages.h"
#include "db/datasuche.h"
#include "db/datatree.h"
#include "db/datavispro.h"
#include "db/suchtext.h"
#include "db/usuche.h"
#include "extsearch.h"
#include "frmmain.h"
#include "inputquery.h"
#include "keywordcommands.h"
#include "keywordpage.h"
#include "merkmale.h"
#include "organisecodes.h"
#include "previewpanel.h"
#include "viewer/ui/orvshowimage.h"
#include "treeadapter.h"
#include "treepanel.h"
#include "vispro/ui/fselectvispro.h"
#include "vispro/ui/fvispro.h"
#include "woerterbuch.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTreeWidget>
#include <algorithm>

namespace orv {

using namespace organisecodes;

// Builds the helpers that need an open archive and connects them to the window. It starts by
// removing the old ones, so it can be called again for another archive. Without an archive it
// stops there, and the tree is left without a popup.
void TfrmMain::AttachOrganising() {
    DetachOrganising();
    if (!modules_.Available()) return;
    categories_ = new TCategoryMenu(tree_->Tree(), *modules_.Tree, *modules_.Images, this);
    SetTreePopup(categories_->Menu());
    // The tree widget was changed in place; the window's copy follows for the next mode switch.
    connect(categories_, &TCategoryMenu::CategoriesChanged, this, [this] { ReadArchiveTree(); });
    connect(categories_, &TCategoryMenu::PicturesDeleted, this, [this] { ArchiveChanged(); });
    connect(categories_, &TCategoryMenu::RebuildWanted, this, [this] { RebuildArchiveTree(); });
    // The keyword module is optional. Without it keywordCommands_ stays null, while the category
    // popup works all the same.
    if (modules_.SWort) {
        // The picture is passed as a function and not as a number, so each keyword command acts on
        // the picture shown at that moment.
        keywordCommands_ = new TKeywordCommands(keywords_, *modules_.SWort, *modules_.Images,
                                                [this] { return CurrentArchivePicture(); }, this);
        connect(keywordCommands_, &TKeywordCommands::KeywordsChanged, this, &TfrmMain::KeywordsChanged);
        connect(this, &TfrmMain::PictureShown, keywordCommands_, &TKeywordCommands::UpdateButtons);
        connect(this, &TfrmMain::RecordShown, keywordCommands_, &TKeywordCommands::UpdateButtons);
    }
    // The new menu has not seen any earlier mode switch, so it is told the current mode here.
    SetOrganisingActive(!fileMode_);
}

// Deleting the helpers also ends their signal connections. The pointers are set to null because
// other methods test them, and because a second call then deletes nothing. The popup came from
// categories_, so the tree must let go of it too.
void TfrmMain::DetachOrganising() {
    delete categories_;
    categories_ = nullptr;
    delete keywordCommands_;
    keywordCommands_ = nullptr;
    SetTreePopup(nullptr);
}

void TfrmMain::SetOrganisingActive(bool databaseMode) {
    // Before the first mode has been set, the category menu stays inactive even if database mode
    // is asked for.
    if (categories_) categories_->SetActive(databaseMode && modeSet_);
}

// Renews only the window's copy of the tree; the widget is not touched. The archive knows nothing
// of the searches made, so the history has to be put back into each fresh copy.
void TfrmMain::ReadArchiveTree() {
    if (!treeSource_) return;
    archiveTree_ = treeSource_->ArchiveTree();
    history_.ApplyTo(archiveTree_);
}

// The archive tree's keyword branch follows the keyword page, changed in
// place, so that its expanded nodes and the selection stay.
void TfrmMain::KeywordsChanged() {
    if (!treeSource_) return;
    const std::vector<TreeNode> fresh = treeSource_->ArchiveTree();
    const auto branch = std::find_if(fresh.begin(), fresh.end(),
                                     [](const TreeNode& n) { return n.Data.Code == kCodeSchlagwortRoot; });
    QTreeWidget* tree = tree_->Tree();
    // In file mode the widget shows folders instead of the archive, so the loop does not run at
    // all. The same holds if the fresh tree has no keyword branch. The window's copy below is
    // renewed in both cases and serves the next switch to database mode.
    for (int i = 0; !fileMode_ && branch != fresh.end() && i < tree->topLevelItemCount(); ++i)
        if (NodeData(tree->topLevelItem(i)).Code == kCodeSchlagwortRoot) RefreshTreeBranch(tree, tree->topLevelItem(i), *branch);
    archiveTree_ = fresh;
    history_.ApplyTo(archiveTree_);
}

// Creates the search panel, connects its signals and wires the remaining commands. Needed once per
// window, as each call would add another panel and another set of connections.
void TfrmMain::ConnectOrganisingCommands() {
    search_ = new TSearchPanel(tree_->SearchPanel());
    connect(search_, &TSearchPanel::StartWanted, this, &TfrmMain::SearchStart);
    connect(search_, &TSearchPanel::CloseWanted, this,
            [this] { ProtectVoid({kSucheSchliessen, kLayerWindow}, [&] { search_->Close(); }); });
    // After a search the current node no longer matches the list: clicking it lists it again.
    connect(tree_, &TTreePanel::NodeClicked, this, [this](const RMyRec& node) {
        if (!treeClickLists_ || fileMode_) return;
        treeClickLists_ = false;
        TreeChange(node);
    });

    WireCommand("MESuche", [this] {
        ProtectVoid({kEinfacheSuche, kLayerWindow}, [&] {
            // An open panel is left alone, so a second call does not reset what the user has
            // typed.
            if (!search_->IsOpen() && infoSource_) search_->Open(infoSource_->Authors());
        });
    });
    WireCommand("MFavoriten", [this] {
        ProtectVoid({kFavoritenAnzeigen, kLayerWindow}, [&] {
            if (modules_.Available()) ListFound([&](std::vector<TImageListe>& list) { modules_.Images->Lists().LoadFavoritImages(list); },
                                               QStringLiteral("Es gibt keine Favoriten."));
        });
    });
    WireCommand("MErweitereSuche", [this] {
        ProtectVoid({kErweiterteSuche, kLayerWindow}, [&] {
            if (fileMode_ || !modules_.Available() || !modules_.Suche) return;
            Tfrmesearch dialog(modules_.Images->Lists(), *modules_.Suche, this);
            // Cancelling keeps the present list. After acceptance the dialog is still alive while
            // ListFound() calls the function below, which copies its result.
            if (dialog.exec() != QDialog::Accepted) return;
            ListFound([&](std::vector<TImageListe>& list) { list = dialog.Result(); },
                      QStringLiteral("Die erweiterte Suche hat keine Bilder gefunden."));
        });
    });
    WireCommand("MWoerterbuch", [this] {
        ProtectVoid({kWoerterbuch, kLayerWindow}, [&] {
            if (modules_.Available()) Tfwoerterbuch(modules_.Images->Keywords(), this).exec();
        });
    });
    WireCommand("MBildMerkmale", [this] {
        ProtectVoid({kBildMerkmale, kLayerWindow}, [&] {
            const int id = CurrentArchivePicture();
            if (id < 0 || !modules_.Available()) return;
            Tfmerkmale(modules_.Images->Read(), id, this).exec();
        });
    });
    WireCommand("MVispro", [this] {
        ProtectVoid({kVisproEditor, kLayerWindow}, [&] {
            // The editor also opens without an archive; the two archive members of the context
            // then keep their defaults.
            TVisproContext context;
            if (modules_.Available()) {
                context.Vispro = modules_.Vispro;
                context.Pictures = &modules_.Images->Read();
            }
            context.BildId = CurrentArchivePicture();
            context.Path = CurrentFile();
            Tfvispro editor(context, this);
            editor.setWindowState(Qt::WindowMaximized);
            editor.exec();
        });
    });
    WireCommand("BVispro", [this] { LinkVispro(); });
    WireCommand("MAehnlichBilder", [this] { ListSimilarPictures(); });
    WireCommand("BSimilar", [this] { ListSimilarPictures(); });
}

// Lets the user pick a visual program and stores it for the current archive picture. Unlike most
// commands here it explains a refusal with a message, and it refuses the number 0 as well as
// negative ones.
void TfrmMain::LinkVispro() {
    ProtectVoid({kVisproZuweisen, kLayerWindow}, [&] {
        if (!modules_.Available() || !modules_.Vispro) return;
        const TUserQuestions ask = DialogQuestions(this);
        const int id = CurrentArchivePicture();
        if (id <= 0) {
            ask.Warn(QStringLiteral("Ein visuelles Programm kann nur einem Bild des Archivs zugewiesen werden."));
            return;
        }
        const std::optional<QString> name = SelectVispro(*modules_.Vispro, this);
        // No name means that nothing was chosen, and the present link stays as it is.
        if (!name) return;
        // SetImageVispro() reports success with 0.
        if (modules_.Vispro->SetImageVispro(id, *name) != 0) {
            ask.Warn(QStringLiteral("Das Vispro konnte nicht mit dem Bild verknüpft werden."));
            return;
        }
        ask.Inform(QStringLiteral("Das Vispro wurde mit dem Bild verknüpft."));
        // An optimised preview shows the new program at once.
        if (preview_->Preview()->Settings().DisplayMode == TDisplayMode::Optimized) SetDisplayMode(2);
    });
}

// Common end of all searches: fill replaces the picture list, and the status bar reports the
// count. An empty result also replaces the list, so the earlier pictures disappear and noneFound
// is shown. Setting treeClickLists_ allows the next click on a tree node to bring back that node's
// list.
void TfrmMain::ListFound(const std::function<void(std::vector<TImageListe>&)>& fill, const QString& noneFound) {
    ReplaceList(fill);
    treeClickLists_ = true;
    const std::size_t found = PictureList().size();
    status_[1]->setText(found == 0   ? noneFound
                        : found == 1 ? QStringLiteral("1 Bild gefunden")
                                     : QStringLiteral("%1 Bilder gefunden").arg(found));
}

// Checks the text first, then searches, then remembers. A refused text therefore changes neither
// list nor history, and a search that throws is not remembered, while one without hits is.
void TfrmMain::SearchStart(const QString& text, const QString& author) {
    ProtectVoid({kSucheStart, kLayerWindow}, [&] {
        if (fileMode_ || !modules_.Suche) return;
        if (text.isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("ORV-System"), QStringLiteral("Es wurde kein Suchbegriff eingegeben!"));
            return;
        }
        if (const QString refusal = SuchtextFehler(text); !refusal.isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("ORV-System"), refusal);
            return;
        }
        ListFound([&](std::vector<TImageListe>& list) { EinfacheSuche(*modules_.Suche, text, author, list); },
                  QStringLiteral("Die Suche nach \"%1\" hat keine Bilder gefunden.").arg(text));
        // Remembering may push out an older entry. The result is passed on so that the tree widget
        // can follow, and the window's copy is then brought into line for the next mode switch.
        const int dropped = history_.Remember(text, author);
        history_.ShowIn(tree_->Tree(), dropped);
        history_.ApplyTo(archiveTree_);
    });
}

void TfrmMain::ListSimilarPictures() {
    ProtectVoid({kAehnlicheBilder, kLayerWindow}, [&] {
        // Taken before the search, because ListFound() replaces the list to which the current
        // picture belongs.
        const int id = CurrentArchivePicture();
        if (id < 0 || !modules_.Available()) return;
        ListFound([&](std::vector<TImageListe>& list) {
            modules_.Images->Similar().FindSimilarImages(id, list);
            // A copy of the picture has distance 0 as well and may have the
            // lower id: the picture itself comes first all the same.
            const auto self = std::find_if(list.begin(), list.end(), [&](const TImageListe& r) { return r.ID == id; });
            // Moves the picture to the front and keeps the order of the others: with 9 as the
            // picture, the numbers 3, 7, 9 become 9, 3, 7. If the search did not return it, the
            // list stays as it is.
            if (self != list.end()) std::rotate(list.begin(), self, self + 1);
        }, QStringLiteral("Es wurden keine ähnlichen Bilder gefunden."));
    });
}

} // namespace orv
