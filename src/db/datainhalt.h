#pragma once
// TdataInhalt: the content hashes of the stored originals (IMAGES.INHALT),
// which find exact duplicates: the same bytes, whether stored in the archive
// or linked. A picture stored before the hashes existed has none until
// FillInhalt computes it (`orvctl rehash`, or the first import or duplicate
// listing that needs it).
//
// Every operation catches its own failures (logged with its code, layer 1)
// and returns the fallback named at its declaration. Reads in TSelect,
// writes in TInsert (committed per picture).
#include "db/firebird/fbdatabase.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace orv {

class Tdatahaupt;

// The content hash of a picture file's bytes: BLAKE2b-256 in lower-case hex
// (`b2sum -l 256` prints the same), 64 characters.
QString ContentHash(QByteArrayView fileBytes);

// IMAGES.INHALT of an original that could not be read when its hash was
// computed (a linked file that is gone): it is not tried again until a full
// rehash.
inline constexpr char kInhaltUnreadable[] = "-";

class TdataInhalt {
public:
    explicit TdataInhalt(Tdatahaupt& haupt);

    // BILDER.IDs of the pictures whose original has this hash, ascending;
    // empty for none and on failure. 6161.
    std::vector<int> FindByInhalt(const QString& hash);

    // Number of pictures whose original has no hash yet; -1 on failure. 6161.
    int CountMissing();

    struct TFillResult {
        int Berechnet = 0;           // hashes stored
        QStringList Fehlgeschlagen;  // "Bild ID: reason" of each original that could not be read
        bool Beendet = false;        // stopped by stop()
    };
    // Computes and stores the hash of every original without one (with all:
    // of every original), one picture at a time, so that memory holds one
    // original only. stop (may be empty) is asked before each picture.
    // A failure of the archive ends the run (logged with 6162; the hashes
    // stored so far stay).
    TFillResult FillInhalt(bool all, const std::function<bool()>& stop = {});

    // The groups of pictures whose originals have the same content: BILDER.IDs
    // ascending in each group, groups in the order of their first id. Empty
    // on failure. 6163.
    std::vector<std::vector<int>> Duplicates();

    fb::Transaction& TSelect() { return TSelect_; }
    fb::Transaction& TInsert() { return TInsert_; }

private:
    fb::Transaction TSelect_;
    fb::Transaction TInsert_;
};

} // namespace orv
