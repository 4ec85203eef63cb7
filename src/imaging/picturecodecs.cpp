#include "imaging/picturecodecs.h"

#include "app/filenames.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <vector>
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
                                std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels",
                            EPictureError::TKind::TooLarge);
}

std::string TooMuchDecodeWork() {
    // The shift turns bytes into MB: 1 << 30 becomes 1024.
    return "the picture needs more than " + std::to_string(kMaxDecodeWorkBytes >> 20) +
           " MB of working memory to decode";
}

void CheckDecodeWork(const char* format, std::int64_t bytes) {
    if (bytes > kMaxDecodeWorkBytes)
        throw EPictureError(std::string(format) + ": " + TooMuchDecodeWork(), EPictureError::TKind::TooLarge);
}

// Compares sizes only and never looks at the data, so passing does not mean the data is complete.
// With need = 3,000,000 and maxRatio = 1000 the quotient is 3000, and 2936 bytes are the fewest
// accepted. maxRatio must not be 0, because it is the divisor.
void CheckCompressedSize(const char* format, std::uint64_t have, std::uint64_t need, std::uint64_t maxRatio,
                         std::int64_t width, std::int64_t height) {
    // A few bytes of slack for block headers and checksums the ratio ignores.
    if (have + 64 >= need / maxRatio) return;
    throw EPictureError(std::string(format) + ": " + std::to_string(have) + " bytes of compressed data cannot hold a picture of " +
                        std::to_string(width) + " x " + std::to_string(height) +
                        " pixels (the file is damaged or its header is forged)");
}

// The rows, each defined at the end of its codec's file.
extern const TPictureCodec kBmpCodec, kIcoCodec, kEmfCodec, kWmfCodec, kJpegCodec, kTiffCodec, kPngCodec, kEpsCodec,
    kPsdCodec, kPspCodec, kRawCodec, kHeifCodec, kAvifCodec, kWebpCodec;

std::span<const TPictureCodec* const> PictureCodecs() {
    static const TPictureCodec* const kRows[] = {&kBmpCodec, &kIcoCodec, &kEmfCodec, &kWmfCodec, &kJpegCodec,
                                                 &kTiffCodec, &kPngCodec, &kEpsCodec, &kPsdCodec, &kPspCodec,
                                                 &kRawCodec, &kHeifCodec, &kAvifCodec, &kWebpCodec};
    return kRows;
}

const TPictureCodec* FindPictureCodec(PictureFormat format) {
    for (const TPictureCodec* row : PictureCodecs())
        if (row->Format == format) return row;
    return nullptr;
}

namespace {

// The row of a format whose decoder is to run; throws the reason there is none.
const TPictureCodec& DecoderRow(PictureFormat format, std::span<const std::uint8_t> bytes) {
    const TPictureCodec* row = FindPictureCodec(format);
    if (!row) throw EPictureError("no decoder for this file type");
    if (!row->Decode) throw EPictureError(std::string(row->Name) + ": this format cannot be read yet");
    if (bytes.empty()) throw EPictureError(std::string(row->Name) + ": the file is empty");
    return *row;
}

// The row whose list holds key (already lower case); Unknown when none does.
PictureFormat FormatListing(const QString& key, TCodecNames TPictureCodec::*list) {
    if (key.isEmpty()) return PictureFormat::Unknown;
    const QByteArray k = key.toLatin1();
    for (const TPictureCodec* row : PictureCodecs())
        for (std::string_view v : row->*list)
            if (!v.empty() && v == std::string_view(k.constData(), std::size_t(k.size()))) return row->Format;
    return PictureFormat::Unknown;
}

} // namespace

bool HasPictureDecoder(PictureFormat format) {
    const TPictureCodec* row = FindPictureCodec(format);
    return row && row->Decode;
}

bool StartsLikePicture(PictureFormat format, std::span<const std::uint8_t> start) {
    const TPictureCodec* row = FindPictureCodec(format);
    return !row || !row->StartsLike || row->StartsLike(start);
}

TPictureHeader ReadPictureHeader(PictureFormat format, std::span<const std::uint8_t> bytes) {
    return DecoderRow(format, bytes).ReadHeader(bytes);
}

TPictureHeader ReadPictureHeader(PictureFormat format, std::span<const std::uint8_t> bytes, const TDecodeSource& source) {
    const TPictureCodec& row = DecoderRow(format, bytes);
    return row.ReadHeaderFrom ? row.ReadHeaderFrom(bytes, source) : row.ReadHeader(bytes);
}

void DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes, Bitmap24& out) {
    DecoderRow(format, bytes).Decode(bytes, out);
}

void DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes, Bitmap24& out, const TDecodedRows& rows) {
    const TPictureCodec& row = DecoderRow(format, bytes);
    if (row.DecodeTellingRows) return row.DecodeTellingRows(bytes, out, rows);
    row.Decode(bytes, out);
    if (rows && !out.Empty()) rows(out, 0, out.Height);
}

void DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes, Bitmap24& out, const TDecodedRows& rows,
                   const TDecodeSource& source) {
    const TPictureCodec& row = DecoderRow(format, bytes);
    if (!row.DecodeFrom) {
        if (source.Preview) *source.Preview = Bitmap24();
        if (!rows) return row.Decode(bytes, out);
        return DecodePicture(format, bytes, out, rows);
    }
    row.DecodeFrom(bytes, source, out);
    if (rows && !out.Empty()) rows(out, 0, out.Height);
}

void DecodePictureToFit(PictureFormat format, std::span<const std::uint8_t> bytes, int fitLongSide, Bitmap24& out,
                        TPictureHeader& full, const TDecodedRows* rows, const TDecodeSource& source) {
    const TPictureCodec& row = DecoderRow(format, bytes);
    if (row.Format == PictureFormat::Jpeg && fitLongSide > 0)
        return DecodeJpegReduced(bytes, fitLongSide, out, &full, rows);
    DecodePicture(format, bytes, out, rows ? *rows : TDecodedRows(), source);
    full.Width = out.Width;
    full.Height = out.Height;
}

PictureFormat WritablePictureFormat(const QString& pathOrExtension) {
    const PictureFormat format = PictureFormatFromPath(pathOrExtension);
    const TPictureCodec* row = FindPictureCodec(format);
    return row && row->Encode ? format : PictureFormat::Unknown;
}

QString SavePictureTarget(const QString& typed, const QString& selectedFilter) {
    // A dot inside a name, "Rom.2024", is no extension.
    if (WritablePictureFormat(QFileInfo(typed).suffix()) != PictureFormat::Unknown) return typed;
    const QString ext = selectedFilter.section(QStringLiteral("*."), 1).section(QLatin1Char(')'), 0, 0);
    return ext.isEmpty() ? typed : typed + '.' + ext;
}

QByteArray EncodePicture(PictureFormat format, const Bitmap24& pic) {
    const TPictureCodec* row = FindPictureCodec(format);
    if (!row || !row->Encode) throw EPictureError(std::string(PictureFormatName(format)) + ": this format cannot be written");
    return row->Encode(pic, row->WriteOption);
}

PictureFormat PictureFormatFromPath(const QString& pathOrExtension) {
    // A path's extension is the part after the last dot of its file name; a
    // bare extension may come with or without its dot.
    QString ext = pathOrExtension.contains('/') ? QFileInfo(pathOrExtension).suffix() : pathOrExtension;
    const qsizetype dot = ext.lastIndexOf('.');
    if (dot >= 0) ext = ext.mid(dot + 1);
    return FormatListing(ext.toLower(), &TPictureCodec::Extensions);
}

QStringList PictureExtensions(PictureFormat format) {
    QStringList list;
    for (const TPictureCodec* row : PictureCodecs())
        if (format == PictureFormat::Unknown || row->Format == format)
            for (std::string_view ext : row->Extensions)
                if (!ext.empty()) list << QString::fromLatin1(ext.data(), qsizetype(ext.size()));
    return list;
}

PictureFormat PictureFormatFromPrefix(const QString& prefix) {
    return FormatListing(prefix.left(3).toLower(), &TPictureCodec::Prefixes);
}

QByteArray StoredPicturePrefix(const QString& path) {
    // A file without an extension yields just "|". The cut counts characters, not bytes, so a
    // non-ASCII extension can take more than three bytes in UTF-8; take the length from the result
    // instead of assuming four.
    return QFileInfo(path).suffix().left(3).toLower().toUtf8() + '|';
}

const char* PictureFormatName(PictureFormat f) {
    const TPictureCodec* row = FindPictureCodec(f);
    return row ? row->Name : "unknown";
}

void PrepareRaster(Bitmap24& out, int width, int height, bool fillWhite) {
    // The cast comes first so that the whole product is computed in std::size_t rather than int.
    const std::size_t n = std::size_t(width) * height * 3;
    // Growing a vector would copy the old bytes over first; start afresh instead.
    if (n > out.Data.capacity()) {
        std::vector<std::uint8_t> fresh;
        fresh.reserve(n);
        // A large raster is backed by huge pages where the system allows it:
        // the first touch of a 36 MB picture then costs a few dozen page
        // faults instead of thousands.
        constexpr std::uintptr_t kHuge = 2u << 20;
        // The start is rounded up and the end down to 2 MiB, so the advice covers whole huge pages
        // inside the buffer. With 36,000,000 bytes starting 1 MiB past a boundary, 16 huge pages
        // remain; a small raster may leave none, and the call is skipped. It must come before
        // resize(), which is what first touches the memory. The result is ignored because this is
        // only a hint.
        const auto begin = (reinterpret_cast<std::uintptr_t>(fresh.data()) + kHuge - 1) & ~(kHuge - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(fresh.data()) + n) & ~(kHuge - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        // The old storage moves into fresh and is freed at the end of this block, so both buffers
        // exist for a moment. If reserve() throws, out has not been changed yet.
        out.Data.swap(fresh);
    }
    // Does not reallocate, as the capacity is already sufficient. New storage starts with size 0
    // and is zeroed throughout; reused storage only has the bytes beyond its former size zeroed.
    out.Data.resize(n);
    out.Width = width;
    out.Height = height;
    if (fillWhite) std::fill(out.Data.begin(), out.Data.end(), std::uint8_t(255));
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

bool WriteAll(int fd, const char* at, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Why filling the temporary file failed: errno, and whether it was reading
// what goes into it rather than writing.
struct TFillFailure {
    bool Reading = false;
    int Error = 0;
};

// Copies the rest of the open file from into to: inside the kernel where both
// file systems allow it, else through a buffer.
bool CopyAll(int from, int to, TFillFailure& failure) {
    for (;;) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(1) << 30, 0);
        if (n > 0) continue;
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
        // A full disk is the target's; other errors may come from either side.
        failure = {errno != ENOSPC && errno != EDQUOT && errno != EFBIG, errno};
        return false;
    }
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return true;
        if (n < 0 || !WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) {
            failure = {n < 0, errno};
            return false;
        }
    }
}

// Fills the temporary file fd; false with failure set when it cannot.
using TFill = std::function<bool(int fd, TFillFailure& failure)>;

[[noreturn]] void ReadFailed(const QString& source, int error) {
    throw EPictureError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                            .arg(DisplayFileName(source), ErrnoText(error))
                            .toStdString());
}

// Writes path through a temporary file beside it that fill fills; source
// names what fill reads, for the message when reading fails.
void WriteThroughTemporary(const QString& path, TNewFileFlush flush, const QString& source, const TFill& fill) {
    const QByteArray target = FileNameBytes(path);
    // A regular file in place keeps its permissions; a new one gets the
    // usual ones (0666 less the umask).
    struct stat existing {};
    const bool held = ::lstat(target.constData(), &existing) == 0;
    const bool replacesFile = held && S_ISREG(existing.st_mode);
    // Only a name nothing holds may be written without a flush; a name that
    // cannot be looked at counts as held.
    const bool writeback = flush == TNewFileFlush::Writeback && !held && errno == ENOENT;
    QByteArray temporary;
    const int fd = CreateBeside(target, 0666, temporary);
    if (fd < 0) WriteFailed("angelegt", path, errno);
    TFillFailure failure;
    bool written = !replacesFile || ::fchmod(fd, existing.st_mode & 07777) == 0;
    if (!written) failure.Error = errno;
    written = written && fill(fd, failure);
    if (written && !writeback && ::fsync(fd) != 0) {
        written = false;
        failure.Error = errno;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        failure.Error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        if (failure.Reading) ReadFailed(source, failure.Error);
        WriteFailed("geschrieben", path, failure.Error);
    }
    if (writeback) {
        // The name was free when looked at and must still be: nothing that
        // took it meanwhile is replaced by a file that was not flushed.
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return;
        const int renameError = errno;
        if (renameError != EEXIST && renameError != EINVAL && renameError != ENOSYS) {
            ::unlink(temporary.constData());
            WriteFailed("fertiggestellt", path, renameError);
        }
        // Something holds the name now, or the file system cannot rename
        // without replacing: the file is flushed as one that replaces another.
        const int again = ::open(temporary.constData(), O_RDONLY | O_CLOEXEC);
        const bool flushed = again >= 0 && ::fsync(again) == 0;
        const int flushError = errno;
        if (again >= 0) ::close(again);
        if (!flushed) {
            ::unlink(temporary.constData());
            WriteFailed("geschrieben", path, flushError);
        }
    }
    // rename replaces the name itself: a link there is replaced, never followed.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.constData());
        WriteFailed("fertiggestellt", path, renameError);
    }
}

} // namespace

void WritePictureFile(const QString& path, const QByteArray& bytes, TNewFileFlush flush) {
    WriteThroughTemporary(path, flush, QString(), [&](int fd, TFillFailure& failure) {
        if (WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()))) return true;
        failure.Error = errno;
        return false;
    });
}

void CopyPictureFile(const QString& source, const QString& path, TNewFileFlush flush) {
    // Only a regular file is copied; opening does not wait for a pipe's writer.
    const int from = ::open(FileNameBytes(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (from < 0) ReadFailed(source, errno);
    struct CloseSource {
        int fd;
        ~CloseSource() { ::close(fd); }
    } closeSource{from};
    struct stat st {};
    if (::fstat(from, &st) != 0) ReadFailed(source, errno);
    if (!S_ISREG(st.st_mode)) ReadFailed(source, EINVAL);
    WriteThroughTemporary(path, flush, source, [&](int fd, TFillFailure& failure) { return CopyAll(from, fd, failure); });
}

} // namespace orv
