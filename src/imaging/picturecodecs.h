#pragma once
// Picture file formats: decoders into a 24-bit BGR raster and the four
// writers. Decoders throw EPictureError with a readable reason; nothing
// here prints or exits the process.
#include "processing/raster.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv {

// Raised by every decoder and writer on bad input or a failed write. Its
// kind tells a user's message what to say.
class EPictureError : public std::runtime_error {
public:
    enum class TKind {
        Unreadable,    // damaged, cut off, not of its format, or a failed write
        TooLarge,      // beyond the limits of size or working memory below
        ProgramFailed, // a decoding program crashed, hung or is missing; the message is for the user (German)
    };
    explicit EPictureError(const std::string& what, TKind kind = TKind::Unreadable)
        : std::runtime_error(what), kind_(kind) {}
    explicit EPictureError(const char* what, TKind kind = TKind::Unreadable) : std::runtime_error(what), kind_(kind) {}
    TKind Kind() const { return kind_; }

private:
    TKind kind_;
};

enum class PictureFormat { Unknown, Bmp, Ico, Emf, Wmf, Jpeg, Tiff, Png, Eps, Psd, Psp, Raw, Heif, Avif, Webp };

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

// Told of rows of a picture as its decoder finishes them: rows y0 up to
// y0 + count - 1 of out hold their final values (a colour profile applied).
// Every row is told exactly once, top to bottom, in bands of any height; a
// decoder that finishes no row before the end tells the whole picture at
// once. When the decode fails, what was told is no picture.
using TDecodedRows = std::function<void(const Bitmap24& out, int y0, int count)>;
// What a decode may be told beyond the bytes: the file they were read from,
// and whether the picture's embedded preview is wanted in the same step.
struct TDecodeSource {
    // An open descriptor of the file whose whole content the bytes are; -1
    // for bytes that are no file's (an archive's blob). A decoder that runs
    // another program hands it the file instead of a copy of the bytes.
    int Fd = -1;
    // With Preview: the embedded preview whose longer side reaches
    // PreviewSide (camera RAW files), taken in the same run of the decoder;
    // Preview is emptied when the file holds none or it cannot be read.
    int PreviewSide = 0;
    Bitmap24* Preview = nullptr;
};

// A codec row's extensions or prefixes (camera RAW files come with many).
using TCodecNames = std::array<std::string_view, 20>;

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
    TCodecNames Extensions{}; // lower case, without the point; empty ones unused
    TCodecNames Prefixes{};   // stored-picture prefixes (three letters); none: not loadable from the archive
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
    // As Decode, telling rows while it decodes; null: Decode, then the whole
    // picture is told.
    void (*DecodeTellingRows)(std::span<const std::uint8_t> bytes, Bitmap24& out, const TDecodedRows& rows) = nullptr;
    // As ReadHeader and Decode, told where the bytes come from; null: those
    // two, the source unused.
    TPictureHeader (*ReadHeaderFrom)(std::span<const std::uint8_t> bytes, const TDecodeSource& source) = nullptr;
    void (*DecodeFrom)(std::span<const std::uint8_t> bytes, const TDecodeSource& source, Bitmap24& out) = nullptr;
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
TPictureHeader ReadPictureHeader(PictureFormat format, std::span<const std::uint8_t> bytes, const TDecodeSource& source);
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
TPictureHeader ReadRawHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadHeifHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadAvifHeader(std::span<const std::uint8_t> bytes);
TPictureHeader ReadWebpHeader(std::span<const std::uint8_t> bytes);

// Format by a file's extension (the path or the bare extension, any case),
// from the rows' extensions.
PictureFormat PictureFormatFromPath(const QString& pathOrExtension);
// The extensions of a format's row (lower case, without the point); of
// every row for Unknown.
QStringList PictureExtensions(PictureFormat format);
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
// The same, telling rows as they are finished: a caller that works on every
// row (the texture counts of the import) does so while the rows are still
// in the cache.
void DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes, Bitmap24& out, const TDecodedRows& rows);
// The same, told where the bytes come from (TDecodeSource).
void DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes, Bitmap24& out, const TDecodedRows& rows,
                   const TDecodeSource& source);

// Decodes for a picture that is shown fitted into an area whose longer side
// is fitLongSide: a JPEG at the smallest reduction of the library whose
// longer side still reaches fitLongSide (DecodeJpegReduced), every other
// format (and any with fitLongSide 0) at its full size. full receives the
// picture's size before any reduction. rows (may be null) is told of the
// rows as DecodePicture tells them; by throwing, it stops the decode at that
// band (a JPEG's bands come between the library's calls, so that the
// exception leaves through our own code only). source: as for DecodePicture.
void DecodePictureToFit(PictureFormat format, std::span<const std::uint8_t> bytes, int fitLongSide, Bitmap24& out,
                        TPictureHeader& full, const TDecodedRows* rows = nullptr, const TDecodeSource& source = {});

// Sizes out for a decoder: reuses its storage where possible; white when
// fillWhite, else the old bytes stay until the decoder overwrites them.
void PrepareRaster(Bitmap24& out, int width, int height, bool fillWhite);

void DecodeBmp(std::span<const std::uint8_t> bytes, Bitmap24& out);
void DecodeJpeg(std::span<const std::uint8_t> bytes, Bitmap24& out);
// A JPEG decoded at 1/2, 1/4 or 1/8 of its size by the library (much
// faster): the smallest of these whose longer side is still at least
// minLongSide; the full size when no reduction reaches it. For previews of
// camera pictures and for pictures shown fitted to the screen. full (may be
// null) receives the picture's size before the reduction.
void DecodeJpegReduced(std::span<const std::uint8_t> bytes, int minLongSide, Bitmap24& out,
                       TPictureHeader* full = nullptr, const TDecodedRows* rows = nullptr);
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
// Camera RAW files through LibRaw: the camera's white balance, sRGB, 8 bits,
// turned as the camera was held.
void DecodeRaw(std::span<const std::uint8_t> bytes, Bitmap24& out);
// The JPEG preview a camera embedded in a RAW file, decoded as
// DecodeJpegReduced does and turned as the camera was held; false (out left
// alone) when the file holds none whose longer side reaches minLongSide.
// Throws EPictureError as DecodeRaw does for a file it cannot read. fileFd:
// as TDecodeSource::Fd.
bool DecodeRawPreview(std::span<const std::uint8_t> bytes, int minLongSide, Bitmap24& out, int fileFd = -1);
// HEIC/HEIF and AVIF through libheif: the primary image, rotated as the file
// says, alpha composed over white. WebP through libwebp: still pictures
// (animations are refused), alpha composed over white.
void DecodeHeif(std::span<const std::uint8_t> bytes, Bitmap24& out);
void DecodeAvif(std::span<const std::uint8_t> bytes, Bitmap24& out);
void DecodeWebp(std::span<const std::uint8_t> bytes, Bitmap24& out);

// Writers. The picture must not be empty.
QByteArray EncodeBmp(const Bitmap24& pic, int bitsPerPixel = 24); // only 24 is supported
QByteArray EncodeJpeg(const Bitmap24& pic, int quality);          // baseline, quality 0..100
// A JPEG file decoded and written anew at quality, carrying over its EXIF
// record (the first APP1 "Exif" segment, unchanged) and an RGB colour profile
// (every APP2 "ICC_PROFILE" chunk; the pixels then stay in the profile's
// colour space). Its other segments are left out; a profile of another
// colour space is dropped and the pixels converted to sRGB as for showing.
QByteArray RecodeJpeg(std::span<const std::uint8_t> bytes, int quality);
QByteArray EncodePng(const Bitmap24& pic, int level);             // deflate level 0..9
QByteArray EncodeTiff(const Bitmap24& pic);                       // the system's own layout

// How a file is made durable before it gets its name. A file that replaces
// another is always flushed to disk first, so that it never leaves a
// half-written file in the other's place. A new file is flushed too by
// default; with Writeback it is left to the system's writeback, as cp leaves
// its copies: for callers writing many new files that change nothing else
// after writing (an export), where a flush per file would cost more than the
// copying. A failed write or close is reported either way and leaves nothing.
enum class TNewFileFlush { Flush, Writeback };

// Writes bytes to path through a temporary file beside it that replaces path
// only when complete (a full disk leaves an existing file intact). Whatever
// holds the name is replaced, a symbolic link too: a link is never followed,
// so nothing is written outside the folder. An existing file's permissions
// carry over. Throws EPictureError with a German message and the system's
// reason.
void WritePictureFile(const QString& path, const QByteArray& bytes, TNewFileFlush flush = TNewFileFlush::Flush);

// As WritePictureFile, with the bytes of the file source (its whole content,
// read by its name; a link there is followed), copied inside the kernel where
// the file systems allow it. Throws EPictureError when source cannot be read.
void CopyPictureFile(const QString& source, const QString& path, TNewFileFlush flush = TNewFileFlush::Flush);

} // namespace orv
