/*
 * Gives each database test an archive of its own and offers helpers that fill and check it.
 * TempArchive copies a ready-made template and writes its place to the settings, from which the
 * Tdatahaupt made in ArchiveTest::SetUp gets its connection; TearDown lets go of them in the
 * opposite order. The two consistency checks only build lists of counting statements, which
 * CountedFaults runs and turns into readable lines.
 */
#include "dbtestsupport.h"

#include "db/datamodules.h"
#include "db/schema/archiveschema.h"
#include "imaging/picturecodecs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace orvtest {

namespace {

// Making an archive runs the whole schema; every test copies one made once
// instead. Tests run as separate processes, so the template is kept in the
// temporary folder under a name that changes with the schema, and is put in
// place by an atomic rename.
QString TemplateArchive() {
    // Remembered for the process, and set only once the file is in place: if a step below throws,
    // the next call tries again.
    static QString path;
    if (!path.isEmpty()) return path;
    const QByteArray digest =
        QCryptographicHash::hash(orv::ArchiveSchemaStatements().join(QLatin1Char(';')).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    // The user ID keeps apart the templates of users who share one temporary folder.
    const QString target = QDir::tempPath() + QStringLiteral("/orv-archive-template-%1-%2.fdb")
                                                  .arg(::geteuid())
                                                  .arg(QString::fromLatin1(digest));
    // Two processes may both find the template missing. Each then builds one in its own folder,
    // and the later rename replaces the first file with one of the same schema.
    if (!QFile::exists(target)) {
        QTemporaryDir dir;
        if (!dir.isValid()) throw std::runtime_error("no temporary folder for the template archive");
        const QString file = dir.path() + QStringLiteral("/template.fdb");
        orv::fb::ConnectParams p;
        p.Database = file;
        orv::CreateArchive(p);
        // The copy goes beside the target first, because a rename is atomic only within one file
        // system and the build folder may lie on another. The process ID keeps the unfinished
        // copies of parallel runs apart, and no process sees a half-written file under the final
        // name.
        if (!QFile::copy(file, target + QStringLiteral(".") + QString::number(::getpid())) ||
            ::rename(QFile::encodeName(target + QStringLiteral(".") + QString::number(::getpid())).constData(),
                     QFile::encodeName(target).constData()) != 0)
            throw std::runtime_error("cannot keep the template archive at " + target.toStdString());
    }
    path = target;
    return path;
}

// Ends the client library's work once all tests have run.
class ClientEnvironment : public testing::Environment {
public:
    void TearDown() override { orv::fb::ShutdownClient(); }
};
// GoogleTest owns and deletes the object. The variable is there so that the registration runs
// during static initialization, before the tests start.
const auto* const g_env = testing::AddGlobalTestEnvironment(new ClientEnvironment);

} // namespace

// An unset variable and one holding only blanks both give an empty string, which makes ArchiveTest
// skip the server runs.
QString TestServer() { return QString::fromLocal8Bit(qgetenv("ORV_TEST_SERVER")).trimmed(); }

TempArchive::TempArchive(DbKind kind) {
    file_ = home_.File(QStringLiteral("archive.fdb"));
    if (!QFile::copy(TemplateArchive(), file_))
        throw std::runtime_error("cannot copy the template archive to " + file_.toStdString());
    // QFile::copy takes over the permissions of the template, so they are set here to what a test
    // needs: the owner can read and write.
    QFile::setPermissions(file_, QFile::ReadOwner | QFile::WriteOwner);
    if (kind == DbKind::Server) {
        const QString server = TestServer();
        // ArchiveTest::SetUp skips before it gets here; this is for code that makes a TempArchive
        // directly.
        if (server.isEmpty()) throw std::runtime_error("ORV_TEST_SERVER is not set");
        // The server runs on this machine as the same user and opens the file itself.
        connection_ = server + QLatin1Char(':') + file_;
    } else {
        connection_ = file_;
    }
    // Has to happen before a Tdatahaupt is created, since that gets no connection string passed to
    // it.
    orv::WriteConfiguredDatabase(connection_);
}

TempArchive::~TempArchive() = default;

void ArchiveTest::SetUp() {
    // Stands before anything is created, so after a skip there is neither an archive nor a Haupt.
    // A derived SetUp must check IsSkipped() and HasFatalFailure() after calling this one, because
    // both macros return from this function only.
    if (GetParam() == DbKind::Server && TestServer().isEmpty())
        GTEST_SKIP() << "ORV_TEST_SERVER is not set";
    archive_ = std::make_unique<TempArchive>(GetParam());
    orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
    ASSERT_TRUE(orv::Modules().Haupt->Connected()) << "no connection to " << archive_->Connection().toStdString();
}

// GoogleTest calls this after a skipped or failed SetUp too, so archive_ may be null here, which
// reset() accepts. The modules go first because their connection uses the archive's file.
void ArchiveTest::TearDown() {
    orv::ReleaseDataModules();
    archive_.reset();
}

orv::fb::Database& ArchiveTest::Db() { return orv::Modules().Haupt->Connection(); }

void WritePictures(const QString& folder, int count, const QString& stem) {
    QDir().mkpath(folder);
    const std::uint8_t salt = std::uint8_t(qHash(stem));
    for (int i = 0; i < count; ++i) {
        // The order of the tests matters: 0 and 30 are divisible by 3 as well but become 1000
        // wide. 3, 6 and 9 become 120 wide, 1 and 2 become 320; the heights are 750, 90 and 240.
        const int w = i % 10 == 0 ? 1000 : i % 3 == 0 ? 120 : 320;
        orv::Bitmap24 p;
        p.SetSize(w, w * 3 / 4);
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                std::uint8_t* px = p.Row(y) + 3 * x;
                // The sums wrap at 256. The picture number shifts this channel and the stem's salt
                // the next one, so that neighbours of equal size and pictures of different stems
                // come out different.
                px[0] = std::uint8_t(x * 7 + y * 3 + i);
                px[1] = std::uint8_t((x + y * 5) * 2 + salt);
                // A chequered pattern of squares 8 pixels wide: x = 8, y = 0 gives 200, x = 8, y =
                // 8 gives 0.
                px[2] = std::uint8_t(((x / 8 + y / 8) % 2) * 200);
            }
        const QString name = folder + QStringLiteral("/%1%2").arg(stem).arg(i, 3, 10, QLatin1Char('0'));
        // Numbers 1, 5, 9 and so on become PNG files.
        if (i % 4 == 1)
            orv::WritePictureFile(name + ".png", orv::EncodePng(p, 1));
        else
            orv::WritePictureFile(name + ".jpg", orv::EncodeJpeg(p, 85));
    }
}

int Count(orv::fb::Database& db, const QString& sql) {
    orv::fb::Transaction tr(db);
    orv::fb::ReadScope rs(tr);
    orv::fb::Query q(tr, sql);
    q.Execute();
    // Asks for the name of the first column, so sql may call it anything, unlike
    // SearchArchiveTest::Count.
    return q.Next() ? q.Int(q.ColumnName(0)) : -1;
}

// Firebird freezes the monitoring tables at their first use in a transaction, so each call needs a
// new one to see later reads. The figure grows over the life of the connection; callers compare
// two readings, as SearchListFileTest does. COALESCE makes it 0 for a table without statistics so
// far.
long long RowsRead(orv::fb::Database& db, const char* table) {
    orv::fb::Transaction tr(db);
    orv::fb::ReadScope rs(tr);
    orv::fb::Query q(tr, QStringLiteral(
                             "SELECT COALESCE(SUM(R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS), 0) AS N "
                             "FROM MON$TABLE_STATS T JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                             "JOIN MON$ATTACHMENTS A ON A.MON$STAT_ID = T.MON$STAT_ID "
                             "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND T.MON$TABLE_NAME = ?"));
    // The name is compared as text with the stored one, so it must be given in that case, such as
    // BILDER.
    q.Bind(1, table).Execute();
    return q.Next() ? q.Int64(QStringLiteral("N")) : -1;
}

namespace {

// A kind of fault and the statement counting its rows (as N).
struct Fault {
    QString what, sql;
};

// One line for each kind of fault that has rows.
QStringList CountedFaults(orv::fb::Database& db, const std::vector<Fault>& kinds) {
    // One snapshot for all statements: the counts describe the same state even if another
    // connection commits in between.
    orv::fb::Transaction tr(db, orv::fb::Access::ReadOnlySnapshot);
    orv::fb::ReadScope rs(tr);
    QStringList faults;
    for (const Fault& f : kinds) {
        orv::fb::Query q(tr, f.sql);
        q.Execute();
        // A statement without a row gives -1, which is not 0 and therefore shows up as a fault
        // instead of passing unnoticed.
        const int n = q.Next() ? q.Int(QStringLiteral("N")) : -1;
        if (n != 0) faults << QStringLiteral("%1: %2").arg(f.what).arg(n);
    }
    return faults;
}

} // namespace

QStringList ArchiveLinkFaults(orv::fb::Database& db) {
    // Each statement must return a single row with its count as N. The last one adds the counts of
    // two tables and selects from RDB$DATABASE because that table has exactly one row. A category
    // or parent of 0 means "none" and is not looked up.
    std::vector<Fault> breaks = {
        {"picture without one of its IMAGES rows",
         "SELECT COUNT(*) AS N FROM BILDER B WHERE NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.OIMAGEID) OR "
         "NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.HIMAGEID) OR "
         "NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.TIMAGEID)"},
        {"IMAGES row of two pictures",
         "SELECT COUNT(*) AS N FROM IMAGES I WHERE (SELECT COUNT(*) FROM BILDER B WHERE "
         "I.ID IN (B.OIMAGEID, B.HIMAGEID, B.TIMAGEID)) > 1"},
        {"IMAGES row of no picture",
         "SELECT COUNT(*) AS N FROM IMAGES I WHERE NOT EXISTS (SELECT 1 FROM BILDER B WHERE "
         "I.ID IN (B.OIMAGEID, B.HIMAGEID, B.TIMAGEID))"},
        {"picture without a date node",
         "SELECT COUNT(*) AS N FROM BILDER B WHERE NOT EXISTS (SELECT 1 FROM ZTREE Z WHERE Z.ID = B.JAHRID) OR "
         "NOT EXISTS (SELECT 1 FROM ZTREE Z WHERE Z.ID = B.MONATID) OR "
         "NOT EXISTS (SELECT 1 FROM ZTREE Z WHERE Z.ID = B.TAGID)"},
        {"picture in a missing category",
         "SELECT COUNT(*) AS N FROM BILDER B WHERE B.RUBRIKID <> 0 AND "
         "NOT EXISTS (SELECT 1 FROM TREE T WHERE T.ID = B.RUBRIKID)"},
        {"keyword link to a missing picture or keyword",
         "SELECT COUNT(*) AS N FROM BILDSCHLUESSEL L WHERE NOT EXISTS (SELECT 1 FROM BILDER B WHERE B.ID = L.BILDID) "
         "OR NOT EXISTS (SELECT 1 FROM SCHLUESSEL S WHERE S.ID = L.SCHLUESSELID)"},
        {"favourite of a missing picture",
         "SELECT COUNT(*) AS N FROM FAVORIT F WHERE NOT EXISTS (SELECT 1 FROM BILDER B WHERE B.ID = F.BILDID)"},
        {"keyword without its word or parent",
         "SELECT COUNT(*) AS N FROM SCHLUESSEL S WHERE NOT EXISTS (SELECT 1 FROM WOERTER W WHERE W.ID = S.WORTID) OR "
         "(COALESCE(S.KEYRUBRIKID, 0) <> 0 AND NOT EXISTS (SELECT 1 FROM SCHLUESSEL P WHERE P.ID = S.KEYRUBRIKID))"},
        {"category or date node under a missing parent",
         "SELECT (SELECT COUNT(*) FROM TREE T WHERE COALESCE(T.PARENDID, 0) <> 0 AND "
         "NOT EXISTS (SELECT 1 FROM TREE P WHERE P.ID = T.PARENDID)) + "
         "(SELECT COUNT(*) FROM ZTREE T WHERE COALESCE(T.PARENDID, 0) <> 0 AND "
         "NOT EXISTS (SELECT 1 FROM ZTREE P WHERE P.ID = T.PARENDID)) AS N FROM RDB$DATABASE"},
    };
    // The rows a picture owns alone, by the column that names them; a texture
    // and a comment are optional.
    const struct {
        const char *table, *column;
        bool optional;
    } owned[] = {
        {"BILDINFO", "BILDINFOID", false},
        {"ZEITEN", "TIMEID", false},
        {"TEXTUR", "TEXTURID", true},
        {"KOMMENTARE", "KOMMENTARID", true},
    };
    // Adds three statements for each table. For TEXTUR, the first counts pictures whose TEXTURID
    // is neither null nor 0 and finds no row; for BILDINFO, which is not optional, null and 0
    // count as missing too. The other two start from the owned table and find rows that several
    // pictures or none refer to.
    for (const auto& o : owned) {
        const QString t = QLatin1String(o.table), c = QLatin1String(o.column);
        const QString missing = QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 X WHERE X.ID = B.%2)").arg(t, c);
        const QString set = o.optional ? QStringLiteral("COALESCE(B.%1, 0) <> 0 AND ").arg(c) : QString();
        breaks.push_back({QStringLiteral("picture without its %1 row").arg(t),
                          QStringLiteral("SELECT COUNT(*) AS N FROM BILDER B WHERE ") + set + missing});
        breaks.push_back({QStringLiteral("%1 row of two pictures").arg(t),
                          QStringLiteral("SELECT COUNT(*) AS N FROM %1 X WHERE "
                                         "(SELECT COUNT(*) FROM BILDER B WHERE B.%2 = X.ID) > 1")
                              .arg(t, c)});
        breaks.push_back({QStringLiteral("%1 row of no picture").arg(t),
                          QStringLiteral("SELECT COUNT(*) AS N FROM %1 X WHERE "
                                         "NOT EXISTS (SELECT 1 FROM BILDER B WHERE B.%2 = X.ID)")
                              .arg(t, c)});
    }
    return CountedFaults(db, breaks);
}

QStringList ArchiveDuplicates(orv::fb::Database& db) {
    // Rows a find-or-create step made twice: each table with the key that
    // must be unique in it.
    const struct {
        const char *what, *table, *key;
    } keys[] = {
        {"date node twice under one parent", "ZTREE", "COALESCE(PARENDID, 0), NAME"},
        {"photographer twice", "AUTOR", "AUTHOR"},
        {"maker twice", "HERSTELLER", "HERSTELLER"},
        {"camera twice", "KAMERA", "KAMERA"},
        {"word twice", "WOERTER", "NAME"},
        {"keyword twice under one parent", "SCHLUESSEL", "COALESCE(KEYRUBRIKID, 0), WORTID"},
        {"program name twice", "VISPRO", "NAME"},
    };
    std::vector<Fault> faults;
    // The outer count is of keys, not rows: three AUTOR rows with one name give 1. COALESCE in a
    // key puts a null parent and a parent of 0 into the same group, as both stand for the top
    // level.
    for (const auto& k : keys)
        faults.push_back({QLatin1String(k.what),
                          QStringLiteral("SELECT COUNT(*) AS N FROM (SELECT COUNT(*) AS C FROM %1 GROUP BY %2 "
                                         "HAVING COUNT(*) > 1) D")
                              .arg(QLatin1String(k.table), QLatin1String(k.key))});
    // The joins drop pictures whose month or day node does not exist; ArchiveLinkFaults reports
    // those. With JAHRID 5 and MONATID 6, node 6 must have parent 5 and the day node parent 6.
    faults.push_back({"picture whose month is not under its year or day not under its month",
                      "SELECT COUNT(*) AS N FROM BILDER B JOIN ZTREE M ON M.ID = B.MONATID JOIN ZTREE T ON "
                      "T.ID = B.TAGID WHERE COALESCE(M.PARENDID, 0) <> B.JAHRID OR COALESCE(T.PARENDID, 0) <> B.MONATID"});
    return CountedFaults(db, faults);
}

// Becomes the last part of the test's name, where GoogleTest allows only letters, digits and
// underscores and wants each value to differ.
std::string DbKindName(const testing::TestParamInfo<DbKind>& info) {
    return info.param == DbKind::Server ? "server" : "embedded";
}

} // namespace orvtest
