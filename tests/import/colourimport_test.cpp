// A picture with an embedded colour profile on its way into the archive: the
// bytes to store stay those of the file, while preview, thumbnail and texture
// values come from the picture converted to sRGB.
#include "heifboxes.h"
#include "import/addpicturefile.h"
#include "imaging/picturecodecs.h"
#include "processing/texture.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The JPEG without its APP2 (ICC profile) segments: the pixels as stored.
QByteArray WithoutJpegProfile(const QByteArray& file) {
    QByteArray jpeg = file;
    int at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF && quint8(jpeg[at + 1]) != 0xDA) {
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        if (quint8(jpeg[at + 1]) == 0xE2)
            jpeg.remove(at, 2 + length);
        else
            at += 2 + length;
    }
    return jpeg;
}

orv::Bitmap24 Decoded(orv::PictureFormat format, const QByteArray& file) {
    orv::Bitmap24 out;
    orv::DecodePicture(format, std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size())),
                       out);
    return out;
}

} // namespace

// The small chart serves as its own preview; the larger AVIF gets a preview
// and a thumbnail of their own, both scaled from the converted picture.
TEST(ColourProfileImport, StoresTheFileBytesAndPreviewsAndTexturesTheConvertedPicture) {
    const struct {
        const char* file;
        orv::PictureFormat format;
        QByteArray (*withoutProfile)(const QByteArray&);
        int previewState;
    } cases[] = {
        {"adobergb_chart.jpg", orv::PictureFormat::Jpeg, WithoutJpegProfile, orv::kStateOwnPicture},
        {"mixed/adobergb.avif", orv::PictureFormat::Avif, orvtest::WithoutHeifIccProfile, orv::kStateMade},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QStringLiteral(ORV_CORPUS "/pictures/") + QLatin1String(c.file);
        const QByteArray file = FileBytes(path);
        ASSERT_FALSE(file.isEmpty());
        // The same file with its profile taken out of use, prepared beside it.
        QTemporaryDir dir;
        const QString strippedPath = dir.filePath(QStringLiteral("ohne.") + QFileInfo(path).suffix());
        const QByteArray stripped = c.withoutProfile(file);
        ASSERT_FALSE(stripped.isEmpty());
        ASSERT_NE(stripped, file);
        orvtest::WriteFileBytes(strippedPath, stripped);

        orv::TPreparedFile prepared, asStored;
        orv::PreparePictureFile(path, prepared);
        orv::PreparePictureFile(strippedPath, asStored);
        ASSERT_FALSE(prepared.DecodeFailure);
        ASSERT_FALSE(asStored.DecodeFailure);
        ASSERT_TRUE(prepared.Textur && asStored.Textur);
        EXPECT_EQ(prepared.Bytes.mid(4), file); // behind the format prefix ("jpg|", "avi|")

        EXPECT_NE(prepared.Original.Picture, asStored.Original.Picture);
        EXPECT_EQ(prepared.Original.Picture, Decoded(c.format, file));
        EXPECT_NE(*prepared.Textur, *asStored.Textur);
        EXPECT_EQ(*prepared.Textur, orv::ComputeTextureVector(prepared.Original.Picture));

        EXPECT_EQ(prepared.Record.VorschauState, c.previewState);
        EXPECT_EQ(prepared.Record.ThumbState, c.previewState);
        if (c.previewState == orv::kStateMade) {
            EXPECT_NE(prepared.Vorschau.Picture, asStored.Vorschau.Picture);
            EXPECT_NE(prepared.Thumb.Picture, asStored.Thumb.Picture);
        }
    }
}
