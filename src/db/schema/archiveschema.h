#pragma once
// The data definition of a new, empty archive: tables, generators, the
// triggers that number new rows, and the indexes the queries look up by.
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::fb {
class Database;
class Transaction;
struct ConnectParams;
} // namespace orv::fb

namespace orv {

// The statements in the order they must run (dialect 1).
const QStringList& ArchiveSchemaStatements();

// Names of every numbered table and every generator of an archive (not
// SPERREN, the table of the writers' locks, which older archives lack).
const QStringList& ArchiveTables();
const QStringList& ArchiveGenerators();

// Runs the statements on a freshly created, empty database.
void CreateArchiveSchema(fb::Database& db);

// The names in an archive's system tables that an opening checks: its own
// tables, indexes and triggers, and whether IMAGES has the content hash.
// Read by one statement, so that an opening that needs no update costs one
// look-up. Throws fb::DbError.
struct ArchiveCatalog {
    QSet<QString> Tables;
    QSet<QString> Indexes;
    QSet<QString> Triggers;
    bool ContentHash = false;
};
ArchiveCatalog ReadArchiveCatalog(fb::Database& db);

// Throws DbError naming the database and the missing tables when db lacks
// any table of an archive: another Firebird database would otherwise answer
// every look-up with nothing or fail with the server's raw message.
void RequireArchiveSchema(const ArchiveCatalog& catalog, const QString& connection);

// Schema updates of archives made by earlier versions. Each step looks in
// the archive itself whether it is still needed (the archive may be opened
// from several machines, each with its own settings file): in the catalog
// given, read just before, or in one it reads itself. Throw fb::DbError.
//
// Content hash of the originals: IMAGES.INHALT (ContentHash in
// db/datainhalt.h; null until computed), with an index. True when it
// changed the archive.
bool UpdateContentHashColumn(fb::Database& db, const ArchiveCatalog& catalog);
bool UpdateContentHashColumn(fb::Database& db);
// Brings an archive made by an earlier version up to date: adds SPERREN and
// the unique keys of the rows the picture store finds or makes (date nodes
// under their parent; photographer, maker and camera names) and the change
// rows with their triggers (ReadChangeCount), and the index that joins the
// pictures to their titles (BILDER.BILDINFOID). A key a table
// already holds twice is not added: that table keeps working as before, its
// oldest row of a name being used. Never throws.
void UpdateArchiveSchema(fb::Database& db, const ArchiveCatalog& catalog);
void UpdateArchiveSchema(fb::Database& db);

// The parts of the archive that copies kept in memory are made of. Each
// transaction that writes or deletes rows of a part's tables leaves a row in
// AENDERUNGEN, written by triggers in that same transaction.
enum class ChangeArea {
    Liste = 1,    // BILDER, BILDINFO, ZEITEN, AUTOR: the search's list data
    Texturen = 2, // BILDER, TEXTUR: the compared texture values
};

// How many committed transactions have changed the area, as tr sees it: it
// grows with every such commit and is read in tr's own snapshot, so it
// describes the same state as the rows read there. A few index look-ups,
// whatever the size of the archive. Nothing when the archive lacks a trigger
// of the area (an update that could not run yet). When more than
// kChangeRowsKept rows have piled up, they are folded (FoldChangeRows) in a
// transaction of its own. Throws fb::DbError.
inline constexpr int kChangeRowsKept = 64;
std::optional<long long> ReadChangeCount(fb::Transaction& tr, ChangeArea area);
// Replaces the committed change rows of the area by one row with their sum
// (the count stays as it was). False when it could not (another connection
// folds at the same time, a read-only archive); never throws.
bool FoldChangeRows(fb::Database& db, ChangeArea area);

// Creates a new archive with its schema and closes it again. For a local
// path an existing file is refused; a half-created archive is removed again.
// Throws orv::fb::DbError.
void CreateArchive(const fb::ConnectParams& params);

// Removes an archive that CreateArchive made (dropped through the engine; a
// local file that cannot be opened any more is deleted). Never throws.
void RemoveArchive(const fb::ConnectParams& params);

} // namespace orv
