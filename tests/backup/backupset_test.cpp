// Backup sets of real archives: a backup restored into another archive gives
// back every picture byte for byte and every field; restoring twice adds
// nothing; damaged, crafted and unwritable sets lose nothing silently.
#include "backup/backupformat.h"
#include "backup/backuptar.h"
#include "backup/backupwriter.h"
#include "backup/restore.h"
#include "db/datamodules.h"
#include "db/imageedit.h"
#include "backuparchivetest.h"
#include "dbtestsupport.h"
#include "rawtar.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "vispro/visprogram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;
using orv::fb::WriteScope;

namespace {

using orvtest::Count;

using backuptest::RawEntry;

// Stripes; from seed 10 on with noise, so that the JPEG file is large.
orv::Bitmap24 Stripes(int w, int h, int seed) {
    orv::Bitmap24 p;
    p.SetSize(w, h);
    // The generator starts from the seed, so a picture is the same in every run and its bytes can
    // be compared.
    std::uint32_t noise = static_cast<std::uint32_t>(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.Row(y) + 3 * x;
            // Unsigned arithmetic wraps modulo 2^32 by definition, so the overflow here is
            // intended and well defined.
            noise = noise * 1664525u + 1013904223u;
            // The top byte gives 0 to 255. For seeds below 10 it is dropped, which leaves smooth
            // stripes that JPEG packs tightly.
            const int n = seed >= 10 ? static_cast<int>(noise >> 24) : 0;
            px[0] = static_cast<std::uint8_t>((x * 7 + y * 3 + seed * 40 + n) & 0xff);
            px[1] = static_cast<std::uint8_t>(((x + y * 5) * 2 + seed) & 0xff);
            px[2] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) * 200 + seed);
        }
    return p;
}

// Runs one statement in a transaction of its own and commits it before returning, so the row is
// there for whatever the test starts next. Integers are bound as integers, every other parameter
// as text.
void Exec(orv::fb::Database& db, const QString& sql, const QVariantList& params = {}) {
    Transaction tr(db);
    WriteScope ws(tr);
    Query q(tr, sql);
    // The list counts from 0, the placeholders of the statement from 1.
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].typeId() == QMetaType::Int)
            q.Bind(i + 1, params[i].toInt());
        else
            q.Bind(i + 1, params[i].toString());
    }
    q.Execute();
    ws.Commit();
}


// Everything a user sees of the archive's pictures, independent of row ids:
// one text per picture (sorted), with names of categories and keywords given
// as their paths, and the stored bytes as they are.
QStringList Dump(orv::fb::Database& db) {
    Transaction tr(db);
    ReadScope rs(tr);
    // Follows the parent column upwards and puts each name in front. Category 10 of FillSource,
    // whose parent is 50, becomes "Reisen/Italien | Rom"; id 0 gives an empty path.
    const auto path = [&](const QString& table, const QString& nameCol, const QString& parentCol, int id) {
        QStringList names;
        // The guard ends the walk after 50 levels, so a tree that loops back on itself cannot hang
        // the test.
        for (int guard = 0; id > 0 && guard < 50; ++guard) {
            Query q(tr, QStringLiteral("SELECT %1 AS N, %2 AS P FROM %3 WHERE ID = ?").arg(nameCol, parentCol, table));
            q.Bind(1, id);
            q.Execute();
            // A missing row gives a visible mark, so a broken reference shows up as a difference
            // instead of as a shorter path.
            if (!q.Next()) return QStringLiteral("<fehlt %1>").arg(id);
            names.prepend(q.Text(QStringLiteral("N")));
            id = q.Int(QStringLiteral("P"));
        }
        return names.join(QLatin1Char('/'));
    };
    // Gives type, content and path joined by colons. Base64 contains neither colons nor line
    // breaks, so the picture stays on one line of the dump and the restore test can cut the parts
    // out again.
    const auto image = [&](int id) {
        Query q(tr, QStringLiteral("SELECT ART, BILD, PFAD FROM IMAGES WHERE ID = ?"));
        q.Bind(1, id);
        q.Execute();
        if (!q.Next()) return QStringLiteral("<kein Bild>");
        // The two texts go through one arg call, which fills both places at once; a path
        // containing something like %3 is therefore not taken for a placeholder.
        return QStringLiteral("%1:%2:%3")
            .arg(q.Int(QStringLiteral("ART")))
            .arg(QString::fromLatin1(q.Bytes(QStringLiteral("BILD")).toBase64()), q.Text(QStringLiteral("PFAD")));
    };
    QStringList out;
    // The inner join drops a picture whose TIMEID points nowhere, so such a picture would be
    // absent from the dump and change its length.
    Query b(tr, QStringLiteral("SELECT B.*, Z.ZEIT FROM BILDER B JOIN ZEITEN Z ON Z.ID = B.TIMEID"));
    b.Execute();
    while (b.Next()) {
        const auto i = [&](const char* c) { return b.Int(QString::fromLatin1(c)); };
        QStringList f;
        f << QStringLiteral("zeit=%1").arg(i("ZEIT")) << QStringLiteral("backup=%1").arg(i("BACKUP"));
        // A NULL format and a stored 0 count as the same.
        f << QStringLiteral("format=%1").arg(b.IsNull(QStringLiteral("FORMAT")) ? 0 : i("FORMAT"));
        f << QStringLiteral("rubrik=") +
                 path(QStringLiteral("TREE"), QStringLiteral("NAME"), QStringLiteral("PARENDID"), i("RUBRIKID"));
        f << QStringLiteral("datum=") +
                 path(QStringLiteral("ZTREE"), QStringLiteral("NAME"), QStringLiteral("PARENDID"), i("TAGID"));
        f << QStringLiteral("o=") + image(i("OIMAGEID"));
        // When preview or thumbnail share the original's row, only "o" is written. The dump thus
        // also shows whether a restore kept the sharing or stored a second copy.
        f << QStringLiteral("h=") + (i("HIMAGEID") == i("OIMAGEID") ? QStringLiteral("o") : image(i("HIMAGEID")));
        f << QStringLiteral("t=") + (i("TIMAGEID") == i("OIMAGEID") ? QStringLiteral("o") : image(i("TIMAGEID")));
        {
            // Author, camera and maker are joined in by name because their row ids differ between
            // archives.
            Query q(tr, QStringLiteral(
                            "SELECT I.*, A.AUTHOR, K.KAMERA, H.HERSTELLER FROM BILDINFO I JOIN AUTOR A ON A.ID = "
                            "I.AUTHORID JOIN KAMERA K ON K.ID = I.KAMERAID JOIN HERSTELLER H ON H.ID = I.HERSTELLERID "
                            "WHERE I.ID = ?"));
            q.Bind(1, i("BILDINFOID"));
            q.Execute();
            if (q.Next())
                for (int c = 0; c < q.ColumnCount(); ++c) {
                    const QString n = q.ColumnName(c);
                    // Columns ending in ID are left out for the same reason: they hold numbers of
                    // this archive, not something a user sees.
                    if (n == QLatin1String("ID") || n.endsWith(QLatin1String("ID"))) continue;
                    f << n + QLatin1Char('=') + q.Text(n);
                }
        }
        {
            Query q(tr, QStringLiteral("SELECT * FROM TEXTUR WHERE ID = ?"));
            q.Bind(1, i("TEXTURID"));
            q.Execute();
            QStringList tex;
            // The columns are TEX01 to TEX32, hence the padding to two digits. A picture without a
            // texture row gives an empty list.
            if (q.Next())
                for (int c = 1; c <= 32; ++c) tex << q.Text(QStringLiteral("TEX%1").arg(c, 2, 10, QLatin1Char('0')));
            f << QStringLiteral("textur=") + tex.join(QLatin1Char(','));
        }
        {
            Query q(tr, QStringLiteral("SELECT TEXT FROM KOMMENTARE WHERE ID = ?"));
            q.Bind(1, i("KOMMENTARID"));
            q.Execute();
            // A missing comment row and an empty comment look the same here.
            f << QStringLiteral("kommentar=") + (q.Next() ? q.Text(QStringLiteral("TEXT")) : QString());
        }
        {
            Query q(tr, QStringLiteral("SELECT NAME, PROGRAMM FROM VISPRO WHERE ID = ?"));
            q.Bind(1, i("OPTIMAGEID"));
            q.Execute();
            f << QStringLiteral("vispro=") +
                     (q.Next() ? q.Text(QStringLiteral("NAME")) + QLatin1Char(':') + q.Text(QStringLiteral("PROGRAMM"))
                               : QString());
        }
        {
            // The count is kept rather than a yes or no, so a favourite entered twice would
            // differ.
            Query q(tr, QStringLiteral("SELECT COUNT(*) AS N FROM FAVORIT WHERE BILDID = ?"));
            q.Bind(1, i("ID"));
            q.Execute();
            q.Next();
            f << QStringLiteral("favorit=%1").arg(q.Int(QStringLiteral("N")));
        }
        {
            Query q(tr, QStringLiteral("SELECT SCHLUESSELID FROM BILDSCHLUESSEL WHERE BILDID = ?"));
            q.Bind(1, i("ID"));
            q.Execute();
            QStringList keys;
            while (q.Next()) {
                // keyword path through SCHLUESSEL.KEYRUBRIKID, words by WORTID
                QStringList words;
                // The same walk as for categories, but each name has to be fetched from WOERTER.
                // Keyword 5 of FillSource has the word Bäume and the parent 8 with the word Natur,
                // which gives "Natur/Bäume".
                int k = q.Int(QStringLiteral("SCHLUESSELID"));
                for (int guard = 0; k > 0 && guard < 50; ++guard) {
                    Query s(tr, QStringLiteral("SELECT W.NAME, S.KEYRUBRIKID FROM SCHLUESSEL S JOIN WOERTER W ON "
                                               "W.ID = S.WORTID WHERE S.ID = ?"));
                    s.Bind(1, k);
                    s.Execute();
                    if (!s.Next()) break;
                    words.prepend(s.Text(QStringLiteral("NAME")));
                    k = s.Int(QStringLiteral("KEYRUBRIKID"));
                }
                keys << words.join(QLatin1Char('/'));
            }
            // The query has no ORDER BY, so the rows may come in another order after a restore;
            // sorting takes that out of the comparison.
            keys.sort();
            f << QStringLiteral("schlagworte=") + keys.join(QLatin1Char(';'));
        }
        out << f.join(QLatin1Char('\n'));
    }
    // Pictures are sorted for the same reason, which also lets two dumps be compared entry by
    // entry.
    out.sort();
    return out;
}

// A program as the editor stores it: Start, one step, Ende, connected.
QString ProgramText() {
    // The text comes from the program classes themselves instead of a literal, so it has the form
    // that SaveToText produces. One connection carries an entry in its last list and the other
    // none, so both cases pass through backup and restore.
    orv::TORVInvisibleVisPro program;
    for (int typ : {orv::kVisStart, orv::kVisOrangeFilter, orv::kVisEnde}) {
        orv::TORVInVisibleVisKomp k;
        k.SetKind(typ);
        program.AddComponent(k);
    }
    program.AddStoredConnection({1, 0, 2, 0, {}});
    program.AddStoredConnection({2, 0, 3, 0, {{5, 6}}});
    QString text;
    // EXPECT and not ASSERT: a fatal check returns without a value and cannot be used in a
    // function that returns a text.
    EXPECT_TRUE(program.SaveToText(QStringLiteral("Schärfen"), text));
    return text;
}

class BackupSetTest : public backuptest::BackupArchiveTest {
protected:

    // A picture stored as the import stores it; returns BILDER.ID.
    int AddPicture(const QString& name, int seed, const QDateTime& zeit, int rubrik, const QString& titel,
                   bool link = false) {
        const QString path = files_.path() + QLatin1Char('/') + name;
        // Seed 1 gives 701 x 300 pixels, seed 12 gives 712 x 1000 with noise. The width changes
        // with the seed, so no two pictures of a test share their dimensions.
        orvtest::WriteFileBytes(path, orv::EncodeJpeg(Stripes(700 + seed, seed >= 10 ? 1000 : 300, seed), 90));
        orv::TImageRecord picture;
        // A reference into picture, so everything filled in below ends up in the record that is
        // stored, and the new id can be read from it at the end.
        orv::orv_Image& r = picture.Record;
        // Loading comes first: the two builders after it are given nothing but this record.
        orv::LoadOrgImage(r, path);
        orv::BuildVorschau(r);
        orv::BuildThumbnail(r);
        r.Info.Breite = static_cast<std::uint16_t>(picture.Original.Width());
        r.Info.Hoehe = static_cast<std::uint16_t>(picture.Original.Height());
        r.Info.Titel = titel;
        r.Info.Autor = QStringLiteral("Jürgen Weiß");
        // The bar is also the field separator in the lists of a set, so this name comes back whole
        // only if it is kept apart from the separators.
        r.Info.Kamera = QStringLiteral("K|1");
        r.Info.Hersteller = QStringLiteral("Hersteller");
        // One third and 0.1 have no exact binary form, and one third has no finite decimal one
        // either, so a set that stored rounded numbers would show in the dump. 2.75 is exact.
        r.Info.BZeit = 1.0 / 3.0;
        r.Info.Abstand = 2.75;
        r.Info.Flashenergy = 0.1;
        r.Info.Qualitaet = seed % 5;
        r.RubrikID = rubrik;
        r.Zeit = zeit;
        // With link set the archive keeps the path of the file instead of its bytes, so the file
        // must stay in place until a test removes it on purpose. Both calls return 0 on success.
        EXPECT_EQ(link ? Images().Store().AddImageLinkToDB(r) : Images().Store().AddImageToDB(r), 0);
        return r.ID;
    }

    // Categories and keywords whose children come before their parents in
    // the tables, pictures with every kind of content.
    void FillSource() {
        orv::fb::Database& db = Db();
        // Category 10 names 50 as its parent before 50 exists, and its id is the smaller one. A
        // restore that takes parents to come first, by row or by id, would misplace it.
        Exec(db, QStringLiteral("INSERT INTO TREE (ID, NAME, PARENDID) VALUES (10, 'Italien | Rom', 50)"));
        Exec(db, QStringLiteral("INSERT INTO TREE (ID, NAME, PARENDID) VALUES (50, 'Reisen', 0)"));
        Exec(db, QStringLiteral("INSERT INTO WOERTER (ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES "
                                "(3, 'Bäume', 1, 2, 3, 4, 5, 6)"));
        Exec(db, QStringLiteral("INSERT INTO WOERTER (ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES "
                                "(4, 'Natur', 7, 8, 9, 10, 11, 12)"));
        Exec(db, QStringLiteral("INSERT INTO SCHLUESSEL (ID, WORTID, KEYRUBRIKID) VALUES (5, 3, 8)"));
        // A top keyword has NULL as its parent where a top category has 0; both forms have to
        // survive.
        Exec(db, QStringLiteral("INSERT INTO SCHLUESSEL (ID, WORTID, KEYRUBRIKID) VALUES (8, 4, NULL)"));
        // The first two pictures share time and category, so a restore cannot tell them apart by
        // these alone and must not take the second for one already present.
        const QDateTime burst(QDate(2024, 7, 1), QTime(12, 0, 0));
        ids_ << AddPicture(QStringLiteral("a.jpg"), 1, burst, 10, QStringLiteral("Erstes | Bild"));
        ids_ << AddPicture(QStringLiteral("b.jpg"), 2, burst, 10, QStringLiteral("Serienbild"));
        ids_ << AddPicture(QStringLiteral("c.JPEG"), 3, QDateTime(QDate(1999, 1, 2), QTime(3, 4, 6)), 50,
                           QStringLiteral("verknüpft"), true);
        // The text mixes the separator, both kinds of line end and a literal backslash followed by
        // n, so an escaped line break and the two typed characters must stay distinct.
        Exec(db, QStringLiteral("INSERT INTO KOMMENTARE (ID, TEXT) VALUES (70, ?)"),
             {QStringLiteral("Zeile eins | mit Strich\r\nZeile zwei: Grüße\nZeile drei \\n")});
        Exec(db, QStringLiteral("UPDATE BILDER SET KOMMENTARID = 70 WHERE ID = ?"), {ids_[0]});
        Exec(db, QStringLiteral("INSERT INTO FAVORIT (BILDID) VALUES (?)"), {ids_[1]});
        Exec(db, QStringLiteral("INSERT INTO BILDSCHLUESSEL (BILDID, SCHLUESSELID) VALUES (?, 5)"), {ids_[0]});
        // The picture carries both the child keyword and its parent, so neither may be dropped as
        // implied by the other.
        Exec(db, QStringLiteral("INSERT INTO BILDSCHLUESSEL (BILDID, SCHLUESSELID) VALUES (?, 8)"), {ids_[0]});
        Exec(db, QStringLiteral("INSERT INTO VISPRO (ID, NAME, PROGRAMM) VALUES (9, 'Schärfen', ?)"),
             {ProgramText()});
        Exec(db, QStringLiteral("UPDATE BILDER SET OPTIMAGEID = 9 WHERE ID = ?"), {ids_[2]});
        // Grey and a half turn (a camera's orientation 3); turned left.
        Images().Edit().UpdateFormat(3, 1, ids_[0]);
        Images().Edit().UpdateFormat(2, 0, ids_[2]);
    }

    // Only forms the name; the folder is not created. The trailing slash matters because file
    // names are appended directly.
    QString NewFolder(const QString& name) { return files_.path() + QLatin1Char('/') + name + QLatin1Char('/'); }

    QTemporaryDir files_;
    // Filled in the order a.jpg, b.jpg, c.JPEG, so index 2 is the linked picture.
    QList<int> ids_;
};

// A second archive with its own connection, independent of the modules of the fixture. The order
// of the members counts: images needs haupt, data needs both, and destruction runs backwards, so
// the archive outlives everything that uses it.
struct Target {
    orvtest::TempArchive archive;
    orv::Tdatahaupt haupt;
    orv::Tdataimages images{haupt};
    orv::Tdatabackup data{haupt, images};
    explicit Target(orvtest::DbKind kind) : archive(kind) {}
};

TEST_P(BackupSetTest, RestoreIntoAnotherArchiveGivesBackEveryPictureAndFieldAndASecondRestoreAddsNothing) {
    FillSource();
    const QString set = NewFolder(QStringLiteral("sicherung"));
    const orv::TBackupReport b = orv::RunBackupSet(Data(), set, QStringLiteral("Test"), 640);
    ASSERT_TRUE(b.Ok()) << b.Fehler.toStdString();
    EXPECT_EQ(b.Gesichert, 3);
    EXPECT_TRUE(b.Uebersprungen.isEmpty()) << b.Uebersprungen.join(QLatin1Char(' ')).toStdString();
    // Only the index and the parts are left in the folder, and GNU tar reads each part.
    EXPECT_EQ(QDir(set).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("backup.ini"), QStringLiteral("backup1.tar")}));
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-tvf"), set + QStringLiteral("backup1.tar")});
    ASSERT_TRUE(tar.waitForFinished());
    EXPECT_EQ(tar.exitCode(), 0);

    // The dump is taken after the backup because it contains the BACKUP field, which is 1 for
    // restored pictures.
    const QStringList source = Dump(Db());
    // The original's file is gone now: the restore stores the copy of the set.
    ASSERT_TRUE(QFile::remove(files_.path() + QStringLiteral("/c.JPEG")));

    Target target(GetParam());
    // Unrelated rows that carry the ids of the set must stay as they are.
    Exec(target.haupt.Connection(), QStringLiteral("INSERT INTO TREE (ID, NAME, PARENDID) VALUES (10, 'Fremd', 0)"));
    // In the set, 10 is "Italien | Rom" and 4 is "Natur". The ids are taken here, so the restore
    // has to give its rows new ones and translate every reference to them.
    Exec(target.haupt.Connection(), QStringLiteral("INSERT INTO WOERTER (ID, NAME) VALUES (4, 'fremdes Wort')"));
    const orv::TRestoreReport r = orv::RunRestoreSet(target.data, set);
    EXPECT_TRUE(r.Ok()) << r.Fehler.toStdString() << r.Fehlgeschlagen.join(QLatin1Char(' ')).toStdString()
                        << r.Probleme.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(r.Name, QStringLiteral("Test"));
    EXPECT_EQ(r.Wiederhergestellt, 3);

    QStringList restored = Dump(target.haupt.Connection());
    // The linked original came back as a stored picture with its bytes.
    ASSERT_EQ(restored.size(), source.size());
    // The linked original is the one expected difference: a path in the source, stored bytes in
    // the target. Both sides are reduced to the same mark so that everything else can be compared
    // strictly.
    QStringList expected = source;
    for (QString& s : expected) {
        const qsizetype at = s.indexOf(QStringLiteral("o=1:"));
        if (at < 0) continue;
        // A link has no bytes, so its line reads "o=1::" and then the path. Offset 4 is the second
        // colon; the path runs from behind it to the end of the line.
        const QString path = s.mid(s.indexOf(QLatin1Char(':'), at + 4) + 1).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(path.endsWith(QStringLiteral("c.JPEG")));
        s.replace(QStringLiteral("o=1:") + QStringLiteral(":") + path, QStringLiteral("o=LINK"));
    }
    for (QString& s : restored) {
        const qsizetype at = s.indexOf(QStringLiteral("o=0:"));
        // the restored copy starts with the prefix "jpe|"
        if (at >= 0 && QByteArray::fromBase64(s.mid(at + 4, 8).toLatin1()).startsWith("jpe|")) {
            const QString value = s.mid(at).section(QLatin1Char('\n'), 0, 0);
            s.replace(value, QStringLiteral("o=LINK"));
        }
    }
    // Both lists are still in order after the replacement, since the linked picture's time already
    // sets it apart from the other two.
    EXPECT_EQ(restored, expected);
    // backup=1 for every restored picture; the foreign rows are untouched.
    EXPECT_EQ(Count(target.haupt.Connection(), QStringLiteral("SELECT COUNT(*) FROM BILDER WHERE BACKUP = 1")), 3);
    EXPECT_EQ(
        Count(target.haupt.Connection(), QStringLiteral("SELECT COUNT(*) FROM TREE WHERE ID = 10 AND NAME = 'Fremd'")),
        1);
    EXPECT_EQ(Count(target.haupt.Connection(),
                    QStringLiteral("SELECT COUNT(*) FROM WOERTER WHERE ID = 4 AND NAME = 'fremdes Wort'")),
              1);

    // Once more: everything is found, nothing is added.
    const QStringList counts = {QStringLiteral("BILDER"), QStringLiteral("IMAGES"), QStringLiteral("TREE"),
                                QStringLiteral("WOERTER"), QStringLiteral("SCHLUESSEL"), QStringLiteral("VISPRO"),
                                QStringLiteral("BILDSCHLUESSEL")};
    // Row counts of the tables that a repeated restore could fill with duplicates, taken between
    // the two runs.
    QList<int> before;
    for (const QString& t : counts)
        before << Count(target.haupt.Connection(), QStringLiteral("SELECT COUNT(*) FROM ") + t);
    const orv::TRestoreReport again = orv::RunRestoreSet(target.data, set);
    EXPECT_TRUE(again.Ok());
    EXPECT_EQ(again.Wiederhergestellt, 0);
    // Pictures already present are listed by themselves and are no failure, so the report stays Ok
    // with nothing restored.
    EXPECT_EQ(again.Vorhanden.size(), 3);
    for (int k = 0; k < counts.size(); ++k)
        EXPECT_EQ(Count(target.haupt.Connection(), QStringLiteral("SELECT COUNT(*) FROM ") + counts[k]), before[k])
            << counts[k].toStdString();
}

TEST_P(BackupSetTest, SplitSetWithACutAndAMissingPartReportsThePicturesItLost) {
    FillSource();
    // Seeds 10 to 12 switch on the noise and the greater height, which makes these files large
    // enough to fill several parts. Together with FillSource there are six pictures.
    for (int k = 0; k < 3; ++k)
        ids_ << AddPicture(QStringLiteral("gross%1.jpg").arg(k), 10 + k, QDateTime(QDate(2020, 1, 1 + k), QTime(9, 0)),
                           50, QStringLiteral("groß"));
    const QString set = NewFolder(QStringLiteral("klein"));
    // A limit of 2 MB puts the pictures into several parts.
    const orv::TBackupReport b = orv::RunBackupSet(Data(), set, QStringLiteral("Teile"), 2);
    ASSERT_TRUE(b.Ok()) << b.Fehler.toStdString();
    ASSERT_GE(b.Teile.size(), 2);
    // The last part holds backup.csv and must stay; cut the first in the
    // middle and drop the second.
    QFile first(b.Teile[0]);
    ASSERT_TRUE(first.resize(first.size() / 2));
    // With just two parts the second is also the last and holds the list of pictures, so then only
    // the cut is tested.
    if (b.Teile.size() > 2) {
        ASSERT_TRUE(QFile::remove(b.Teile[1]));
    }
    Target target(GetParam());
    const orv::TRestoreReport r = orv::RunRestoreSet(target.data, set);
    EXPECT_FALSE(r.Ok());
    EXPECT_FALSE(r.Probleme.isEmpty());
    // Whatever was lost is named; nothing empty or undated was stored.
    EXPECT_TRUE(r.Fehler.isEmpty()) << r.Fehler.toStdString();
    // The total comes from the list in the intact last part, so it still counts the pictures whose
    // data is gone.
    EXPECT_EQ(r.Bilder, 6);
    EXPECT_GT(r.Fehlgeschlagen.size(), 0);
    // Each picture must end up either restored or failed; with two restored, four have to be
    // named.
    EXPECT_EQ(r.Wiederhergestellt + r.Fehlgeschlagen.size(), 6)
        << r.Fehlgeschlagen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(target.haupt.Connection(), QStringLiteral("SELECT COUNT(*) FROM BILDER")), r.Wiederhergestellt);
    // Stored bytes begin with a four-character prefix such as "jpe|", so four bytes or fewer would
    // mean a row without any picture.
    EXPECT_EQ(Count(target.haupt.Connection(),
                    QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE ART = 0 AND (BILD IS NULL OR "
                                   "OCTET_LENGTH(BILD) <= 4)")),
              0);
    EXPECT_EQ(Count(target.haupt.Connection(), QStringLiteral("SELECT COUNT(*) FROM ZEITEN WHERE ZEIT = 0")), 0);
}

TEST_P(BackupSetTest, PicturesThatCannotBeSavedAreSkippedByName) {
    FillSource();
    ASSERT_TRUE(QFile::remove(files_.path() + QStringLiteral("/c.JPEG")));
    // No row of ZEITEN is meant to have the id 9999, so this picture loses its time while the
    // linked one has lost its file. One of the three is left to save.
    Exec(Db(), QStringLiteral("UPDATE BILDER SET TIMEID = 9999 WHERE ID = ?"), {ids_[1]});
    const QString set = NewFolder(QStringLiteral("luecken"));
    const orv::TBackupReport b = orv::RunBackupSet(Data(), set, QStringLiteral("x"), 640);
    // Skipped pictures do not make the run fail here; they are reported in a list of their own.
    ASSERT_TRUE(b.Ok()) << b.Fehler.toStdString();
    EXPECT_EQ(b.Gesichert, 1);
    ASSERT_EQ(b.Uebersprungen.size(), 2);
    // The two messages are searched as one text, so their order does not matter.
    EXPECT_TRUE(b.Uebersprungen.join(QLatin1Char(' ')).contains(QStringLiteral("Aufnahmezeit")));
    EXPECT_TRUE(b.Uebersprungen.join(QLatin1Char(' ')).contains(QStringLiteral("c.JPEG")));
}

TEST_P(BackupSetTest, FolderCheckAndAFullDiskLeaveNothingHalfWritten) {
    FillSource();
    // A folder with a file in it is refused and keeps its file.
    const QString used = NewFolder(QStringLiteral("belegt"));
    QDir().mkpath(used);
    orvtest::WriteFileBytes(used + QStringLiteral("notiz.txt"), "x");
    const orv::TBackupReport refused = orv::RunBackupSet(Data(), used, QStringLiteral("x"), 640);
    EXPECT_TRUE(refused.Fehler.startsWith(QStringLiteral("Fehler mit Backupdir"))) << refused.Fehler.toStdString();
    EXPECT_EQ(QDir(used).entryList(QDir::Files), QStringList{QStringLiteral("notiz.txt")});

    const QString mnt = NewFolder(QStringLiteral("voll"));
    QDir().mkpath(mnt);
    // Mounting needs privileges the test may not have. The check of the used folder has run by
    // then, so only the full disk is skipped.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mnt}) != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    // The set goes into a new folder below the mount, so it passes the folder check and fails only
    // while writing, when 64 KB are used up.
    const orv::TBackupReport full = orv::RunBackupSet(Data(), mnt + QStringLiteral("set"), QStringLiteral("x"), 640);
    EXPECT_FALSE(full.Ok());
    EXPECT_TRUE(full.Fehler.contains(QStringLiteral("Fehler beim Sichern"))) << full.Fehler.toStdString();
    EXPECT_TRUE(QDir(mnt + QStringLiteral("set")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(mnt + QStringLiteral("set")).entryList().join(QLatin1Char(' ')).toStdString();
    // Only EXPECT checks stand between mount and unmount, so a failed one still gets here. The
    // mount has to go before files_ removes its folder.
    QProcess::execute(QStringLiteral("umount"), {mnt});
}

// Every file below root with its size; links listed as links.
QStringList Tree(const QString& root) {
    QStringList out;
    // Subfolders are entered but links are not followed, and the System flag also lists broken
    // links and FIFOs.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        // Path, size and link flag make up an entry, so a new file, a changed length and a file
        // swapped for a link each alter the result.
        out << QStringLiteral("%1 %2 %3").arg(fi.filePath()).arg(fi.size()).arg(fi.isSymLink());
    }
    out.sort();
    return out;
}

TEST_P(BackupSetTest, ACraftedSetWritesNothingOutsideTheArchive) {
    // The set lies one level down, so a file written to "../x" would land in this folder, where
    // Tree sees it.
    QTemporaryDir outer;
    const QString set = outer.path() + QStringLiteral("/set/");
    QDir().mkpath(set);
    // The data file is well formed apart from its image path, so the refusal concerns the path and
    // not the syntax.
    const QByteArray data = "[ZEITEN]\r\nZEIT=1\r\n[IMAGE]\r\nART=0\r\nOIMAGE=../../x.jpg\r\n";
    // Types '2' and '1' are symbolic and hard links in tar. Besides names that climb out of the
    // folder or are absolute, one entry bears the name of the part being read, which must not be
    // overwritten.
    QByteArray part = RawEntry("/o/woerter.csv", '0', "1|Wort|0|0|0|0|0|0\r\n") + RawEntry("/o/rubriken.csv", '0', "") +
                      RawEntry("/o/schlagworte.csv", '0', "") + RawEntry("../x", '0', "boom") +
                      RawEntry("/tmp/abs-evil", '0', "boom") + RawEntry("/o/link", '2', {}, "/etc/passwd") +
                      RawEntry("/o/hard", '1', {}, "/o/woerter.csv") + RawEntry("/o/backup1.tar", '0', "replaced") +
                      RawEntry("/o/../../x.data", '0', data) +
                      RawEntry("/o/backup.csv", '0', "/o/../../x.data\r\n../x\r\n/tmp/abs-evil\r\n/o/link\r\n") +
                      QByteArray(512, '\0');
    orvtest::WriteFileBytes(set + QStringLiteral("backup1.tar"), part);
    orvtest::WriteFileBytes(set + QStringLiteral("backup.ini"),
                            "[BACKUP]\r\nNAME=x\r\nGCOUNT=4\r\nORGDIR=/o/\r\n[FILES]\r\nANZAHL=3\r\n"
                            "FILE0=/o/backup1.tar\r\nFILE1=/o/../../../etc/passwd\r\nFILE2=..\r\n");
    // Taken once the set is complete, so any later difference comes from the restore.
    const QStringList before = Tree(outer.path());
    // The file could exist from something else on this machine, so the state before is compared
    // instead of requiring that it is absent.
    const bool tmpEvilBefore = QFileInfo::exists(QStringLiteral("/tmp/abs-evil"));
    const orv::TRestoreReport r = orv::RunRestoreSet(Data(), set);
    EXPECT_EQ(Tree(outer.path()), before);
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("/tmp/abs-evil")), tmpEvilBefore);
    EXPECT_FALSE(r.Ok());
    // backup.csv lists four names and each must be reported; none may vanish silently.
    EXPECT_EQ(r.Fehlgeschlagen.size(), 4) << r.Fehlgeschlagen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(Db(), QStringLiteral("SELECT COUNT(*) FROM BILDER")), 0);
}

TEST_P(BackupSetTest, OrvctlSummarisesAndFailsWhenAPictureWasSkipped) {
    FillSource();
    ASSERT_TRUE(QFile::remove(files_.path() + QStringLiteral("/c.JPEG")));
    orv::ReleaseDataModules(); // the embedded archive is the command's now
    const QString set = NewFolder(QStringLiteral("ctl"));
    const orvtest::CtlRun b = orvtest::RunOrvctl({QStringLiteral("backup"), set, QStringLiteral("--limit"),
                                                  QStringLiteral("100")}, Archive().Home().Path());
    // The set was written, yet the exit code is 1 because one picture of three is not in it. A
    // script calling the command thus learns of the gap.
    EXPECT_EQ(b.rc, 1) << b.err.toStdString();
    EXPECT_TRUE(b.out.startsWith(QStringLiteral("2/3 Bilder gesichert in 1 Teil"))) << b.out.toStdString();
    EXPECT_TRUE(b.out.contains(QStringLiteral("Bild %1: die verknüpfte Originaldatei kann nicht gesichert werden").arg(ids_[2])))
        << b.out.toStdString();
    // Into the archive it came from: both pictures are found, nothing is added.
    const orvtest::CtlRun r = orvtest::RunOrvctl({QStringLiteral("restore"), set}, Archive().Home().Path());
    EXPECT_EQ(r.rc, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("0/2 Bilder wiederhergestellt, 2 schon vorhanden, 0 fehlgeschlagen")))
        << r.out.toStdString();
    // The folder now holds the first set, so a second backup into it has to be refused instead of
    // mixing the two.
    const orvtest::CtlRun again = orvtest::RunOrvctl({QStringLiteral("backup"), set}, Archive().Home().Path());
    EXPECT_EQ(again.rc, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("Fehler mit Backupdir"))) << again.err.toStdString();
}

// A linked original that is no longer a regular file is skipped by name; a
// FIFO in particular is refused at once instead of waiting for a writer that
// never comes (a run that waits is not finished within RunOrvctl's bound).
TEST_P(BackupSetTest, ALinkedOriginalThatIsNoRegularFileIsSkippedWithoutWaiting) {
    FillSource();
    orv::ReleaseDataModules(); // the embedded archive is the command's now
    const QString linked = files_.path() + QStringLiteral("/c.JPEG");
    // mkfifo and symlink take the path as bytes in the encoding of the file system, not as a
    // QString.
    const QByteArray native = QFile::encodeName(linked);
    struct Case {
        const char* what;
        std::function<bool()> make;
    };
    const std::vector<Case> cases{
        {"FIFO", [&] { return ::mkfifo(native.constData(), 0644) == 0; }},
        {"link to /dev/zero", [&] { return ::symlink("/dev/zero", native.constData()) == 0; }},
        {"folder", [&] { return QDir().mkdir(linked); }},
    };
    // Numbers the target folders set0 to set2, because a backup refuses a folder that already has
    // something in it.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what stands at the path: the JPEG file at first, then what the previous case
        // made. Removing a link leaves its target alone; QFile::remove cannot delete a folder,
        // which is what the second call is for.
        ASSERT_TRUE(QFile::remove(linked) || QDir(linked).removeRecursively());
        ASSERT_TRUE(c.make());
        const orvtest::CtlRun b = orvtest::RunOrvctl({QStringLiteral("backup"), NewFolder(QStringLiteral("set%1").arg(n++))},
                                                     Archive().Home().Path());
        ASSERT_EQ(b.rc, 1) << "not finished, or: " << b.err.toStdString();
        // The whole output is compared, so the other two pictures must be saved in each case and
        // no further message may appear.
        EXPECT_EQ(b.out, QStringLiteral("2/3 Bilder gesichert in 1 Teil\nÜbersprungen:\n  Bild %1: die verknüpfte "
                                        "Originaldatei kann nicht gesichert werden: %2 ist keine gewöhnliche Datei.\n")
                             .arg(ids_[2])
                             .arg(linked));
    }
}

ORV_ARCHIVE_TEST_SUITE(BackupSetTest);

} // namespace
