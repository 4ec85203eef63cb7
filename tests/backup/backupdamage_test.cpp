// Restoring sets whose parts are damaged or declare more than they hold: a
// damaged header costs only the entries it hides, and entries of gigabytes
// are refused by name without being read.
#include "backup/restore.h"
#include "db/databackup.h"
#include "db/dataimages.h"
#include "db/datamodules.h"
#include "backuparchivetest.h"
#include "dbtestsupport.h"
#include "imaging/picturecodecs.h"
#include "rawtar.h"

#include <QFile>
#include <QTemporaryDir>

using backuptest::RawEntry;

namespace {

using orvtest::Count;

constexpr std::int64_t GiB = std::int64_t(1) << 30;


QByteArray SmallJpeg(int seed) {
    orv::Bitmap24 p;
    p.SetSize(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x) p.Row(y)[x] = static_cast<std::uint8_t>(x * seed + y);
    return orv::EncodeJpeg(p, 90);
}

// The data file of a stored picture taken at zeit with its image at image.
QByteArray DataFile(int zeit, const QByteArray& image) {
    return "[ZEITEN]\r\nZEIT=" + QByteArray::number(zeit) + "\r\n[IMAGE]\r\nART=0\r\nOIMAGE=" + image + "\r\n";
}

// A set in folder with one part: the three lists, then pieces (entries, or
// headers whose declared data is left a hole of the sparse part), then
// backup.csv naming the data files, as a backup writes them.
class SetWriter {
public:
    explicit SetWriter(const QString& folder) : folder_(folder), part_(folder + QStringLiteral("backup1.tar")) {
        EXPECT_TRUE(part_.open(QIODevice::WriteOnly));
        Add(RawEntry("/o/woerter.csv", '0', "") + RawEntry("/o/rubriken.csv", '0', "") +
            RawEntry("/o/schlagworte.csv", '0', ""));
    }
    // Where the next piece starts.
    qint64 At() const { return part_.pos(); }
    void Add(const QByteArray& bytes) { EXPECT_EQ(part_.write(bytes), bytes.size()); }
    void Picture(int k, const QByteArray& image) {
        const QByteArray data = "/o/data/" + QByteArray::number(k) + ".data";
        const QByteArray name = "/o/image/" + QByteArray::number(k) + ".jpg";
        Add(RawEntry(data, '0', DataFile(1000 + k, name)) + RawEntry(name, '0', image));
        list_ += data + "\r\n";
    }
    // A header declaring size bytes, of which only start is written.
    void Declared(const QByteArray& name, std::int64_t size, const QByteArray& start = {}) {
        Add(orv::tar::MakeHeader(name, size, 0) + start);
        EXPECT_TRUE(part_.seek(part_.pos() - start.size() + (size + 511) / 512 * 512));
    }
    void List(const QByteArray& dataFile) { list_ += dataFile + "\r\n"; }
    void Finish() {
        Add(RawEntry("/o/backup.csv", '0', list_) + QByteArray(512, '\0'));
        part_.close();
        orvtest::WriteFileBytes(folder_ + QStringLiteral("backup.ini"),
                                "[BACKUP]\r\nNAME=x\r\nORGDIR=/o/\r\n[FILES]\r\nANZAHL=1\r\nFILE0=backup1.tar\r\n");
    }

private:
    QString folder_;
    QFile part_;
    QByteArray list_;
};

class BackupDamageTest : public backuptest::BackupArchiveTest {
protected:
    QTemporaryDir dir_;
    QString Folder() const { return dir_.path() + QLatin1Char('/'); }
};

// The header of picture 2's image is damaged: pictures 1, 3 and 4 and
// backup.csv behind it come back, picture 2 is named as failed and the
// skipped bytes as a problem of the part.
TEST_P(BackupDamageTest, ADamagedHeaderCostsOnlyTheEntryItHides) {
    SetWriter set(Folder());
    set.Picture(1, SmallJpeg(1));
    set.Picture(2, SmallJpeg(2));
    set.Picture(3, SmallJpeg(3));
    set.Picture(4, SmallJpeg(4));
    set.Finish();
    QFile part(Folder() + QStringLiteral("backup1.tar"));
    ASSERT_TRUE(part.open(QIODevice::ReadWrite));
    const QByteArray bytes = part.readAll();
    qsizetype header = -1; // the name at the start of a block, not inside the data file
    do header = bytes.indexOf("/o/image/2.jpg", header + 1);
    while (header > 0 && header % 512 != 0);
    ASSERT_GT(header, 0);
    ASSERT_TRUE(part.seek(header + 3));
    part.write("X");
    part.close();

    const orv::TRestoreReport r = orv::RunRestoreSet(Data(), Folder());
    EXPECT_TRUE(r.Fehler.isEmpty()) << r.Fehler.toStdString();
    EXPECT_EQ(r.Bilder, 4);
    EXPECT_EQ(r.Wiederhergestellt, 3);
    EXPECT_EQ(r.Fehlgeschlagen,
              QStringList{QStringLiteral("/o/data/2.data: die Bilddatei /o/image/2.jpg fehlt im Backup")});
    ASSERT_EQ(r.Probleme.size(), 1);
    EXPECT_TRUE(r.Probleme[0].startsWith(
        QStringLiteral("Der Teil %1backup1.tar ist ab Byte %2 beschädigt").arg(Folder()).arg(header)))
        << r.Probleme[0].toStdString();
    EXPECT_TRUE(r.Probleme[0].contains(QStringLiteral("übersprungen"))) << r.Probleme[0].toStdString();
    EXPECT_EQ(Count(Db(), QStringLiteral("SELECT COUNT(*) FROM BILDER")), 3);
    EXPECT_EQ(Count(Db(), QStringLiteral("SELECT COUNT(*) FROM ZEITEN WHERE ZEIT IN (1001, 1003, 1004)")), 3);
}

// Entries that claim more than any picture or data file can be: refused with
// their name, without the memory they declare; the good picture beside them
// is restored.
TEST_P(BackupDamageTest, EntriesOfGigabytesAreRefusedByNameWithoutBeingRead) {
    QByteArray forged = SmallJpeg(5);
    const qsizetype sof = forged.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    forged[sof + 5] = forged[sof + 7] = char(0xEA); // 60000 x 60000 pixels
    forged[sof + 6] = forged[sof + 8] = char(0x60);

    SetWriter set(Folder());
    set.Picture(1, SmallJpeg(1));
    set.Picture(2, forged);
    const auto declaredPicture = [&](int k, std::int64_t size, const QByteArray& start) {
        const QByteArray data = "/o/data/" + QByteArray::number(k) + ".data";
        const QByteArray name = "/o/image/" + QByteArray::number(k) + ".jpg";
        set.Add(RawEntry(data, '0', DataFile(1000 + k, name)));
        set.Declared(name, size, start);
        set.List(data);
    };
    declaredPicture(3, 3 * GiB, SmallJpeg(3).left(600));
    declaredPicture(4, GiB / 2, {}); // zeros
    set.Declared("/o/data/5.data", GiB);
    set.List("/o/data/5.data");
    set.Finish();

    const std::int64_t before = orvtest::PeakRssBytes();
    const orv::TRestoreReport r = orv::RunRestoreSet(Data(), Folder());
    EXPECT_LT(orvtest::PeakRssBytes() - before, 256 << 20) << "declared sizes were taken";
    EXPECT_TRUE(r.Fehler.isEmpty()) << r.Fehler.toStdString();
    EXPECT_TRUE(r.Probleme.isEmpty()) << r.Probleme.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.Wiederhergestellt, 1);
    const QString limit = QString::number((orv::kMaxPictureFileBytes + (1 << 20) - 1) >> 20); // MB, rounded up
    const QStringList expected = {
        QStringLiteral("/o/data/2.data: die Bilddatei /o/image/2.jpg kann nicht gelesen werden: JPEG: picture of "
                       "60000 x 60000 pixels exceeds the limit of 65535 pixels per side and 150 megapixels"),
        QStringLiteral("/o/data/3.data: Die Datei /o/image/3.jpg ist im Backup 3072 MB groß; eine solche Datei hat "
                       "höchstens %1 MB. Sie wird nicht gelesen.")
            .arg(limit),
        QStringLiteral("/o/data/4.data: die Bilddatei /o/image/4.jpg ist keine JPEG-Datei"),
        QStringLiteral("/o/data/5.data: Die Datei /o/data/5.data ist im Backup 1024 MB groß; eine solche Datei hat "
                       "höchstens 16 MB. Sie wird nicht gelesen."),
    };
    EXPECT_EQ(r.Fehlgeschlagen, expected) << r.Fehlgeschlagen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(Db(), QStringLiteral("SELECT COUNT(*) FROM BILDER")), 1);
    EXPECT_EQ(Count(Db(), QStringLiteral("SELECT MAX(OCTET_LENGTH(BILD)) FROM IMAGES")),
              SmallJpeg(1).size() + 4); // "jpg|" and the picture
}

// A list of gigabytes ends the restore with its name before anything is
// stored (within a part its last entry counts).
TEST_P(BackupDamageTest, AListOfGigabytesIsRefusedByName) {
    SetWriter set(Folder());
    set.Declared("/o/woerter.csv", 5 * GiB);
    set.Finish();
    const std::int64_t before = orvtest::PeakRssBytes();
    const orv::TRestoreReport r = orv::RunRestoreSet(Data(), Folder());
    EXPECT_LT(orvtest::PeakRssBytes() - before, 256 << 20);
    EXPECT_EQ(r.Fehler, QStringLiteral("Fehler beim wiederherstellen des Wörterbuches: Die Datei /o/woerter.csv ist "
                                       "im Backup 5120 MB groß; eine solche Datei hat höchstens 256 MB. Sie wird "
                                       "nicht gelesen."));
    EXPECT_EQ(Count(Db(), QStringLiteral("SELECT COUNT(*) FROM WOERTER")), 0);
}

ORV_ARCHIVE_TEST_SUITE(BackupDamageTest);

} // namespace
