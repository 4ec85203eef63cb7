#pragma once
// Small statement helpers shared by the picture data classes.
#include "db/firebird/fbdatabase.h"

#include <QString>

#include <functional>
#include <initializer_list>

namespace orv::rows {

// Two ways for a step that finds a row and makes it when it is missing to
// hold when several writers do it at once; without them two writers could
// both miss the row and both make it.
//
// Rows made inside a long transaction (a picture's date nodes and names) have
// a unique key in the archive: FindOrInsertKey.
//
// Rows made in a short transaction of their own, and checks whose subject no
// key describes, take turns through a row of SPERREN: StartLocked.
enum class Lock {
    Keywords = 1,         // WOERTER, SCHLUESSEL
    Categories = 2,       // TREE rows of a restore (names may repeat)
    Programs = 3,         // VISPRO names
    RestoredPictures = 4, // the restore's "picture already present" check
};

// Starts tr (not active) and locks the rows of locks, in this order, as its
// first statements: a writer holding one is waited for. When that writer
// commits meanwhile, the snapshot of tr would not show its rows, so tr is
// started again. Once this returns, every row made under these locks by a
// committed writer is visible in tr, and others wait until tr ends. Throws
// DbError.
void StartLocked(fb::Transaction& tr, std::initializer_list<Lock> locks);

// Runs find in tr and, when it gives 0, insert. When another writer made a
// row of the same unique key meanwhile, tr's insert fails (after waiting
// for the other's commit): the statement is undone, tr goes on, and the
// other's row, which tr's snapshot does not show, is found through a read
// of committed rows. inserted tells whether tr made the row. Both functions
// give an ID; find gives 0 for none.
using RowStep = std::function<int(fb::Transaction&)>;
int FindOrInsertKey(fb::Transaction& tr, const RowStep& find, const RowStep& insert, bool* inserted = nullptr);

// Runs q and gives the ID column of its first row, 0 when there is none.
int FirstId(fb::Query& q);

// ID of the look-up row (AUTOR, KAMERA, HERSTELLER) with exactly that text
// (the oldest of an archive that holds it twice); inserted when missing.
// inserted tells whether a new row was made.
int LookupId(fb::Transaction& tr, const char* table, const char* column, const QString& text, bool* inserted = nullptr);

// True when table (a fixed name, never outside input) holds a row with that ID.
bool HasRow(fb::Transaction& tr, const char* table, int id);

// Each throws DbError naming the id ("Das Bild 7 gibt es nicht.") when the
// picture (BILDER), keyword (SCHLUESSEL) or category (TREE) does not exist:
// a change that names a missing row would store a link to nothing or a row
// that no tree shows.
void RequirePicture(fb::Transaction& tr, int id);
void RequireKeyword(fb::Transaction& tr, int id);
void RequireCategory(fb::Transaction& tr, int id);

// Name of texture column k (1..32): TEX01 ... TEX32.
QString TexColumn(int k);

} // namespace orv::rows
