/*
 * Reads stored pictures from the archive without decoding them, and decodes them in a separate
 * step that needs no connection. The page, single image and original queries all pass their rows
 * through one helper, which fills either the bytes with their prefix or the path of a referenced
 * file. The decoder then follows the same split: a path goes to the file decoder, bytes go to the
 * decoder their prefix selects.
 */
#include "storedthumbs.h"

#include "app/filenames.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"

#include <QHash>

namespace orv {

namespace {
// Bytes or file reference of an IMAGES row (BILD, ART, PFAD); the bytes are
// read into reuse's memory where it is large enough.
void TakeStoredRow(fb::Query& q, TStoredPicture& t, QByteArray reuse = {}) {
    QByteArray bild = std::move(reuse);
    // A row with ART 0 holds the picture in BILD; with any other ART it is a reference, and BILD
    // serves as the path only when PFAD is empty.
    q.BytesInto(QStringLiteral("BILD"), bild);
    if (q.Int(QStringLiteral("ART")) != 0) {
        const QString pfad = q.Text(QStringLiteral("PFAD"));
        t.LinkPath = pfad.isEmpty() ? QString::fromUtf8(bild) : pfad;
    } else {
        // The prefix is copied out before the bytes are moved and cut. Four bytes go, three
        // letters and the one after them, so a value of 100 bytes leaves 96 for the decoder.
        t.Prefix = QString::fromUtf8(bild.left(3));
        // Dropping the prefix from the front moves no bytes.
        t.Bytes = std::move(bild);
        t.Bytes.remove(0, 4);
    }
}
} // namespace

std::vector<TStoredPicture> ReadStoredThumbs(fb::Transaction& tr, const std::vector<int>& bildIds, TCellPicture kind) {
    std::vector<TStoredPicture> out;
    // Without ids the statement would end in "IN ()", which is not valid SQL.
    if (bildIds.empty()) return out;
    QStringList marks;
    // One mark for each id: three ids give "?,?,?", bound below as parameters 1 to 3.
    for (std::size_t i = 0; i < bildIds.size(); ++i) marks << QStringLiteral("?");
    fb::ReadScope rs(tr);
    const QString column = kind == TCellPicture::Preview ? QStringLiteral("HIMAGEID") : QStringLiteral("TIMAGEID");
    fb::Query q(tr, QStringLiteral("SELECT B.ID, B.FORMAT, I.BILD, I.ART, I.PFAD FROM BILDER B JOIN IMAGES I ON I.ID = "
                                   "B.%1 WHERE B.ID IN (%2)")
                        .arg(column, marks.join(QLatin1Char(','))));
    for (std::size_t i = 0; i < bildIds.size(); ++i) q.Bind(static_cast<int>(i) + 1, bildIds[i]);
    q.Execute();
    // The statement has no ORDER BY, so rows are gathered by id first and then put out in the
    // order of bildIds.
    QHash<int, TStoredPicture> found;
    while (q.Next()) {
        TStoredPicture t;
        t.BildID = q.Int(QStringLiteral("ID"));
        t.Format = q.Int(QStringLiteral("FORMAT"));
        TakeStoredRow(q, t);
        found.insert(t.BildID, std::move(t));
    }
    for (int id : bildIds) {
        auto it = found.find(id);
        if (it != found.end()) out.push_back(std::move(it.value()));
    }
    return out;
}

std::optional<TStoredPicture> ReadStoredImage(fb::Transaction& tr, int imageId) {
    fb::ReadScope rs(tr);
    fb::Query q(tr, QStringLiteral("SELECT BILD, ART, PFAD FROM IMAGES WHERE ID = ?"));
    q.Bind(1, imageId);
    q.Execute();
    if (!q.Next()) return std::nullopt;
    TStoredPicture t;
    TakeStoredRow(q, t);
    return t;
}

QString StoredOriginalSql() {
    return QStringLiteral("SELECT B.FORMAT, I.BILD, I.ART, I.PFAD FROM BILDER B JOIN IMAGES I ON I.ID = B.OIMAGEID "
                          "WHERE B.ID = ?");
}

std::optional<TStoredOriginal> ReadStoredOriginal(fb::Transaction& tr, int bildId) {
    fb::ReadScope rs(tr);
    fb::Query q(tr, StoredOriginalSql());
    return ReadStoredOriginal(q, bildId);
}

std::optional<TStoredOriginal> ReadStoredOriginal(fb::Query& q, int bildId, QByteArray reuse) {
    q.Bind(1, bildId);
    q.Execute();
    if (!q.Next()) return std::nullopt;
    TStoredOriginal t;
    t.Picture.BildID = bildId;
    // The display format goes into the outer struct; Picture.Format keeps its 0.
    t.Format = q.Int(QStringLiteral("FORMAT"));
    TakeStoredRow(q, t.Picture, std::move(reuse));
    return t;
}

Bitmap24 DecodeStoredPicture(const TStoredPicture& stored, int fitLongSide, TPictureHeader* full,
                             const TDecodedRows* rows) {
    // The file of a reference is read and decoded so that a failure is
    // thrown, not logged here: the error log belongs to the window's thread.
    if (!stored.LinkPath.isEmpty()) return DecodePictureFile(stored.LinkPath, fitLongSide, full, rows);
    Bitmap24 out;
    // Cleared before the early return, so that an empty row does not leave the caller with the
    // header of an earlier picture.
    if (full) *full = {};
    if (stored.Bytes.isEmpty()) return out;
    const PictureFormat format = PictureFormatFromPrefix(stored.Prefix.toLower());
    if (format == PictureFormat::Unknown)
        throw EPictureError(
            QStringLiteral("Für das Präfix \"%1\" gibt es keinen Decoder.").arg(stored.Prefix).toStdString());
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(stored.Bytes.constData()),
                                              static_cast<std::size_t>(stored.Bytes.size()));
    // The decoder takes a header by reference, so this one stands in when the caller wants none.
    TPictureHeader size;
    DecodePictureToFit(format, bytes, fitLongSide, out, full ? *full : size, rows);
    return out;
}

} // namespace orv
