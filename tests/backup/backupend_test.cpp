// orvctl's long commands end between two steps on SIGTERM, as the import
// does: a backup ended that way removes the parts it wrote and exits 0, the
// archive opens, and the next backup into the same folder is complete.
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class BackupEndTest : public orvtest::ArchiveTest {};

TEST_P(BackupEndTest, SigtermEndsABackupAndLeavesNoHalfSet) {
    constexpr int kPictures = 150;
    const QString home = Archive().Home().Path();
    const QString pictures = home + "bilder";
    QDir().mkpath(pictures);
    for (int i = 0; i < kPictures; ++i) {
        orv::Bitmap24 p;
        p.SetSize(160, 120);
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                std::uint8_t* px = p.Row(y) + 3 * x;
                px[0] = std::uint8_t(x * 3 + i), px[1] = std::uint8_t(y * 5), px[2] = std::uint8_t(x ^ y);
            }
        orv::WritePictureFile(pictures + QStringLiteral("/b%1.jpg").arg(i), orv::EncodeJpeg(p, 85));
    }
    orv::ReleaseDataModules(); // the embedded archive is the commands' now
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    const orvtest::CtlRun imported = orvtest::RunOrvctl({"import", pictures, "--category", "0"}, home, env);
    ASSERT_EQ(imported.rc, 0) << imported.err.toStdString();

    const QString set = home + "sicherung";
    env.insert(QStringLiteral("ORV_HOME"), home);
    QProcess backup;
    backup.setProcessEnvironment(env);
    backup.start(QStringLiteral(ORVCTL_PATH), {"backup", set, "--limit", "2"});
    ASSERT_TRUE(backup.waitForStarted());
    // Its first progress line comes once the archive is open and the run has begun.
    QByteArray progress;
    while (progress.isEmpty() && backup.state() == QProcess::Running) {
        backup.waitForReadyRead(100);
        progress += backup.readAllStandardError();
    }
    ASSERT_EQ(backup.state(), QProcess::Running) << "the backup ended before it could be asked to";
    ::kill(pid_t(backup.processId()), SIGTERM);
    ASSERT_TRUE(backup.waitForFinished(30000)) << "still running 30 s after SIGTERM";
    progress += backup.readAllStandardError();
    EXPECT_EQ(backup.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(backup.exitCode(), 0) << progress.toStdString();
    EXPECT_TRUE(progress.contains("orvctl: beendet")) << progress.toStdString();
    const QStringList left = QDir(set).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << "a backup ended early leaves no half set behind: " << left.join(' ').toStdString();

    const orvtest::CtlRun check = orvtest::RunOrvctl({"check"}, home, env);
    EXPECT_EQ(check.rc, 0) << check.err.toStdString();
    const orvtest::CtlRun again = orvtest::RunOrvctl({"backup", set, "--limit", "2"}, home, env);
    EXPECT_EQ(again.rc, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(QStringLiteral("%1/%1 Bilder gesichert").arg(kPictures))) << again.out.toStdString();
}

ORV_ARCHIVE_TEST_SUITE(BackupEndTest);

} // namespace
