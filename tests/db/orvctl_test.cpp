// The archive commands of orvctl, run as the real program.
#include "app/settings.h"
#include "dbtestsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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
