#pragma once
// Small statement helpers shared by the picture data classes.
#include "db/firebird/fbdatabase.h"

#include <QString>

namespace orv::rows {

// The value a generator gave the row just inserted.
int NewId(fb::Transaction& tr, const char* generator);

// ID of the look-up row (AUTOR, KAMERA, HERSTELLER) with exactly that text;
// inserted when missing. inserted tells whether a new row was made.
int LookupId(fb::Transaction& tr, const char* table, const char* column, const char* generator,
             const QString& text, bool* inserted = nullptr);

// Name of texture column k (1..32): TEX01 ... TEX32.
QString TexColumn(int k);

} // namespace orv::rows
