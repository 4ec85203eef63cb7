// libFuzzer harness for loading picture files into the image container (and
// a JPEG's reduced decode for thumbnails, and its export written anew with
// the EXIF record and colour profile carried over): the decoder is chosen by the
// input's signature from the codec table, as a file of that type would be,
// among the rows whose decoder runs in this process (a decoder that runs
// another program has its own harness). Any input is loaded or refused with
// EPictureError.
#include "fuzzinput.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const orv::TPictureCodec* codec = nullptr;
    for (const orv::TPictureCodec* row : orv::PictureCodecs())
        if (row->Decode && row->StartsLike && !row->RunsProgram &&
            row->StartsLike(bytes.first(std::min(size, orv::kSignatureBytes)))) {
            codec = row;
            break;
        }
    if (!codec) return -1; // not kept in the corpus
    const QString name = QStringLiteral("bild.") + QLatin1String(codec->Extensions[0].data(),
                                                                qsizetype(codec->Extensions[0].size()));
    // One container for the whole run, as the import reuses its storage.
    static orv::TOrvDIBImage image;
    try {
        image.DecodeFileBytes(name, bytes);
    } catch (const orv::EPictureError&) {
    }
    // The reduced decode of the thumbnail pages.
    if (codec->Format == orv::PictureFormat::Jpeg) {
        static orv::Bitmap24 reduced;
        try {
            orv::DecodeJpegReduced(bytes, 64, reduced);
        } catch (const orv::EPictureError&) {
        }
        // Written anew (small pictures only, so the run keeps its pace), the
        // file is a JPEG of the same size.
        if (!image.Picture.Empty() && std::int64_t(image.Width()) * image.Height() <= 1 << 12) {
            try {
                const QByteArray file = orv::RecodeJpeg(bytes, 90);
                static orv::Bitmap24 back;
                orv::DecodeJpeg({reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size())},
                                back);
                fuzz::Check(back.Width == image.Width() && back.Height == image.Height());
            } catch (const orv::EPictureError&) {
            }
        }
    }
    return 0;
}
