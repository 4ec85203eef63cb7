#pragma once
// Helpers shared by the fuzzing harnesses: the input as Qt bytes, and a file
// holding it for readers that only take a path.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A folder for the whole run (removed at exit); in memory where the system
// has one, since the settings writer syncs every file it writes.
inline const QString& Folder() {
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/orv-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/orv-fuzz-XXXXXX"));
    if (!dir.isValid()) std::abort();
    static const QString path = dir.path() + '/';
    return path;
}

// Writes bytes to name in Folder() and returns the full path.
inline QString WriteInput(const QString& name, const QByteArray& bytes) {
    const QString path = Folder() + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
    return path;
}

// A broken expectation of a harness: reported by libFuzzer like a crash.
inline void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace fuzz
