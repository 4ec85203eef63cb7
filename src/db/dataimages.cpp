#include "dataimages.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/options.h"
#include "datahaupt.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"

#include <QFile>
#include <QFileInfo>
#include <limits>
#include <span>
#include <stdexcept>

namespace orv {

namespace {

// A step of AddImageToDB reported -1 (it has logged its own reason).
[[noreturn]] void StepFailed(const char* step) {
    throw std::runtime_error(std::string("Der Schritt ") + step +
                             " ist fehlgeschlagen; das Bild wird nicht gespeichert.");
}

int Checked(int id, const char* step) {
    if (id < 0) StepFailed(step);
    return id;
}

int NewId(fb::Transaction& tr, const char* generator) {
    return static_cast<int>(fb::GenId(tr, QString::fromLatin1(generator)));
}

QByteArray ReadWholeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                                     .arg(path, f.errorString())
                                     .toStdString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                                     .arg(path, f.errorString())
                                     .toStdString());
    return bytes;
}

// ZEITEN.ZEIT: the capture time in units of 2 seconds from 30.12.1899 00:00,
// truncated towards zero. Computed in whole seconds so that no rounding of a
// fractional day count can move a value by one unit. A missing time or one
// beyond the 32-bit range (after early February 2036) would store a wrong
// date, so both are failures.
int ZeitValue(const QDateTime& zeit) {
    if (!zeit.isValid()) throw std::runtime_error("Das Bild hat keine gültige Aufnahmezeit.");
    const qint64 days = QDate(1899, 12, 30).daysTo(zeit.date());
    const qint64 seconds = days * 86400 + zeit.time().msecsSinceStartOfDay() / 1000;
    const qint64 value = seconds / 2;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        throw std::runtime_error(QStringLiteral("Die Aufnahmezeit %1 liegt außerhalb des speicherbaren Bereichs.")
                                     .arg(zeit.toString(Qt::ISODate))
                                     .toStdString());
    return static_cast<int>(value);
}

// dd.MM.yyyy of the capture date; the node names are its last 4 characters
// (year), its last 7 (month) or all of it (day).
QString DateText(const QDateTime& zeit) {
    if (!zeit.isValid()) throw std::runtime_error("Das Bild hat keine gültige Aufnahmezeit.");
    return zeit.date().toString(QStringLiteral("dd.MM.yyyy"));
}

// Looks the name up in ZTREE and returns its ID, or inserts the node.
int DateNode(fb::Transaction& tr, const QString& name, int parent) {
    fb::Query find(tr, QStringLiteral("SELECT ID FROM ZTREE WHERE NAME = ?"));
    find.Bind(1, name);
    find.Execute();
    if (find.Next()) return find.Int(QStringLiteral("ID"));
    fb::Query ins(tr, QStringLiteral("INSERT INTO ZTREE (NAME, PARENDID) VALUES (?, ?)"));
    ins.Bind(1, name).Bind(2, parent);
    ins.Execute();
    return NewId(tr, "GEN_ZTREE");
}

// ID of the look-up row with exactly that text; inserted when missing.
// inserted tells whether a new row was made.
int LookupId(fb::Transaction& tr, const char* table, const char* column, const char* generator,
             const QString& text, bool* inserted = nullptr) {
    const QString t = QString::fromLatin1(table), c = QString::fromLatin1(column);
    fb::Query find(tr, QStringLiteral("SELECT ID FROM %1 WHERE %2 = ?").arg(t, c));
    find.Bind(1, text);
    find.Execute();
    if (find.Next()) {
        if (inserted) *inserted = false;
        return find.Int(QStringLiteral("ID"));
    }
    fb::Query ins(tr, QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(t, c));
    ins.Bind(1, text);
    ins.Execute();
    if (inserted) *inserted = true;
    return NewId(tr, generator);
}

int InsertImageRow(fb::Transaction& tr, const QByteArray& bild) {
    fb::Query ins(tr, QStringLiteral("INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (?, 0, NULL)"));
    ins.BindBytes(1, bild);
    ins.Execute();
    return NewId(tr, "GEN_IMAGES");
}

// BILDINFOID of the picture in the given transaction; throws when there is no
// such picture.
int BildInfoIdOf(fb::Transaction& tr, int bildId) {
    fb::Query q(tr, QStringLiteral("SELECT BILDINFOID FROM BILDER WHERE ID = ?"));
    q.Bind(1, bildId);
    q.Execute();
    if (!q.Next() || q.IsNull(QStringLiteral("BILDINFOID")))
        throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
    return q.Int(QStringLiteral("BILDINFOID"));
}

// A texture vector needs at least one pair of horizontal neighbours.
bool HasTexture(const TOrvDIBImage* picture) {
    return picture && picture->Width() >= 2 && picture->Height() >= 1;
}

} // namespace

Tdataimages::Tdataimages(Tdatahaupt& haupt) {
    fb::Database& db = haupt.Connection();
    TSelect_ = std::make_unique<fb::Transaction>(db);
    TInsert_ = std::make_unique<fb::Transaction>(db);
    TransImages_ = std::make_unique<fb::Transaction>(db);
    TransImages1_ = std::make_unique<fb::Transaction>(db);
}

Tdataimages::~Tdataimages() = default;

fb::Transaction& Tdataimages::Select() {
    if (!TSelect_) throw fb::DbError(QStringLiteral("TSelect ist an keine Verbindung gebunden."));
    return *TSelect_;
}

fb::Transaction& Tdataimages::Insert() {
    if (!TInsert_) throw fb::DbError(QStringLiteral("TInsert ist an keine Verbindung gebunden."));
    return *TInsert_;
}

// ---- Storing -------------------------------------------------------------------

int Tdataimages::AddImageToDB(orv_Image& record) { return AddImage(record, false, nullptr); }

int Tdataimages::AddImageLinkToDB(orv_Image& record) { return AddImage(record, true, nullptr); }

int Tdataimages::AddImageToDB(orv_Image& record, const TPrepared& prepared) {
    return AddImage(record, false, &prepared);
}

int Tdataimages::AddImageLinkToDB(orv_Image& record, const TPrepared& prepared) {
    return AddImage(record, true, &prepared);
}

int Tdataimages::AddImage(orv_Image& record, bool link, const TPrepared* prepared) {
    const FailureSite site{link ? err::kAddImageLinkToDB : err::kAddImageToDB, kLayerData, nullptr};
    return Protect(site, -1, [&] {
        fb::Transaction& tr = Insert();
        fb::WriteScope ws(tr); // rolled back unless every step went through
        const bool haveBytes = prepared && !prepared->Original.isEmpty();
        const int o = link        ? Checked(AddOrgImageLink(record.Pfad), "AddOrgImageLink")
                      : haveBytes ? Checked(AddOrgImageBytes(prepared->Original), "AddOrgImage")
                                  : Checked(AddOrgImage(record.Pfad), "AddOrgImage");
        auto separate = [](int state) { return state != kStateOwnPicture && state != kStateNotMade; };
        auto jpeg = [&](const TOrvDIBImage* picture, const char* what) {
            if (!picture) throw std::runtime_error(std::string("Das Bild hat keinen Container für ") + what + ".");
            return Checked(AddJpegImage(*picture), "AddJpegImage");
        };
        const int h = separate(record.VorschauState) ? jpeg(record.Vorschau, "die Vorschau") : o;
        const int t = separate(record.ThumbState) ? jpeg(record.Thumb, "das Thumbnail") : o;
        const int b = Checked(AddBildInfo(record.Info), "AddBildInfo");
        const int z = Checked(AddTimeStamp(record.Zeit), "AddTimeStamp");
        // A picture that could not be decoded (or is one pixel wide) has no
        // texture vector; it is stored without one and the similarity search
        // compares it as all zeros.
        int x = -1;
        if (HasTexture(record.Original))
            x = Checked(prepared && prepared->Textur ? AddTextur(*prepared->Textur) : AddTextur(*record.Original),
                        "AddTextur");
        const int j = Checked(AddJahrNode(record.Zeit), "AddJahrNode");
        const int m = Checked(AddMonatNode(j, record.Zeit), "AddMonatNode");
        const int d = Checked(AddTagNode(m, record.Zeit), "AddTagNode");

        fb::Query ins(tr, QStringLiteral(
                              "INSERT INTO BILDER (OIMAGEID, HIMAGEID, TIMAGEID, RUBRIKID, BILDINFOID, TIMEID, "
                              "BACKUP, JAHRID, MONATID, TAGID, TEXTURID) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)"));
        ins.Bind(1, o).Bind(2, h).Bind(3, t).Bind(4, record.RubrikID).Bind(5, b).Bind(6, z);
        ins.Bind(7, j).Bind(8, m).Bind(9, d);
        if (x >= 0)
            ins.Bind(10, x);
        else
            ins.BindNull(10);
        ins.Execute();
        const int id = NewId(tr, "GEN_BILDER");
        ws.Commit();
        record.ID = id;
        return 0;
    });
}

int Tdataimages::AddOrgImage(const QString& path) {
    return Protect({err::kAddOrgImage, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        const QByteArray bytes = ReadWholeFile(path);
        return InsertImageRow(tr, StoredPicturePrefix(path) + bytes);
    });
}

int Tdataimages::AddOrgImageBytes(const QByteArray& bild) {
    return Protect({err::kAddOrgImage, kLayerData, nullptr}, -1, [&] { return InsertImageRow(Insert(), bild); });
}

int Tdataimages::AddOrgImageLink(const QString& path) {
    return Protect({err::kAddOrgImageLink, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        if (path.size() <= kMaxPfadLength) {
            fb::Query ins(tr, QStringLiteral("INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (NULL, 1, ?)"));
            ins.Bind(1, path);
            ins.Execute();
        } else {
            fb::Query ins(tr, QStringLiteral("INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (?, 1, '')"));
            ins.BindBytes(1, path.toUtf8());
            ins.Execute();
        }
        return NewId(tr, "GEN_IMAGES");
    });
}

int Tdataimages::AddJpegImage(const TOrvDIBImage& picture) {
    return Protect({err::kAddJpegImage, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        const QByteArray jpeg = EncodeJpeg(picture.Picture, Optionen().JpegQualitaet);
        return InsertImageRow(tr, QByteArrayLiteral("jpg|") + jpeg);
    });
}

int Tdataimages::AddBildInfo(const tinfos& info) {
    return Protect({err::kAddBildInfo, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        const int autor = LookupId(tr, "AUTOR", "AUTHOR", "GEN_AUTOR", info.Autor);
        const int hersteller = LookupId(tr, "HERSTELLER", "HERSTELLER", "GEN_HERSTELLER", info.Hersteller);
        const int kamera = LookupId(tr, "KAMERA", "KAMERA", "GEN_KAMERA", info.Kamera);
        fb::Query ins(tr, QStringLiteral(
                              "INSERT INTO BILDINFO (BREITE, HOEHE, TITEL, HDPI, VDPI, BITTIEFE, BLENDE, ABSTAND, "
                              "BLITZ, BRENNWEITE, BZEIT, MESSMODUS, WHITEPOINT, EXPOSUREPROGRAM, ISOSPEED, "
                              "LIGHTSOURCE, FLASHENERGY, AUTHORID, HERSTELLERID, KAMERAID, QUALITAET, STATUS) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        ins.Bind(1, int(info.Breite)).Bind(2, int(info.Hoehe)).Bind(3, info.Titel);
        ins.Bind(4, info.HDpi).Bind(5, info.VDpi).Bind(6, info.Bittiefe).Bind(7, info.Blende);
        ins.Bind(8, info.Abstand).Bind(9, info.Blitz).Bind(10, info.Brennweite).Bind(11, info.BZeit);
        ins.Bind(12, info.Messmodus).Bind(13, info.WhitePoint).Bind(14, info.Exposureprogram);
        ins.Bind(15, info.Isospeed).Bind(16, info.Lightsource).Bind(17, info.Flashenergy);
        ins.Bind(18, autor).Bind(19, hersteller).Bind(20, kamera);
        ins.Bind(21, info.Qualitaet).Bind(22, info.Status);
        ins.Execute();
        return NewId(tr, "GEN_BILDINFO");
    });
}

int Tdataimages::AddTimeStamp(const QDateTime& zeit) {
    return Protect({err::kAddTimeStamp, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        fb::Query ins(tr, QStringLiteral("INSERT INTO ZEITEN (ZEIT) VALUES (?)"));
        ins.Bind(1, ZeitValue(zeit));
        ins.Execute();
        return NewId(tr, "GEN_TIME");
    });
}

int Tdataimages::AddJahrNode(const QDateTime& zeit) {
    return Protect({err::kAddJahrNode, kLayerData, nullptr}, -1,
                   [&] { return DateNode(Insert(), DateText(zeit).right(4), 0); });
}

int Tdataimages::AddMonatNode(int jahrId, const QDateTime& zeit) {
    return Protect({err::kAddMonatNode, kLayerData, nullptr}, -1,
                   [&] { return DateNode(Insert(), DateText(zeit).right(7), jahrId); });
}

int Tdataimages::AddTagNode(int monatId, const QDateTime& zeit) {
    return Protect({err::kAddTagNode, kLayerData, nullptr}, -1,
                   [&] { return DateNode(Insert(), DateText(zeit), monatId); });
}

// ---- Loading -------------------------------------------------------------------

namespace {

// One integer column of the BILDER row; fallback when there is no such row.
int BilderColumn(fb::Transaction& tr, const char* column, int bildId, int missing, bool throwWhenMissing) {
    fb::ReadScope rs(tr);
    fb::Query q(tr, QStringLiteral("SELECT %1 FROM BILDER WHERE ID = ?").arg(QLatin1String(column)));
    q.Bind(1, bildId);
    q.Execute();
    if (!q.Next()) {
        if (throwWhenMissing)
            throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
        return missing;
    }
    return q.Int(QString::fromLatin1(column));
}

} // namespace

int Tdataimages::LoadOrgImageID(int bildId) {
    return Protect({err::kLoadOrgImageID, kLayerData, nullptr}, -1,
                   [&] { return BilderColumn(Select(), "OIMAGEID", bildId, -1, true); });
}

int Tdataimages::LoadThumbImageID(int bildId) {
    return Protect({err::kLoadThumbImageID, kLayerData, nullptr}, -1,
                   [&] { return BilderColumn(Select(), "TIMAGEID", bildId, -1, true); });
}

int Tdataimages::LoadFormat(int bildId) {
    return Protect({err::kLoadFormat, kLayerData, nullptr}, -1,
                   [&] { return BilderColumn(Select(), "FORMAT", bildId, -1, false); });
}

std::optional<Bitmap24> Tdataimages::GraphicFromStream(const QByteArray& bytes, const QString& prefix) {
    return Protect({err::kGraphicFromStream, kLayerData, nullptr}, std::optional<Bitmap24>{}, [&] {
        const PictureFormat format = PictureFormatFromPrefix(prefix.toLower());
        if (format == PictureFormat::Unknown)
            throw EPictureError(QStringLiteral("Für das Präfix \"%1\" gibt es keinen Decoder.").arg(prefix).toStdString());
        Bitmap24 out;
        DecodePicture(format,
                      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                    static_cast<std::size_t>(bytes.size())),
                      out);
        return std::optional<Bitmap24>(std::move(out));
    });
}

int Tdataimages::LoadPicture(TOrvDIBImage& picture, int imageId) {
    return Protect({err::kLoadPicture, kLayerData, nullptr}, -1, [&] {
        QByteArray bild;
        QString pfad;
        int art = 0;
        {
            fb::Transaction& tr = Select();
            fb::ReadScope rs(tr);
            fb::Query q(tr, QStringLiteral("SELECT BILD, ART, PFAD FROM IMAGES WHERE ID = ?"));
            q.Bind(1, imageId);
            q.Execute();
            if (!q.Next())
                throw std::runtime_error(
                    QStringLiteral("Das gespeicherte Bild %1 gibt es nicht.").arg(imageId).toStdString());
            bild = q.Bytes(QStringLiteral("BILD"));
            art = q.Int(QStringLiteral("ART"));
            pfad = q.Text(QStringLiteral("PFAD"));
        }
        if (art != 0) {
            const QString file = pfad.isEmpty() ? QString::fromUtf8(bild) : pfad;
            if (picture.LoadFromFile(file) != 0)
                throw std::runtime_error(
                    QStringLiteral("Die Bilddatei %1 kann nicht geladen werden.").arg(file).toStdString());
            return 0;
        }
        const QString prefix = QString::fromUtf8(bild.left(3));
        const QByteArray bytes = bild.mid(4);
        if (bytes.isEmpty()) return 0;
        std::optional<Bitmap24> decoded = GraphicFromStream(bytes, prefix);
        if (!decoded)
            throw std::runtime_error(QStringLiteral("Das gespeicherte Bild %1 (%2) kann nicht dekodiert werden.")
                                         .arg(imageId)
                                         .arg(prefix)
                                         .toStdString());
        if (picture.AssignGraphic(*decoded) != 0)
            throw std::runtime_error(
                QStringLiteral("Das gespeicherte Bild %1 kann nicht übernommen werden.").arg(imageId).toStdString());
        return 0;
    });
}

int Tdataimages::LoadImageRecord(orv_Image& record, int bildId) {
    return Protect({err::kLoadImageRecord, kLayerData, nullptr}, int(err::kLoadImageRecord), [&] {
        int o = 0, h = 0, t = 0, format = 0, bildInfo = 0;
        {
            fb::Transaction& tr = Select();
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
        record.ID = bildId;
        for (TOrvDIBImage* c : {record.Original, record.Vorschau, record.Thumb})
            if (c) c->Clear();
        record.OrgState = o;
        record.VorschauState = h;
        record.ThumbState = t;
        record.Format = format;
        record.Info = tinfos{};
        LoadBildInfo(bildInfo, record.Info);
        if (record.Vorschau) LoadPicture(*record.Vorschau, h);
        return 0;
    });
}

void Tdataimages::LoadBildInfo(int bildInfoId, tinfos& info) {
    ProtectVoid({err::kLoadBildInfo, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = Select();
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral(
                            "SELECT BILDINFO.*, AUTOR.AUTHOR, KAMERA.KAMERA, HERSTELLER.HERSTELLER "
                            "FROM BILDINFO JOIN AUTOR ON AUTOR.ID = BILDINFO.AUTHORID "
                            "JOIN KAMERA ON KAMERA.ID = BILDINFO.KAMERAID "
                            "JOIN HERSTELLER ON HERSTELLER.ID = BILDINFO.HERSTELLERID WHERE BILDINFO.ID = ?"));
        q.Bind(1, bildInfoId);
        q.Execute();
        if (!q.Next()) return;
        auto i = [&](const char* c) { return q.Int(QString::fromLatin1(c)); };
        auto d = [&](const char* c) { return q.Double(QString::fromLatin1(c)); };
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
    });
}

void Tdataimages::LoadImageDetails(int bildId, tinfos& info) {
    ProtectVoid({err::kLoadImageDetails, kLayerData, nullptr}, [&] {
        int bildInfo = 0, kommentar = 0;
        {
            fb::Transaction& tr = Select();
            fb::ReadScope rs(tr);
            fb::Query q(tr, QStringLiteral("SELECT BILDINFOID, KOMMENTARID FROM BILDER WHERE ID = ?"));
            q.Bind(1, bildId);
            q.Execute();
            if (!q.Next())
                throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
            bildInfo = q.Int(QStringLiteral("BILDINFOID"));
            kommentar = q.Int(QStringLiteral("KOMMENTARID"));
        }
        LoadBildInfo(bildInfo, info);
        info.Favorit = IsFavorit(bildId);
        fb::Transaction& tr = Select();
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral("SELECT TEXT FROM KOMMENTARE WHERE ID = ?"));
        q.Bind(1, kommentar);
        q.Execute();
        if (q.Next()) info.Kommentar = q.Text(QStringLiteral("TEXT"));
    });
}

bool Tdataimages::IsFavorit(int bildId) {
    return Protect({err::kIsFavorit, kLayerData, nullptr}, false, [&] {
        fb::Transaction& tr = Select();
        fb::ReadScope rs(tr);
        fb::Query q(tr, QStringLiteral("SELECT ID FROM FAVORIT WHERE BILDID = ?"));
        q.Bind(1, bildId);
        q.Execute();
        return q.Next();
    });
}

// ---- Changing (caller's TInsert unless noted) ------------------------------------

int Tdataimages::UpdateTitel(const QString& titel, int bildId) {
    return Protect({err::kUpdateTitel, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        const int bildInfo = BildInfoIdOf(tr, bildId);
        fb::Query q(tr, QStringLiteral("UPDATE BILDINFO SET TITEL = ? WHERE ID = ?"));
        q.Bind(1, titel).Bind(2, bildInfo);
        q.Execute();
        return 0;
    });
}

int Tdataimages::UpdateAutor(const QString& autor, int bildId) {
    return Protect({err::kUpdateAutor, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        bool inserted = false;
        const int autorId = LookupId(tr, "AUTOR", "AUTHOR", "GEN_AUTOR", autor, &inserted);
        fb::Query q(tr, QStringLiteral(
                            "UPDATE BILDINFO SET AUTHORID = ? WHERE ID = (SELECT BILDINFOID FROM BILDER WHERE ID = ?)"));
        q.Bind(1, autorId).Bind(2, bildId);
        q.Execute();
        return inserted ? 1 : -1;
    });
}

int Tdataimages::UpdateKommentar(const QString& kommentar, int bildId) {
    return Protect({err::kUpdateKommentar, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        int kommentarId = 0;
        {
            fb::Query q(tr, QStringLiteral("SELECT KOMMENTARID FROM BILDER WHERE ID = ?"));
            q.Bind(1, bildId);
            q.Execute();
            // Without the picture a new comment row would belong to nothing.
            if (!q.Next())
                throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
            kommentarId = q.Int(QStringLiteral("KOMMENTARID"));
        }
        if (kommentarId == 0) {
            fb::Query ins(tr, QStringLiteral("INSERT INTO KOMMENTARE (TEXT) VALUES (?)"));
            ins.Bind(1, kommentar);
            ins.Execute();
            const int id = NewId(tr, "GEN_KOMMENTARE");
            fb::Query upd(tr, QStringLiteral("UPDATE BILDER SET KOMMENTARID = ? WHERE ID = ?"));
            upd.Bind(1, id).Bind(2, bildId);
            upd.Execute();
        } else {
            fb::Query upd(tr, QStringLiteral("UPDATE KOMMENTARE SET TEXT = ? WHERE ID = ?"));
            upd.Bind(1, kommentar).Bind(2, kommentarId);
            upd.Execute();
        }
        return 0;
    });
}

int Tdataimages::UpdateQualitaet(int qualitaet, int bildId) {
    return Protect({err::kUpdateQualitaet, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        const int bildInfo = BildInfoIdOf(tr, bildId);
        fb::Query q(tr, QStringLiteral("UPDATE BILDINFO SET QUALITAET = ? WHERE ID = ?"));
        q.Bind(1, qualitaet).Bind(2, bildInfo);
        q.Execute();
        return 1;
    });
}

int Tdataimages::UpdateStatus(bool unbearbeitet, int bildId) {
    return Protect({err::kUpdateStatus, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        const int bildInfo = BildInfoIdOf(tr, bildId);
        fb::Query q(tr, QStringLiteral("UPDATE BILDINFO SET STATUS = ? WHERE ID = ?"));
        q.Bind(1, unbearbeitet ? 0 : 1).Bind(2, bildInfo);
        q.Execute();
        return 1;
    });
}

int Tdataimages::AddFavorit(int bildId) {
    return Protect({err::kAddFavorit, kLayerData, nullptr}, -1, [&] {
        if (bildId == 0) return 0;
        fb::Transaction& tr = Insert();
        fb::Query find(tr, QStringLiteral("SELECT ID FROM FAVORIT WHERE BILDID = ?"));
        find.Bind(1, bildId);
        find.Execute();
        if (find.Next()) return 0;
        fb::Query ins(tr, QStringLiteral("INSERT INTO FAVORIT (BILDID) VALUES (?)"));
        ins.Bind(1, bildId);
        ins.Execute();
        return 0;
    });
}

int Tdataimages::DeleteFavorit(int bildId) {
    return Protect({err::kDeleteFavorit, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = Insert();
        fb::Query del(tr, QStringLiteral("DELETE FROM FAVORIT WHERE BILDID = ?"));
        del.Bind(1, bildId);
        del.Execute();
        return 0;
    });
}

void Tdataimages::UpdateFormat(int orientation, int modus, int bildId) {
    ProtectVoid({err::kUpdateFormat, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = Insert();
        fb::WriteScope ws(tr);
        fb::Query q(tr, QStringLiteral("UPDATE BILDER SET FORMAT = ? WHERE ID = ?"));
        q.Bind(1, orientation * 8 + modus).Bind(2, bildId);
        q.Execute();
        ws.Commit();
    });
}

// ---- Deleting ----------------------------------------------------------------

void Tdataimages::DeleteImage(int bildId) {
    ProtectVoid({err::kDeleteImage, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = Insert();
        fb::WriteScope ws(tr);
        int o, h, t, bildInfo, zeit, textur, kommentar, jahr, monat, tag;
        {
            fb::Query q(tr, QStringLiteral(
                                "SELECT OIMAGEID, HIMAGEID, TIMAGEID, BILDINFOID, TIMEID, TEXTURID, KOMMENTARID, "
                                "JAHRID, MONATID, TAGID FROM BILDER WHERE ID = ?"));
            q.Bind(1, bildId);
            q.Execute();
            if (!q.Next()) {
                ws.Commit();
                return;
            }
            auto i = [&](const char* c) { return q.Int(QString::fromLatin1(c)); };
            o = i("OIMAGEID");
            h = i("HIMAGEID");
            t = i("TIMAGEID");
            bildInfo = i("BILDINFOID");
            zeit = i("TIMEID");
            textur = i("TEXTURID");
            kommentar = i("KOMMENTARID");
            jahr = i("JAHRID");
            monat = i("MONATID");
            tag = i("TAGID");
        }
        auto run = [&](const char* sql, std::initializer_list<int> values) {
            fb::Query q(tr, QString::fromLatin1(sql));
            int n = 1;
            for (int v : values) q.Bind(n++, v);
            q.Execute();
        };
        run("DELETE FROM BILDSCHLUESSEL WHERE BILDID = ?", {bildId});
        run("DELETE FROM BILDER WHERE ID = ?", {bildId});
        run("DELETE FROM BILDINFO WHERE ID = ?", {bildInfo});
        run("DELETE FROM IMAGES WHERE ID IN (?, ?, ?)", {o, h, t});
        run("DELETE FROM TEXTUR WHERE ID = ?", {textur});
        run("DELETE FROM KOMMENTARE WHERE ID = ?", {kommentar});
        run("DELETE FROM ZEITEN WHERE ID = ?", {zeit});
        run("DELETE FROM FAVORIT WHERE BILDID = ?", {bildId});

        // Date nodes no picture refers to any more: day, then month, then year.
        auto cleanUp = [&](const char* column, int node) {
            fb::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM BILDER WHERE %1 = ?").arg(QLatin1String(column)));
            q.Bind(1, node);
            q.Execute();
            if (q.Next() && q.Int(QStringLiteral("COUNT")) == 0) run("DELETE FROM ZTREE WHERE ID = ?", {node});
        };
        cleanUp("TAGID", tag);
        cleanUp("MONATID", monat);
        cleanUp("JAHRID", jahr);
        ws.Commit();
    });
}

} // namespace orv
