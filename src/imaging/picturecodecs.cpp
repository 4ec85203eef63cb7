#include "imaging/picturecodecs.h"

#include "app/filenames.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <string>

namespace orv {

void CheckPictureSize(std::int64_t width, std::int64_t height, const char* format) {
    if (width <= 0 || height <= 0)
        throw EPictureError(std::string(format) + ": picture has no pixels (" + std::to_string(width) + " x " +
                            std::to_string(height) + ")");
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        throw EPictureError(std::string(format) + ": picture of " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels exceeds the limit of " +
                            std::to_string(kMaxPictureSide) + " pixels per side and " +
                            std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels");
}

std::string TooMuchDecodeWork() {
    return "the picture needs more than " + std::to_string(kMaxDecodeWorkBytes >> 20) +
           " MB of working memory to decode";
}

void CheckDecodeWork(const char* format, std::int64_t bytes) {
    if (bytes > kMaxDecodeWorkBytes) throw EPictureError(std::string(format) + ": " + TooMuchDecodeWork());
}

void CheckCompressedSize(const char* format, std::uint64_t have, std::uint64_t need, std::uint64_t maxRatio,
                         std::int64_t width, std::int64_t height) {
    // A few bytes of slack for block headers and checksums the ratio ignores.
    if (have + 64 >= need / maxRatio) return;
    throw EPictureError(std::string(format) + ": " + std::to_string(have) + " bytes of compressed data cannot hold a picture of " +
                        std::to_string(width) + " x " + std::to_string(height) +
                        " pixels (the file is damaged or its header is forged)");
}

bool HasPictureDecoder(PictureFormat format) {
    return format == PictureFormat::Bmp || format == PictureFormat::Jpeg || format == PictureFormat::Png ||
           format == PictureFormat::Tiff;
}

bool StartsLikePicture(PictureFormat format, std::span<const std::uint8_t> start) {
    const auto startsWith = [&](std::initializer_list<std::uint8_t> signature) {
        return start.size() >= signature.size() && std::equal(signature.begin(), signature.end(), start.begin());
    };
    switch (format) {
    case PictureFormat::Bmp: return startsWith({'B', 'M'});
    case PictureFormat::Jpeg: return startsWith({0xFF, 0xD8});
    case PictureFormat::Png: return startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    case PictureFormat::Tiff: // classic and BigTIFF, either byte order
        return startsWith({'I', 'I', 42, 0}) || startsWith({'M', 'M', 0, 42}) || startsWith({'I', 'I', 43, 0}) ||
               startsWith({'M', 'M', 0, 43});
    default: return true;
    }
}

TPictureHeader ReadPictureHeader(PictureFormat format, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) throw EPictureError(std::string(PictureFormatName(format)) + ": the file is empty");
    switch (format) {
    case PictureFormat::Bmp: return ReadBmpHeader(bytes);
    case PictureFormat::Jpeg: return ReadJpegHeader(bytes);
    case PictureFormat::Png: return ReadPngHeader(bytes);
    case PictureFormat::Tiff: return ReadTiffHeader(bytes);
    default: break;
    }
    throw EPictureError(std::string(PictureFormatName(format)) + ": this format cannot be read yet");
}

PictureFormat PictureFormatFromPath(const QString& pathOrExtension) {
    // A path's extension is the part after the last dot of its file name; a
    // bare extension may come with or without its dot.
    QString ext = pathOrExtension.contains('/') ? QFileInfo(pathOrExtension).suffix() : pathOrExtension;
    const qsizetype dot = ext.lastIndexOf('.');
    if (dot >= 0) ext = ext.mid(dot + 1);
    ext = ext.toLower();
    if (ext == QLatin1String("bmp")) return PictureFormat::Bmp;
    if (ext == QLatin1String("ico")) return PictureFormat::Ico;
    if (ext == QLatin1String("emf")) return PictureFormat::Emf;
    if (ext == QLatin1String("wmf")) return PictureFormat::Wmf;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return PictureFormat::Jpeg;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return PictureFormat::Tiff;
    if (ext == QLatin1String("png")) return PictureFormat::Png;
    if (ext == QLatin1String("eps")) return PictureFormat::Eps;
    if (ext == QLatin1String("psd") || ext == QLatin1String("pdd")) return PictureFormat::Psd;
    if (ext == QLatin1String("psp")) return PictureFormat::Psp;
    return PictureFormat::Unknown;
}

PictureFormat PictureFormatFromPrefix(const QString& prefix) {
    const QString p = prefix.left(3).toLower();
    if (p == QLatin1String("bmp") || p == QLatin1String("dib")) return PictureFormat::Bmp;
    if (p == QLatin1String("jpe") || p == QLatin1String("jpg")) return PictureFormat::Jpeg;
    if (p == QLatin1String("tif")) return PictureFormat::Tiff;
    if (p == QLatin1String("png")) return PictureFormat::Png;
    if (p == QLatin1String("eps")) return PictureFormat::Eps;
    if (p == QLatin1String("psd") || p == QLatin1String("pdd")) return PictureFormat::Psd;
    if (p == QLatin1String("psp")) return PictureFormat::Psp;
    return PictureFormat::Unknown;
}

QByteArray StoredPicturePrefix(const QString& path) {
    return QFileInfo(path).suffix().left(3).toLower().toUtf8() + '|';
}

const char* PictureFormatName(PictureFormat f) {
    switch (f) {
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::Ico: return "ICO";
    case PictureFormat::Emf: return "EMF";
    case PictureFormat::Wmf: return "WMF";
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Tiff: return "TIFF";
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Eps: return "EPS";
    case PictureFormat::Psd: return "PSD";
    case PictureFormat::Psp: return "PSP";
    case PictureFormat::Unknown: break;
    }
    return "unknown";
}

void PrepareRaster(Bitmap24& out, int width, int height, bool fillWhite) {
    const std::size_t n = std::size_t(width) * height * 3;
    // Growing a vector would copy the old bytes over first; start afresh instead.
    if (n > out.Data.capacity()) {
        std::vector<std::uint8_t> fresh;
        fresh.reserve(n);
        // A large raster is backed by huge pages where the system allows it:
        // the first touch of a 36 MB picture then costs a few dozen page
        // faults instead of thousands.
        constexpr std::uintptr_t kHuge = 2u << 20;
        const auto begin = (reinterpret_cast<std::uintptr_t>(fresh.data()) + kHuge - 1) & ~(kHuge - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(fresh.data()) + n) & ~(kHuge - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        out.Data.swap(fresh);
    }
    out.Data.resize(n);
    out.Width = width;
    out.Height = height;
    if (fillWhite) std::fill(out.Data.begin(), out.Data.end(), std::uint8_t(255));
}

void DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes, Bitmap24& out) {
    if (bytes.empty()) throw EPictureError(std::string(PictureFormatName(format)) + ": the file is empty");
    switch (format) {
    case PictureFormat::Bmp: DecodeBmp(bytes, out); return;
    case PictureFormat::Jpeg: DecodeJpeg(bytes, out); return;
    case PictureFormat::Png: DecodePng(bytes, out); return;
    case PictureFormat::Tiff: DecodeTiff(bytes, out); return;
    case PictureFormat::Ico:
    case PictureFormat::Emf:
    case PictureFormat::Wmf:
    case PictureFormat::Eps:
    case PictureFormat::Psd:
    case PictureFormat::Psp:
        throw EPictureError(std::string(PictureFormatName(format)) + ": this format cannot be read yet");
    case PictureFormat::Unknown: break;
    }
    throw EPictureError("no decoder for this file type");
}

namespace {

void CheckWritable(const Bitmap24& pic) {
    if (pic.Empty()) throw EPictureError("cannot write an empty picture");
    if (pic.Data.size() != static_cast<std::size_t>(pic.Width) * pic.Height * 3)
        throw EPictureError("picture raster does not match its size");
}

void Put16(QByteArray& b, std::size_t at, std::uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

QByteArray EncodeBmp(const Bitmap24& pic, int bitsPerPixel) {
    CheckWritable(pic);
    if (bitsPerPixel != 24)
        throw EPictureError("BMP: only 24 bits per pixel can be written, not " + std::to_string(bitsPerPixel));
    const std::size_t stride = (static_cast<std::size_t>(pic.Width) * 3 + 3) & ~std::size_t(3);
    const std::size_t pixelBytes = stride * pic.Height;
    const std::size_t total = 54 + pixelBytes;
    if (total > std::numeric_limits<std::uint32_t>::max()) throw EPictureError("BMP: picture too large");
    QByteArray b(qsizetype(total), '\0');
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, std::uint32_t(total));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, std::uint32_t(pic.Width));
    Put32(b, 22, std::uint32_t(pic.Height)); // positive: rows bottom to top
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    Put32(b, 30, 0); // BI_RGB
    Put32(b, 34, std::uint32_t(pixelBytes));
    Put32(b, 38, 3780); // 96 dpi
    Put32(b, 42, 3780);
    char* dst = b.data() + 54;
    const std::size_t rowBytes = static_cast<std::size_t>(pic.RowBytes());
    for (int y = pic.Height - 1; y >= 0; --y, dst += stride) std::memcpy(dst, pic.Row(y), rowBytes);
    return b;
}

QByteArray EncodeTiff(const Bitmap24& pic) {
    CheckWritable(pic);
    if (pic.Width > 0xFFFF || pic.Height > 0xFFFF)
        throw EPictureError("TIFF: sides above 65535 pixels cannot be written");
    const std::uint64_t pixelBytes = std::uint64_t(pic.Width) * pic.Height * 3;
    const std::uint64_t ifdOffset = 40 + pixelBytes;
    const std::uint64_t total = ifdOffset + 2 + 15 * 12 + 4;
    if (total > std::numeric_limits<std::uint32_t>::max()) throw EPictureError("TIFF: picture too large");
    QByteArray b(qsizetype(total), '\0');
    // Header; the IFD offset at 4 is stored once the IFD is in place.
    b[0] = 'I';
    b[1] = 'I';
    Put16(b, 2, 42);
    Put32(b, 8, 877);
    Put32(b, 12, 10);
    Put32(b, 16, 877);
    Put32(b, 20, 10);
    Put16(b, 24, 8);
    Put16(b, 26, 8);
    Put16(b, 28, 8);
    std::memcpy(b.data() + 30, "Pelorantix", 10);
    // Pixels: rows top to bottom, red, green, blue, no padding.
    auto* dst = reinterpret_cast<std::uint8_t*>(b.data()) + 40;
    for (int y = 0; y < pic.Height; ++y) {
        const std::uint8_t* src = pic.Row(y);
        for (int x = 0; x < pic.Width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5, kAscii = 2 };
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const Entry entries[15] = {
        {254, kLong, 1, 0},
        {256, kShort, 1, std::uint32_t(pic.Width)},
        {257, kShort, 1, std::uint32_t(pic.Height)},
        {258, kShort, 3, 24},
        {259, kShort, 1, 1},
        {262, kShort, 1, 2},
        {273, kLong, 1, 40},
        {277, kShort, 1, 3},
        {278, kLong, 1, std::uint32_t(pic.Height)},
        {279, kLong, 1, std::uint32_t(pixelBytes)},
        {282, kRational, 1, 8},
        {283, kRational, 1, 16},
        {284, kShort, 1, 1},
        {296, kShort, 1, 2},
        {305, kAscii, 10, 30},
    };
    std::size_t at = std::size_t(ifdOffset);
    Put16(b, at, 15);
    at += 2;
    for (const Entry& e : entries) {
        Put16(b, at, e.tag);
        Put16(b, at + 2, e.type);
        Put32(b, at + 4, e.count);
        // A SHORT value sits in the first two bytes of the field, the rest zero.
        if (e.type == kShort && e.count == 1)
            Put16(b, at + 8, std::uint16_t(e.value));
        else
            Put32(b, at + 8, e.value);
        at += 12;
    }
    Put32(b, at, 0); // no next IFD
    Put32(b, 4, std::uint32_t(ifdOffset));
    return b;
}

namespace {

[[noreturn]] void WriteFailed(const char* what, const QString& path, int error) {
    throw EPictureError(QStringLiteral("Die Datei %1 kann nicht %2 werden: %3")
                            .arg(DisplayFileName(path), QLatin1String(what), ErrnoText(error))
                            .toStdString());
}

// Creates a file beside target under target's name plus "." and six random
// letters or digits. O_EXCL never follows a link, and a name already held
// (by anything) is passed over for another.
int CreateBeside(const QByteArray& target, mode_t mode, QByteArray& temporary) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + '.';
        for (int i = 0; i < 6; ++i) temporary += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1; // errno is EEXIST
}

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        at += n;
        left -= n;
    }
    return true;
}

} // namespace

void WritePictureFile(const QString& path, const QByteArray& bytes) {
    const QByteArray target = FileNameBytes(path);
    // A regular file in place keeps its permissions; a new one gets the
    // usual ones (0666 less the umask).
    struct stat existing {};
    const bool replacesFile = ::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    QByteArray temporary;
    const int fd = CreateBeside(target, 0666, temporary);
    if (fd < 0) WriteFailed("angelegt", path, errno);
    bool written = (!replacesFile || ::fchmod(fd, existing.st_mode & 07777) == 0) && WriteAll(fd, bytes) &&
                   ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        WriteFailed("geschrieben", path, error);
    }
    // rename replaces the name itself: a link there is replaced, never followed.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.constData());
        WriteFailed("fertiggestellt", path, renameError);
    }
}

} // namespace orv
