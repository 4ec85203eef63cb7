#pragma once
// Files from outside the archive (the settings, the password file, a backup
// set's index, a linked picture) are read only when they are regular files.
// A FIFO, a device or a folder under such a name is refused at once: the open
// never waits for a writer, and the kind is checked on the opened handle, so a
// file swapped for a FIFO after someone looked at it is refused as well. Text
// files are read up to a limit, so that a name linked to an endless source
// (/dev/zero) or a huge file costs no more memory than the limit.
//
//     const TFileRead r = ReadRegularFile(path, kMaxSettingsFileBytes);
//     if (r.Fehlt) ...              // nothing of that name: the defaults
//     else if (!r.Ok()) throw std::runtime_error(r.Fehler.toStdString());
#include <QByteArray>
#include <QString>
#include <sys/types.h>

class QFile;

namespace orv {

// Opens path for reading when it is a regular file or a link to one. On
// failure error, when given, says why in German and names the file.
bool OpenRegularFile(QFile& file, const QString& path, QString* error = nullptr);

struct TFileRead {
    QByteArray Bytes;
    QString Fehler;     // empty when the file was read
    bool Fehlt = false; // nothing of that name (Fehler says so as well)
    uid_t Besitzer = 0; // owner and permission bits of the file read
    mode_t Rechte = 0;
    bool Ok() const { return Fehler.isEmpty(); }
};

// The whole content of the regular file path names, refused (Fehler set,
// Bytes empty) when it holds more than maxBytes.
TFileRead ReadRegularFile(const QString& path, qint64 maxBytes);

} // namespace orv
