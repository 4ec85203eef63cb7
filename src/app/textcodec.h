#pragma once
#include <QByteArray>
#include <QString>

namespace orv {

// Text files of the system (INI, CSV, program texts) are written as UTF-8.
// Files written by older installations are Windows-1252: bytes that are not
// valid UTF-8 are read as Windows-1252 instead.
QString DecodeText(const QByteArray& bytes);
QString DecodeWindows1252(const QByteArray& bytes);
bool IsValidUtf8(const QByteArray& bytes);

} // namespace orv
