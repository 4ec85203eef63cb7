/*
 * Stores a new picture in the archive: the original (its bytes or a link to its file), preview,
 * thumbnail, picture data, capture time, texture vector and date tree nodes, then the BILDER row
 * that ties their ids together. AddImage drives all of it in the one transaction TInsert_, which
 * the steps share and which AddImage alone commits. A step catches its own failure and answers -1;
 * Checked turns that back into an exception, so the commit is not reached and the whole picture is
 * rolled back. Rows have to be written before those that refer to them, which fixes the order:
 * year, month, day, and BILDER last.
 */
#include "imagestore.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/options.h"
#include "datahaupt.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "rowhelpers.h"

#include <limits>
#include <stdexcept>

namespace orv {

using rows::LookupId;

namespace {

// A step of AddImageToDB reported -1 (it has logged its own reason).
[[noreturn]] void StepFailed(const char* step) {
    // Thrown inside the Protect of AddImage, which turns it into that method's own -1.
    throw std::runtime_error(std::string("Der Schritt ") + step +
                             " ist fehlgeschlagen; das Bild wird nicht gespeichert.");
}

// Passes a step's id through and throws on a negative one. Without it the -1 of a failed step
// would be bound as an id in the BILDER row and the transaction would go on to its commit.
int Checked(int id, const char* step) {
    if (id < 0) StepFailed(step);
    return id;
}

QByteArray ReadWholeFile(const QString& path) {
    QByteArray bytes;
    QString error;
    if (!ReadFileByName(path, bytes, &error))
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                                     .arg(DisplayFileName(path), error)
                                     .toStdString());
    return bytes;
}

// ZEITEN.ZEIT: the capture time in units of 2 seconds from 30.12.1899 00:00,
// truncated towards zero. Computed in whole seconds so that no rounding of a
// fractional day count can move a value by one unit. A missing time or one
// beyond the 32-bit range (after early February 2036) would store a wrong
// date, so both are failures.
int ZeitValue(const QDateTime& zeit) {
    // Only the date and the time of day as the QDateTime shows them are used; no time zone
    // conversion takes place. Example: 31.12.1899 12:00:01 is day 1, so 86400 + 43201 = 129601
    // seconds, stored as 64800; the odd second is lost.
    if (!zeit.isValid()) throw std::runtime_error("Das Bild hat keine gültige Aufnahmezeit.");
    // Negative for dates before the base day. 29.12.1899 23:59:59 gives -86400 + 86399 = -1
    // second, and the division by 2 makes that 0.
    const qint64 days = QDate(1899, 12, 30).daysTo(zeit.date());
    const qint64 seconds = days * 86400 + zeit.time().msecsSinceStartOfDay() / 1000;
    const qint64 value = seconds / 2;
    // Checked while the value is still 64 bits wide; after the cast below an overflow could no
    // longer be told from a real time.
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        throw std::runtime_error(QStringLiteral("Die Aufnahmezeit %1 liegt außerhalb des speicherbaren Bereichs.")
                                     .arg(zeit.toString(Qt::ISODate))
                                     .toStdString());
    return static_cast<int>(value);
}

// dd.MM.yyyy of the capture date; the node names are its last 4 characters
// (year), its last 7 (month) or all of it (day).
QString DateText(const QDateTime& zeit) {
    // An invalid date would format as an empty text, and the node methods would then look up or
    // create a node without a name.
    if (!zeit.isValid()) throw std::runtime_error("Das Bild hat keine gültige Aufnahmezeit.");
    return zeit.date().toString(QStringLiteral("dd.MM.yyyy"));
}

// The node of that name under parent (0 for a year), or a new one. A month
// name is unique only under its year, a day's under its month; an archive
// that holds a node twice gives its oldest.
int DateNode(fb::Transaction& tr, const QString& name, int parent) {
    // Both lambdas work in the transaction they are handed and not in tr, so FindOrInsertKey
    // decides where each of them runs.
    const auto find = [&](fb::Transaction& in) {
        // COALESCE lets a year node match parent 0 whether its PARENDID is stored as 0 or as NULL.
        // The insert below writes 0 for a year.
        fb::Query q(in, QStringLiteral(
                            "SELECT FIRST 1 ID FROM ZTREE WHERE NAME = ? AND COALESCE(PARENDID, 0) = ? ORDER BY ID"));
        q.Bind(1, name).Bind(2, parent);
        return rows::FirstId(q);
    };
    const auto insert = [&](fb::Transaction& in) {
        fb::Query ins(in, QStringLiteral("INSERT INTO ZTREE (NAME, PARENDID) VALUES (?, ?) RETURNING ID"));
        ins.Bind(1, name).Bind(2, parent);
        return ins.ExecuteReturningId();
    };
    return rows::FindOrInsertKey(tr, find, insert);
}

// Writes an ART 0 row, whose picture lies in BILD itself. The bytes must already begin with their
// format prefix, because reading chooses the decoder by it; nothing here adds or checks one.
int InsertImageRow(fb::Transaction& tr, const QByteArray& bild) {
    fb::Query ins(tr, QStringLiteral("INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (?, 0, NULL) RETURNING ID"));
    ins.BindBytes(1, bild);
    return ins.ExecuteReturningId();
}

// A texture vector needs at least one pair of horizontal neighbours.
bool HasTexture(const TOrvDIBImage* picture) {
    return picture && picture->Width() >= 2 && picture->Height() >= 1;
}

} // namespace

TdataImageStore::TdataImageStore(Tdatahaupt& haupt) : TInsert_(haupt.Connection()) {}

int TdataImageStore::AddImageToDB(orv_Image& record) { return AddImage(record, false, nullptr); }

int TdataImageStore::AddImageLinkToDB(orv_Image& record) { return AddImage(record, true, nullptr); }

int TdataImageStore::AddImageToDB(orv_Image& record, const TPrepared& prepared) {
    return AddImage(record, false, &prepared);
}

int TdataImageStore::AddImageLinkToDB(orv_Image& record, const TPrepared& prepared) {
    return AddImage(record, true, &prepared);
}

// Returns 0 with record.ID set, or -1 with the record unchanged. Without prepared, or where one of
// its parts is missing, the work is done here: the original is read from record.Pfad and the
// texture vector computed from record.Original.
int TdataImageStore::AddImage(orv_Image& record, bool link, const TPrepared* prepared) {
    const FailureSite site{link ? err::kAddImageLinkToDB : err::kAddImageToDB, kLayerData, nullptr};
    return Protect(site, -1, [&] {
        fb::Transaction& tr = TInsert_;
        fb::WriteScope ws(tr); // rolled back unless every step went through
        // Prepared bytes go into the row unchanged, so they must carry the format prefix that
        // AddOrgImage would put in front. For a link they are ignored and only record.Pfad counts.
        const bool haveBytes = prepared && !prepared->Original.isEmpty();
        const int o = link        ? Checked(AddOrgImageLink(record.Pfad), "AddOrgImageLink")
                      : haveBytes ? Checked(AddOrgImageBytes(prepared->Original), "AddOrgImage")
                                  : Checked(AddOrgImage(record.Pfad), "AddOrgImage");
        // An archive whose schema update could not run has no column for
        // the hash: the picture is stored all the same (the failed statement
        // alone is undone), only the duplicate check does not know it.
        if (prepared && !prepared->Inhalt.isEmpty())
            Silently(false, [&] {
                fb::Query inhalt(tr, QStringLiteral("UPDATE IMAGES SET INHALT = ? WHERE ID = ?"));
                inhalt.Bind(1, prepared->Inhalt).Bind(2, o);
                inhalt.Execute();
                return true;
            });
        // A preview or thumbnail that is the original itself, or was not made, gets no IMAGES row;
        // its column takes the original's id. With the original stored as 50, a separate preview
        // as 51 and no thumbnail made, BILDER receives 50, 51 and 50.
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
        // The size test looks at record.Original even when the vector is prepared, so a record
        // whose original container is missing is stored without texture although prepared holds
        // one.
        if (HasTexture(record.Original))
            x = Checked(prepared && prepared->Textur ? AddTextur(*prepared->Textur) : AddTextur(*record.Original),
                        "AddTextur");
        // Each node is the parent of the next, so the order is fixed. For 05.03.2021 this finds or
        // creates 2021 under 0, 03.2021 under that year and 05.03.2021 under that month.
        const int j = Checked(AddJahrNode(record.Zeit), "AddJahrNode");
        const int m = Checked(AddMonatNode(j, record.Zeit), "AddMonatNode");
        const int d = Checked(AddTagNode(m, record.Zeit), "AddTagNode");

        // Twelve columns but eleven markers: BACKUP is the constant 1, so marker 7 is JAHRID and
        // the numbers after it lie one below the column's position.
        fb::Query ins(tr, QStringLiteral(
                              "INSERT INTO BILDER (OIMAGEID, HIMAGEID, TIMAGEID, RUBRIKID, BILDINFOID, TIMEID, "
                              "BACKUP, JAHRID, MONATID, TAGID, TEXTURID, FORMAT) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?) "
                              "RETURNING ID"));
        ins.Bind(1, o).Bind(2, h).Bind(3, t).Bind(4, record.RubrikID).Bind(5, b).Bind(6, z);
        ins.Bind(7, j).Bind(8, m).Bind(9, d);
        // NULL matches no TEXTUR.ID, so the join that fills the similarity search's cache passes
        // over the picture.
        if (x >= 0)
            ins.Bind(10, x);
        else
            ins.BindNull(10);
        // The display format: the orientation the import took from the
        // camera, or the one a restored picture had.
        ins.Bind(11, record.Format);
        const int id = ins.ExecuteReturningId();
        // The commit comes before the id is handed out: if it throws, the caller gets -1 and
        // record.ID does not name a row that was rolled back.
        ws.Commit();
        record.ID = id;
        return 0;
    });
}

// The file is read whole before the insert, so an unreadable one fails without an IMAGES row. The
// prefix is derived from the path.
int TdataImageStore::AddOrgImage(const QString& path) {
    return Protect({err::kAddOrgImage, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TInsert_;
        const QByteArray bytes = ReadWholeFile(path);
        return InsertImageRow(tr, StoredPicturePrefix(path) + bytes);
    });
}

// Stores bild exactly as given, format prefix included.
int TdataImageStore::AddOrgImageBytes(const QByteArray& bild, QString* reason) {
    return Protect({err::kAddOrgImage, kLayerData, nullptr}, -1, reason, [&] { return InsertImageRow(TInsert_, bild); });
}

// Stores only the file's path, as an ART 1 row; the file is not opened here, so a missing one goes
// unnoticed until the picture is loaded.
int TdataImageStore::AddOrgImageLink(const QString& path, QString* reason) {
    return Protect({err::kAddOrgImageLink, kLayerData, nullptr}, -1, reason, [&] {
        fb::Transaction& tr = TInsert_;
        // A path of exactly kMaxPfadLength characters still fits into PFAD.
        if (path.size() <= kMaxPfadLength) {
            fb::Query ins(tr, QStringLiteral("INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (NULL, 1, ?) RETURNING ID"));
            ins.Bind(1, path);
            return ins.ExecuteReturningId();
        }
        // A longer path goes into BILD as UTF-8 while ART stays 1. Code that reads BILD must
        // therefore look at ART first: the bytes may be a file name instead of a picture.
        fb::Query ins(tr, QStringLiteral("INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (?, 1, '') RETURNING ID"));
        ins.BindBytes(1, path.toUtf8());
        return ins.ExecuteReturningId();
    });
}

// Encodes with the quality set in the options at this moment. The prefix in front of the JPEG data
// is what the reading side picks its decoder by.
int TdataImageStore::AddJpegImage(const TOrvDIBImage& picture) {
    return Protect({err::kAddJpegImage, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TInsert_;
        const QByteArray jpeg = EncodeJpeg(picture.Picture, Optionen().JpegQualitaet);
        return InsertImageRow(tr, QByteArrayLiteral("jpg|") + jpeg);
    });
}

// The names of author, maker and camera are replaced by ids from their own tables, which must be
// known before the insert. The bind numbers follow the column list, with the three ids at 18 to 20
// ahead of QUALITAET and STATUS; a new column has to be added in the list, the markers and the
// binds alike.
int TdataImageStore::AddBildInfo(const tinfos& info, QString* reason) {
    return Protect({err::kAddBildInfo, kLayerData, nullptr}, -1, reason, [&] {
        fb::Transaction& tr = TInsert_;
        const int autor = LookupId(tr, "AUTOR", "AUTHOR", info.Autor);
        const int hersteller = LookupId(tr, "HERSTELLER", "HERSTELLER", info.Hersteller);
        const int kamera = LookupId(tr, "KAMERA", "KAMERA", info.Kamera);
        fb::Query ins(tr, QStringLiteral(
                              "INSERT INTO BILDINFO (BREITE, HOEHE, TITEL, HDPI, VDPI, BITTIEFE, BLENDE, ABSTAND, "
                              "BLITZ, BRENNWEITE, BZEIT, MESSMODUS, WHITEPOINT, EXPOSUREPROGRAM, ISOSPEED, "
                              "LIGHTSOURCE, FLASHENERGY, AUTHORID, HERSTELLERID, KAMERAID, QUALITAET, STATUS) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
        ins.Bind(1, int(info.Breite)).Bind(2, int(info.Hoehe)).Bind(3, info.Titel);
        ins.Bind(4, info.HDpi).Bind(5, info.VDpi).Bind(6, info.Bittiefe).Bind(7, info.Blende);
        ins.Bind(8, info.Abstand).Bind(9, info.Blitz).Bind(10, info.Brennweite).Bind(11, info.BZeit);
        ins.Bind(12, info.Messmodus).Bind(13, info.WhitePoint).Bind(14, info.Exposureprogram);
        ins.Bind(15, info.Isospeed).Bind(16, info.Lightsource).Bind(17, info.Flashenergy);
        ins.Bind(18, autor).Bind(19, hersteller).Bind(20, kamera);
        ins.Bind(21, info.Qualitaet).Bind(22, info.Status);
        return ins.ExecuteReturningId();
    });
}

// Inserts a new ZEITEN row on each call, even for a time already stored, unlike the date nodes,
// which are shared between pictures. An invalid or unstorable time ends in -1.
int TdataImageStore::AddTimeStamp(const QDateTime& zeit) {
    return Protect({err::kAddTimeStamp, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TInsert_;
        fb::Query ins(tr, QStringLiteral("INSERT INTO ZEITEN (ZEIT) VALUES (?) RETURNING ID"));
        ins.Bind(1, ZeitValue(zeit));
        return ins.ExecuteReturningId();
    });
}

int TdataImageStore::AddJahrNode(const QDateTime& zeit, QString* reason) {
    return Protect({err::kAddJahrNode, kLayerData, nullptr}, -1, reason,
                   [&] { return DateNode(TInsert_, DateText(zeit).right(4), 0); });
}

// jahrId must be the id AddJahrNode gave for the same date; it is not checked against zeit.
int TdataImageStore::AddMonatNode(int jahrId, const QDateTime& zeit, QString* reason) {
    return Protect({err::kAddMonatNode, kLayerData, nullptr}, -1, reason,
                   [&] { return DateNode(TInsert_, DateText(zeit).right(7), jahrId); });
}

int TdataImageStore::AddTagNode(int monatId, const QDateTime& zeit, QString* reason) {
    return Protect({err::kAddTagNode, kLayerData, nullptr}, -1, reason,
                   [&] { return DateNode(TInsert_, DateText(zeit), monatId); });
}

// A failure in the inner AddTextur has already been caught there and arrives as a plain -1, which
// is passed on as the result.
int TdataImageStore::AddTextur(const TOrvDIBImage& original) {
    return Protect({err::kAddTextur, kLayerData, nullptr}, -1, [&] {
        if (original.Picture.Empty()) throw std::domain_error("Das Bild ist leer; es hat keinen Texturvektor.");
        return AddTextur(ComputeTextureVector(original.Picture));
    });
}

// Stores all 32 values, although the similarity search compares only 24 of them. Column numbers
// and markers count from 1, the vector from 0: v[0] goes to marker 1, v[31] to marker 32.
int TdataImageStore::AddTextur(const TTextureVector& v, QString* reason) {
    return Protect({err::kAddTextur, kLayerData, nullptr}, -1, reason, [&] {
        fb::Transaction& tr = TInsert_;
        QStringList columns, marks;
        for (int k = 1; k <= 32; ++k) {
            columns << rows::TexColumn(k);
            marks << QStringLiteral("?");
        }
        fb::Query ins(tr, QStringLiteral("INSERT INTO TEXTUR (%1) VALUES (%2) RETURNING ID")
                              .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (int k = 0; k < 32; ++k) ins.Bind(k + 1, int(v[k]));
        return ins.ExecuteReturningId();
    });
}

} // namespace orv
