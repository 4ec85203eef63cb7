// The archive commands of orvctl, run as the real program.
#include "app/settings.h"
#include "db/firebird/fbdatabase.h"
#include "dbtestsupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <unistd.h>

namespace {

using orvtest::CtlRun;

// orvctl without a lock folder chosen by the caller's environment.
CtlRun Orvctl(const QStringList& args, const QString& home, const QStringList& prefix = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("FIREBIRD_LOCK");
    return orvtest::RunOrvctl(args, home, env, prefix);
}

QString IniDatabase(const QString& home) {
    return orv::TIniFile(home + "/database.ini").ReadString("MAIN", "DATABASE");
}

} // namespace

TEST(Orvctl, CreateArchiveCheckAndRefuseExisting) {
    QTemporaryDir home;
    const QString archive = home.path() + "/neu ä.fdb";

    CtlRun r = Orvctl({"check"}, home.path());
    EXPECT_NE(r.rc, 0) << "nothing configured yet";
    EXPECT_TRUE(r.err.contains("keine Datenbank angegeben")) << r.err.toStdString();

    r = Orvctl({"create-archive", archive}, home.path());
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_EQ(IniDatabase(home.path()), archive);

    r = Orvctl({"check"}, home.path());
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "DB OK\n0 Bilder in der DB\n");

    const qint64 size = QFileInfo(archive).size();
    orv::TIniFile(home.path() + "/database.ini").WriteString("MAIN", "DATABASE", "/other.fdb");
    r = Orvctl({"create-archive", archive}, home.path());
    EXPECT_NE(r.rc, 0) << "an existing file is refused";
    EXPECT_EQ(QFileInfo(archive).size(), size) << "and left as it was";
    EXPECT_EQ(IniDatabase(home.path()), "/other.fdb") << "configuration unchanged";

    // A file that is not an archive: the server's message and a failure exit.
    QFile junk(home.path() + "/junk.fdb");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(40000, 'x'));
    junk.close();
    orv::TIniFile(home.path() + "/database.ini").WriteString("MAIN", "DATABASE", junk.fileName());
    r = Orvctl({"check"}, home.path());
    EXPECT_NE(r.rc, 0);
    EXPECT_FALSE(r.err.trimmed().isEmpty());
    EXPECT_FALSE(r.out.contains("DB OK"));
}

TEST(Orvctl, EnsureDefaultArchiveOnlyWhenNoneIsConfigured) {
    QTemporaryDir home;
    CtlRun r = Orvctl({"ensure-default-archive"}, home.path());
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty()) << "quiet on success";
    const QString archive = home.path() + "/archive.fdb";
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_EQ(IniDatabase(home.path()), archive);

    // Configured: nothing happens, even when the named archive is gone.
    QFile::rename(archive, home.path() + "/moved.fdb");
    r = Orvctl({"ensure-default-archive"}, home.path());
    EXPECT_EQ(r.rc, 0);
    EXPECT_FALSE(QFile::exists(archive));

    r = Orvctl({"check"}, home.path());
    EXPECT_NE(r.rc, 0) << r.out.toStdString();
}

// A creation that fails (the disk full part-way, database.ini not writable)
// removes the archive it made: the retry is not refused as "gibt es schon",
// and database.ini still names the archive it named before.
TEST(Orvctl, FailedCreationLeavesNothingBehind) {
    QTemporaryDir home;
    const QString ini = home.path() + "/database.ini";
    const QString archive = home.path() + "/neu.fdb";
    // Files of a few MB at most (a new archive needs more); writes beyond
    // fail (the signal ignored) as on a full disk.
    const QStringList fullDisk{"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 4096; exec \"$@\"", "sh"};
    const struct {
        const char* name;
        std::function<void()> arrange, restore;
        QStringList prefix;
        QString iniAfter; // what database.ini names after the failure
    } cases[] = {
        {"database.ini not writable", [&] { QFile::remove(ini); QDir().mkdir(ini); }, [&] { QDir().rmdir(ini); }, {}, ""},
        {"disk full", [] {}, [] {}, fullDisk, "/vorher.fdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orv::TIniFile(ini).WriteString("MAIN", "DATABASE", "/vorher.fdb");
        c.arrange();
        CtlRun r = Orvctl({"create-archive", archive}, home.path(), c.prefix);
        EXPECT_EQ(r.rc, 1) << r.err.toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(archive)) << "the half-made archive is removed";
        c.restore();
        EXPECT_EQ(IniDatabase(home.path()), c.iniAfter);

        r = Orvctl({"create-archive", archive}, home.path());
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        r = Orvctl({"check"}, home.path());
        EXPECT_EQ(r.out, "DB OK\n0 Bilder in der DB\n") << r.err.toStdString();
        QFile::remove(archive);
    }
}

// A Firebird database that is no archive: every command refuses it with a
// message naming the missing tables, instead of answering with nothing.
TEST(Orvctl, CommandsRefuseADatabaseThatIsNoArchive) {
    QTemporaryDir home;
    const QString other = home.path() + "/andere.fdb";
    {
        orv::fb::ConnectParams params;
        params.Database = other;
        orv::fb::Database db;
        db.Create(params);
        orv::fb::Transaction tr(db);
        orv::fb::WriteScope ws(tr);
        orv::fb::ExecuteSql(tr, "CREATE TABLE KUNDEN (ID INTEGER, NAME VARCHAR(40))");
        ws.Commit();
    }
    orv::TIniFile(home.path() + "/database.ini").WriteString("MAIN", "DATABASE", other);
    const QStringList commands[] = {{"check"}, {"list", "1"}, {"search", "Hund"}, {"tree"}, {"keyword", "tree"}};
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CtlRun r = Orvctl(args, home.path());
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("ist kein Archiv von ORV-System (es fehlen die Tabellen BILDER, ")) << r.err.toStdString();
    }
}

TEST(Orvctl, CreateArchiveOnTheServer) {
    const QString server = orvtest::TestServer();
    if (server.isEmpty()) GTEST_SKIP() << "ORV_TEST_SERVER is not set";
    QTemporaryDir home;
    const QString connection = server + ":" + home.path() + "/server.fdb";
    CtlRun r = Orvctl({"create-archive", connection}, home.path());
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(IniDatabase(home.path()), connection);
    r = Orvctl({"check"}, home.path());
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("DB OK\n"));
}

// The embedded engine for a user outside the server's group: its shared lock
// folder is not writable for him, the layer gives him his own.
TEST(Orvctl, EmbeddedArchiveAsAnOrdinaryUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to the user nobody";
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv not found";
    QTemporaryDir home;
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    const QStringList asNobody{setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    CtlRun r = Orvctl({"ensure-default-archive"}, home.path(), asNobody);
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    r = Orvctl({"check"}, home.path(), asNobody);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("DB OK\n")) << r.out.toStdString();
}
