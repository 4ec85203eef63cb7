// An import killed at any moment (power cut, kill -9) leaves an archive that
// opens, whose pictures are complete and whose stored images all belong to a
// picture; the next import works. The import runs as the real orvctl and is
// killed with SIGKILL at random moments of its run.
#include "db/datahaupt.h"
#include "db/datamodules.h"
#include "dbtestsupport.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;

namespace {

// Small pictures of three sizes: with their own preview and thumbnail, with a
// thumbnail only, and small enough to be their own thumbnail.
void WritePictures(const QString& folder, int count) {
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const int w = i % 10 == 0 ? 1000 : i % 3 == 0 ? 120 : 320;
        orv::Bitmap24 p;
        p.SetSize(w, w * 3 / 4);
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                std::uint8_t* px = p.Row(y) + 3 * x;
                px[0] = std::uint8_t(x * 7 + y * 3 + i);
                px[1] = std::uint8_t((x + y * 5) * 2);
                px[2] = std::uint8_t(((x / 8 + y / 8) % 2) * 200);
            }
        const QString name = folder + QStringLiteral("/bild%1").arg(i, 3, 10, QLatin1Char('0'));
        if (i % 4 == 1)
            orv::WritePictureFile(name + ".png", orv::EncodePng(p, 1));
        else
            orv::WritePictureFile(name + ".jpg", orv::EncodeJpeg(p, 85));
    }
}

// Counts of rows that break the archive's links, by what they break.
struct Breaks {
    int pictureWithoutImage = 0;  // a BILDER row whose image id has no IMAGES row
    int imageWithoutPicture = 0;  // an IMAGES row no BILDER row refers to
    int pictureWithoutRecord = 0; // a BILDER row without its BILDINFO, ZEITEN or TEXTUR row
    int pictures = 0;
};

int Count(Transaction& tr, const char* sql) {
    Query q(tr, QString::fromLatin1(sql));
    q.Execute();
    return q.Next() ? q.Int("N") : -1;
}

Breaks CheckArchive(orv::fb::Database& db) {
    Transaction tr(db);
    ReadScope rs(tr);
    Breaks b;
    b.pictures = Count(tr, "SELECT COUNT(*) AS N FROM BILDER");
    b.pictureWithoutImage = Count(tr, "SELECT COUNT(*) AS N FROM BILDER B WHERE "
                                      "NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.OIMAGEID) OR "
                                      "NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.HIMAGEID) OR "
                                      "NOT EXISTS (SELECT 1 FROM IMAGES I WHERE I.ID = B.TIMAGEID)");
    b.imageWithoutPicture = Count(tr, "SELECT COUNT(*) AS N FROM IMAGES I WHERE NOT EXISTS (SELECT 1 FROM BILDER B WHERE "
                                      "B.OIMAGEID = I.ID OR B.HIMAGEID = I.ID OR B.TIMAGEID = I.ID OR "
                                      "B.OPTIMAGEID = I.ID)");
    b.pictureWithoutRecord =
        Count(tr, "SELECT COUNT(*) AS N FROM BILDER B WHERE "
                  "NOT EXISTS (SELECT 1 FROM BILDINFO R WHERE R.ID = B.BILDINFOID) OR "
                  "NOT EXISTS (SELECT 1 FROM ZEITEN Z WHERE Z.ID = B.TIMEID) OR "
                  "(B.TEXTURID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM TEXTUR T WHERE T.ID = B.TEXTURID))");
    return b;
}

class CrashImportTest : public orvtest::ArchiveTest {};

TEST_P(CrashImportTest, KilledImportsLeaveAConsistentArchive) {
    constexpr int kPictures = 100;
    const QString home = Archive().Home().Path();
    const QString folder = home + "bilder";
    WritePictures(folder, kPictures);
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
        import.start(QStringLiteral(ORVCTL_PATH), {"import", folder, "--category", "0"});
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
        const Breaks b = CheckArchive(orv::Modules().Haupt->Connection());
        orv::ReleaseDataModules();
        EXPECT_EQ(b.pictureWithoutImage, 0);
        EXPECT_EQ(b.imageWithoutPicture, 0);
        EXPECT_EQ(b.pictureWithoutRecord, 0);
        EXPECT_GE(b.pictures, 0);
        if (HasFailure()) return;
    }
    EXPECT_GE(killed, 4) << "most runs must have been killed before their end";

    // A new import after the kills runs through.
    const orvtest::CtlRun r = orvtest::RunOrvctl({"import", folder, "--category", "0"}, home, env);
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("%1/%1 Bilder hinzugefügt").arg(kPictures))) << r.out.toStdString();
    orv::Modules().Haupt = std::make_unique<orv::Tdatahaupt>();
    ASSERT_TRUE(orv::Modules().Haupt->Connected());
    const Breaks b = CheckArchive(orv::Modules().Haupt->Connection());
    EXPECT_EQ(b.pictureWithoutImage + b.imageWithoutPicture + b.pictureWithoutRecord, 0);
    EXPECT_GE(b.pictures, kPictures);
}

ORV_ARCHIVE_TEST_SUITE(CrashImportTest);

} // namespace
