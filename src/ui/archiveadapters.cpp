/*
 * Passes requests for trees, picture lists, records and statistics on to the data modules and
 * turns their result codes into plain values. An adapter tests the module pointers it holds before
 * it calls them, so without an open archive the answer is an empty container, false or -1. Calls
 * that may fail halfway run under Protect with such a value as the fallback. Writes that must hold
 * together open a fb::WriteScope and commit it as their last step.
 */
#include "archiveadapters.h"

#include "app/errorcodes.h"
#include "app/globals.h"
#include "db/dataimages.h"
#include "db/datasuche.h"
#include "db/dataswort.h"
#include "db/datatree.h"
#include "db/datavispro.h"
#include "db/usuche.h"
#include "imaging/orvdibimage.h"
#include "app/failure.h"
#include "frmmaincodes.h"
#include "infopanel.h"

namespace orv {

using namespace frmmaincodes;

std::vector<TreeNode> TTreeSource::ArchiveTree() const {
    std::vector<TreeNode> tree;
    if (m_.Tree) m_.Tree->BuildOrdnerTree(tree);
    return tree;
}

std::vector<TreeNode> TTreeSource::Categories() const {
    std::vector<TreeNode> tree;
    if (m_.Tree) m_.Tree->BuildRubrikenTree(tree);
    return tree;
}

std::vector<TreeNode> TTreeSource::KeywordTree() const {
    std::vector<TreeNode> tree;
    // The keyword module is tested by itself, because Available() vouches only for Tree and
    // Images.
    if (m_.SWort) m_.SWort->BuildSchlagwortTree(tree);
    return tree;
}

// The node's code alone picks the source. The test for codes above 0 comes first, so those are
// always taken as category ids; a code that fits no branch leaves the list as it was.
void TListSource::ListNode(const RMyRec& node, std::vector<TImageListe>& list) const {
    if (!m_.Available()) return;
    Tdataimages& images = *m_.Images;
    const int code = node.Code;
    if (code > 0) {
        images.Lists().LoadRubrikImages(code, list);
    } else if (code == kCodeFavoriten) {
        images.Lists().LoadFavoritImages(list);
    } else if (code == kCodeSuchergebnisse) {
        // A remembered search lists its result again; the root lists nothing.
        if (!node.Text1.isEmpty() && m_.Suche) EinfacheSuche(*m_.Suche, node.Text1, node.Text2, list);
    } else if (code == kCodeExportliste) {
        // The export list lives in memory, not in the archive: its entries are copied behind those
        // already in the list, and nothing happens while no export list exists.
        if (const auto& exportliste = Globals().Exportliste)
            list.insert(list.end(), exportliste->begin(), exportliste->end());
    } else if (IsSchlagwortCode(code)) {
        images.Lists().LoadSchlagwortImages(code, list);
    } else if (IsDateCode(code)) {
        images.Lists().LoadDateImages(code, node.Text1, list);
    }
}

std::vector<TStoredPicture> TListSource::StoredThumbs(const std::vector<int>& bildIds, TCellPicture kind) const {
    if (!m_.Available()) return {};
    return Protect({kThumbnailPage, kLayerWindow}, std::vector<TStoredPicture>{},
                   [&] { return ReadStoredThumbs(m_.Images->Read().TSelect(), bildIds, kind); });
}

// The record has to be loaded first, since the preview is read through its VorschauState. A
// missing preview is no failure: it gives an empty TStoredPicture and still true. When the record
// itself cannot be loaded, preview stays untouched.
bool TPictureSource::LoadRecord(orv_Image& record, int bildId, TStoredPicture& preview) const {
    if (!m_.Available() || m_.Images->Read().LoadImageRecord(record, bildId, false) != 0) return false;
    preview = m_.Images->Read().ReadStoredPicture(record.VorschauState).value_or(TStoredPicture{});
    return true;
}

QString TPictureSource::VisproText(int bildId) const {
    QString text;
    if (m_.Vispro) m_.Vispro->LoadImageVispro(bildId, text);
    return text;
}

void TPictureSource::StoreFormat(int bildId, TDisplayMode mode, TTurn turn) const {
    // UpdateFormat takes the turn before the mode, the reverse of this method's own order. Both
    // are plain ints after the casts, so a swap would still compile.
    if (m_.Available()) m_.Images->Edit().UpdateFormat(static_cast<int>(turn), static_cast<int>(mode), bildId);
}

bool TPictureSource::LoadFullPicture(TOrvDIBImage& picture, int bildId) const {
    if (!m_.Available()) return false;
    const std::optional<TStoredOriginal> stored = m_.Images->Read().LoadFullPicture(bildId);
    // Nothing is decoded unless an original was found. After that AssignGraphic must return 0 and
    // the picture must have content, so a picture that decodes to nothing also counts as not
    // loaded.
    return stored && Protect({err::kLoadPicture, kLayerData}, false, [&] {
               return picture.AssignGraphic(DecodeStoredPicture(stored->Picture)) == 0 && !picture.Picture.Empty();
           });
}

QString TPictureSource::ReferencedFile(int bildId) const {
    if (!m_.Available()) return {};
    // This reads the original the same way as LoadFullPicture but skips the decoding, as only the
    // link path is wanted.
    const std::optional<TStoredOriginal> stored = m_.Images->Read().LoadFullPicture(bildId);
    return stored ? stored->Picture.LinkPath : QString();
}

bool TPictureSource::Delete(int bildId) const {
    if (!m_.Available()) return false;
    m_.Images->Edit().DeleteImage(bildId);
    // The deletion only logs its failures: the picture must be gone while
    // the archive still answers.
    return m_.Images->Read().LoadFormat(bildId) == -1 && m_.Images->Lists().GetBilderCount() >= 0;
}

bool TPictureSource::AddFavorit(int bildId) const {
    if (!m_.Available()) return false;
    return Protect({kFavorit, kLayerWindow}, false, [&] {
        fb::WriteScope ws(m_.Images->Edit().TInsert());
        // Leaving before Commit gives up the transaction, so a failed insert stores nothing.
        if (m_.Images->Edit().AddFavorit(bildId) != 0) return false;
        ws.Commit();
        return true;
    });
}

void TInfoSource::LoadDetails(int bildId, tinfos& info) const {
    if (m_.Available()) m_.Images->Read().LoadImageDetails(bildId, info);
}

// The steps share one write scope, and each early return leaves it without Commit. newAuthor is
// set before the later steps have run, so it has a meaning only together with a true result.
bool TInfoSource::StoreDescription(int bildId, const TDescription& d, bool& newAuthor) const {
    newAuthor = false;
    if (!m_.Available()) return false;
    Tdataimages& images = *m_.Images;
    return Protect({kUpdate, kLayerWindow}, false, [&] {
        fb::WriteScope ws(images.Edit().TInsert());
        if (images.Edit().UpdateTitel(d.Titel, bildId) != 0) return false;
        const int autor = images.Edit().UpdateAutor(d.Autor, bildId);
        if (autor == TdataImageEdit::kAutorFehler) return false;
        newAuthor = autor == TdataImageEdit::kAutorNeu;
        if (images.Edit().UpdateKommentar(d.Kommentar, bildId) != 0) return false;
        // The edit calls report failure in different ways: title, comment and favourite must
        // return 0, while quality and status fail only with -1. A result of 1 would pass here but
        // would end the method at the title.
        if (images.Edit().UpdateQualitaet(d.Qualitaet, bildId) == -1) return false;
        if ((d.Favorit ? images.Edit().AddFavorit(bildId) : images.Edit().DeleteFavorit(bildId)) != 0) return false;
        if (images.Edit().UpdateStatus(d.Unbearbeitet, bildId) == -1) return false;
        ws.Commit();
        return true;
    });
}

TreeNode TInfoSource::ImageStatistik(int bildId, const QString& titel) const {
    TreeNode root;
    // The statistic is built straight into root, so a failure on the way still returns a node,
    // with whatever it holds by then.
    if (m_.Available()) ProtectVoid({kLowerPageChange, kLayerWindow}, [&] { m_.Images->Lists().BuildImageStatistik(root, bildId, titel); });
    return root;
}

TreeNode TInfoSource::DatabaseStatistik() const {
    TreeNode root;
    if (m_.Available()) ProtectVoid({kLowerPageChange, kLayerWindow}, [&] { m_.Images->Lists().BuildDBStatistik(root); });
    return root;
}

std::vector<TreeNode> TInfoSource::ImageKeywords(int bildId) const {
    std::vector<TreeNode> tree;
    if (m_.Available()) m_.Images->Keywords().BuildImageSchlagwortTree(bildId, tree);
    return tree;
}

// -1 means no archive, which keeps it apart from an open archive with 0 pictures.
int TInfoSource::PictureCount() const { return m_.Available() ? m_.Images->Lists().GetBilderCount() : -1; }

QStringList TInfoSource::Authors() const {
    QStringList list;
    if (m_.Available()) m_.Images->Lists().BuildAutorList(list);
    return list;
}

} // namespace orv
