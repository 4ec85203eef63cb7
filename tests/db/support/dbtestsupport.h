#pragma once
// Throwaway archives for database tests. Every test of a suite built on
// ArchiveTest runs twice: against an embedded archive file in a temporary
// folder, and against a database on the server named by ORV_TEST_SERVER
// ("host/port"; skipped when unset). Each test gets its own settings folder
// whose database.ini names its own fresh archive, and Modules().Haupt
// connected to it.
//
//   class TreeTest : public orvtest::ArchiveTest {};
//   TEST_P(TreeTest, Something) { orv::fb::Transaction tr(Db()); ... }
//   ORV_ARCHIVE_TEST_SUITE(TreeTest);
#include "testsupport.h"

#include "db/firebird/fbdatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvtest {

enum class DbKind { Embedded, Server };

// "host/port" of the test server, empty when none is configured.
QString TestServer();

// A settings folder with database.ini naming a new, empty archive.
class TempArchive {
public:
    explicit TempArchive(DbKind kind);
    ~TempArchive();
    TempArchive(const TempArchive&) = delete;
    TempArchive& operator=(const TempArchive&) = delete;

    QString Connection() const { return connection_; } // as written in database.ini
    QString FilePath() const { return file_; }         // the database file on this machine
    TempHome& Home() { return home_; }

private:
    TempHome home_;
    QString file_;
    QString connection_;
};

class ArchiveTest : public testing::TestWithParam<DbKind> {
protected:
    void SetUp() override;
    void TearDown() override;
    // The connection of Modules().Haupt.
    orv::fb::Database& Db();
    TempArchive& Archive() { return *archive_; }

private:
    std::unique_ptr<TempArchive> archive_;
};

std::string DbKindName(const testing::TestParamInfo<DbKind>& info);

// count small pictures STEM000.jpg, STEM001.png, ... in folder (made when
// missing), each with its own content for a given stem: one in ten large
// enough for a preview of its own, the others with a thumbnail only or small
// enough to be their own thumbnail; every fourth a PNG.
void WritePictures(const QString& folder, int count, const QString& stem = QStringLiteral("bild"));

// What breaks the archive's links, one line per kind of break with the number
// of rows ("IMAGES row of two pictures: 3"); empty for a sound archive. A
// picture must have each of its rows (images, record, time, date nodes, and
// texture, comment, category when set), and each of those rows belongs to
// exactly one picture; keyword links, favourites, keywords and categories
// point at rows that exist.
QStringList ArchiveLinkFaults(orv::fb::Database& db);

// The first column of the first row sql gives, in a read transaction of its
// own; -1 when it gives no row.
int Count(orv::fb::Database& db, const QString& sql);
// The rows of table that db's attachment has read so far, through an index
// or not (the engine's own statistics).
long long RowsRead(orv::fb::Database& db, const char* table);
// What writers made twice, in the same form: a date node under one parent, a
// photographer, maker, camera, word or program name, a keyword under one
// parent; and pictures whose month node is not under their year node or
// whose day node is not under their month node.
QStringList ArchiveDuplicates(orv::fb::Database& db);

} // namespace orvtest

#define ORV_ARCHIVE_TEST_SUITE(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Db, Suite,                                                                 \
                             ::testing::Values(::orvtest::DbKind::Embedded, ::orvtest::DbKind::Server), \
                             ::orvtest::DbKindName)
