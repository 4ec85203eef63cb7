#include "imaging/orvdibimage.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "app/filenames.h"
#include "processing/pixels.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/mman.h>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace orv {

namespace {

// The file's bytes for the decoder: mapped and read ahead in one step, or
// read into memory where mapping is not possible. Not read ahead for a
// decoder that hands the open file to another program (readAhead false): the
// bytes are then read only where they are used.
class FileBytes {
public:
    // openError (may be null) receives why the file could not be opened.
    explicit FileBytes(const QString& path, bool readAhead = true, QString* openError = nullptr) {
        QString error;
        if (!OpenFileByName(file_, path, QIODevice::ReadOnly, &error)) {
            if (openError) *openError = error;
            throw EPictureError("cannot open: " + error.toStdString());
        }
        size_ = std::size_t(std::max<qint64>(0, file_.size()));
        if (size_ == 0) return;
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | (readAhead ? MAP_POPULATE : 0), file_.handle(), 0);
        if (p != MAP_FAILED) {
            map_ = p;
            data_ = static_cast<const std::uint8_t*>(p);
            return;
        }
        copy_ = file_.readAll();
        if (std::size_t(copy_.size()) != size_) throw EPictureError("cannot read: " + file_.errorString().toStdString());
        data_ = reinterpret_cast<const std::uint8_t*>(copy_.constData());
    }
    ~FileBytes() {
        if (map_) ::munmap(map_, size_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    int Fd() const { return int(file_.handle()); }

private:
    QFile file_;
    std::size_t size_ = 0;
    void* map_ = nullptr;
    const std::uint8_t* data_ = nullptr;
    QByteArray copy_;
};

// Decodes into the container's picture (its storage is reused), adding the
// file it concerns to the reason of a failure. bytes is null when the file is
// still to be read; rows (may be null) is told of the decoded rows. With fit
// (then bytes is given), the picture is decoded as DecodePictureToFit does.
struct TFitDecode {
    int LongSide;
    TPictureHeader* Full;
    const TDecodedRows* Rows; // may be null
};
void DecodeFileInto(const QString& path, const std::span<const std::uint8_t>* bytes, Bitmap24& picture,
                    const TDecodedRows* rows = nullptr, const TFitDecode* fit = nullptr,
                    const TDecodeSource& source = {}) {
    // The failure named with the file, of the same kind (too large, a failed
    // program, else damaged).
    const std::string where = " [" + path.toStdString() + "]";
    try {
        const PictureFormat format = PictureFormatFromPath(QFileInfo(path).suffix());
        if (format == PictureFormat::Unknown)
            throw EPictureError("no decoder for the extension \"" + QFileInfo(path).suffix().toStdString() + "\"");
        if (bytes && fit) {
            DecodePictureToFit(format, *bytes, fit->LongSide, picture, *fit->Full, fit->Rows, source);
        } else if (bytes) {
            DecodePicture(format, *bytes, picture, rows ? *rows : TDecodedRows(), source);
        } else {
            const TPictureCodec* row = FindPictureCodec(format);
            const FileBytes file(path, !(row && row->DecodeFrom));
            DecodePicture(format, file.Bytes(), picture, {}, TDecodeSource{file.Fd()});
        }
    } catch (const EPictureError& e) {
        throw EPictureError(e.what() + where, e.Kind());
    }
}

} // namespace

// After the picture changed (also by a decode that failed half way): a mask
// that is on keeps its content when the size is unchanged; otherwise it is
// switched on afresh at the new size (nothing transparent, everything
// selected), so that a mask that is on always matches the picture.
void TOrvDIBImage::MatchMasks() {
    if (HasAlphaMask && (AlphaMask.Width != Picture.Width || AlphaMask.Height != Picture.Height)) SetAlphaMask(true);
    if (HasSelection && (SelectionMask.Width != Picture.Width || SelectionMask.Height != Picture.Height))
        SetSelectionMask(true);
}

void TOrvDIBImage::TakePicture(Bitmap24&& pic) {
    Picture = std::move(pic);
    MatchMasks();
}

int TOrvDIBImage::LoadFromFile(const QString& path, QString* reason) {
    return Protect({err::kLoadFromFile, kLayerUnit, nullptr}, 9, reason, [&] {
        struct MasksFollow { // however the decode ends
            TOrvDIBImage* img;
            ~MasksFollow() { img->MatchMasks(); }
        } follow{this};
        DecodeFileInto(path, nullptr, Picture);
        return 0;
    });
}

void TOrvDIBImage::DecodeFileBytes(const QString& path, std::span<const std::uint8_t> bytes, const TDecodedRows& rows,
                                   const TDecodeSource& source) {
    struct MasksFollow { // however the decode ends
        TOrvDIBImage* img;
        ~MasksFollow() { img->MatchMasks(); }
    } follow{this};
    DecodeFileInto(path, &bytes, Picture, rows ? &rows : nullptr, nullptr, source);
}

Bitmap24 DecodePictureFile(const QString& path, int fitLongSide, TPictureHeader* full, const TDecodedRows* rows) {
    const auto unreadable = [&](const QString& error) {
        return EPictureError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                                 .arg(DisplayFileName(path), error)
                                 .toStdString());
    };
    Bitmap24 picture;
    TPictureHeader size;
    const TFitDecode fit{fitLongSide, full ? full : &size, rows};
    // A decoder that hands the file to another program gets it open and
    // mapped, not read here.
    const TPictureCodec* row = FindPictureCodec(PictureFormatFromPath(QFileInfo(path).suffix()));
    if (row && row->DecodeFrom) {
        std::optional<FileBytes> file;
        QString openError;
        try {
            file.emplace(path, false, &openError);
        } catch (const EPictureError& e) {
            throw unreadable(openError.isEmpty() ? QString::fromStdString(e.what()) : openError);
        }
        const std::span<const std::uint8_t> bytes = file->Bytes();
        DecodeFileInto(path, &bytes, picture, nullptr, &fit, TDecodeSource{file->Fd()});
        return picture;
    }
    QByteArray data;
    QString error;
    if (!ReadFileByName(path, data, &error)) throw unreadable(error);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                              static_cast<std::size_t>(data.size()));
    DecodeFileInto(path, &bytes, picture, nullptr, &fit);
    return picture;
}

int TOrvDIBImage::LoadFromBytes(const QByteArray& bytes, PictureFormat format) {
    return Protect({err::kLoadFromFile, kLayerUnit, nullptr}, 9, [&] {
        struct MasksFollow { // however the decode ends
            TOrvDIBImage* img;
            ~MasksFollow() { img->MatchMasks(); }
        } follow{this};
        DecodePicture(format,
                      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                    std::size_t(bytes.size())),
                      Picture);
        return 0;
    });
}

int TOrvDIBImage::Assign(const TOrvDIBImage& other) {
    return Protect({err::kAssign, kLayerUnit, nullptr}, 9, [&] {
        if (&other == this) return 0;
        // Copies are made first, so that a failure leaves this container as it was.
        Bitmap24 pic = other.Picture;
        Bitmap8 alpha = other.HasAlphaMask ? other.AlphaMask : Bitmap8{};
        Bitmap8 selection = other.HasSelection ? other.SelectionMask : Bitmap8{};
        Picture = std::move(pic);
        AlphaMask = std::move(alpha);
        HasAlphaMask = other.HasAlphaMask;
        SelectionMask = std::move(selection);
        HasSelection = other.HasSelection;
        return 0;
    });
}

int TOrvDIBImage::AssignGraphic(const QImage& graphic) {
    return Protect({err::kAssignGraphic, kLayerUnit, nullptr}, 9, [&] {
        if (graphic.isNull()) throw EPictureError("the graphic holds no picture");
        CheckPictureSize(graphic.width(), graphic.height(), "graphic");
        const bool alpha = graphic.hasAlphaChannel();
        const QImage src = graphic.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (src.isNull()) throw std::bad_alloc();
        Bitmap24 pic;
        pic.SetSize(src.width(), src.height());
        for (int y = 0; y < pic.Height; ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            std::uint8_t* d = pic.Row(y);
            for (int x = 0; x < pic.Width; ++x, d += 3) {
                const QRgb c = s[x];
                if (alpha) { // over white
                    const unsigned a = unsigned(qAlpha(c)), white = 255 * (255 - a);
                    d[0] = std::uint8_t((unsigned(qBlue(c)) * a + white + 127) / 255);
                    d[1] = std::uint8_t((unsigned(qGreen(c)) * a + white + 127) / 255);
                    d[2] = std::uint8_t((unsigned(qRed(c)) * a + white + 127) / 255);
                } else {
                    d[0] = std::uint8_t(qBlue(c));
                    d[1] = std::uint8_t(qGreen(c));
                    d[2] = std::uint8_t(qRed(c));
                }
            }
        }
        TakePicture(std::move(pic));
        return 0;
    });
}

int TOrvDIBImage::AssignGraphic(const Bitmap24& graphic) {
    return Protect({err::kAssignGraphic, kLayerUnit, nullptr}, 9, [&] {
        if (graphic.Empty()) throw EPictureError("the graphic holds no picture");
        if (graphic.Data.size() != std::size_t(graphic.Width) * graphic.Height * 3)
            throw EPictureError("the graphic's raster does not match its size");
        Bitmap24 pic = graphic;
        TakePicture(std::move(pic));
        return 0;
    });
}

int TOrvDIBImage::ResizeProportional(std::uint16_t W, std::uint16_t H) {
    if ((W == 0) == (H == 0)) return 99;
    if (Picture.Empty()) return kPixelFailed;
    const TPixelSize size = W != 0 ? ProportionalSizeToWidth(Picture.Width, Picture.Height, W)
                                   : ProportionalSizeToHeight(Picture.Width, Picture.Height, H);
    // The other side can outgrow the scaler's 16-bit sizes (a tall, thin
    // picture scaled to a large width); such a scale is refused.
    if (!FitsScaleNearest(size)) return kPixelFailed;
    const auto w = std::uint16_t(size.Width), h = std::uint16_t(size.Height);
    // Masks are scaled on copies first: either everything changes or nothing.
    Bitmap8 alpha, selection;
    if (HasAlphaMask) {
        alpha = AlphaMask;
        if (ScaleNearest(alpha, w, h) != kPixelOk) return kPixelFailed;
    }
    if (HasSelection) {
        selection = SelectionMask;
        if (ScaleNearest(selection, w, h) != kPixelOk) return kPixelFailed;
    }
    if (ScaleNearest(Picture, w, h) != kPixelOk) return kPixelFailed;
    if (HasAlphaMask) AlphaMask = std::move(alpha);
    if (HasSelection) SelectionMask = std::move(selection);
    return 0;
}

void TOrvDIBImage::Clear() { Picture.Clear(); }

void TOrvDIBImage::SaveAsBmp(const QString& path, int bitsPerPixel) const {
    WritePictureFile(path, EncodeBmp(Picture, bitsPerPixel));
}
void TOrvDIBImage::SaveAsJpeg(const QString& path, int quality) const {
    WritePictureFile(path, EncodeJpeg(Picture, quality));
}
void TOrvDIBImage::SaveAsTiff(const QString& path) const { WritePictureFile(path, EncodeTiff(Picture)); }
void TOrvDIBImage::SaveAsPng(const QString& path, int level) const {
    WritePictureFile(path, EncodePng(Picture, level));
}

QImage TOrvDIBImage::ToQImage() const {
    if (Picture.Empty()) return {};
    QImage img(Picture.Width, Picture.Height, QImage::Format_RGB32);
    if (img.isNull()) return {};
    for (int y = 0; y < Picture.Height; ++y) {
        const std::uint8_t* s = Picture.Row(y);
        auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < Picture.Width; ++x, s += 3) d[x] = qRgb(s[2], s[1], s[0]);
    }
    return img;
}

// --- picture records -------------------------------------------------------

void LoadOrgImage(orv_Image& record, const QString& path) {
    ProtectVoid({err::kLoadOrgImage, kLayerWindow, nullptr}, [&] {
        if (!record.Original) throw std::logic_error("the picture record has no container for the original");
        record.Original->LoadFromFile(path); // a failed load is logged there, not reported here
        record.OrgState = kStateMade;
        record.VorschauState = kStateNotMade;
        record.ThumbState = kStateNotMade;
        record.Pfad = path;
        record.ID = -1;
    });
}

namespace {

// Preview and thumbnail: a copy of the original scaled so that its longer side
// is the side of a square with the given diagonal, when the original's own
// diagonal exceeds it; otherwise the original serves.
void BuildScaledCopy(orv_Image& record, TOrvDIBImage* target, int& state, double diagonal,
                     std::uint16_t side, std::uint16_t code, const char* role) {
    ProtectVoid({code, kLayerWindow, nullptr}, [&] {
        if (state != kStateNotMade) return;
        if (!record.Original) throw std::logic_error("the picture record has no original");
        const int w = record.Original->Width(), h = record.Original->Height();
        const double d = std::sqrt(double(w) * w + double(h) * h);
        if (d <= diagonal) {
            state = kStateOwnPicture;
            return;
        }
        if (!target) throw std::logic_error(std::string("the picture record has no container for the ") + role);
        if (target->Assign(*record.Original) != 0)
            throw EPictureError(std::string("the original could not be copied for the ") + role);
        // A scale that cannot be made leaves the copy at full size; it still serves.
        if (w > h)
            target->ResizeProportional(side, 0);
        else
            target->ResizeProportional(0, side);
        state = kStateMade;
    });
}

} // namespace

void BuildVorschau(orv_Image& record) {
    BuildScaledCopy(record, record.Vorschau, record.VorschauState, 800.0, 565, err::kBuildVorschau, "preview");
}

void BuildThumbnail(orv_Image& record) {
    BuildScaledCopy(record, record.Thumb, record.ThumbState, 200.0, 141, err::kBuildThumbnail, "thumbnail");
}

} // namespace orv
