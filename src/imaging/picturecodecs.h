#pragma once
// Picture file formats: decoders into a 24-bit BGR raster and the four
// writers. Decoders throw EPictureError with a readable reason; nothing
// here prints or exits the process.
#include "processing/raster.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace orv {

// Raised by every decoder and writer on bad input or a failed write.
class EPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PictureFormat { Unknown, Bmp, Ico, Emf, Wmf, Jpeg, Tiff, Png, Eps, Psd, Psp };

// Limits of one decode, checked right after a file's header is read, before
// any pixel memory is taken:
// - the picture fits kMaxPictureSide and kMaxPicturePixels (raster.h), the
//   limit the operations' results keep too;
// - the compressed data must be able to fill the declared size at all (a
//   few kilobytes cannot hold 400 megapixels, whatever the header says);
// - the working memory a decoder needs besides the raster (libjpeg's
//   coefficient buffers of progressive files, libtiff's decoded strips or
//   tiles of one band of rows) stays below kMaxDecodeWorkBytes.
inline constexpr std::int64_t kMaxDecodeWorkBytes = std::int64_t(1) << 30;

// The largest picture file the decoders are given: at the pixel limit even
// 16-bit RGBA without compression (8 bytes a pixel) stays below it, with 64 MB
// to spare for the file's other data. A larger file is no picture the
// program can show.
inline constexpr std::int64_t kMaxPictureFileBytes = kMaxPicturePixels * 8 + (std::int64_t(64) << 20);

// Throws EPictureError when width x height is empty or beyond the limits.
void CheckPictureSize(std::int64_t width, std::int64_t height, const char* format);

// Throws EPictureError when a decoder would need more than
// kMaxDecodeWorkBytes of working memory besides the raster.
void CheckDecodeWork(const char* format, std::int64_t bytes);
// Its reason, also for decoders that find out only while decoding.
std::string TooMuchDecodeWork();

// Throws EPictureError when `have` bytes of compressed data cannot expand to
// the `need` bytes of a width x height picture, each byte giving at most
// maxRatio bytes (the format's best possible compression).
void CheckCompressedSize(const char* format, std::uint64_t have, std::uint64_t need, std::uint64_t maxRatio,
                         std::int64_t width, std::int64_t height);

// What a file's header promises, read without decoding its pixels.
struct TPictureHeader {
    int Width = 0;
    int Height = 0;
    // Memory decoding it takes at most: the raster plus the decoder's own
    // buffers (bytes; the file's bytes not counted).
    std::int64_t DecodeBytes = 0;
};

// The formats with a decoder: BMP, JPEG, PNG and TIFF. A file of one of these
// that yields no picture is damaged or not what its extension says; files of
// the others are archived with their bytes only.
bool HasPictureDecoder(PictureFormat format);
// False when the first bytes of a file (a few are enough, 8 cover every
// signature) cannot begin a file of the format: for a cheap refusal before
// the whole file is read. True for formats without a decoder.
bool StartsLikePicture(PictureFormat format, std::span<const std::uint8_t> start);

// Reads the header of a BMP, JPEG, PNG or TIFF file in memory and applies the
// limits above; throws EPictureError as decoding would for a bad or
// implausible header (and for formats without a decoder).
TPictureHeader ReadPictureHeader(PictureFormat format, std::span<const std::uint8_t> bytes);
TPictureHeader ReadBmpHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadJpegHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadPngHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadTiffHeader(std::span<const std::uint8_t> bytes);

// Format by a file's extension (the path or the bare extension, any case):
// bmp, ico, emf, wmf, jpg, jpeg, tif, tiff, png, eps, psd, pdd, psp.
PictureFormat PictureFormatFromPath(const QString& pathOrExtension);
// Format by the three-letter prefix of a stored picture (bmp, dib, jpe, jpg,
// tif, png, eps, psd, pdd, psp); Unknown for any other.
PictureFormat PictureFormatFromPrefix(const QString& prefix);
// The prefix a stored picture file starts with: its extension without the
// point, cut to three characters, lower case, followed by "|" (Foto.JPEG ->
// "jpe|"). The stored bytes follow it.
QByteArray StoredPicturePrefix(const QString& path);
const char* PictureFormatName(PictureFormat f);

// Decodes bytes of the given format into out (resized to the picture; drawn
// on white, transparency dropped). out is left alone when the header is bad
// (wrong type, damaged, too large, no pixels); once the pixel data is being
// read, a failure leaves out with the picture's size, partly written. The
// storage of out is reused when it is large enough, so that decoding picture
// after picture into one raster allocates nothing.
void DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes, Bitmap24& out);

// Sizes out for a decoder: reuses its storage where possible; white when
// fillWhite, else the old bytes stay until the decoder overwrites them.
void PrepareRaster(Bitmap24& out, int width, int height, bool fillWhite);

void DecodeBmp(std::span<const std::uint8_t> bytes, Bitmap24& out);
void DecodeJpeg(std::span<const std::uint8_t> bytes, Bitmap24& out);
// A JPEG decoded at 1/2, 1/4 or 1/8 of its size by the library (much
// faster): the smallest of these whose longer side is still at least
// minLongSide; the full size when no reduction reaches it. For previews of
// camera pictures.
void DecodeJpegReduced(std::span<const std::uint8_t> bytes, int minLongSide, Bitmap24& out);
void DecodePng(std::span<const std::uint8_t> bytes, Bitmap24& out);
void DecodeTiff(std::span<const std::uint8_t> bytes, Bitmap24& out);

// Writers. The picture must not be empty.
QByteArray EncodeBmp(const Bitmap24& pic, int bitsPerPixel = 24); // only 24 is supported
QByteArray EncodeJpeg(const Bitmap24& pic, int quality);          // baseline, quality 0..100
QByteArray EncodePng(const Bitmap24& pic, int level);             // deflate level 0..9
QByteArray EncodeTiff(const Bitmap24& pic);                       // the system's own layout

// Writes bytes to path through a temporary file beside it that replaces path
// only when complete (a full disk leaves an existing file intact). Whatever
// holds the name is replaced, a symbolic link too: a link is never followed,
// so nothing is written outside the folder. An existing file's permissions
// carry over. Throws EPictureError with a German message and the system's
// reason.
void WritePictureFile(const QString& path, const QByteArray& bytes);

} // namespace orv
