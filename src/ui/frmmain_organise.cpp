// The main window's organising commands: the category popup of the archive
// tree. The panels and dialogs live in their own files; this file ties them
// to the window's state.
#include "categorymenu.h"
#include "frmmain.h"
#include "treepanel.h"

#include <QTreeWidget>

namespace orv {

void TfrmMain::AttachOrganising() {
    DetachOrganising();
    if (!modules_.Available()) return;
    categories_ = new TCategoryMenu(tree_->Tree(), *modules_.Tree, *modules_.Images, this);
    SetTreePopup(categories_->Menu());
    // The tree widget was changed in place; the window's copy follows for the next mode switch.
    connect(categories_, &TCategoryMenu::CategoriesChanged, this, [this] {
        if (treeSource_) archiveTree_ = treeSource_->ArchiveTree();
    });
    connect(categories_, &TCategoryMenu::PicturesDeleted, this, [this] { ArchiveChanged(); });
    connect(categories_, &TCategoryMenu::RebuildWanted, this, [this] { RebuildArchiveTree(); });
    SetOrganisingActive(!fileMode_);
}

void TfrmMain::DetachOrganising() {
    delete categories_;
    categories_ = nullptr;
    SetTreePopup(nullptr);
}

void TfrmMain::SetOrganisingActive(bool databaseMode) {
    if (categories_) categories_->SetActive(databaseMode && modeSet_);
}

} // namespace orv
