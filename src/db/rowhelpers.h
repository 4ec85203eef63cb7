#pragma once
// Small statement helpers shared by the picture data classes.
#include "db/firebird/fbdatabase.h"

#include <QString>

#include <functional>

namespace orv::rows {

// The steps that find a row and make it when it is missing. Writers on one
// archive take turns at each kind through its row in SPERREN; without that,
// two of them could both miss the row and both make it.
enum class Lock {
    DateTree = 1,         // ZTREE
    Names = 2,            // AUTOR, HERSTELLER, KAMERA
    Keywords = 3,         // WOERTER, SCHLUESSEL
    Categories = 4,       // TREE rows of a restore
    Programs = 5,         // VISPRO
    RestoredPictures = 6, // the restore's "picture already present" check
};

// Starts tr (not active) and locks the row of lock as its first statement:
// a writer holding it is waited for. When that writer commits meanwhile, the
// snapshot of tr would not show its rows, so tr is started again. Once this
// returns, every row made under the lock by a committed writer is visible in
// tr, and others wait until tr ends. Throws DbError.
void StartLocked(fb::Transaction& tr, Lock lock);

// Runs find in tr; when it gives 0, runs find again and then insert (when
// find still gives 0) in a short transaction of its own under lock,
// committed at once, so that the next writer finds the row. tr may be a long
// transaction: it never holds the lock. inserted tells whether a new row was
// made. Both functions give an ID; find gives 0 for none.
using RowStep = std::function<int(fb::Transaction&)>;
int FindOrInsert(fb::Transaction& tr, Lock lock, const RowStep& find, const RowStep& insert, bool* inserted = nullptr);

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
