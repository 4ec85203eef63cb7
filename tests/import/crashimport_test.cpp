// An import killed at any moment (power cut, kill -9) leaves an archive that
// opens, whose pictures are complete and whose stored images all belong to a
// picture; the next import works. The import runs as the real orvctl and is
// killed with SIGKILL at random moments of its run.
#include "db/datahaupt.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;

namespace {

class CrashImportTest : public orvtest::ArchiveTest {};

TEST_P(CrashImportTest, KilledImportsLeaveAConsistentArchive) {
    constexpr int kPictures = 100;
    const QString home = Archive().Home().Path();
    const QString folder = home + "bilder";
    orvtest::WritePictures(folder, kPictures);
    orv::ReleaseDataModules(); // the embedded archive is opened by one process at a time

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORV_HOME"), home);
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    std::mt19937 rng(GetParam() == orvtest::DbKind::Embedded ? 17 : 71);
    int killed = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess import;
        import.setProcessEnvironment(env);
        // Every round stores all pictures again: the kill is to fall inside storing.
        import.start(QStringLiteral(ORVCTL_PATH), {"import", folder, "--category", "0", "--allow-duplicates"});
        ASSERT_TRUE(import.waitForStarted());
        if (round == 0) {
            // While the program starts and opens the archive.
            QThread::msleep(std::uniform_int_distribution<int>(20, 400)(rng));
        } else {
            // Within the run: after a random number of stored pictures and a
            // few milliseconds more, somewhere inside storing the next.
            const int after = std::uniform_int_distribution<int>(1, kPictures - 5)(rng);
            const QByteArray mark = QByteArray::number(after) + '/' + QByteArray::number(kPictures);
            QByteArray progress;
            while (!progress.contains(mark) && import.state() == QProcess::Running) {
                import.waitForReadyRead(100);
                progress += import.readAllStandardError();
            }
            QThread::msleep(std::uniform_int_distribution<int>(0, 30)(rng));
        }
        if (import.state() == QProcess::Running) {
            import.kill(); // SIGKILL
            ++killed;
        }
        import.waitForFinished(30000);

        orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
        ASSERT_TRUE(orv::Modules().Haupt->Connected()) << "the archive does not open after the kill";
        const QStringList faults = orvtest::ArchiveLinkFaults(orv::Modules().Haupt->Connection());
        orv::ReleaseDataModules();
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        if (HasFailure()) return;
    }
    EXPECT_GE(killed, 4) << "most runs must have been killed before their end";

    // A new import after the kills runs through.
    const orvtest::CtlRun r = orvtest::RunOrvctl({"import", folder, "--category", "0", "--allow-duplicates"}, home, env);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("%1/%1 Bilder hinzugefügt").arg(kPictures))) << r.out.toStdString();
    orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
    ASSERT_TRUE(orv::Modules().Haupt->Connected());
    const QStringList faults = orvtest::ArchiveLinkFaults(orv::Modules().Haupt->Connection());
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    Transaction tr(orv::Modules().Haupt->Connection());
    ReadScope rs(tr);
    Query pictures(tr, "SELECT COUNT(*) AS N FROM BILDER");
    pictures.Execute();
    ASSERT_TRUE(pictures.Next());
    EXPECT_GE(pictures.Int("N"), kPictures);
}

ORV_ARCHIVE_TEST_SUITE(CrashImportTest);

} // namespace
