// Hostile backup sets: a real set, written by the backup from a small
// archive, altered in one way per row and restored into a fresh archive.
// Every row must end with its message, an archive without orphan rows, and
// bounded memory and time.
#include "backup/backuptar.h"
#include "backup/backupwriter.h"
#include "backup/restore.h"
#include "db/datamodules.h"
#include "backuparchivetest.h"
#include "dbtestsupport.h"
#include "imaging/imagerecord.h"
#include "imaging/picturecodecs.h"
#include "vispro/visprogram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <sys/stat.h>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;
using orv::fb::WriteScope;

namespace {

using orvtest::Count;

// Each statement runs and commits in a transaction of its own, so its row is in place before the
// next statement or the backup reads the archive.
void Exec(orv::fb::Database& db, const QString& sql) {
    Transaction tr(db);
    WriteScope ws(tr);
    Query q(tr, sql);
    q.Execute();
    ws.Commit();
}


// Rows that point to nothing, or that nothing points to.
const char* const kOrphans[] = {
    "SELECT COUNT(*) FROM SCHLUESSEL S WHERE NOT EXISTS (SELECT 1 FROM WOERTER W WHERE W.ID = S.WORTID)",
    "SELECT COUNT(*) FROM SCHLUESSEL S WHERE S.KEYRUBRIKID IS NOT NULL AND NOT EXISTS "
    "(SELECT 1 FROM SCHLUESSEL P WHERE P.ID = S.KEYRUBRIKID)",
    "SELECT COUNT(*) FROM TREE T WHERE COALESCE(T.PARENDID, 0) <> 0 AND NOT EXISTS "
    "(SELECT 1 FROM TREE P WHERE P.ID = T.PARENDID)",
    "SELECT COUNT(*) FROM BILDER B WHERE COALESCE(B.RUBRIKID, 0) <> 0 AND NOT EXISTS "
    "(SELECT 1 FROM TREE T WHERE T.ID = B.RUBRIKID)",
    "SELECT COUNT(*) FROM BILDER B WHERE NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.OIMAGEID) "
    "OR NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.HIMAGEID) "
    "OR NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.TIMAGEID)",
    "SELECT COUNT(*) FROM IMAGES I WHERE NOT EXISTS (SELECT 1 FROM BILDER B WHERE I.ID IN "
    "(B.OIMAGEID, B.HIMAGEID, B.TIMAGEID))",
    "SELECT COUNT(*) FROM BILDER B WHERE B.OPTIMAGEID IS NOT NULL AND NOT EXISTS "
    "(SELECT 1 FROM VISPRO V WHERE V.ID = B.OPTIMAGEID)",
    "SELECT COUNT(*) FROM BILDSCHLUESSEL X WHERE NOT EXISTS (SELECT 1 FROM BILDER B WHERE B.ID = X.BILDID) "
    "OR NOT EXISTS (SELECT 1 FROM SCHLUESSEL S WHERE S.ID = X.SCHLUESSELID)",
    "SELECT COUNT(*) FROM BILDER B WHERE NOT EXISTS (SELECT 1 FROM ZEITEN Z WHERE Z.ID = B.TIMEID)",
};

// A set's files as the reader finds them, to be altered and written again
// by the set's own tar writer.
struct SetFiles {
    QString Ini;                           // backup.ini
    // Entry names in the tar begin with this text, so it is put in front of each relative name to
    // find an entry.
    QString Org;                           // ORGDIR: the entries' folder
    std::map<QString, QByteArray> Entries; // by entry name

    // Gives a reference that the caller alters in place. If the entry is missing, the test is
    // marked as failed and an empty entry is added, so the caller still gets something valid to
    // write to.
    QByteArray& At(const QString& relative) {
        const auto it = Entries.find(Org + relative);
        EXPECT_NE(it, Entries.end()) << relative.toStdString();
        return Entries[Org + relative];
    }
    // Loads the whole set into memory: first backup.ini, because ORGDIR is taken from it, then
    // each tar entry under its full name.
    static SetFiles Read(const QString& folder) {
        SetFiles s;
        QFile ini(folder + QStringLiteral("backup.ini"));
        EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
        s.Ini = QString::fromUtf8(ini.readAll());
        s.Org = QRegularExpression(QStringLiteral("ORGDIR=([^\r\n]*)")).match(s.Ini).captured(1);
        orv::TBackupTar tar;
        tar.OpenForRead(folder, QStringLiteral("backup"));
        for (const QString& name : tar.EntryNames()) s.Entries[name] = *tar.ReadEntry(name, tar.EntrySize(name));
        return s;
    }
    // Leaves the object unchanged and creates the folder if needed. The entries go out in the name
    // order of the map, not in the order of the original tar. backup.ini lies beside the tar, not
    // in it, and is written last.
    void Write(const QString& folder) const {
        QDir().mkpath(folder);
        orv::TBackupTar tar;
        tar.StartWrite(folder, QStringLiteral("backup"), 640);
        for (const auto& [name, bytes] : Entries) tar.AddData(name, bytes, 0);
        tar.Finish();
        orvtest::WriteFileBytes(folder + QStringLiteral("backup.ini"), Ini.toUtf8());
    }
};

// Replaces the value of the (only) key of that name in an INI text.
void SetKey(QByteArray& ini, const char* key, const QString& value) {
    QString text = QString::fromUtf8(ini);
    const QRegularExpression line(QStringLiteral("(?m)^%1=[^\r\n]*").arg(QString::fromLatin1(key)));
    EXPECT_TRUE(line.match(text).hasMatch()) << key;
    text.replace(line, QString::fromLatin1(key) + QLatin1Char('=') + value);
    ini = text.toUtf8();
}
// backup.ini is held as a QString and the entries as bytes; this overload goes through UTF-8 to
// use the same replacement.
void SetKey(QString& ini, const char* key, const QString& value) {
    QByteArray bytes = ini.toUtf8();
    SetKey(bytes, key, value);
    ini = QString::fromUtf8(bytes);
}

// Builds the text with the program's own SaveToText, so its form is right and only the number of
// components is unusual. MakeSet uses 2 of them, the hostile row 200 000.
QString ManyComponents(int count) {
    orv::TORVInvisibleVisPro program;
    for (int k = 0; k < count; ++k) {
        orv::TORVInVisibleVisKomp c;
        c.SetKind(orv::kVisOrangeFilter);
        program.AddComponent(c);
    }
    QString text;
    program.SaveToText(QStringLiteral("gross"), text);
    return text;
}


class HostileSetTest : public backuptest::BackupArchiveTest {
protected:

    // A picture stored as the import stores it (or linked); its BILDER.ID.
    int AddPicture(const QString& name, int seed, bool link = false, int side = 120) {
        const QString path = files_.path() + QLatin1Char('/') + name;
        orv::Bitmap24 p;
        p.SetSize(side, side);
        // A generator with a fixed seed gives the same picture in every run and different ones for
        // different seeds. The unsigned product wraps by design, and the top 8 bits become the
        // next byte: seed 1 gives 1015568748, whose first byte is 60. Noise compresses badly, so
        // the side controls the file size well.
        std::uint32_t noise = static_cast<std::uint32_t>(seed);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side * 3; ++x) {
                noise = noise * 1664525u + 1013904223u;
                p.Row(y)[x] = static_cast<std::uint8_t>(noise >> 24);
            }
        orvtest::WriteFileBytes(path, orv::EncodeJpeg(p, 95));
        orv::TImageRecord picture;
        orv::orv_Image& r = picture.Record;
        // The order matters: preview and thumbnail are built from the record that this call fills.
        orv::LoadOrgImage(r, path);
        orv::BuildVorschau(r);
        orv::BuildThumbnail(r);
        r.Info.Titel = name;
        // The category that MakeSet inserts first. Without it the picture would count as an orphan
        // row.
        r.RubrikID = 10;
        // The seed also sets the day, so seed 1 gives 2 January. Seeds above 30 would give no
        // valid date.
        r.Zeit = QDateTime(QDate(2020, 1, 1 + seed), QTime(10, 0));
        orv::Tdataimages& images = *orv::Modules().Images;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The ID is read only after the store call, which has to fill it in.
        EXPECT_EQ(link ? images.Store().AddImageLinkToDB(r) : images.Store().AddImageToDB(r), 0);
        return r.ID;
    }

    // Two stored pictures (the first with a program and two keywords), one
    // linked; two categories, two words and keywords. Backed up into set_.
    void MakeSet(int side = 120) {
        orv::fb::Database& db = Db();
        Exec(db, QStringLiteral("INSERT INTO TREE (ID, NAME, PARENDID) VALUES (10, 'Reisen', 0)"));
        Exec(db, QStringLiteral("INSERT INTO TREE (ID, NAME, PARENDID) VALUES (11, 'Rom', 10)"));
        Exec(db, QStringLiteral("INSERT INTO WOERTER (ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES "
                                "(3, 'Baum', 1, 2, 3, 4, 5, 6)"));
        Exec(db, QStringLiteral("INSERT INTO WOERTER (ID, NAME, CRC1, CRC2, CRC3, CRC4, CRC5, CRC6) VALUES "
                                "(4, 'Natur', 1, 2, 3, 4, 5, 7)"));
        // Keyword 8 goes in before keyword 5, which names it as its parent.
        Exec(db, QStringLiteral("INSERT INTO SCHLUESSEL (ID, WORTID, KEYRUBRIKID) VALUES (8, 4, NULL)"));
        Exec(db, QStringLiteral("INSERT INTO SCHLUESSEL (ID, WORTID, KEYRUBRIKID) VALUES (5, 3, 8)"));
        stored_ = AddPicture(QStringLiteral("a.jpg"), 1, false, side);
        AddPicture(QStringLiteral("b.jpg"), 2, false, side);
        linked_ = AddPicture(QStringLiteral("c.jpg"), 3, true, side);
        Exec(db, QStringLiteral("INSERT INTO BILDSCHLUESSEL (BILDID, SCHLUESSELID) VALUES (%1, 5)").arg(stored_));
        Exec(db, QStringLiteral("INSERT INTO BILDSCHLUESSEL (BILDID, SCHLUESSELID) VALUES (%1, 8)").arg(stored_));
        Exec(db, QStringLiteral("INSERT INTO VISPRO (ID, NAME, PROGRAMM) VALUES (9, 'Klein', '%1')")
                     .arg(ManyComponents(2)));
        // Ties program 9 to the first picture. This puts an entry named after the picture's ID,
        // with the ending .vis, into the set, and one row below replaces it.
        Exec(db, QStringLiteral("UPDATE BILDER SET OPTIMAGEID = 9 WHERE ID = %1").arg(stored_));
        set_ = files_.path() + QStringLiteral("/set/");
        const orv::TBackupReport b = orv::RunBackupSet(*orv::Modules().Backup, set_, QStringLiteral("x"), 640);
        ASSERT_TRUE(b.Ok()) << b.Fehler.toStdString();
        ASSERT_EQ(b.Gesichert, 3);
    }

    QTemporaryDir files_;
    QString set_;
    int stored_ = 0, linked_ = 0;
};

// A fresh archive with its own data modules. The members are constructed in the order of their
// declaration, and each module takes references to those above it, so the order must not change.
// Destruction runs backwards, and the archive goes last.
struct Target {
    orvtest::TempArchive archive;
    orv::Tdatahaupt haupt;
    orv::Tdataimages images{haupt};
    orv::Tdatabackup data{haupt, images};
    explicit Target(orvtest::DbKind kind) : archive(kind) {}
    // The leading :: is needed, as the member would otherwise hide the free function of the same
    // name.
    int Count(const QString& sql) { return ::Count(haupt.Connection(), sql); }
};

// One alteration and what the restore must make of it. Alter gets the picture IDs as arguments
// because they are known only after MakeSet has run, and a scratch folder for rows that need
// something on disk. A null Message means that the restore must succeed without any complaint.
struct HostileCase {
    const char* Alteration;
    std::function<void(SetFiles&, const QString& scratch, int stored, int linked)> Alter;
    const char* Message;  // found in the report (step failure, failed pictures or problems)
    bool StepFails;       // the restore ends at a step (nothing of the pictures is restored)
    int Restored;         // pictures restored
    const char* Absent;   // a query that must count 0 afterwards (may be null)
};

// Relative to ORGDIR, as SetFiles::At expects it.
QString Data(int id) { return QStringLiteral("data/%1.data").arg(id); }

// Each row changes one thing in an otherwise valid set of 3 pictures. Restored therefore shows how
// far the damage reaches: 3 if only a detail is dropped, 2 if one picture fails, 0 if a whole step
// fails.
const HostileCase kCases[] = {
    {"the part count of backup.ini near 2^31",
     [](SetFiles& s, const QString&, int, int) { SetKey(s.Ini, "ANZAHL", QStringLiteral("2147483646")); },
     "backup.ini: die Sicherung nennt 2147483646 Teile, führt aber nur 1 auf", true, 0, nullptr},
    {"the picture count of backup.ini near 2^31",
     [](SetFiles& s, const QString&, int, int) { SetKey(s.Ini, "GCOUNT", QStringLiteral("2147483647")); }, nullptr,
     false, 3, nullptr},
    {"the keyword count of a data file near 2^31",
     [](SetFiles& s, const QString&, int stored, int) {
         // Only this picture fails; the other two are still restored.
         SetKey(s.At(Data(stored)), "ANZAHL", QStringLiteral("2147483647"));
     },
     "die Datendatei nennt 2147483647 Schlagworte, führt aber nur 2 auf", false, 2, nullptr},
    {"a chain of 300 000 categories",
     [](SetFiles& s, const QString&, int, int) {
         // The ids run from 1000 to 300999, each the child of the one before: k = 0 gives
         // "1000|R|0", k = 1 gives "1001|R|1000". The first 1000 levels are kept, which leaves 299
         // 000: the one named in the message and 298 999 below it. The query subtracts 1000, so it
         // gives 0 only if exactly that many were restored.
         QByteArray& csv = s.At(QStringLiteral("rubriken.csv"));
         for (int k = 0; k < 300000; ++k)
             csv += QByteArray::number(1000 + k) + "|R|" + QByteArray::number(k ? 999 + k : 0) + "\r\n";
     },
     "liegt tiefer als 1000 Ebenen und wird nicht wiederhergestellt, ebenso 298999 weitere darunter", false, 3,
     "SELECT COUNT(*) - 1000 FROM TREE WHERE NAME = 'R'"},
    {"a cycle of categories with a child",
     [](SetFiles& s, const QString&, int, int) {
         s.At(QStringLiteral("rubriken.csv")) += "900|Kreis A|901\r\n901|Kreis B|900\r\n902|Unter A|900\r\n";
     },
     "rubriken.csv, Zeilen 3, 4: diese Rubriken sind ihre eigenen Vorfahren (ein Kreis); sie werden nicht "
     "wiederhergestellt, ebenso 1 weitere darunter.",
     false, 3, "SELECT COUNT(*) FROM TREE WHERE NAME IN ('Kreis A', 'Kreis B', 'Unter A')"},
    {"a keyword whose word is not in the set",
     [](SetFiles& s, const QString&, int, int) { s.At(QStringLiteral("schlagworte.csv")) += "950|999|\r\n"; },
     "schlagworte.csv, Zeile 3: das Wort 999 fehlt in woerter.csv; das Schlagwort wird nicht wiederhergestellt.",
     false, 3, nullptr},
    {"a picture in a category the set does not hold",
     [](SetFiles& s, const QString&, int stored, int) { SetKey(s.At(Data(stored)), "RUBRIK", QStringLiteral("777")); },
     "die Rubrik 777 ist nicht in der Sicherung oder wurde nicht wiederhergestellt; das Bild steht in keiner Rubrik.",
     false, 3, nullptr},
    {"a picture's keyword the set does not hold",
     [](SetFiles& s, const QString&, int stored, int) { SetKey(s.At(Data(stored)), "0", QStringLiteral("4242")); },
     "das Schlagwort 4242 ist nicht in der Sicherung", false, 3, nullptr},
    {"a link to /etc/passwd",
     [](SetFiles& s, const QString&, int, int linked) {
         // An existing, readable file, so the refusal has to come from what it is and not from its
         // absence. The picture itself is still restored, only without the link.
         SetKey(s.At(Data(linked)), "ORGIMAGE", QStringLiteral("/etc/passwd"));
     },
     "der Verweis auf das Original /etc/passwd wird nicht wiederhergestellt: Das ist keine Bilddatei.", false, 3,
     "SELECT COUNT(*) FROM IMAGES WHERE ART <> 0"},
    {"a link to a FIFO",
     [](SetFiles& s, const QString& scratch, int, int linked) {
         const QString fifo = scratch + QStringLiteral("/fifo.jpg");
         // The .jpg ending means that the name alone gives no reason to refuse it. Opening a FIFO
         // for reading blocks until a writer appears, and there is none here, so the restore has
         // to look at the file type before it opens the file.
         EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
         SetKey(s.At(Data(linked)), "ORGIMAGE", fifo);
     },
     "Das ist keine gewöhnliche Datei (sondern eine Pipe, ein Gerät oder ein Socket).", false, 3,
     "SELECT COUNT(*) FROM IMAGES WHERE ART <> 0"},
    {"a link to a folder",
     [](SetFiles& s, const QString& scratch, int, int linked) {
         // Again a picture's name, so that only the file type can give it away.
         QDir().mkpath(scratch + QStringLiteral("/ordner.jpg"));
         SetKey(s.At(Data(linked)), "ORGIMAGE", scratch + QStringLiteral("/ordner.jpg"));
     },
     "Das ist ein Ordner, keine Bilddatei.", false, 3, "SELECT COUNT(*) FROM IMAGES WHERE ART <> 0"},
    {"a program of 200 000 components",
     [](SetFiles& s, const QString&, int stored, int) {
         // The message names a limit of 1000 components. The picture must arrive without its
         // program, so VISPRO stays empty.
         s.At(QStringLiteral("%1.vis").arg(stored)) = ManyComponents(200000).toUtf8();
     },
     "Das visuelle Programm ist zu groß: mehr als 1000 Komponenten", false, 3, "SELECT COUNT(*) FROM VISPRO"},
    {"backup.csv as a program",
     [](SetFiles& s, const QString&, int stored, int) {
         // The real .vis entry stays in the set. An empty VISPRO thus shows that the restore does
         // not fall back on it.
         SetKey(s.At(Data(stored)), "FILE", QStringLiteral("backup.csv"));
     },
     "backup.csv ist keine Programmdatei (.vis); das Bild wurde ohne Programm wiederhergestellt.", false, 3,
     "SELECT COUNT(*) FROM VISPRO"},
    {"a set cut off before woerter.csv",
     [](SetFiles& s, const QString&, int, int) { s.Entries.erase(s.Org + QStringLiteral("woerter.csv")); },
     "Fehler beim wiederherstellen des Wörterbuches: Die Sicherung ist unvollständig: woerter.csv fehlt darin", true,
     0, "SELECT COUNT(*) FROM WOERTER"},
    {"a CSV line whose id is no number",
     [](SetFiles& s, const QString&, int, int) { s.At(QStringLiteral("woerter.csv")) += "|Wort|1|2|3|4|5|6\r\n"; },
     "woerter.csv, Zeile 3: \"\" im Feld ID ist keine Zahl.", true, 0, nullptr},
};

// The set is made and read once. Each row then alters a copy, writes it to its own folder and
// restores it into its own Target, so no row can affect the archive of another.
TEST_P(HostileSetTest, EachAlterationEndsWithItsMessageAConsistentArchiveAndBoundedCost) {
    MakeSet();
    const SetFiles original = SetFiles::Read(set_);
    // Shows that ORGDIR was read correctly and matches the entry names; otherwise the alterations
    // would not reach the files they mean to change.
    ASSERT_EQ(original.Entries.count(original.Org + QStringLiteral("woerter.csv")), 1u);
    int row = 0;
    for (const HostileCase& c : kCases) {
        // Adds the row's description to every failure reported inside this round.
        SCOPED_TRACE(c.Alteration);
        const QString scratch = files_.path() + QStringLiteral("/scratch%1").arg(row);
        const QString folder = files_.path() + QStringLiteral("/hostile%1/").arg(row++);
        // Must exist before Alter runs, since two rows create a FIFO or a folder in it.
        QDir().mkpath(scratch);
        SetFiles altered = original;
        c.Alter(altered, scratch, stored_, linked_);
        altered.Write(folder);

        Target target(GetParam());
        int progressMax = 0;
        QElapsedTimer clock;
        clock.start();
        const orv::TRestoreReport r =
            orv::RunRestoreSet(target.data, folder, false,
                               [&](const orv::TBackupProgress& p) { progressMax = std::max(progressMax, p.GesamtMax); });
        // Generous bounds: a count taken from the set would cost minutes and gigabytes.
        EXPECT_LT(clock.elapsed(), 60000);
        // The cast comes before the shift: 2048 << 20 is 2^31, one more than a 32-bit int can
        // hold. The bound is 2 GiB.
        EXPECT_LT(orvtest::PeakRssBytes(), std::int64_t(2048) << 20);
        // A total taken from GCOUNT would be about 2^31. This is the check that catches the
        // picture count row, which expects no message.
        EXPECT_LE(progressMax, 10);

        // A message may end up in any of the three lists, so they are searched as one text.
        // StepFails then checks separately whether a whole step failed.
        const QString all = r.Fehler + QLatin1Char('\n') + r.Fehlgeschlagen.join(QLatin1Char('\n')) +
                            QLatin1Char('\n') + r.Probleme.join(QLatin1Char('\n'));
        if (c.Message) {
            EXPECT_TRUE(all.contains(QString::fromUtf8(c.Message))) << all.toStdString();
        } else {
            EXPECT_TRUE(r.Ok()) << all.toStdString();
        }
        EXPECT_EQ(!r.Fehler.isEmpty(), c.StepFails) << all.toStdString();
        EXPECT_EQ(r.Wiederhergestellt, c.Restored) << all.toStdString();
        EXPECT_EQ(target.Count(QStringLiteral("SELECT COUNT(*) FROM BILDER")), c.Restored);
        // Runs after failed restores too: a step that breaks off must not leave half-linked rows
        // behind.
        for (const char* sql : kOrphans) EXPECT_EQ(target.Count(QString::fromLatin1(sql)), 0) << sql;
        if (c.Absent) {
            EXPECT_EQ(target.Count(QString::fromLatin1(c.Absent)), 0) << c.Absent;
        }
    }
}

// Restores a valid set into an archive on a nearly full file system and expects the report to give
// the lack of space as the reason. It needs the right to mount and is skipped without it.
TEST_P(HostileSetTest, AFullDiskDuringTheRestoreNamesTheSystemsReason) {
    if (GetParam() == orvtest::DbKind::Server) GTEST_SKIP() << "the file system, not the archive, is under test";
    // At 700 pixels a side one picture has 1 470 000 bytes of raw noise, so the stored pictures
    // need far more than the spare room given below.
    MakeSet(700);
    Target target(GetParam());
    // The target archive moves onto a tmpfs with little room beyond its own size.
    const QString mnt = files_.path() + QStringLiteral("/voll");
    QDir().mkpath(mnt);
    const qint64 size = QFileInfo(target.archive.FilePath()).size();
    // Closed before the copy, so that the file is not in use while it is copied.
    target.haupt.Connection().Close();
    // The room left beyond the archive is 256 KiB, or 262 144 bytes.
    const QStringList mount = {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=%1").arg(size + 256 * 1024), QStringLiteral("tmpfs"), mnt};
    if (QProcess::execute(QStringLiteral("mount"), mount) != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    const QString file = mnt + QStringLiteral("/archive.fdb");
    ASSERT_TRUE(QFile::copy(target.archive.FilePath(), file));
    // Declared outside the block so that the text outlives the modules, which must be gone before
    // the unmount.
    QString reason;
    {
        // Has to come before Tdatahaupt, which is given no path and opens the configured database.
        orv::WriteConfiguredDatabase(file);
        orv::Tdatahaupt haupt;
        ASSERT_TRUE(haupt.Connected());
        orv::Tdataimages images(haupt);
        orv::Tdatabackup data(haupt, images);
        const orv::TRestoreReport r = orv::RunRestoreSet(data, set_);
        reason = r.Fehler + r.Fehlgeschlagen.join(QLatin1Char('\n'));
        EXPECT_FALSE(r.Ok());
    }
    // The lazy unmount detaches the folder even if something still holds it, so that the temporary
    // folder can be removed afterwards.
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mnt});
    EXPECT_TRUE(reason.contains(QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.")))
        << reason.toStdString();
}

// Supplies the archive kinds that GetParam() returns; the TEST_P bodies above run only through
// such an instantiation.
ORV_ARCHIVE_TEST_SUITE(HostileSetTest);

} // namespace
