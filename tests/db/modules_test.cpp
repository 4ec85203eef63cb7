// Tdatahaupt, Tdataupdate, the schema update check and the content hash.
#include "app/settings.h"
#include "db/datainhalt.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstdint>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;
using orv::fb::WriteScope;

namespace {

// Fixture over the archive given by Db(). Tests insert rows without a parent, run the update check
// and count what is still NULL. LASTUPDATE and the error log are read back from files in the
// settings folder.
class UpdateTest : public orvtest::ArchiveTest {
protected:
    // Two categories and two date nodes without parent, named anew at every
    // call after the first (a date node's name is unique under its parent).
    void InsertNullParents() {
        Transaction tr(Db());
        WriteScope ws(tr);
        // The first call gives plain "a" and "b". The second finds calls_ raised to 2 and gives
        // "a2" and "b2", the third "a3" and "b3". The counter is kept for the whole test, so
        // emptying the tables does not restart the names.
        const QString round = calls_++ == 0 ? QString() : QString::number(calls_);
        for (const char* table : {"TREE", "ZTREE"})
            for (const char* name : {"a", "b"}) {
                Query q(tr, QStringLiteral("INSERT INTO %1 (NAME, PARENDID) VALUES (?, NULL)").arg(table));
                q.Bind(1, QLatin1String(name) + round).Execute();
            }
        // This row has a parent, so NullParents never counts it: each call adds exactly two NULL
        // rows per table.
        Query child(tr, "INSERT INTO TREE (NAME, PARENDID) VALUES ('c', 1)");
        child.Execute();
        ws.Commit();
    }
    // Rows of the table whose PARENDID is still NULL.
    int NullParents(const char* table) {
        Transaction tr(Db());
        ReadScope rs(tr);
        Query q(tr, QStringLiteral("SELECT COUNT(ID) FROM %1 WHERE PARENDID IS NULL").arg(table));
        q.Execute();
        // -1 cannot be a real count, so a query without a row fails every comparison in the tests.
        return q.Next() ? q.Int("COUNT") : -1;
    }
    orv::TIniFile Ini() { return orv::TIniFile(orv::SettingsFile("orvsystem.ini")); }
    QString ErrorLog() { return orvtest::ReadFileText(orv::SettingsFile("orverror.log")); }
    int calls_ = 0;
};

} // namespace

// LASTUPDATE decides which steps run: a missing key or 0 runs both, 1 runs only the ZTREE step, 2
// runs neither. Each case checks the outcome, then adds new NULL rows to show that a second check
// leaves them alone.
TEST_P(UpdateTest, StepsRunByLastUpdateAndThenNeverAgain) {
    const struct {
        const char* name;
        int lastUpdate; // -1: key missing
        bool treeFixed, ztreeFixed;
    } cases[] = {
        {"missing", -1, true, true},
        {"0", 0, true, true},
        {"1", 1, false, true},
        {"2", 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The expected counts are absolute, so rows of the previous case must go first. The
            // block ends this transaction before the check works on the same tables.
            Transaction tr(Db());
            WriteScope ws(tr);
            orv::fb::ExecuteSql(tr, "DELETE FROM TREE");
            orv::fb::ExecuteSql(tr, "DELETE FROM ZTREE");
            ws.Commit();
        }
        // The previous case left LASTUPDATE at 2. Without removing the file, "missing" would only
        // be missing as long as it stays the first case.
        QFile::remove(orv::SettingsFile("orvsystem.ini"));
        if (c.lastUpdate >= 0) Ini().WriteInteger("MAIN", "LASTUPDATE", c.lastUpdate);
        InsertNullParents();
        orv::Modules().Update = std::make_unique<orv::Tdataupdate>(*orv::Modules().Haupt);

        orv::CheckDatabaseUpdate(orv::Modules().Update.get());
        EXPECT_EQ(NullParents("TREE"), c.treeFixed ? 0 : 2);
        EXPECT_EQ(NullParents("ZTREE"), c.ztreeFixed ? 0 : 2);
        // The default -1 tells a key that was never written from the expected 2.
        EXPECT_EQ(Ini().ReadInteger("MAIN", "LASTUPDATE", -1), 2);

        // Afterwards no step runs again.
        InsertNullParents();
        orv::CheckDatabaseUpdate(orv::Modules().Update.get());
        // Two new NULL rows come on top of what the first check left: 0 + 2 = 2 where the step
        // ran, 2 + 2 = 4 where it was skipped.
        EXPECT_EQ(NullParents("TREE"), c.treeFixed ? 2 : 4);
        EXPECT_EQ(NullParents("ZTREE"), c.ztreeFixed ? 2 : 4);
        orv::Modules().Update.reset();
    }
    // Checked once after the loop, since the log collects the lines of all four cases.
    EXPECT_FALSE(ErrorLog().contains(" - 6151 - ")) << ErrorLog().toStdString();
}

TEST_P(UpdateTest, NullParentBecomesTopLevelAndChildrenKeepTheirParent) {
    InsertNullParents();
    orv::Modules().Update = std::make_unique<orv::Tdataupdate>(*orv::Modules().Haupt);
    orv::CheckDatabaseUpdate(orv::Modules().Update.get());
    Transaction tr(Db());
    ReadScope rs(tr);
    // The IDs follow the order of insertion, so sorting by them gives a, b, c. Row c was inserted
    // with parent 1 and must keep it, while NULL turns into 0.
    Query q(tr, "SELECT NAME, PARENDID FROM TREE ORDER BY ID");
    q.Execute();
    QStringList rows;
    while (q.Next()) rows << q.Text("NAME") + "=" + q.Text("PARENDID");
    EXPECT_EQ(rows, QStringList({"a=0", "b=0", "c=1"}));
}

TEST_P(UpdateTest, ClosedConnectionGivesFallbackAndErrorLogLines) {
    InsertNullParents();
    orv::Modules().Update = std::make_unique<orv::Tdataupdate>(*orv::Modules().Haupt);
    // Closed only after the rows are committed and Tdataupdate exists, so the steps themselves are
    // what meets the dead connection.
    orv::Modules().Haupt->Close();
    orv::CheckDatabaseUpdate(orv::Modules().Update.get()); // must not throw
    const QString log = ErrorLog();
    EXPECT_TRUE(log.contains(" : 1 - 6151 - orv::fb::DbError Keine Verbindung zur Datenbank.")) << log.toStdString();
    EXPECT_TRUE(log.contains(" : 1 - 6152 - orv::fb::DbError ")) << log.toStdString();
    EXPECT_EQ(Ini().ReadInteger("MAIN", "LASTUPDATE", -1), 2) << "written whatever the steps returned";
    orv::Modules().Haupt->Open();
    // The rows keep their NULL although LASTUPDATE is already 2, so a later check would not take
    // them up again.
    EXPECT_EQ(NullParents("TREE"), 2) << "nothing changed";
}

// TEST_P bodies run only when their suite is instantiated, so this has to name the fixture used
// above.
ORV_ARCHIVE_TEST_SUITE(UpdateTest);

TEST(UpdateWithoutModules, EachStepLogsAndLastUpdateIsStillWritten) {
    orvtest::TempHome home;
    // Drops modules an earlier test may have left. The temporary home is set up before, so that
    // log and ini file land there.
    orv::ReleaseDataModules();
    orv::CheckDatabaseUpdate(nullptr); // no Tdataupdate at all
    const QString log = orvtest::ReadFileText(home.File("orverror.log"));
    EXPECT_TRUE(log.contains(" : 1 - 6151 - ")) << log.toStdString();
    EXPECT_TRUE(log.contains(" : 1 - 6152 - ")) << log.toStdString();
    EXPECT_EQ(orv::TIniFile(home.File("orvsystem.ini")).ReadInteger("MAIN", "LASTUPDATE", -1), 2);
}

TEST(Datahaupt, UnreachableOrMissingDatabaseLeavesTheConnectionClosed) {
    const struct {
        const char* name;
        const char* ini; // nullptr: no database.ini
        const char* expected;
    } cases[] = {
        {"no database.ini", nullptr, "keine Datenbank angegeben"},
        {"empty key", "[MAIN]\r\nDATABASE=\r\n", "keine Datenbank angegeben"},
        {"missing file", "[MAIN]\r\nDATABASE=/nonexistent/folder/archive.fdb\r\n", "/nonexistent/folder/archive.fdb"},
        {"no server", "[MAIN]\r\nDATABASE=127.0.0.1/1:/tmp/archive.fdb\r\n", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home per case, so neither database.ini nor a log from the case before can
        // influence the checks.
        orvtest::TempHome home;
        if (c.ini) orvtest::WriteFileBytes(home.File("database.ini"), c.ini);
        orv::Tdatahaupt haupt; // never throws
        EXPECT_FALSE(haupt.Connected());
        try {
            // The constructor swallowed the failure; an explicit Open has to report it, with a
            // text that names the cause or the database concerned.
            haupt.Open();
            ADD_FAILURE() << "Open succeeded";
        } catch (const orv::fb::DbError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.expected)) << e.what();
        }
        EXPECT_FALSE(QFile::exists(home.File("orverror.log"))) << "the constructor drops failures silently";
    }
}

TEST(Datahaupt, ServerPasswordFromEnvironmentOrOwnerOnlyFile) {
    orvtest::TempHome home;
    const QByteArray saved = qgetenv("ORV_DB_PASSWORD");
    // Kept apart from the value, because qgetenv returns an empty array both for an unset and for
    // an empty variable.
    const bool hadEnv = qEnvironmentVariableIsSet("ORV_DB_PASSWORD");
    qunsetenv("ORV_DB_PASSWORD");
    const QString pass = home.File("database.pass");

    EXPECT_EQ(orv::DatabasePassword(), QString()) << "neither set";
    // Only the first line counts, without its CR LF, and it is decoded as UTF-8; the ß and the
    // second line test both.
    orvtest::WriteFileBytes(pass, "geheim ß\r\nzweite Zeile\n");
    QFile::setPermissions(pass, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_THROW(orv::DatabasePassword(), orv::fb::DbError) << "readable by others";
    QFile::setPermissions(pass, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_THROW(orv::DatabasePassword(), orv::fb::DbError) << "readable by the group";
    QFile::setPermissions(pass, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(orv::DatabasePassword(), QString::fromUtf8("geheim ß"));
    EXPECT_EQ(orv::ArchiveConnectParams("/local/a.fdb").Password, QString()) << "embedded needs none";
    // The host prefix makes the difference: "host:/a.fdb" takes the password from the file, the
    // plain path above leaves it empty.
    EXPECT_EQ(orv::ArchiveConnectParams("host:/a.fdb").Password, QString::fromUtf8("geheim ß"));
    EXPECT_EQ(orv::ArchiveConnectParams("host:/a.fdb").User, "ORV");
    // The valid file is still in place, so this shows precedence and not just a fallback.
    qputenv("ORV_DB_PASSWORD", "ausderumgebung");
    EXPECT_EQ(orv::DatabasePassword(), "ausderumgebung") << "the environment wins";

    if (hadEnv)
        qputenv("ORV_DB_PASSWORD", saved);
    else
        qunsetenv("ORV_DB_PASSWORD");
}

// A password file that is a FIFO or a link to an endless device is refused
// with a clear message, without waiting for a writer or reading it whole.
TEST(Datahaupt, PasswordFileThatIsNoRegularFileIsRefused) {
    const bool hadEnv = qEnvironmentVariableIsSet("ORV_DB_PASSWORD");
    const QByteArray saved = qgetenv("ORV_DB_PASSWORD");
    qunsetenv("ORV_DB_PASSWORD");
    for (const auto& [what, make] : std::vector<std::pair<const char*, bool (*)(const QString&)>>{
             {"FIFO", orvtest::MakeFifo}, {"link to /dev/zero", orvtest::MakeLinkToDevZero}}) {
        SCOPED_TRACE(what);
        orvtest::TempHome home;
        const QString pass = home.File("database.pass");
        ASSERT_TRUE(make(pass));
        orvtest::FifoWriter writer(pass);
        try {
            orv::DatabasePassword();
            ADD_FAILURE() << "no failure";
        } catch (const orv::fb::DbError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(pass + " ist keine gewöhnliche Datei.")) << e.what();
        }
    }
    // No else branch is needed: this test never sets the variable, so it is still unset if it was
    // before.
    if (hadEnv) qputenv("ORV_DB_PASSWORD", saved);
}

// The content hash is BLAKE2b-256 of the bytes, whatever code computes it:
// stored hashes of earlier imports must keep matching. Known digests
// (`b2sum -l 256`), then lengths around the 128-byte block (the last block is
// compressed differently) and starts that are not aligned, against Qt's
// portable BLAKE2b.
TEST(ContentHash, SameDigestAsTheReferenceForEveryLengthAndStart) {
    EXPECT_EQ(orv::ContentHash(QByteArrayView()),
              "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
    EXPECT_EQ(orv::ContentHash(QByteArrayView("abc")),
              "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");

    QByteArray bytes(5 * 1024 * 1024 + 300, Qt::Uninitialized);
    // A fixed seed gives the same bytes in every run, so a failing case can be repeated. The
    // unsigned arithmetic wraps at 2^32 by definition.
    std::uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        // The first step gives x = 87628868, hence the byte 5.
        c = char(x >> 24);
    }
    struct Case {
        qsizetype start, length;
    };
    // 127, 128 and 129 lie just below, on and just above one block; 255, 256 and 257 do the same
    // for two. The last two cases run to the end of the buffer of over 5 MiB.
    for (const Case c : {Case{0, 1}, Case{0, 127}, Case{0, 128}, Case{0, 129}, Case{3, 255}, Case{0, 256},
                         Case{1, 257}, Case{7, 4096 + 5}, Case{0, bytes.size()}, Case{5, bytes.size() - 5}}) {
        // A view copies nothing, so the hash really starts at the odd offset inside the buffer.
        const QByteArrayView view = QByteArrayView(bytes).sliced(c.start, c.length);
        EXPECT_EQ(orv::ContentHash(view),
                  QString::fromLatin1(QCryptographicHash::hash(view, QCryptographicHash::Blake2b_256).toHex()))
            << "start " << c.start << ", length " << c.length;
    }
}
