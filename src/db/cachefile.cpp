#include "cachefile.h"

#include "app/regularfile.h"

#include <QFile>
#include <QSaveFile>
#include <cstdint>
#include <cstring>

namespace orv {

namespace {

// Layout: magic, key length (4 bytes), data length (8), key, data, checksum
// (8) over everything before it; numbers in the machine's byte order (the
// file never leaves the machine that wrote it).
constexpr char kMagic[8] = {'O', 'R', 'V', 'K', 'E', 'P', 'T', '1'};
constexpr qsizetype kHeader = sizeof(kMagic) + 4 + 8;
constexpr qsizetype kTrailer = 8;

// A 64-bit checksum that takes eight bytes a step (a few GB/s): it detects
// a file cut off or damaged on disk, not a forgery.
std::uint64_t Checksum(const char* p, qsizetype n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(n);
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, static_cast<size_t>(n - i));
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

template <class T>
void Append(QByteArray& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T At(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

bool WriteCacheFile(const QString& path, const QByteArray& key, const QByteArray& data, qint64 maxBytes) {
    const qint64 total = kHeader + key.size() + data.size() + kTrailer;
    if (total > maxBytes) {
        QFile::remove(path);
        return false;
    }
    QByteArray whole;
    whole.reserve(total);
    whole.append(kMagic, sizeof kMagic);
    Append(whole, static_cast<std::uint32_t>(key.size()));
    Append(whole, static_cast<std::uint64_t>(data.size()));
    whole += key;
    whole += data;
    Append(whole, Checksum(whole.constData(), whole.size()));
    // The data comes from the user's archive: nobody else may read it.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
    if (f.write(whole) != whole.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

std::optional<QByteArray> ReadCacheFile(const QString& path, const QByteArray& key, qint64 maxBytes) {
    TFileRead file = ReadRegularFile(path, maxBytes);
    if (!file.Ok()) return std::nullopt;
    const QByteArray& b = file.Bytes;
    if (b.size() < kHeader + kTrailer || std::memcmp(b.constData(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    const std::uint64_t keySize = At<std::uint32_t>(b.constData() + sizeof kMagic);
    const std::uint64_t dataSize = At<std::uint64_t>(b.constData() + sizeof kMagic + 4);
    const std::uint64_t rest = static_cast<std::uint64_t>(b.size() - kHeader - kTrailer);
    if (keySize > rest || dataSize != rest - keySize) return std::nullopt;
    if (QByteArrayView(b).sliced(kHeader, static_cast<qsizetype>(keySize)) != key) return std::nullopt;
    const qsizetype summed = b.size() - kTrailer;
    if (At<std::uint64_t>(b.constData() + summed) != Checksum(b.constData(), summed)) return std::nullopt;
    QByteArray data = std::move(file.Bytes);
    data.truncate(summed);
    data.remove(0, kHeader + static_cast<qsizetype>(keySize));
    return data;
}

} // namespace orv
