/*
 * Stores pictures through the program's own image store, so that export tests read rows made the
 * way the program makes them. SetUp prepares the image module and the target folder; Store writes
 * a PNG and hands it to StoreFile, which builds the record and returns its ID for Rows.
 */
#include "exportfixture.h"

#include "db/dataexport.h"
#include "db/datamodules.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"

#include <QDir>
#include <QFile>

namespace orvtest {

orv::Bitmap24 Pattern(int w, int h, int seed) {
    orv::Bitmap24 p;
    p.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = p.Row(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>((x * 7 + y * 3 + seed) & 0xff);
            px[1] = static_cast<std::uint8_t>(((x + y * 5) * 2 + seed * 11) & 0xff);
            // An 8 by 8 checkerboard: with seed 3 the values are 3 and 203. A seed above 55 wraps
            // in the bright squares.
            px[2] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) * 200 + seed);
        }
    return p;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ExportArchiveTest::SetUp() {
    ArchiveTest::SetUp();
    // A skip or fatal failure in the base only leaves the base's SetUp, so it is checked here
    // before Haupt is used.
    if (IsSkipped() || HasFatalFailure()) return;
    orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
    target_ = Archive().Home().Path() + "ziel/";
    ASSERT_TRUE(QDir().mkpath(target_));
}

int ExportArchiveTest::Store(const orv::Bitmap24& pic, const QString& titel, const QString& autor,
                             const QDateTime& zeit) {
    // The counter gives each picture its own source file: quelle1.png, quelle2.png.
    const QString path = Archive().Home().File(QStringLiteral("quelle%1.png").arg(++stored_));
    WriteFileBytes(path, orv::EncodePng(pic, 1));
    return StoreFile(path, false, titel, autor, zeit);
}

int ExportArchiveTest::StoreFile(const QString& path, bool link, const QString& titel, const QString& autor,
                                 const QDateTime& zeit) {
    orv::TImageRecord picture;
    orv::orv_Image& r = picture.Record;
    orv::LoadOrgImage(r, path);
    orv::BuildVorschau(r);
    orv::BuildThumbnail(r);
    r.Info.Breite = static_cast<std::uint16_t>(r.Original->Width());
    r.Info.Hoehe = static_cast<std::uint16_t>(r.Original->Height());
    r.Info.Titel = titel;
    r.Info.Autor = autor;
    r.RubrikID = 1;
    r.Zeit = zeit;
    orv::TdataImageStore& store = orv::Modules().Images->Store();
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(link ? store.AddImageLinkToDB(r) : store.AddImageToDB(r), 0);
    return r.ID;
}

std::vector<orv::TImageListe> ExportArchiveTest::Rows(const std::vector<int>& ids) {
    orv::Tdataexport data(*orv::Modules().Haupt);
    std::vector<orv::TImageListe> rows;
    EXPECT_EQ(data.LoadExportRows(ids, rows), 0);
    return rows;
}

} // namespace orvtest
