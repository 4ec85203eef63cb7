#pragma once
// TdataImageEdit: changing single properties of a stored picture, deleting a
// picture with everything that belongs to it, and deleting a category with
// its pictures. Every operation catches its own failures (logged with its
// code, layer 1) and returns the fallback named at its declaration.
//
// The "caller's transaction" operations (the Update family, AddFavorit,
// DeleteFavorit) run in TInsert as the caller started it; the caller commits
// or rolls back:
//     fb::WriteScope ws(images.Edit().TInsert());
//     images.Edit().UpdateTitel(titel, id);
//     images.Edit().UpdateQualitaet(2, id);
//     ws.Commit();
// UpdateFormat, DeleteImage and DeleteRubrikImages use TInsert as their own
// transaction (committed, or rolled back on failure); reads go through TSelect.
#include "db/firebird/fbdatabase.h"

#include <QString>

namespace orv {

class Tdatahaupt;

class TdataImageEdit {
public:
    explicit TdataImageEdit(Tdatahaupt& haupt);

    fb::Transaction& TSelect() { return TSelect_; }
    fb::Transaction& TInsert() { return TInsert_; }

    int UpdateTitel(const QString& titel, int bildId);         // 0, -1 (also for a missing picture); 1039
    // Sets the picture's photographer, adding the name to AUTOR when it is
    // not known yet: kAutorNeu (1) for a new name, kAutorBekannt (-1) for a
    // known one, kAutorFehler (-2) on failure (also for a missing picture,
    // then nothing is added). 1040
    int UpdateAutor(const QString& autor, int bildId);
    static constexpr int kAutorNeu = 1;
    static constexpr int kAutorBekannt = -1;
    static constexpr int kAutorFehler = -2;
    int UpdateKommentar(const QString& kommentar, int bildId); // 0, -1; 1041
    int UpdateQualitaet(int qualitaet, int bildId);            // 1, -1; 1042
    // STATUS = 0 when unbearbeitet is set, else 1. 1, -1; 1044.
    int UpdateStatus(bool unbearbeitet, int bildId);
    int AddFavorit(int bildId);    // 0 (nothing for id 0), -1; 1037
    int DeleteFavorit(int bildId); // 0, -1; 1043
    // FORMAT = orientation * 8 + display mode. Own transaction. 1045.
    void UpdateFormat(int orientation, int modus, int bildId);

    // Deletes the picture with its keyword links, picture information, stored
    // pictures, texture, comment, time and favourite rows, then the day,
    // month and year nodes no picture refers to any more. Own transaction.
    // 1046.
    void DeleteImage(int bildId);
    // Deletes every picture of the category (DeleteImage each), then the
    // TREE row in its own TInsert transaction; its sub-categories, with their
    // pictures, move up to the deleted category's parent. 1048.
    void DeleteRubrikImages(int rubrikId);

private:
    fb::Transaction TSelect_;
    fb::Transaction TInsert_;
};

} // namespace orv
