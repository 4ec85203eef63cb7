#pragma once
// Small statement helpers shared by the picture data classes.
#include "db/firebird/fbdatabase.h"

#include <QString>

namespace orv::rows {

// ID of the look-up row (AUTOR, KAMERA, HERSTELLER) with exactly that text;
// inserted when missing. inserted tells whether a new row was made.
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
