#pragma once
// TdataImageStore: storing a picture with all its rows (original, preview,
// thumbnail, picture information, capture time, texture vector, date-tree
// nodes, the BILDER row). Every operation catches its own failures (logged
// with its code, layer 1) and returns the fallback named at its declaration.
//
// TInsert: AddImageToDB and AddImageLinkToDB run in their own write
// transaction (committed, or rolled back on failure). The steps (AddOrgImage
// ... AddTagNode) run in TInsert as the caller started it; the caller commits
// or rolls back.
//
// Stored pictures (IMAGES rows): ART 0 holds a three-letter prefix, "|" and
// the picture bytes ("jpe|" for Foto.JPEG, "jpg|" for every preview and
// thumbnail; StoredPicturePrefix); ART 1 holds only the file path, in PFAD up
// to 254 characters, longer paths in BILD with PFAD empty.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"
#include "processing/texture.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace orv {

class Tdatahaupt;
class TOrvDIBImage;

// Longest path that PFAD holds; a longer one goes to BILD.
inline constexpr int kMaxPfadLength = 254;

class TdataImageStore {
public:
    explicit TdataImageStore(Tdatahaupt& haupt);

    fb::Transaction& TInsert() { return TInsert_; }

    // Stores the picture in one TInsert transaction: original (the file's
    // bytes, or for the link variant its path only), preview and thumbnail
    // (separate JPEG rows unless the state is -1500 or -2000, when the
    // original serves), picture information, capture time, texture vector of
    // record.Original, year/month/day nodes, and the BILDER row. 0 = stored.
    // Any failing step rolls back everything and gives -1 (nothing is left
    // behind); only a texture that cannot be computed (empty picture, no
    // pixel pairs) is not a failure: the picture is stored with TEXTURID null.
    // On success record.ID is the new BILDER.ID. Codes 1027 / 1028.
    int AddImageToDB(orv_Image& record);
    int AddImageLinkToDB(orv_Image& record);

    // What a caller may already have worked out of the picture, so that
    // storing neither reads the file a second time nor recomputes the
    // texture vector. The same rows are stored as without it.
    struct TPrepared {
        // The original's BILD value: StoredPicturePrefix(record.Pfad) and the
        // file's bytes in one buffer. Empty: the file is read here.
        QByteArray Original;
        // The texture vector of record.Original; none: computed here.
        std::optional<TTextureVector> Textur;
        // The content hash of the original (ContentHash of the file's
        // bytes), stored in its IMAGES row; empty: left to be computed later.
        QString Inhalt;
    };
    int AddImageToDB(orv_Image& record, const TPrepared& prepared);
    int AddImageLinkToDB(orv_Image& record, const TPrepared& prepared);

    // The steps, each in the caller's TInsert. They log with their code and
    // return -1 on failure; reason (when given) then holds the failure's
    // message, for callers that show it.
    int AddOrgImage(const QString& path);                          // IMAGES.ID; 1055
    int AddOrgImageBytes(const QByteArray& bild, QString* reason = nullptr); // the same from prefix and bytes; 1055
    int AddOrgImageLink(const QString& path, QString* reason = nullptr);     // IMAGES.ID; 1029
    int AddJpegImage(const TOrvDIBImage& picture);                 // IMAGES.ID; 1027
    int AddBildInfo(const tinfos& info, QString* reason = nullptr);          // BILDINFO.ID; 1030
    int AddTimeStamp(const QDateTime& zeit);                       // ZEITEN.ID; 1031
    int AddTextur(const TOrvDIBImage& original);                   // TEXTUR.ID; 1032 (-1 also for an empty picture)
    int AddTextur(const TTextureVector& vector, QString* reason = nullptr); // the same from the computed vector; 1032
    int AddJahrNode(const QDateTime& zeit, QString* reason = nullptr);                 // ZTREE.ID; 1033
    int AddMonatNode(int jahrId, const QDateTime& zeit, QString* reason = nullptr);    // ZTREE.ID; 1034
    int AddTagNode(int monatId, const QDateTime& zeit, QString* reason = nullptr);     // ZTREE.ID; 1036

private:
    int AddImage(orv_Image& record, bool link, const TPrepared* prepared);
    fb::Transaction TInsert_;
};

} // namespace orv
