#pragma once
// An archive with stored pictures for the export tests, and a target folder.
#include "app/records.h"
#include "dbtestsupport.h"
#include "processing/raster.h"

#include <QDateTime>
#include <vector>

namespace orvtest {

// Diagonal stripes; seed makes pictures differ.
orv::Bitmap24 Pattern(int w, int h, int seed);
QByteArray FileBytes(const QString& path);

class ExportArchiveTest : public ArchiveTest {
protected:
    void SetUp() override;
    // Stores a picture whose original is a PNG file (so it loads back
    // exactly); its BILDER.ID.
    int Store(const orv::Bitmap24& pic, const QString& titel, const QString& autor, const QDateTime& zeit);
    // Stores the file as it is, or with link as a reference to it; its BILDER.ID.
    int StoreFile(const QString& path, bool link, const QString& titel = QStringLiteral("Bild"),
                  const QString& autor = QStringLiteral("Anna"), const QDateTime& zeit = QDateTime(QDate(2004, 3, 17), QTime(12, 0)));
    // The export-list rows of these pictures, read through Tdataexport.
    std::vector<orv::TImageListe> Rows(const std::vector<int>& ids);

    QString target_; // an empty folder, ending with "/"
    int stored_ = 0;
};

} // namespace orvtest
