/*
 * Loads stored pictures and their descriptive data. A BILDER row supplies the ids that lead to the
 * image, information, comment and texture rows; image rows hold either encoded bytes, which
 * GraphicFromStream decodes, or a path to a file. Public operations run inside Protect, so a
 * failure is logged and turned into a fallback, also when one operation calls another. Single
 * reads share TSelect_ and close their ReadScope before calling a method that opens its own.
 * TOriginalBatch instead keeps a separate transaction and one query open across many originals.
 */
#include "imageread.h"

#include "dataimages.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "rowhelpers.h"
#include "storedthumbs.h"

#include <span>
#include <stdexcept>

namespace orv {

namespace {

// One integer column of the BILDER row; fallback when there is no such row.
int BilderColumn(fb::Transaction& tr, const char* column, int bildId, int missing, bool throwWhenMissing) {
    // The column name becomes part of the SQL text, so callers pass fixed literals only.
    fb::ReadScope rs(tr);
    fb::Query q(tr, QStringLiteral("SELECT %1 FROM BILDER WHERE ID = ?").arg(QLatin1String(column)));
    q.Bind(1, bildId);
    q.Execute();
    if (!q.Next()) {
        // Throwing makes the surrounding Protect log the missing picture; returning the fallback
        // keeps it silent. The callers get -1 either way.
        if (throwWhenMissing)
            throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
        return missing;
    }
    return q.Int(QString::fromLatin1(column));
}

// The original read, or the failure of a picture without one.
std::optional<TStoredOriginal> Found(std::optional<TStoredOriginal> stored, int bildId) {
    // Converts an empty result into an exception, so that Protect logs it instead of passing it on
    // unnoticed.
    if (!stored)
        throw std::runtime_error(
            QStringLiteral("Das Bild %1 oder sein gespeichertes Original gibt es nicht.").arg(bildId).toStdString());
    return stored;
}

} // namespace

TdataImageRead::TdataImageRead(Tdatahaupt& haupt) : TSelect_(haupt.Connection()) {}

int TdataImageRead::LoadOrgImageID(int bildId) {
    return Protect({err::kLoadOrgImageID, kLayerData, nullptr}, -1,
                   [&] { return BilderColumn(TSelect_, "OIMAGEID", bildId, -1, true); });
}

int TdataImageRead::LoadThumbImageID(int bildId) {
    return Protect({err::kLoadThumbImageID, kLayerData, nullptr}, -1,
                   [&] { return BilderColumn(TSelect_, "TIMAGEID", bildId, -1, true); });
}

// A missing picture is no failure here: the result is -1 without a log entry, unlike in the two id
// loaders above.
int TdataImageRead::LoadFormat(int bildId) {
    return Protect({err::kLoadFormat, kLayerData, nullptr}, -1,
                   [&] { return BilderColumn(TSelect_, "FORMAT", bildId, -1, false); });
}

std::optional<Bitmap24> TdataImageRead::GraphicFromStream(const QByteArray& bytes, const QString& prefix) {
    return Protect({err::kGraphicFromStream, kLayerData, nullptr}, std::optional<Bitmap24>{}, [&] {
        // The prefix stored with the bytes selects the decoder, not the bytes themselves. It is
        // lowered first, so upper and lower case are equal.
        const PictureFormat format = PictureFormatFromPrefix(prefix.toLower());
        if (format == PictureFormat::Unknown)
            throw EPictureError(QStringLiteral("Für das Präfix \"%1\" gibt es keinen Decoder.").arg(prefix).toStdString());
        Bitmap24 out;
        // The span only refers to the memory of bytes, so bytes must stay alive and unchanged
        // until decoding ends.
        DecodePicture(format,
                      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                    static_cast<std::size_t>(bytes.size())),
                      out);
        return std::optional<Bitmap24>(std::move(out));
    });
}

// Returns 0 or -1. A decoding failure is logged twice, first by GraphicFromStream with its own
// code and then here, because the empty result is turned into a new exception.
int TdataImageRead::LoadPicture(TOrvDIBImage& picture, int imageId) {
    return Protect({err::kLoadPicture, kLayerData, nullptr}, -1, [&] {
        const std::optional<TStoredPicture> stored = ReadStoredImage(TSelect_, imageId);
        if (!stored)
            throw std::runtime_error(
                QStringLiteral("Das gespeicherte Bild %1 gibt es nicht.").arg(imageId).toStdString());
        // A path takes precedence: when one is set, stored bytes are not looked at, and a file
        // that cannot be loaded is a failure rather than a reason to fall back on them.
        if (!stored->LinkPath.isEmpty()) {
            if (picture.LoadFromFile(stored->LinkPath) != 0)
                throw std::runtime_error(
                    QStringLiteral("Die Bilddatei %1 kann nicht geladen werden.").arg(stored->LinkPath).toStdString());
            return 0;
        }
        // A row with neither path nor bytes counts as success and leaves picture as it was.
        // Callers that reuse a picture object must clear it first, as LoadImageRecord does.
        if (stored->Bytes.isEmpty()) return 0;
        std::optional<Bitmap24> decoded = GraphicFromStream(stored->Bytes, stored->Prefix);
        if (!decoded)
            throw std::runtime_error(QStringLiteral("Das gespeicherte Bild %1 (%2) kann nicht dekodiert werden.")
                                         .arg(imageId)
                                         .arg(stored->Prefix)
                                         .toStdString());
        if (picture.AssignGraphic(*decoded) != 0)
            throw std::runtime_error(
                QStringLiteral("Das gespeicherte Bild %1 kann nicht übernommen werden.").arg(imageId).toStdString());
        return 0;
    });
}

// Delivers the stored form without decoding. An empty result means either a missing row, which is
// not logged, or a failed read, which is.
std::optional<TStoredPicture> TdataImageRead::ReadStoredPicture(int imageId) {
    return Protect({err::kLoadPicture, kLayerData, nullptr}, std::optional<TStoredPicture>{},
                   [&] { return ReadStoredImage(TSelect_, imageId); });
}

std::optional<TStoredOriginal> TdataImageRead::LoadFullPicture(int bildId) {
    return Protect({err::kLoadPicture, kLayerData, nullptr}, std::optional<TStoredOriginal>{}, [&] {
        return Found(ReadStoredOriginal(TSelect_, bildId), bildId);
    });
}

// Uses the database of TSelect_ but a transaction of its own, so the commits of single reads do
// not end it. That database must outlive the batch.
TdataImageRead::TOriginalBatch::TOriginalBatch(TdataImageRead& images)
    : tr_(images.TSelect_.Db(), fb::Access::ReadOnlyCommitted) {}

TdataImageRead::TOriginalBatch::~TOriginalBatch() {
    // The query works in tr_, so it is released before the transaction is committed.
    query_.reset();
    // A read-only transaction has nothing to lose when its commit fails.
    if (tr_.Active()) Silently(false, [&] {
        tr_.Commit();
        return true;
    });
}

std::optional<TStoredOriginal> TdataImageRead::TOriginalBatch::Load(int bildId, QByteArray reuse) {
    return Protect({err::kLoadPicture, kLayerData, nullptr}, std::optional<TStoredOriginal>{}, [&] {
        // The transaction starts with the first Load, not in the constructor, and starts again if
        // it has ended meanwhile. A query from the ended transaction is dropped first and created
        // anew below.
        if (!tr_.Active()) {
            query_.reset();
            tr_.Start();
        }
        // Created once and then used for every further picture, which saves preparing the same
        // statement each time.
        if (!query_) query_ = std::make_unique<fb::Query>(tr_, StoredOriginalSql());
        // The buffer in reuse is handed on by move, so the caller gives it up with the call,
        // whatever the result.
        return Found(ReadStoredOriginal(*query_, bildId, std::move(reuse)), bildId);
    });
}

// Returns 0, or the error code on failure. The record is filled from the BILDER row first, then
// from BILDINFO, and last with the preview if asked for.
int TdataImageRead::LoadImageRecord(orv_Image& record, int bildId, bool loadPreview) {
    return Protect({err::kLoadImageRecord, kLayerData, nullptr}, int(err::kLoadImageRecord), [&] {
        int o = 0, h = 0, t = 0, format = 0, bildInfo = 0;
        {
            // The inner block ends this ReadScope before LoadBildInfo and LoadPicture start their
            // own reads on the same transaction.
            fb::Transaction& tr = TSelect_;
            fb::ReadScope rs(tr);
            fb::Query q(tr, QStringLiteral(
                                "SELECT OIMAGEID, HIMAGEID, TIMAGEID, FORMAT, BILDINFOID FROM BILDER WHERE ID = ?"));
            q.Bind(1, bildId);
            q.Execute();
            if (!q.Next())
                throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
            o = q.Int(QStringLiteral("OIMAGEID"));
            h = q.Int(QStringLiteral("HIMAGEID"));
            t = q.Int(QStringLiteral("TIMAGEID"));
            format = q.Int(QStringLiteral("FORMAT"));
            bildInfo = q.Int(QStringLiteral("BILDINFOID"));
        }
        // The record is first changed here, after the row has been read, so a missing picture
        // leaves it untouched.
        record.ID = bildId;
        // Any of the three picture objects may be null. Clearing them keeps the pixels of a
        // previously loaded picture from staying under the new id.
        for (TOrvDIBImage* c : {record.Original, record.Vorschau, record.Thumb})
            if (c) c->Clear();
        // The State fields receive the ids of the stored images, so the original and thumbnail can
        // be loaded later without reading BILDER again.
        record.OrgState = o;
        record.VorschauState = h;
        record.ThumbState = t;
        record.Format = format;
        // LoadBildInfo handles its own failures and leaves info alone when no row is found, so
        // without this reset the values of the previous picture would remain.
        record.Info = tinfos{};
        LoadBildInfo(bildInfo, record.Info);
        // The result is not checked: the record still counts as loaded when its preview fails, and
        // the failure is logged by LoadPicture.
        if (record.Vorschau && loadPreview) LoadPicture(*record.Vorschau, h);
        return 0;
    });
}

// Runs in the caller's transaction and lets exceptions through. The joins are inner ones, so a row
// whose author, camera or maker is missing also gives false, with info unchanged. Favorit and
// Kommentar are not set here; LoadImageDetails adds them.
bool ReadBildInfo(fb::Transaction& tr, int bildInfoId, tinfos& info) {
    fb::Query q(tr, QStringLiteral(
                        "SELECT BILDINFO.*, AUTOR.AUTHOR, KAMERA.KAMERA, HERSTELLER.HERSTELLER "
                        "FROM BILDINFO JOIN AUTOR ON AUTOR.ID = BILDINFO.AUTHORID "
                        "JOIN KAMERA ON KAMERA.ID = BILDINFO.KAMERAID "
                        "JOIN HERSTELLER ON HERSTELLER.ID = BILDINFO.HERSTELLERID WHERE BILDINFO.ID = ?"));
    q.Bind(1, bildInfoId);
    q.Execute();
    if (!q.Next()) return false;
    auto i = [&](const char* c) { return q.Int(QString::fromLatin1(c)); };
    auto d = [&](const char* c) { return q.Double(QString::fromLatin1(c)); };
    // Width and height are kept in 16 bits, so 65535 is the largest value that survives the
    // conversion.
    info.Breite = static_cast<std::uint16_t>(i("BREITE"));
    info.Hoehe = static_cast<std::uint16_t>(i("HOEHE"));
    info.HDpi = i("HDPI");
    info.VDpi = i("VDPI");
    info.Bittiefe = i("BITTIEFE");
    info.Hersteller = q.Text(QStringLiteral("HERSTELLER"));
    info.Kamera = q.Text(QStringLiteral("KAMERA"));
    info.Blende = i("BLENDE");
    info.Abstand = d("ABSTAND");
    info.Blitz = i("BLITZ");
    info.Brennweite = i("BRENNWEITE");
    info.BZeit = d("BZEIT");
    info.Messmodus = i("MESSMODUS");
    info.Titel = q.Text(QStringLiteral("TITEL"));
    info.Autor = q.Text(QStringLiteral("AUTHOR"));
    info.WhitePoint = d("WHITEPOINT");
    info.Exposureprogram = i("EXPOSUREPROGRAM");
    info.Isospeed = i("ISOSPEED");
    info.Lightsource = i("LIGHTSOURCE");
    info.Flashenergy = d("FLASHENERGY");
    info.Qualitaet = i("QUALITAET");
    info.Status = i("STATUS");
    return true;
}

void TdataImageRead::LoadBildInfo(int bildInfoId, tinfos& info) {
    ProtectVoid({err::kLoadBildInfo, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        // The result is dropped: a missing row is not logged and leaves info as the caller passed
        // it.
        ReadBildInfo(tr, bildInfoId, info);
    });
}

// Fills info without resetting it, so fields for which nothing is found keep the caller's values.
// A missing picture is logged before anything is changed.
void TdataImageRead::LoadImageDetails(int bildId, tinfos& info) {
    ProtectVoid({err::kLoadImageDetails, kLayerData, nullptr}, [&] {
        int bildInfo = 0, kommentar = 0;
        {
            fb::Transaction& tr = TSelect_;
            fb::ReadScope rs(tr);
            fb::Query q(tr, QStringLiteral("SELECT BILDINFOID, KOMMENTARID FROM BILDER WHERE ID = ?"));
            q.Bind(1, bildId);
            q.Execute();
            if (!q.Next())
                throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
            bildInfo = q.Int(QStringLiteral("BILDINFOID"));
            kommentar = q.Int(QStringLiteral("KOMMENTARID"));
        }
        // Both calls handle their own failures, so a problem with one part still lets the others
        // be read. They come before the ReadScope below because each opens its own on TSelect_.
        LoadBildInfo(bildInfo, info);
        info.Favorit = IsFavorit(bildId);
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral("SELECT TEXT FROM KOMMENTARE WHERE ID = ?"));
        q.Bind(1, kommentar);
        q.Execute();
        // A picture without a comment row is normal; Kommentar then keeps its earlier value.
        if (q.Next()) info.Kommentar = q.Text(QStringLiteral("TEXT"));
    });
}

bool TdataImageRead::IsFavorit(int bildId) {
    // A failed read also gives false, so only true is a definite answer.
    return Protect({err::kIsFavorit, kLayerData, nullptr}, false, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral("SELECT ID FROM FAVORIT WHERE BILDID = ?"));
        q.Bind(1, bildId);
        q.Execute();
        return q.Next();
    });
}

int TdataImageRead::ReadTextureVector(int bildId, TTextureVector& vector) {
    return Protect({err::kReadTextureVector, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral("SELECT TEXTUR.* FROM BILDER JOIN TEXTUR ON TEXTUR.ID = BILDER.TEXTURID "
                                       "WHERE BILDER.ID = ?"));
        q.Bind(1, bildId);
        q.Execute();
        // Columns are numbered from 1 and the vector from 0, so column 1 goes to vector[0] and
        // column 32 to vector[31]. A picture without a texture row also returns 0 and leaves the
        // vector unchanged, so a caller that needs to notice this must preset it.
        if (q.Next())
            for (int k = 1; k <= 32; ++k) vector[k - 1] = q.Int(rows::TexColumn(k));
        return 0;
    });
}

} // namespace orv
