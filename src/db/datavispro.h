#pragma once
// Tdatavispro: the visual programs of the archive (table VISPRO: ID, NAME,
// PROGRAMM) and the link of a picture to its program (BILDER.OPTIMAGEID).
// Program texts are stored and returned exactly as given.
//
// Every operation runs in TransVispro on the connection of Tdatahaupt, in
// its own transaction (writes roll back on failure), catches its failures
// (logged with its code, layer 1) and returns -1; AddVispro gives -2 for a
// name that is taken. There is no operation that deletes a program or
// removes a link; linking again replaces a picture's program.
#include "db/firebird/fbdatabase.h"

#include <QString>
#include <QStringList>

namespace orv {

class Tdatahaupt;

class Tdatavispro {
public:
    explicit Tdatavispro(Tdatahaupt& haupt);
    ~Tdatavispro();
    Tdatavispro(const Tdatavispro&) = delete;
    Tdatavispro& operator=(const Tdatavispro&) = delete;

    fb::Transaction& TransVispro() { return TransVispro_; }

    // Stores a new program under a name no stored program has. The id of the
    // inserted row, -2 when the name is taken (nothing stored), -1. 1049.
    int AddVispro(const QString& text, const QString& name);
    // Replaces name and text of the program with that id (the name is not
    // checked). 0; -1 on failure or when no row has that id. 1050.
    int UpdateVispro(const QString& text, const QString& name, int id);
    // list := the names of every stored program, in the order the archive
    // returns them. 0, -1. 1051.
    int BuildVisproList(QStringList& list);
    // The text of the program of that name (the oldest, should a name occur
    // twice), and its id in *id when id is given, so that storing the program
    // again updates this row. 0; -1 (text emptied, *id -1) when there is
    // none. 1054.
    int LoadVispro(const QString& name, QString& text, int* id = nullptr);
    // Stores a program from the editor: with an id above 0 (it was stored or
    // loaded before) its row is updated (UpdateVispro), otherwise it is added
    // under the name (AddVispro) and id receives the new row's id. 0; -2 when
    // a new program's name is taken; -1 (id unchanged).
    int StoreVispro(const QString& text, const QString& name, int& id);
    // Links the picture to the program of that name (the oldest, should the
    // name occur twice). 0; -1 when the program or the picture does not
    // exist (nothing changed). 1052.
    int SetImageVispro(int bildId, const QString& name);
    // The text of the program linked to the picture, found by its id. 0; -1
    // (text emptied) when the picture has no program. 1053.
    int LoadImageVispro(int bildId, QString& text);

private:
    fb::Transaction TransVispro_;
};

} // namespace orv
