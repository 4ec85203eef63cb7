// Picture formats from the shell: convert between the written formats, show
// the preview and thumbnail sizes, and a silent decode for the benchmarks.
#include "orvctl.h"

#include "app/endsignals.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "app/records.h"
#include "imaging/codecs/rawreader.h"
#include "imaging/imagerecord.h"
#include "imaging/orvdibimage.h"
#include "imaging/picturecodecs.h"
#include "import/addpicturefile.h"

#include <QFileInfo>
#include <exception>

namespace {

// A state outside the three known ones is shown as its bare number instead of being hidden.
QString StateText(int state) {
    switch (state) {
    case orv::kStateNotMade: return QStringLiteral("not made");
    case orv::kStateOwnPicture: return QStringLiteral("not needed");
    case orv::kStateMade: return QStringLiteral("made");
    }
    return QString::number(state);
}

} // namespace

ORVCTL_COMMAND("convert", "convert IN OUT          decode IN by its extension, write OUT by its extension "
                          "(.bmp 24 bit, .jpg quality 90, .tif, .png level 7)") {
    if (args.size() != 2) {
        orvctl::err() << "usage: orvctl convert IN OUT\n";
        return 2;
    }
    orv::TOrvDIBImage img;
    QString why;
    if (img.LoadFromFile(args[0], &why) != 0) {
        orvctl::err() << "orvctl convert: " << why << "\n";
        return 1;
    }
    QString error;
    if (!orvctl::SavePictureByExtension(img, args[1], error)) {
        orvctl::err() << "orvctl convert: " << error << "\n";
        return 1;
    }
    return 0;
}

namespace orvctl {

bool SavePictureByExtension(const orv::TOrvDIBImage& img, const QString& path, QString& error) {
    bool writable = true;
    const std::exception_ptr failure = orv::Captured([&] {
        const orv::PictureFormat format = orv::WritablePictureFormat(QFileInfo(path).suffix());
        writable = format != orv::PictureFormat::Unknown;
        if (writable) orv::WritePictureFile(path, orv::EncodePicture(format, img.Picture));
    });
    if (!writable) {
        error = QStringLiteral("cannot write files of type \"") + QFileInfo(path).suffix() + QStringLiteral("\"");
        return false;
    }
    error = orv::CapturedText(failure);
    return !failure;
}

} // namespace orvctl

ORVCTL_COMMAND("thumbs", "thumbs FILE             picture size, preview and thumbnail sizes with their states") {
    if (args.size() != 1) {
        orvctl::err() << "usage: orvctl thumbs FILE\n";
        return 2;
    }
    // record refers into picture, so what is loaded through it is read from picture below, and
    // picture has to live as long as record is used. A failed load is recognised by the original
    // staying empty.
    orv::TImageRecord picture;
    orv::orv_Image& record = picture.Record;
    orv::LoadOrgImage(record, args[0]);
    if (picture.Original.Picture.Empty()) {
        orvctl::err() << "orvctl thumbs: cannot read " << args[0] << " (reason in orverror.log)\n";
        return 1;
    }
    // Sampled straight from the original, as the import makes them: no full
    // copy of a large picture.
    orv::BuildImportPreviews(record);
    auto size = [](const orv::TOrvDIBImage& i) { return QString::number(i.Width()) + "x" + QString::number(i.Height()); };
    // The state decides what is printed, not the image: a size appears only for one that was made.
    // A small picture may need no preview of its own, and the line then says "the picture itself".
    auto line = [&](const char* name, const orv::TOrvDIBImage& i, int state) {
        orvctl::out() << name << ": ";
        if (state == orv::kStateMade)
            orvctl::out() << size(i);
        else if (state == orv::kStateOwnPicture)
            orvctl::out() << "the picture itself";
        else
            orvctl::out() << "-";
        orvctl::out() << " (state " << state << ", " << StateText(state) << ")\n";
    };
    orvctl::out() << "picture: " << size(picture.Original) << "\n";
    line("preview", picture.Vorschau, record.VorschauState);
    line("thumbnail", picture.Thumb, record.ThumbState);
    return 0;
}

// Decodes each file and discards it, printing nothing (benchmarks). With
// --raw-preview camera RAW files give the embedded preview the import takes
// for preview and thumbnail instead of their development; with
// --raw-preview-jpeg only that preview's JPEG is taken from the file, not
// decoded. 1 if any file failed.
ORVCTL_COMMAND("decode", "decode [--raw-preview | --raw-preview-jpeg] FILE...  decode and discard (benchmarks); RAW files by their embedded preview") {
    return orvctl::Run([&] {
        int rc = 0;
        orv::TOrvDIBImage img;
        const QString option = !args.isEmpty() && args[0].startsWith(QLatin1String("--")) ? args[0] : QString();
        const bool jpegOnly = option == QLatin1String("--raw-preview-jpeg");
        if (!option.isEmpty() && !jpegOnly && option != QLatin1String("--raw-preview")) {
            orvctl::err() << "usage: orvctl decode [--raw-preview | --raw-preview-jpeg] FILE...\n";
            return 2;
        }
        for (const QString& f : option.isEmpty() ? args : args.mid(1)) {
            orv::StopIfRequested();
            if (option.isEmpty()) {
                if (img.LoadFromFile(f) != 0) rc = 1;
                continue;
            }
            // The file handed to the decoder as it is; its bytes mapped, not read.
            QFile file(f);
            uchar* mapped = file.open(QIODevice::ReadOnly) && file.size() > 0 ? file.map(0, file.size()) : nullptr;
            if (!mapped) {
                rc = 1;
                continue;
            }
            const std::span<const std::uint8_t> bytes(mapped, std::size_t(file.size()));
            const bool taken = orv::Silently(false, [&] {
                if (!jpegOnly) return orv::DecodeRawPreview(bytes, 565, img.Picture, int(file.handle()));
                QByteArray reply;
                return !orv::ExtractRawPreview(orv::TDecoderInput(bytes, int(file.handle())), 565, reply).Payload.empty();
            });
            if (!taken) rc = 1;
        }
        return rc;
    });
}
