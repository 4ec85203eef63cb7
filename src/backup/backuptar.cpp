/*
 * Writes a backup as a series of numbered tar files and reads entries back by name. Writing runs
 * StartWrite, then AddData or AddFile per entry, then Finish; MakeRoom decides before an entry
 * whether the next part must be opened, so an entry never spans two parts. For reading,
 * OpenForRead takes the part names from the set's .ini file, and ScanPart walks the headers of
 * each opened part, filling index_ with the place of the entries and problems_ with damage found.
 * The later lookups use only index_ and positioned reads. One object serves one direction: fd_ is
 * the part being written, while parts being read hold their own descriptors.
 */
#include "backuptar.h"

#include "backupformat.h"

#include "app/endsignals.h"
#include "app/filenames.h"
#include "app/regularfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace tar {

namespace {

constexpr std::int64_t kOctal11Limit = std::int64_t(1) << 33; // 8^11: first size that needs base-256

// Octal digits right-aligned in width characters, leading zeros as blanks
// (at least one digit).
void PutOctal(char* field, int width, std::int64_t value) {
    std::memset(field, ' ', static_cast<std::size_t>(width));
    int pos = width - 1;
    // Digits are produced from the right, so 0777 in six characters becomes three blanks and
    // "777". The do loop makes 0 come out as one "0"; a value with more digits than the width
    // would lose its leading ones, so callers must keep it in range.
    do {
        field[pos--] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    } while (value > 0 && pos >= 0);
}

// Mode-style field of 8 bytes: six digits, a blank and a NUL.
void PutSmall(char* field, std::int64_t value) {
    PutOctal(field, 6, value);
    field[6] = ' ';
    field[7] = '\0';
}

// Size-style field of 12 bytes: eleven digits and a blank, or base-256.
void PutLarge(char* field, std::int64_t value) {
    if (value < kOctal11Limit) {
        PutOctal(field, 11, value);
        field[11] = ' ';
        return;
    }
    // The set top bit marks base-256, and the other eleven bytes take the value big-endian. For
    // 8^11 = 2^33 they are all zero except field[7], which holds 2.
    field[0] = static_cast<char>(0x80);
    for (int i = 11; i >= 1; --i) {
        field[i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
}

// The eight bytes of the checksum field count as blanks whatever they hold. The same function
// therefore serves MakeHeader, before the field is filled, and ChecksumValid, after it.
std::uint32_t HeaderSum(const char* header, bool asSigned) {
    std::uint32_t sum = 0;
    for (int i = 0; i < kBlock; ++i) {
        const bool inChecksum = i >= 148 && i < 156;
        const char c = inChecksum ? ' ' : header[i];
        sum += asSigned ? static_cast<std::uint32_t>(static_cast<signed char>(c))
                        : static_cast<std::uint32_t>(static_cast<unsigned char>(c));
    }
    return sum;
}

} // namespace

// Builds one header block; the caller writes the data and its padding. Throws for an empty name, a
// negative size or a name that cannot be split, and touches no file, so callers build the header
// before they change a part.
QByteArray MakeHeader(const QByteArray& name, std::int64_t size, std::int64_t mtime) {
    if (name.isEmpty()) throw std::runtime_error("Ein Archiveintrag braucht einen Namen.");
    if (size < 0) throw std::runtime_error("Ein Archiveintrag kann keine negative Größe haben.");
    QByteArray h(kBlock, '\0');
    char* p = h.data();
    QByteArray prefix, rest = name;
    if (name.size() >= 100) {
        // Split at the last "/" that leaves at most 155 bytes in front and
        // at most 99 behind it.
        int cut = -1;
        // Walks from the end to the front. With slashes at 160 and 120 in a name of 200 bytes, 160
        // is too long for the prefix, and 120 leaves 79 bytes behind it and is taken. Index 0 is
        // left out: cutting there would give an empty prefix, which means "not split" below, and
        // the leading slash would be lost.
        for (int i = static_cast<int>(name.size()) - 1; i > 0; --i) {
            if (name[i] != '/') continue;
            // Further to the left the rest only grows, so the search ends once it has 100 bytes. A
            // long name that ends in a slash has no file name and is refused as well.
            if (name.size() - i - 1 >= 100 || name.size() - i - 1 == 0) break;
            if (i <= 155) {
                cut = i;
                break;
            }
        }
        if (cut < 0)
            throw std::runtime_error(
                QStringLiteral("Der Name \"%1\" ist für ein Archiv zu lang (höchstens 155 Bytes Ordner und "
                               "99 Bytes Dateiname).")
                    .arg(QString::fromUtf8(name))
                    .toStdString());
        prefix = name.left(cut);
        // The slash at the cut is stored in neither field; ScanPart puts it back when it joins the
        // two.
        rest = name.mid(cut + 1);
    }
    std::memcpy(p, rest.constData(), static_cast<std::size_t>(rest.size()));
    PutSmall(p + 100, 0777);
    PutSmall(p + 108, 0);
    PutSmall(p + 116, 0);
    PutLarge(p + 124, size);
    // A time before 1970 becomes 0, because PutOctal stops after one digit for a negative value.
    PutLarge(p + 136, mtime < 0 ? 0 : mtime);
    p[156] = '0';
    // The magic tells a reader whether a prefix is present: ScanPart joins one only after "ustar"
    // with a NUL. A name that fits whole gets the form with blanks.
    if (prefix.isEmpty()) {
        std::memcpy(p + 257, "ustar   ", 8);
    } else {
        // The literal is in two pieces because "\000" in one piece would be a single octal escape,
        // not a NUL followed by two zeros.
        std::memcpy(p + 257, "ustar\0" "00", 8);
        std::memcpy(p + 345, prefix.constData(), static_cast<std::size_t>(prefix.size()));
    }
    PutSmall(p + 329, 0);
    PutSmall(p + 337, 0);
    // Must come last, as the sum covers all the other fields. It fits six octal digits: 512 bytes
    // of at most 255 give 130560, below 8^6 = 262144.
    PutSmall(p + 148, HeaderSum(p, false));
    return h;
}

// Returns the value of a numeric header field in either notation, or -1 when it is empty,
// malformed, negative or beyond 63 bits. Callers need only test for a result below 0.
std::int64_t ReadNumber(const char* field, int length) {
    if (static_cast<unsigned char>(field[0]) & 0x80) {
        // Base-256: the rest of the first byte and the following bytes, big-endian.
        std::int64_t v = static_cast<unsigned char>(field[0]) & 0x3f;
        if (static_cast<unsigned char>(field[0]) & 0x40) return -1; // negative numbers are never sizes
        for (int i = 1; i < length; ++i) {
            // Checked before the shift, since a field of 12 bytes can hold far more bits than v.
            if (v > (INT64_MAX >> 8)) return -1;
            v = (v << 8) | static_cast<unsigned char>(field[i]);
        }
        return v;
    }
    int i = 0;
    while (i < length && field[i] == ' ') ++i;
    std::int64_t v = 0;
    bool any = false;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (v > (INT64_MAX >> 3)) return -1;
        v = v * 8 + (field[i] - '0');
        any = true;
    }
    // Digits must end at a blank, a NUL or the end of the field; "12x" is rejected rather than
    // read as 12.
    if (i < length && field[i] != ' ' && field[i] != '\0') return -1;
    return any ? v : -1;
}

bool ChecksumValid(const char* header) {
    const std::int64_t stored = ReadNumber(header + 148, 8);
    if (stored < 0) return false;
    // Some tar writers summed the bytes as signed characters. The two sums differ only when a byte
    // is 0x80 or above, such as an umlaut in a UTF-8 name, and either one is accepted.
    return stored == HeaderSum(header, false) || stored == HeaderSum(header, true);
}

} // namespace tar

using tar::kBlock;

// The key form of a name. Writing and looking up both go through it, and ScanPart applies the same
// replacement, so "a\b.jpg" and "a/b.jpg" are one entry.
QByteArray TarEntryName(const QString& path) {
    QString n = path;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n.toUtf8();
}

namespace {

// The error number is a parameter because building the text could change errno.
[[noreturn]] void ThrowErrno(const QString& what, const QString& file, int error) {
    throw std::runtime_error(
        QStringLiteral("%1 %2: %3").arg(what, file, QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// One block of zeros, used as the end block, as the source of padding (which is shorter than a
// block) and for the comparison in IsZeroBlock.
const char kZeros[kBlock] = {};

} // namespace

// Fd stays -1 for a part being written, whose descriptor is fd_. A part that OpenForRead gives up
// after opening it is closed by this destructor.
struct TBackupTar::Part {
    QString Path;
    int Fd = -1; // open while reading
    std::int64_t Size = 0;
    ~Part() {
        if (Fd >= 0) ::close(Fd);
    }
};

TBackupTar::TBackupTar() = default;

TBackupTar::~TBackupTar() {
    // Only releases the descriptor. Without Finish the last part gets no end block, and ScanPart
    // later reports it as incomplete.
    if (fd_ >= 0) ::close(fd_);
}

void TBackupTar::StartWrite(const QString& folder, const QString& baseName, int sizeLimitMb) {
    // An object that already has a part cannot be started again, neither for writing nor for
    // reading.
    if (fd_ >= 0 || !parts_.empty()) throw std::logic_error("TBackupTar wird schon benutzt.");
    folder_ = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    baseName_ = baseName;
    limitMb_ = sizeLimitMb;
    OpenPart();
}

// Parts are numbered from 1, following the size of parts_. O_EXCL makes an existing file an error
// instead of overwriting it, and the part joins parts_ only once its file is open, so GetPartList
// names no file that could not be created.
void TBackupTar::OpenPart() {
    auto part = std::make_unique<Part>();
    part->Path = folder_ + baseName_ + QString::number(parts_.size() + 1) + QStringLiteral(".tar");
    const QByteArray native = FileNameBytes(part->Path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) ThrowErrno(QStringLiteral("Die Sicherungsdatei kann nicht angelegt werden:"), part->Path, errno);
    parts_.push_back(std::move(part));
    fd_ = fd;
    partSize_ = 0;
}

// Repeats until everything is written, because write may take only some of the bytes; a size of 0
// does nothing, which suits an entry without padding. partSize_ also counts headers and padding
// and so equals the length of the file.
void TBackupTar::WriteAll(const char* data, std::int64_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(QStringLiteral("Die Sicherungsdatei kann nicht geschrieben werden:"), parts_.back()->Path,
                       errno);
        }
        data += n;
        size -= n;
        partSize_ += n;
    }
}

void TBackupTar::ClosePart(bool withEndBlock) {
    if (fd_ < 0) return;
    if (withEndBlock) WriteAll(kZeros, kBlock);
    const int fd = fd_;
    // Cleared before fsync and close, so that the destructor does not close the same descriptor a
    // second time when one of them fails.
    fd_ = -1;
    // Data a full disk refused can surface only now: fsync and close are checked.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        // Kept because the close that follows may overwrite errno.
        const int e = errno;
        ::close(fd);
        ThrowErrno(QStringLiteral("Die Sicherungsdatei kann nicht abgeschlossen werden:"), parts_.back()->Path, e);
    }
    if (::close(fd) != 0)
        ThrowErrno(QStringLiteral("Die Sicherungsdatei kann nicht geschlossen werden:"), parts_.back()->Path, errno);
}

// Called before the header of each entry. With a limit of 100, a part of 98.5 MB takes a file of
// 0.4 MB (98.9 is within 99) but not one of 0.6 MB (99.1). The size passed in leaves out the
// entry's own header and padding.
void TBackupTar::MakeRoom(std::int64_t size) {
    if (finished_ || fd_ < 0) throw std::logic_error("TBackupTar schreibt nicht.");
    // The file stays in the current part while (limit - 1) MB still hold the
    // part and the file; otherwise it opens the next part, whatever its size.
    const double mb = static_cast<double>(partSize_ + size) / 1048576.0;
    if (static_cast<double>(limitMb_ - 1) >= mb) return;
    ClosePart(true);
    OpenPart();
}

void TBackupTar::AddData(const QString& entryName, const QByteArray& bytes, std::int64_t mtime) {
    const QByteArray header = tar::MakeHeader(TarEntryName(entryName), bytes.size(), mtime);
    MakeRoom(bytes.size());
    WriteAll(header.constData(), kBlock);
    WriteAll(bytes.constData(), bytes.size());
    // Data is filled up to a whole block, as the next header must start on one: 1000 bytes need 24
    // more to reach 1024. The outer remainder turns a full block of padding into 0 when the size
    // already fits.
    const int pad = static_cast<int>((kBlock - bytes.size() % kBlock) % kBlock);
    WriteAll(kZeros, pad);
}

// Copies a file from disk as one entry, named after its path when entryName is empty. ESourceFile
// is thrown before anything is written, so the part is then unchanged; a failure during the copy
// leaves an unfinished entry in it.
void TBackupTar::AddFile(const QString& path, const QString& entryName) {
    const QString name = entryName.isEmpty() ? path : entryName;
    QFile source;
    QString why;
    if (!OpenRegularFile(source, path, &why)) throw ESourceFile(why.toStdString());
    const int in = source.handle();
    struct stat st {};
    if (::fstat(in, &st) != 0) ThrowErrno(QStringLiteral("Die Datei kann nicht gelesen werden:"), path, errno);
    // The size is taken from the open file and fixed here, because the header goes out before the
    // data. Bytes appended to the file later are not copied.
    const std::int64_t size = st.st_size;
    const QByteArray header = tar::MakeHeader(TarEntryName(name), size, st.st_mtime);
    MakeRoom(size);
    WriteAll(header.constData(), kBlock);
    std::vector<char> buffer(std::size_t(1) << 20);
    std::int64_t left = size;
    while (left > 0) {
        // A large file is copied for a while: an end requested meanwhile
        // stops the run here rather than after the file.
        StopIfRequested();
        const ssize_t n =
            ::read(in, buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowErrno(QStringLiteral("Die Datei kann nicht gelesen werden:"), path, errno);
        // The header already promises the full size; with fewer bytes behind it, the next header
        // would not be where a reader looks for it.
        if (n == 0)
            throw std::runtime_error(
                QStringLiteral("Die Datei %1 ist beim Sichern kürzer geworden.").arg(path).toStdString());
        WriteAll(buffer.data(), n);
        left -= n;
    }
    WriteAll(kZeros, (kBlock - size % kBlock) % kBlock);
}

// Needed after the last entry: it writes the end block of the current part and reports errors that
// appear only on fsync or close. Afterwards MakeRoom refuses further entries.
void TBackupTar::Finish() {
    if (finished_) return;
    ClosePart(true);
    finished_ = true;
}

// Appends to the list in part order. After OpenForRead these are only the parts that could be
// opened.
void TBackupTar::GetPartList(QStringList& list) const {
    for (const auto& p : parts_) list << p->Path;
}

// ---- reading ---------------------------------------------------------------

void TBackupTar::OpenForRead(const QString& folder, const QString& baseName) {
    if (fd_ >= 0 || !parts_.empty()) throw std::logic_error("TBackupTar wird schon benutzt.");
    folder_ = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    baseName_ = baseName;
    const QString iniPath = folder_ + baseName_ + QStringLiteral(".ini");
    // Without the .ini file the object simply stays empty, and no problem is recorded.
    if (!FileStatusOf(iniPath).Exists) return;
    const TBackupIni ini = TBackupIni::Load(iniPath);
    const int count = ini.Integer(QStringLiteral("FILES"), QStringLiteral("ANZAHL"), 0);
    // The keys count from 0 but the message from 1, so FILE0 is reported as part 1. A part that
    // cannot be used is noted in problems_ and the loop goes on, so the other parts stay readable.
    for (int i = 0; i < count; ++i) {
        const QString stored = ini.Value(QStringLiteral("FILES"), QStringLiteral("FILE%1").arg(i));
        const QString name = PlainFileName(stored);
        if (name.isEmpty()) {
            problems_ << QStringLiteral("Der Teil %1 hat keinen gültigen Dateinamen (\"%2\").").arg(i + 1).arg(stored);
            continue;
        }
        auto part = std::make_unique<Part>();
        part->Path = folder_ + name;
        // Neither a link nor anything but a regular file is opened; a FIFO
        // put in a part's place does not block the open.
        const QByteArray native = FileNameBytes(part->Path);
        part->Fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // ELOOP is the answer of O_NOFOLLOW to a symbolic link, hence a message other than the one
        // for a missing part.
        if (part->Fd < 0 && errno == ELOOP) {
            problems_ << QStringLiteral("Der Teil %1 ist keine gewöhnliche Datei.").arg(part->Path);
            continue;
        }
        if (part->Fd < 0) {
            problems_ << QStringLiteral("Der Teil %1 fehlt oder kann nicht gelesen werden.").arg(part->Path);
            continue;
        }
        struct stat st {};
        if (::fstat(part->Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            problems_ << QStringLiteral("Der Teil %1 ist keine gewöhnliche Datei.").arg(part->Path);
            continue;
        }
        part->Size = st.st_size;
        // Stored before the scan, since ScanPart and the locations it records refer to a part by
        // its index in parts_.
        parts_.push_back(std::move(part));
        ScanPart(static_cast<int>(parts_.size()) - 1);
    }
}

namespace {

// Reads up to length bytes at offset, retrying after signals; the count read
// (less only at the end of the file), -1 on a read error.
std::int64_t ReadFully(int fd, std::int64_t offset, char* out, std::int64_t length) {
    std::int64_t got = 0;
    while (got < length) {
        // pread leaves the file position alone, so reads do not depend on one another or on the
        // lseek in NextHeader.
        const ssize_t n = ::pread(fd, out + got, static_cast<std::size_t>(length - got), offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += n;
    }
    return got;
}

bool IsZeroBlock(const char* block) { return std::memcmp(block, kZeros, kBlock) == 0; }

// A header a resynchronising scan may trust: a writer's ustar magic and a
// matching checksum; plain data hardly ever has both.
bool IsUstarHeader(const char* block) { return std::memcmp(block + 257, "ustar", 5) == 0 && tar::ChecksumValid(block); }

// "; die N Bytes bis Byte M wurden übersprungen." or, without a next header,
// what that means for the rest of the part.
QString SkippedText(std::int64_t from, std::int64_t next) {
    if (next < 0) return QStringLiteral("; dahinter folgt kein lesbarer Eintrag mehr.");
    return QStringLiteral("; die %1 Bytes bis Byte %2 wurden übersprungen, dahinter wurde weitergelesen.")
        .arg(QString::number(next - from), QString::number(next));
}

QString SizeText(std::int64_t bytes) {
    constexpr std::int64_t kMiB = 1 << 20;
    if (bytes < kMiB) return QStringLiteral("%1 Bytes").arg(bytes);
    // Rounded up, so that an entry one byte over a limit of 10 MB is shown as 11 MB and not as the
    // limit itself.
    return QStringLiteral("%1 MB").arg((bytes + kMiB - 1) / kMiB);
}

} // namespace

// Looks block by block for the next valid header at or after from, which must lie on a block
// boundary; returns its offset, or -1 if there is none. A read error also ends the search with -1.
std::int64_t TBackupTar::NextHeader(const Part& part, std::int64_t from) const {
    constexpr std::int64_t kChunk = std::int64_t(1) << 20;
    std::vector<char> buffer;
    std::int64_t pos = from;
    while (part.Size - pos >= kBlock) {
        buffer.resize(static_cast<std::size_t>(kChunk));
        // Holes of a sparse file read as zeros and hold no header: the scan
        // jumps to the next data (where the file system cannot tell, this
        // answers pos itself).
        const off_t data = ::lseek(part.Fd, static_cast<off_t>(pos), SEEK_DATA);
        // ENXIO says that only a hole is left up to the end of the file.
        if (data < 0 && errno == ENXIO) return -1;
        // Rounded down to stay on the block grid: data at 5000 continues at 4608. As pos is itself
        // on the grid, this never goes back behind it.
        if (data > pos) pos = data / kBlock * kBlock;
        const std::int64_t length = std::min(kChunk, (part.Size - pos) / kBlock * kBlock);
        const std::int64_t got = ReadFully(part.Fd, pos, buffer.data(), length);
        if (got < kBlock) return -1;
        for (std::int64_t off = 0; off + kBlock <= got; off += kBlock)
            if (IsUstarHeader(buffer.data() + off)) return pos + off;
        pos += got / kBlock * kBlock;
    }
    return -1;
}

// Goes from header to header, using each size to find the next one, and resumes through NextHeader
// where that chain is broken. Damage is added to problems_ instead of thrown, so intact entries
// stay available. Entries are gathered in found first, because duplicates are treated differently
// within a part and between parts.
void TBackupTar::ScanPart(int index) {
    const Part& part = *parts_[index];
    const QString& path = part.Path;
    const std::int64_t total = part.Size;
    QHash<QByteArray, Location> found;
    std::int64_t pos = 0;
    bool ended = false; // at the end block, at a read error, or damaged up to the end
    char h[kBlock];
    while (total - pos >= kBlock) {
        if (ReadFully(part.Fd, pos, h, kBlock) != kBlock) {
            problems_ << QStringLiteral("Der Teil %1 kann ab Byte %2 nicht gelesen werden.")
                             .arg(path, QString::number(pos));
            ended = true;
            break;
        }
        // A damaged header loses only what lies between it and the next
        // valid one (at next, -1 for none): recorded, and the scan goes on
        // there.
        const QString at = QString::number(pos);
        // With next at -1 this also sets pos to -1, so the caller must then set ended and leave
        // the loop before pos is used again.
        const auto skipTo = [&](std::int64_t next, const QString& damage) {
            problems_ << damage + SkippedText(pos, next);
            pos = next;
        };
        // The end block; a valid header behind it means that a header was
        // wiped out.
        if (IsZeroBlock(h)) {
            const std::int64_t next = NextHeader(part, pos + kBlock);
            if (next < 0) {
                ended = true;
                break;
            }
            skipTo(next, QStringLiteral("Der Teil %1 ist ab Byte %2 beschädigt (ein leerer Block mitten im Teil)")
                             .arg(path, at));
            continue;
        }
        // A wrong checksum and an unreadable size both give -1 and are handled alike, since
        // without a size the next header cannot be located.
        const std::int64_t size = tar::ChecksumValid(h) ? tar::ReadNumber(h + 124, 12) : -1;
        if (size < 0) {
            const std::int64_t next = NextHeader(part, pos + kBlock);
            skipTo(next, QStringLiteral("Der Teil %1 ist ab Byte %2 beschädigt (ein Eintragskopf ist unlesbar)")
                             .arg(path, at));
            if (next < 0) {
                ended = true;
                break;
            }
            continue;
        }
        QByteArray name(h, static_cast<int>(::strnlen(h, 100)));
        // Only this form of the magic has a prefix at byte 345; other writers may keep different
        // data there. strnlen is needed because a field filled to its end has no NUL.
        if (std::memcmp(h + 257, "ustar\0", 6) == 0 && h[345] != '\0')
            name = QByteArray(h + 345, static_cast<int>(::strnlen(h + 345, 155))) + '/' + name;
        // Looked up as ReadEntry looks names up, so that every listed entry
        // can be read.
        name.replace('\\', '/');
        // A size field can hold up to 2^63 - 1: compared without adding. A
        // size past the end is a cut part, unless intact entries follow
        // (then the size itself is damaged).
        if (size > total - (pos + kBlock)) {
            const QString entry = QString::fromUtf8(name);
            const std::int64_t next = NextHeader(part, pos + kBlock);
            if (next < 0) {
                problems_ << QStringLiteral("Der Teil %1 ist abgeschnitten; \"%2\" (ab Byte %3) ist unvollständig.")
                                 .arg(path, entry, at);
                ended = true;
                break;
            }
            skipTo(next, QStringLiteral("Der Teil %1 ist ab Byte %2 beschädigt (\"%3\" gibt eine Größe an, die "
                                        "über das Ende des Teils hinausreicht)")
                             .arg(path, at, entry));
            continue;
        }
        const std::int64_t dataStart = pos + kBlock;
        const char type = h[156];
        // Only regular files are listed ('0', or NUL in old archives); entries of other types are
        // stepped over by their size. A name that occurs twice in a part keeps its last entry.
        if (type == '0' || type == '\0') found.insert(name, Location{index, dataStart, size});
        pos = dataStart + (size + kBlock - 1) / kBlock * kBlock;
    }
    // A remainder shorter than a block means that the file was cut inside one. If pos is at the
    // end, or past it because the last padding is missing, only the end block is lacking. Both
    // messages are left out when the loop has already settled the matter.
    if (!ended && pos < total)
        problems_ << QStringLiteral("Der Teil %1 ist abgeschnitten.").arg(path);
    else if (!ended)
        problems_ << QStringLiteral("Der Teil %1 endet ohne Endblock; er ist unvollständig.").arg(path);
    // Between parts the first one wins: a name already in index_ from an earlier part is not
    // replaced.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (!index_.contains(it.key())) index_.insert(it.key(), it.value());
}

std::int64_t TBackupTar::EntrySize(const QString& entryName) const {
    const auto it = index_.constFind(TarEntryName(entryName));
    return it == index_.cend() ? -1 : it->Size;
}

// Fills out with exactly at.Size bytes, for which the caller must have made room. A short read
// throws too, as when the part has shrunk since the scan.
void TBackupTar::ReadAt(const Location& at, const QByteArray& name, char* out) const {
    const Part& part = *parts_[at.Part];
    if (ReadFully(part.Fd, at.Offset, out, at.Size) != at.Size)
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht aus dem Teil %2 gelesen werden.")
                                     .arg(QString::fromUtf8(name), part.Path)
                                     .toStdString());
}

// Appends the entry behind what out already holds. Returns false, with out untouched, when the
// name is not in the set; throws when the entry exceeds maxBytes, which is checked before any data
// is read.
bool TBackupTar::AppendEntry(const QString& entryName, std::int64_t maxBytes, QByteArray& out) const {
    const QByteArray key = TarEntryName(entryName);
    const auto it = index_.constFind(key);
    if (it == index_.cend()) return false;
    if (it->Size > maxBytes)
        throw std::runtime_error(QStringLiteral("Die Datei %1 ist im Backup %2 groß; eine solche Datei hat "
                                                "höchstens %3. Sie wird nicht gelesen.")
                                     .arg(QString::fromUtf8(key), SizeText(it->Size), SizeText(maxBytes))
                                     .toStdString());
    // In blocks, so that the buffer grows with what the part really gives.
    constexpr std::int64_t kStep = std::int64_t(1) << 20;
    const qsizetype start = out.size();
    try {
        for (std::int64_t done = 0; done < it->Size;) {
            const std::int64_t n = std::min(kStep, it->Size - done);
            out.resize(out.size() + static_cast<qsizetype>(n));
            // The target is the start of the piece just added. An entry of 2.5 MiB arrives in
            // steps of 1, 1 and 0.5 MiB.
            ReadAt(Location{it->Part, it->Offset + done, n}, key, out.data() + out.size() - n);
            done += n;
        }
    } catch (...) {
        // The caller gets its buffer back at the old length, without part of an entry at its end.
        out.truncate(start);
        throw;
    }
    return true;
}

std::optional<QByteArray> TBackupTar::ReadEntry(const QString& entryName, std::int64_t maxBytes) const {
    QByteArray bytes;
    // No value means that the entry is missing; an entry of length 0 gives an empty array.
    if (!AppendEntry(entryName, maxBytes, bytes)) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> TBackupTar::ReadEntryStart(const QString& entryName, int length) const {
    const QByteArray key = TarEntryName(entryName);
    const auto it = index_.constFind(key);
    if (it == index_.cend()) return std::nullopt;
    // A negative length counts as 0, and an entry shorter than length is returned whole. The
    // buffer can start uninitialised because ReadAt either fills it completely or throws.
    QByteArray bytes(static_cast<qsizetype>(std::min<std::int64_t>(std::max(length, 0), it->Size)), Qt::Uninitialized);
    ReadAt(Location{it->Part, it->Offset, bytes.size()}, key, bytes.data());
    return bytes;
}

bool TBackupTar::HasEntry(const QString& entryName) const { return index_.contains(TarEntryName(entryName)); }

QStringList TBackupTar::EntryNames() const {
    QStringList names;
    for (auto it = index_.cbegin(); it != index_.cend(); ++it) names << QString::fromUtf8(it.key());
    // The hash has no fixed order, so sorting makes the list the same on each call.
    names.sort();
    return names;
}

} // namespace orv
