#pragma once
// Picture file formats: decoders into a 24-bit BGR raster and the four
// writers. Decoders throw EPictureError with a readable reason; nothing
// here prints or exits the process.
#include "processing/raster.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv {

// Raised by every decoder and writer on bad input or a failed write.
class EPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PictureFormat { Unknown, Bmp, Ico, Emf, Wmf, Jpeg, Tiff, Png, Eps, Psd, Psp, Heif, Avif, Webp };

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

// --- the codec table ----------------------------------------------------------
//
// One row per picture format; every routine that picks something by format
// (extension, stored prefix, signature, header check, decoder, writer) reads
// the table and nothing else. A row's functions live in the format's own file
// in codecs/, which holds its reader and its writer.
//
// Adding a format:
//   1. a value in PictureFormat (if it is not there yet);
//   2. codecs/NAMEcodec.cpp with its header reader and decoder (and writer),
//      ending with the row: `extern const TPictureCodec kNameCodec{...};`
//      and the file listed in src/imaging/CMakeLists.txt;
//   3. `&kNameCodec` in the list of PictureCodecs() (picturecodecs.cpp), and
//      its declaration beside the others there (a format archived without a
//      decoder keeps its row in picturecodecs.cpp until its file takes it);
//   4. seeds for its fuzz harness (tests/fuzz) and its cases in the codec tests.
// A format whose files are archived without being decoded has a row with
// extensions and no decoder; a decoder that runs another program is just
// another row.
struct TPictureCodec {
    PictureFormat Format = PictureFormat::Unknown;
    const char* Name = "";                   // "JPEG", in messages
    std::array<std::string_view, 3> Extensions{}; // lower case, without the point; empty ones unused
    std::array<std::string_view, 3> Prefixes{};   // stored-picture prefixes (three letters); none: not loadable from the archive
    // False when the first bytes (up to kSignatureBytes) cannot begin such a
    // file; null: any start is possible.
    bool (*StartsLike)(std::span<const std::uint8_t> start) = nullptr;
    // Reads the header and applies the limits (size, compressed data, working
    // memory) without decoding the pixels; throws EPictureError. Null exactly
    // when Decode is.
    TPictureHeader (*ReadHeader)(std::span<const std::uint8_t> bytes) = nullptr;
    // Decodes into out as DecodePicture describes. Null: no decoder yet, the
    // file's bytes are archived as they are.
    void (*Decode)(std::span<const std::uint8_t> bytes, Bitmap24& out) = nullptr;
    // Writes a picture; option is the format's one setting (BMP bits per
    // pixel, JPEG quality, PNG level; unused by TIFF). Null: not writable.
    QByteArray (*Encode)(const Bitmap24& pic, int option) = nullptr;
    int WriteOption = 0; // the option every caller of the system writes with
    // The decoder runs another program (slow, and outside this process): the
    // picture fuzz harness leaves it to the format's own harness.
    bool RunsProgram = false;
};

// A few first bytes are enough for every row's StartsLike.
inline constexpr std::size_t kSignatureBytes = 8;

// Every row, one per format (Unknown has none).
std::span<const TPictureCodec* const> PictureCodecs();
// The row of a format; null for Unknown.
const TPictureCodec* FindPictureCodec(PictureFormat format);

// The formats whose row has a decoder. A file of one of these that yields no
// picture is damaged or not what its extension says; files of the others are
// archived with their bytes only.
bool HasPictureDecoder(PictureFormat format);
// False when the first bytes of a file (kSignatureBytes are enough) cannot
// begin a file of the format: for a cheap refusal before the whole file is
// read. True for formats without a signature.
bool StartsLikePicture(PictureFormat format, std::span<const std::uint8_t> start);

// Reads the header of a file in memory and applies the limits above through
// the format's row; throws EPictureError as decoding would for a bad or
// implausible header (and for formats without a decoder).
TPictureHeader ReadPictureHeader(PictureFormat format, std::span<const std::uint8_t> bytes);
TPictureHeader ReadBmpHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadJpegHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadPngHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadTiffHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadIcoHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadEpsHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadPsdHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadWmfHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadEmfHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadPspHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadHeifHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadAvifHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadWebpHeader(std::span<const std::uint8_t> bytes);

// Format by a file's extension (the path or the bare extension, any case),
// from the rows' extensions.
PictureFormat PictureFormatFromPath(const QString& pathOrExtension);
// Format by the three-letter prefix of a stored picture, from the rows'
// prefixes; Unknown for any other.
PictureFormat PictureFormatFromPrefix(const QString& prefix);
// The prefix a stored picture file starts with: its extension without the
// point, cut to three characters, lower case, followed by "|" (Foto.JPEG ->
// "jpe|"). The stored bytes follow it. So HEIC and HEIF pictures are stored
// as "hei|", AVIF as "avi|" and WebP as "web|", each decoded by its row.
QByteArray StoredPicturePrefix(const QString& path);
const char* PictureFormatName(PictureFormat f);
// The format of a path's extension when it has a writer; Unknown otherwise.
PictureFormat WritablePictureFormat(const QString& pathOrExtension);
// Where a save dialog writes what the user typed with that filter chosen
// ("Png-Bild (*.png)"): the typed name when it ends in a known picture
// extension, else the name with the filter's extension appended.
QString SavePictureTarget(const QString& typed, const QString& selectedFilter);
// Writes pic in the format with the option every caller uses (BMP 24 bits,
// JPEG quality 90, PNG level 7); throws EPictureError for a format without a
// writer.
QByteArray EncodePicture(PictureFormat format, const Bitmap24& pic);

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
// The largest entry of a Windows icon, through Qt's icon reader.
void DecodeIco(std::span<const std::uint8_t> bytes, Bitmap24& out);
// Encapsulated PostScript at 72 dpi, rendered by Ghostscript in a process of
// its own (never linked), with the size of its bounding box. The program is
// gs on PATH, or the one the environment variable ORV_GHOSTSCRIPT names.
void DecodeEps(std::span<const std::uint8_t> bytes, Bitmap24& out);
// The merged picture of a Photoshop document.
void DecodePsd(std::span<const std::uint8_t> bytes, Bitmap24& out);
// Windows metafiles (WMF) and enhanced metafiles (EMF), their drawing played
// back onto white. WMF: the placeable header's bounding box at 96 dots per
// inch; a file without one takes the window extent its records set as
// pixels (scaled down to kMetafileSideWithoutSize on the longer side). EMF:
// the header's frame rectangle (hundredths of a millimetre) at 96 dots per
// inch.
inline constexpr int kMetafileSideWithoutSize = 4096;
void DecodeWmf(std::span<const std::uint8_t> bytes, Bitmap24& out);
void DecodeEmf(std::span<const std::uint8_t> bytes, Bitmap24& out);
// Paint Shop Pro pictures (PSP 5 and later): the raster layers composed over
// white with their opacity and transparency masks; channels of 8 bits,
// uncompressed, run-length or LZ77 (zlib) compressed; RGB, greyscale and
// 256 colours. Other depths and JPEG-compressed files are refused.
void DecodePsp(std::span<const std::uint8_t> bytes, Bitmap24& out);
// HEIC/HEIF and AVIF through libheif: the primary image, rotated as the file
// says, alpha composed over white. WebP through libwebp: still pictures
// (animations are refused), alpha composed over white.
void DecodeHeif(std::span<const std::uint8_t> bytes, Bitmap24& out);
void DecodeAvif(std::span<const std::uint8_t> bytes, Bitmap24& out);
void DecodeWebp(std::span<const std::uint8_t> bytes, Bitmap24& out);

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
