/*
 * Ties the run to this object's own document and test image. A picture set or loaded becomes the
 * run's source, which also replaces the result, so an old result must be read before a new picture
 * comes in.
 */
#include "visprogram.h"

#include "imaging/orvdibimage.h"

namespace orv {

TORVInvisibleVisPro::TORVInvisibleVisPro() = default;
TORVInvisibleVisPro::~TORVInvisibleVisPro() = default;

void TORVInvisibleVisPro::SetSourceImage(const Bitmap24& picture, int id, const QString& path) {
    run_.SetSource(picture);
    SetTestImage(id, path);
}

bool TORVInvisibleVisPro::LoadTestImage() {
    testImageError_.clear();
    // Emptied first, so an empty path or a failed load does not leave the previous picture as the
    // source.
    run_.SetSource(Bitmap24());
    if (TestImagePfad().isEmpty()) return true;
    TOrvDIBImage picture;
    QString reason;
    if (picture.LoadFromFile(TestImagePfad(), &reason) != 0) {
        testImageError_ = QStringLiteral("Das Testbild %1 ist nicht lesbar%2")
                              .arg(TestImagePfad(), reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason);
        return false;
    }
    run_.SetSource(picture.Picture);
    return true;
}

void TORVInvisibleVisPro::GetResultImage(Bitmap24& picture, int& id, QString& path) const {
    picture = run_.Result();
    id = TestImageId();
    path = TestImagePfad();
}

int TORVInvisibleVisPro::Run(const TVisRunLimits& limits) { return run_.Run(*this, limits); }

} // namespace orv
