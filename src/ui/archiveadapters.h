#pragma once
// The main window's small adapters onto the archive: each panel reaches the
// data modules only through the one that serves it.
#include "app/records.h"
#include "archivemodules.h"
#include "db/storedthumbs.h"
#include "viewer/showimage.h"

#include <QStringList>
#include <vector>

namespace orv {

class TOrvDIBImage;
struct TDescription;

// Trees of the tree panel and the import dialogs.
class TTreeSource {
public:
    explicit TTreeSource(const TArchiveModules& m) : m_(m) {}
    std::vector<TreeNode> ArchiveTree() const;
    std::vector<TreeNode> Categories() const;
    std::vector<TreeNode> KeywordTree() const;

private:
    TArchiveModules m_;
};

// The picture list of a node and the stored thumbnails of a page.
class TListSource {
public:
    explicit TListSource(const TArchiveModules& m) : m_(m) {}
    // Appends the pictures of an archive-tree node (nothing for the roots
    // that list nothing).
    void ListNode(const RMyRec& node, std::vector<TImageListe>& list) const;
    std::vector<TStoredPicture> StoredThumbs(const std::vector<int>& bildIds, TCellPicture kind) const;

private:
    TArchiveModules m_;
};

// The current archive picture: its record and preview, its display format,
// its full picture, removing it, marking it as a favourite.
class TPictureSource {
public:
    explicit TPictureSource(const TArchiveModules& m) : m_(m) {}
    // The record (row, details, format) with its containers emptied, and its
    // stored preview undecoded for a worker (empty when there is none).
    bool LoadRecord(orv_Image& record, int bildId, TStoredPicture& preview) const;
    // The text of the visual program linked to the picture; empty when none.
    QString VisproText(int bildId) const;
    void StoreFormat(int bildId, TDisplayMode mode, TTurn turn) const;
    // The stored original into picture; false when it cannot be loaded.
    bool LoadFullPicture(TOrvDIBImage& picture, int bildId) const;
    // The file the original refers to when it is stored as a reference; empty otherwise.
    QString ReferencedFile(int bildId) const;
    // Deletes the picture; true only when it is gone from the archive.
    bool Delete(int bildId) const;
    // Marks the picture as a favourite in a write transaction of its own; false on failure.
    bool AddFavorit(int bildId) const;

private:
    TArchiveModules m_;
};

// The information pages: details and description, statistics, counts.
class TInfoSource {
public:
    explicit TInfoSource(const TArchiveModules& m) : m_(m) {}
    void LoadDetails(int bildId, tinfos& info) const;
    // Stores the description in one transaction. Every step's result is
    // checked; on any failure everything is rolled back and false returned.
    // newAuthor tells whether a photographer was created.
    bool StoreDescription(int bildId, const TDescription& d, bool& newAuthor) const;
    TreeNode ImageStatistik(int bildId, const QString& titel) const;
    TreeNode DatabaseStatistik() const;
    std::vector<TreeNode> ImageKeywords(int bildId) const;
    int PictureCount() const;
    // The photographers, "alle Autoren" first (as the data layer lists them).
    QStringList Authors() const;

private:
    TArchiveModules m_;
};

} // namespace orv
