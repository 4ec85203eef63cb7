#pragma once
// The data definition of a new, empty archive: tables, generators, the
// triggers that number new rows, and the indexes the queries look up by.
#include <QString>
#include <QStringList>

namespace orv::fb {
class Database;
struct ConnectParams;
} // namespace orv::fb

namespace orv {

// The statements in the order they must run (dialect 1).
const QStringList& ArchiveSchemaStatements();

// Names of every table and every generator of an archive.
const QStringList& ArchiveTables();
const QStringList& ArchiveGenerators();

// Runs the statements on a freshly created, empty database.
void CreateArchiveSchema(fb::Database& db);

// Creates a new archive with its schema and closes it again. For a local
// path an existing file is refused; a half-created archive is removed again.
// Throws orv::fb::DbError.
void CreateArchive(const fb::ConnectParams& params);

} // namespace orv
