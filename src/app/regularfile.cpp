#include "regularfile.h"

#include "filenames.h"

#include <QFile>
#include <QLocale>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

bool OpenRegular(QFile& file, const QString& path, QString* error, bool* missing, struct stat& st) {
    const QString shown = DisplayFileName(path);
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(FileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        if (missing) *missing = e == ENOENT;
        if (e == ENOENT) return fail(QStringLiteral("Die Datei %1 gibt es nicht.").arg(shown));
        if (e == EACCES) return fail(QStringLiteral("Die Datei %1 darf nicht gelesen werden.").arg(shown));
        return fail(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2")
                        .arg(shown, QString::fromLocal8Bit(std::strerror(e))));
    }
    if (missing) *missing = false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("%1 ist keine gewöhnliche Datei.").arg(shown));
    }
    // Reading a regular file never waits; the handle becomes an ordinary one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(QString());
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2").arg(shown, file.errorString()));
    }
    return true;
}

} // namespace

bool OpenRegularFile(QFile& file, const QString& path, QString* error) {
    struct stat st {};
    return OpenRegular(file, path, error, nullptr, st);
}

TFileRead ReadRegularFile(const QString& path, qint64 maxBytes) {
    TFileRead r;
    QFile f;
    struct stat st {};
    if (!OpenRegular(f, path, &r.Fehler, &r.Fehlt, st)) return r;
    r.Besitzer = st.st_uid;
    r.Rechte = st.st_mode & 07777;
    const QString tooLarge = QStringLiteral("Die Datei %1 ist größer als %2 Bytes und wird nicht gelesen.")
                                 .arg(DisplayFileName(path), QLocale(QLocale::German).toString(maxBytes));
    if (st.st_size > maxBytes) {
        r.Fehler = tooLarge;
        return r;
    }
    // Read in pieces up to the limit: the size said at the open may grow.
    // Room for the size said is taken at once, so a large file is not
    // copied again each time the buffer grows.
    r.Bytes.reserve(static_cast<qsizetype>(st.st_size) + 1);
    char chunk[65536];
    for (;;) {
        const qint64 n = f.read(chunk, sizeof chunk);
        if (n < 0) {
            r.Bytes.clear();
            r.Fehler = QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                           .arg(DisplayFileName(path), f.errorString());
            return r;
        }
        if (n == 0) return r;
        if (r.Bytes.size() + n > maxBytes) {
            r.Bytes.clear();
            r.Fehler = tooLarge;
            return r;
        }
        r.Bytes.append(chunk, n);
    }
}

} // namespace orv
