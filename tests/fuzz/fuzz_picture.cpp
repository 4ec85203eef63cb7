// libFuzzer harness for loading JPEG, PNG and TIFF files into the image
// container (and a JPEG's reduced decode for thumbnails); the decoder is
// chosen by the input's signature as a file of that type would be. Any input
// is loaded or refused with EPictureError.
#include "fuzzinput.h"
#include "imaging/orvdibimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray head = fuzz::Bytes(data, std::min<std::size_t>(size, 4));
    QString name;
    if (head.startsWith("\xff\xd8")) name = QStringLiteral("bild.jpg");
    else if (head.startsWith("\x89PNG")) name = QStringLiteral("bild.png");
    else if (head.startsWith("II") || head.startsWith("MM")) name = QStringLiteral("bild.tif");
    else return -1; // not kept in the corpus
    // One container for the whole run, as the import reuses its storage.
    static orv::TOrvDIBImage image;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        image.DecodeFileBytes(name, bytes);
    } catch (const orv::EPictureError&) {
    }
    // The reduced decode of the thumbnail pages.
    if (name.endsWith(QLatin1String(".jpg"))) {
        static orv::Bitmap24 reduced;
        try {
            orv::DecodeJpegReduced(bytes, 64, reduced);
        } catch (const orv::EPictureError&) {
        }
    }
    return 0;
}
