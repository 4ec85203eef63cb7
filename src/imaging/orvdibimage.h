#pragma once
// The image container: every picture in memory is a TOrvDIBImage, a 24-bit
// BGR raster (rows top to bottom) with two optional 8-bit masks.
#include "app/records.h"
#include "imaging/picturecodecs.h"
#include "processing/pixelimage.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <span>

namespace orv {

class TOrvDIBImage : public TPixelImage {
public:
    // Empty picture, both masks off.
    TOrvDIBImage() = default;
    // A container is an owned object; copies go through Assign.
    TOrvDIBImage(const TOrvDIBImage&) = delete;
    TOrvDIBImage& operator=(const TOrvDIBImage&) = delete;

    // Picture, AlphaMask / HasAlphaMask, SelectionMask / HasSelection,
    // Width(), Height(), SetAlphaMask and SetSelectionMask come from
    // TPixelImage.

    // Decodes the file (decoder chosen by its extension, any case) into
    // Picture, drawn on white with transparency dropped. 0, or 9 on any
    // failure (logged with the reason). A file that fails before its pixel
    // data (missing, wrong type, damaged header, too large) leaves Picture
    // unchanged; one that fails within its pixel data (truncated) leaves a
    // partly decoded picture of the file's size. Picture's storage is reused,
    // so loading picture after picture into one container is cheap.
    // A mask that is on is kept when the size stays; at a new size it is
    // switched on afresh (nothing transparent, everything selected).
    // reason, when given, receives the failure's text (German for the
    // decoders' own reasons), as the error log has it.
    int LoadFromFile(const QString& path, QString* reason = nullptr);
    // The same from bytes already in memory, decoded as the given format.
    int LoadFromBytes(const QByteArray& bytes, PictureFormat format);
    // As LoadFromFile for the bytes of the file at path already read into
    // memory (decoder chosen by the path's extension), but a failure is
    // thrown (EPictureError naming the file, or std::bad_alloc) instead of
    // being logged, so that a caller on another thread can hand it back.
    // rows (may be empty) is told of the picture's rows as they are decoded
    // (DecodePicture); source tells the decoder the open file the bytes were
    // read from and asks for an embedded preview (TDecodeSource).
    void DecodeFileBytes(const QString& path, std::span<const std::uint8_t> bytes, const TDecodedRows& rows = {},
                         const TDecodeSource& source = {});

    // Makes this an exact copy: the picture, and each mask as it is on or off
    // in the other. 0, or 9 (nothing changed).
    int Assign(const TOrvDIBImage& other);
    // As LoadFromFile from an already decoded picture. 0, or 9.
    int AssignGraphic(const QImage& graphic);
    int AssignGraphic(const Bitmap24& graphic);

    // Exactly one of W (new width) and H (new height) is non-zero; the other
    // side follows proportionally (truncated, at least 1) and the picture and
    // its masks are scaled nearest-neighbour. 0; 99 (nothing changed) when
    // both or neither are given; 1 (nothing changed) when the picture is
    // empty, the other side would exceed 65535 or the scaler fails.
    int ResizeProportional(std::uint16_t W, std::uint16_t H);

    // Empties Picture; the masks are not touched.
    void Clear();

    // Writers. They throw EPictureError (or std::bad_alloc) on failure; an
    // existing file of that name is only replaced once the new one is
    // complete.
    void SaveAsBmp(const QString& path, int bitsPerPixel = 24) const;
    void SaveAsJpeg(const QString& path, int quality) const;
    void SaveAsTiff(const QString& path) const;
    void SaveAsPng(const QString& path, int level) const;

    // The picture as an opaque QImage (Format_RGB32) for showing in widgets;
    // a null QImage for an empty picture.
    QImage ToQImage() const;

private:
    void MatchMasks();
    void TakePicture(Bitmap24&& pic);
};

// Picture-record operations of the main window, the import and the viewer.

// Loads the file into record.Original and resets the record to a file
// picture: OrgState 2, preview and thumbnail not made, Pfad = path, ID -1.
void LoadOrgImage(orv_Image& record, const QString& path);

// Preview (longer side 565) when the diagonal of Original exceeds 800, else
// VorschauState -1500; only while VorschauState is -2000.
void BuildVorschau(orv_Image& record);
// Thumbnail (longer side 141) when the diagonal of Original exceeds 200, else
// ThumbState -1500; only while ThumbState is -2000.
void BuildThumbnail(orv_Image& record);

// Reads the picture file at path and decodes it (the decoder chosen by the
// extension) on the calling thread. A failure is thrown, never logged, so
// that a caller on a worker can hand it back to the window's thread:
// EPictureError naming the file when it cannot be read or decoded, or
// std::bad_alloc. With fitLongSide, for a picture shown fitted to an area
// of that longer side: decoded as DecodePictureToFit does. full (may be null)
// receives the picture's size before any reduction; rows (may be null) as
// DecodePictureToFit takes it.
Bitmap24 DecodePictureFile(const QString& path, int fitLongSide = 0, TPictureHeader* full = nullptr,
                           const TDecodedRows* rows = nullptr);

} // namespace orv
