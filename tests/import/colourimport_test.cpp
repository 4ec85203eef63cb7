// A picture with an embedded colour profile on its way into the archive: the
// bytes to store stay those of the file, while preview and texture values
// come from the picture converted to sRGB.
#include "import/addpicturefile.h"
#include "imaging/picturecodecs.h"
#include "processing/texture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The JPEG without its APP2 (ICC profile) segments: the pixels as stored.
QByteArray WithoutProfile(QByteArray jpeg) {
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

orv::Bitmap24 Decoded(const QByteArray& jpeg) {
    orv::Bitmap24 out;
    orv::DecodeJpeg(std::span(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())), out);
    return out;
}

} // namespace

TEST(ColourProfileImport, StoresTheFileBytesAndTexturesTheConvertedPicture) {
    const QString path = QStringLiteral(ORV_CORPUS "/pictures/adobergb_chart.jpg");
    const QByteArray file = FileBytes(path);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray stripped = WithoutProfile(file);
    ASSERT_LT(stripped.size(), file.size());

    orv::TPreparedFile prepared;
    orv::PreparePictureFile(path, prepared);
    ASSERT_FALSE(prepared.DecodeFailure);
    ASSERT_TRUE(prepared.Textur);
    EXPECT_EQ(prepared.Bytes.mid(4), file); // behind the format prefix "jpg|"

    const orv::Bitmap24 asStored = Decoded(stripped);
    EXPECT_NE(prepared.Original.Picture, asStored);
    EXPECT_EQ(prepared.Original.Picture, Decoded(file));
    EXPECT_NE(*prepared.Textur, orv::ComputeTextureVector(asStored));
    EXPECT_EQ(*prepared.Textur, orv::ComputeTextureVector(prepared.Original.Picture));
}
