#pragma once
// Tdatahaupt: the one database connection of the process.
#include "db/firebird/fbdatabase.h"

#include <QString>

namespace orv {

// The connection string of database.ini ([MAIN] DATABASE) in the settings folder.
QString ConfiguredDatabase();
// Writes [MAIN] DATABASE of database.ini in the settings folder.
void WriteConfiguredDatabase(const QString& connection);
// Creates a new archive at connection and names it in database.ini; when
// either step fails, whatever was created is removed again and the failure
// thrown (fb::DbError or std::runtime_error with the reason).
void CreateConfiguredArchive(const QString& connection);

// Password of the ORV account for a server connection: $ORV_DB_PASSWORD, else
// the first line of database.pass in the settings folder. That file must
// belong to the user and be readable by nobody else (mode 0600); otherwise
// DbError, as for a file that is no regular file or larger than
// kMaxPasswordFileBytes. Empty when neither exists. The password is never
// logged.
inline constexpr qint64 kMaxPasswordFileBytes = 64 * 1024;
QString DatabasePassword();

// Connection parameters for a connection string: user "ORV"; the password
// only for a server connection (the embedded engine needs none); the page
// cache set by SetArchiveCachePages.
fb::ConnectParams ArchiveConnectParams(const QString& connection);

// The embedded engine's page cache for the archive openings of this process
// from now on (pages of 16 KiB; 0, the start: the engine's own setting of
// 2048). A process that reads the stored originals once, from first to last
// (orvctl export), gains from a small one: every page of the cache it fills
// is fresh memory, a page fault per 4 KiB, and at the end it is given back.
void SetArchiveCachePages(int pages);

// The failure of Open() for an embedded archive that another program holds.
extern const QString kArchiveInUse;

class Tdatahaupt {
public:
    // Reads database.ini and connects. Any failure is dropped silently: the
    // connection then stays closed and Open() is tried again by the start-up.
    Tdatahaupt();
    ~Tdatahaupt();
    Tdatahaupt(const Tdatahaupt&) = delete;
    Tdatahaupt& operator=(const Tdatahaupt&) = delete;

    // Connects when not connected, reading database.ini anew, and checks that
    // the database is an archive (every table present). Throws fb::DbError:
    // kArchiveInUse for an embedded archive another program holds, a message
    // naming the missing tables for a database that is no archive, else the
    // server's message; no database configured is a failure too.
    void Open();
    void Close() noexcept;
    bool Connected() const { return db_.Connected(); }

    // The shared connection every module binds its transactions to.
    fb::Database& Connection() { return db_; }

private:
    fb::Database db_;
};

} // namespace orv
