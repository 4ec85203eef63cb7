#include "backuptar.h"

#include "backupformat.h"

#include "app/endsignals.h"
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
    field[0] = static_cast<char>(0x80);
    for (int i = 11; i >= 1; --i) {
        field[i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
}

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
        for (int i = static_cast<int>(name.size()) - 1; i > 0; --i) {
            if (name[i] != '/') continue;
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
        rest = name.mid(cut + 1);
    }
    std::memcpy(p, rest.constData(), static_cast<std::size_t>(rest.size()));
    PutSmall(p + 100, 0777);
    PutSmall(p + 108, 0);
    PutSmall(p + 116, 0);
    PutLarge(p + 124, size);
    PutLarge(p + 136, mtime < 0 ? 0 : mtime);
    p[156] = '0';
    if (prefix.isEmpty()) {
        std::memcpy(p + 257, "ustar   ", 8);
    } else {
        std::memcpy(p + 257, "ustar\0" "00", 8);
        std::memcpy(p + 345, prefix.constData(), static_cast<std::size_t>(prefix.size()));
    }
    PutSmall(p + 329, 0);
    PutSmall(p + 337, 0);
    PutSmall(p + 148, HeaderSum(p, false));
    return h;
}

std::int64_t ReadNumber(const char* field, int length) {
    if (static_cast<unsigned char>(field[0]) & 0x80) {
        // Base-256: the rest of the first byte and the following bytes, big-endian.
        std::int64_t v = static_cast<unsigned char>(field[0]) & 0x3f;
        if (static_cast<unsigned char>(field[0]) & 0x40) return -1; // negative numbers are never sizes
        for (int i = 1; i < length; ++i) {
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
    if (i < length && field[i] != ' ' && field[i] != '\0') return -1;
    return any ? v : -1;
}

bool ChecksumValid(const char* header) {
    const std::int64_t stored = ReadNumber(header + 148, 8);
    if (stored < 0) return false;
    return stored == HeaderSum(header, false) || stored == HeaderSum(header, true);
}

} // namespace tar

using tar::kBlock;

QByteArray TarEntryName(const QString& path) {
    QString n = path;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n.toUtf8();
}

namespace {

[[noreturn]] void ThrowErrno(const QString& what, const QString& file, int error) {
    throw std::runtime_error(
        QStringLiteral("%1 %2: %3").arg(what, file, QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

const char kZeros[kBlock] = {};

} // namespace

struct TBackupTar::Part {
    QString Path;
    QFile Reader; // open while reading
};

TBackupTar::TBackupTar() = default;

TBackupTar::~TBackupTar() {
    if (fd_ >= 0) ::close(fd_);
}

void TBackupTar::StartWrite(const QString& folder, const QString& baseName, int sizeLimitMb) {
    if (fd_ >= 0 || !parts_.empty()) throw std::logic_error("TBackupTar wird schon benutzt.");
    folder_ = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    baseName_ = baseName;
    limitMb_ = sizeLimitMb;
    OpenPart();
}

void TBackupTar::OpenPart() {
    auto part = std::make_unique<Part>();
    part->Path = folder_ + baseName_ + QString::number(parts_.size() + 1) + QStringLiteral(".tar");
    const QByteArray native = QFile::encodeName(part->Path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) ThrowErrno(QStringLiteral("Die Sicherungsdatei kann nicht angelegt werden:"), part->Path, errno);
    parts_.push_back(std::move(part));
    fd_ = fd;
    partSize_ = 0;
}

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
    fd_ = -1;
    // Data a full disk refused can surface only now: fsync and close are checked.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int e = errno;
        ::close(fd);
        ThrowErrno(QStringLiteral("Die Sicherungsdatei kann nicht abgeschlossen werden:"), parts_.back()->Path, e);
    }
    if (::close(fd) != 0)
        ThrowErrno(QStringLiteral("Die Sicherungsdatei kann nicht geschlossen werden:"), parts_.back()->Path, errno);
}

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
    const int pad = static_cast<int>((kBlock - bytes.size() % kBlock) % kBlock);
    WriteAll(kZeros, pad);
}

void TBackupTar::AddFile(const QString& path, const QString& entryName) {
    const QString name = entryName.isEmpty() ? path : entryName;
    QFile source;
    QString why;
    if (!OpenRegularFile(source, path, &why)) throw ESourceFile(why.toStdString());
    const int in = source.handle();
    struct stat st {};
    if (::fstat(in, &st) != 0) ThrowErrno(QStringLiteral("Die Datei kann nicht gelesen werden:"), path, errno);
    const std::int64_t size = st.st_size;
    const QByteArray header = tar::MakeHeader(TarEntryName(name), size, st.st_mtime);
    MakeRoom(size);
    WriteAll(header.constData(), kBlock);
    std::vector<char> buffer(std::size_t(1) << 20);
    std::int64_t left = size;
    while (left > 0) {
        // A large file is copied for a while: an end requested meanwhile
        // stops the run here rather than after the file.
        StopIfEndRequested();
        const ssize_t n =
            ::read(in, buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, buffer.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowErrno(QStringLiteral("Die Datei kann nicht gelesen werden:"), path, errno);
        if (n == 0)
            throw std::runtime_error(
                QStringLiteral("Die Datei %1 ist beim Sichern kürzer geworden.").arg(path).toStdString());
        WriteAll(buffer.data(), n);
        left -= n;
    }
    WriteAll(kZeros, (kBlock - size % kBlock) % kBlock);
}

void TBackupTar::Finish() {
    if (finished_) return;
    ClosePart(true);
    finished_ = true;
}

void TBackupTar::GetPartList(QStringList& list) const {
    for (const auto& p : parts_) list << p->Path;
}

// ---- reading ---------------------------------------------------------------

void TBackupTar::OpenForRead(const QString& folder, const QString& baseName) {
    if (fd_ >= 0 || !parts_.empty()) throw std::logic_error("TBackupTar wird schon benutzt.");
    folder_ = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    baseName_ = baseName;
    const QString iniPath = folder_ + baseName_ + QStringLiteral(".ini");
    if (!QFileInfo::exists(iniPath)) return;
    const TBackupIni ini = TBackupIni::Load(iniPath);
    const int count = ini.Integer(QStringLiteral("FILES"), QStringLiteral("ANZAHL"), 0);
    for (int i = 0; i < count; ++i) {
        const QString stored = ini.Value(QStringLiteral("FILES"), QStringLiteral("FILE%1").arg(i));
        const QString name = PlainFileName(stored);
        if (name.isEmpty()) {
            problems_ << QStringLiteral("Der Teil %1 hat keinen gültigen Dateinamen (\"%2\").").arg(i + 1).arg(stored);
            continue;
        }
        auto part = std::make_unique<Part>();
        part->Path = folder_ + name;
        const QFileInfo fi(part->Path);
        if (fi.isSymLink() || (fi.exists() && !fi.isFile())) {
            problems_ << QStringLiteral("Der Teil %1 ist keine gewöhnliche Datei.").arg(part->Path);
            continue;
        }
        part->Reader.setFileName(part->Path);
        if (!part->Reader.open(QIODevice::ReadOnly)) {
            problems_ << QStringLiteral("Der Teil %1 fehlt oder kann nicht gelesen werden.").arg(part->Path);
            continue;
        }
        parts_.push_back(std::move(part));
        ScanPart(static_cast<int>(parts_.size()) - 1);
    }
}

void TBackupTar::ScanPart(int index) {
    QFile& f = parts_[index]->Reader;
    const QString& path = parts_[index]->Path;
    const std::int64_t total = f.size();
    QHash<QByteArray, Location> found;
    std::int64_t pos = 0;
    bool ended = false;
    char h[kBlock];
    while (total - pos >= kBlock) {
        if (!f.seek(pos) || f.read(h, kBlock) != kBlock) {
            problems_ << QStringLiteral("Der Teil %1 kann nicht gelesen werden.").arg(path);
            ended = true;
            break;
        }
        if (h[0] == '\0') {
            ended = true;
            break;
        }
        if (!tar::ChecksumValid(h)) {
            problems_ << QStringLiteral("Der Teil %1 ist ab Byte %2 beschädigt.").arg(path).arg(pos);
            ended = true;
            break;
        }
        const std::int64_t size = tar::ReadNumber(h + 124, 12);
        if (size < 0) {
            problems_ << QStringLiteral("Der Teil %1 ist ab Byte %2 beschädigt.").arg(path).arg(pos);
            ended = true;
            break;
        }
        QByteArray name(h, static_cast<int>(::strnlen(h, 100)));
        if (std::memcmp(h + 257, "ustar\0", 6) == 0 && h[345] != '\0')
            name = QByteArray(h + 345, static_cast<int>(::strnlen(h + 345, 155))) + '/' + name;
        // Looked up as ReadEntry looks names up, so that every listed entry
        // can be read.
        name.replace('\\', '/');
        const std::int64_t dataStart = pos + kBlock;
        // A size field can hold up to 2^63 - 1: compared without adding.
        if (size > total - dataStart) {
            problems_ << QStringLiteral("Der Teil %1 ist abgeschnitten; \"%2\" ist unvollständig.")
                             .arg(path, QString::fromUtf8(name));
            ended = true;
            pos = total;
            break;
        }
        const char type = h[156];
        if (type == '0' || type == '\0') found.insert(name, Location{index, dataStart, size});
        pos = dataStart + (size + kBlock - 1) / kBlock * kBlock;
    }
    if (!ended && pos < total)
        problems_ << QStringLiteral("Der Teil %1 ist abgeschnitten.").arg(path);
    else if (!ended)
        problems_ << QStringLiteral("Der Teil %1 endet ohne Endblock; er ist unvollständig.").arg(path);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (!index_.contains(it.key())) index_.insert(it.key(), it.value());
}

std::optional<QByteArray> TBackupTar::ReadEntry(const QString& entryName) const {
    const auto it = index_.constFind(TarEntryName(entryName));
    if (it == index_.cend()) return std::nullopt;
    QFile& f = parts_[it->Part]->Reader;
    if (it->Size > std::int64_t(INT32_MAX) * 2) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(it->Size), Qt::Uninitialized);
    if (!f.seek(it->Offset) || f.read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return bytes;
}

bool TBackupTar::HasEntry(const QString& entryName) const { return index_.contains(TarEntryName(entryName)); }

QStringList TBackupTar::EntryNames() const {
    QStringList names;
    for (auto it = index_.cbegin(); it != index_.cend(); ++it) names << QString::fromUtf8(it.key());
    names.sort();
    return names;
}

} // namespace orv
