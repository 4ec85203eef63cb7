#pragma once
// A copy of data kept in memory, saved in a file of its own so that a new
// process can take it instead of reading the archive again. The file holds a
// key (what the data belongs to: the archive, its stamp, the layout) and the
// data, with a checksum over both; it is taken only for exactly the key it
// was written with. Anything else (no file, another key, a file cut off,
// damaged or larger than allowed) gives nothing, and the caller reads the
// archive as without the file.
#include <QByteArray>
#include <QString>
#include <optional>

namespace orv {

// Writes key and data to path as a new file that then replaces the old one
// in one step, so a reader sees either the old file or the whole new one.
// Only its owner may read or write the file. Nothing is written when the
// file would exceed maxBytes (an older file is removed then). False when it
// could not be written.
bool WriteCacheFile(const QString& path, const QByteArray& key, const QByteArray& data, qint64 maxBytes);

// The data of the file at path when it was written with exactly key, is
// whole and at most maxBytes long.
std::optional<QByteArray> ReadCacheFile(const QString& path, const QByteArray& key, qint64 maxBytes);

} // namespace orv
