/*
 * Stores, loads and lists programs in the table VISPRO and links pictures to them through
 * BILDER.OPTIMAGEID. StoreVispro only chooses between UpdateVispro and AddVispro by the id it is
 * given, which LoadVispro or an earlier store has supplied. The other methods share TransVispro_
 * and each run inside Protect, which turns a failure into -1, with a scope object that ends the
 * transaction on every way out. A writing method that returns before ws.Commit() therefore leaves
 * nothing stored.
 */
#include "datavispro.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "rowhelpers.h"

namespace orv {

namespace {

// The oldest program of that name; 0 when there is none.
int VisproIdByName(fb::Transaction& tr, const QString& name) {
    // LoadVispro picks its row by the same order, so a name that occurs twice means the same
    // program when it is linked and when it is loaded.
    fb::Query q(tr, QStringLiteral("SELECT FIRST 1 ID FROM VISPRO WHERE NAME = ? ORDER BY ID"));
    q.Bind(1, name).Execute();
    return q.Next() ? q.Int(QStringLiteral("ID")) : 0;
}

} // namespace

Tdatavispro::Tdatavispro(Tdatahaupt& haupt) : TransVispro_(haupt.Connection()) {}

Tdatavispro::~Tdatavispro() = default;

int Tdatavispro::AddVispro(const QString& text, const QString& name) {
    return Protect({err::kAddVispro, kLayerData}, -1, [&] {
        // Under the lock of the programs: another writer's program of that
        // name is stored and visible, or waits for this one.
        if (TransVispro_.Active()) TransVispro_.Commit();
        rows::StartLocked(TransVispro_, {rows::Lock::Programs});
        // Joins the transaction started above. Returning -2 skips the commit, so the scope rolls
        // back and the lock ends with the transaction.
        fb::WriteScope ws(TransVispro_);
        if (VisproIdByName(TransVispro_, name) > 0) return -2;
        fb::Query ins(TransVispro_, QStringLiteral("INSERT INTO VISPRO (NAME, PROGRAMM) VALUES (?, ?) RETURNING ID"));
        const int id = ins.Bind(1, name).Bind(2, text).ExecuteReturningId();
        ws.Commit();
        return id;
    });
}

int Tdatavispro::UpdateVispro(const QString& text, const QString& name, int id) {
    return Protect({err::kUpdateVispro, kLayerData}, -1, [&] {
        fb::WriteScope ws(TransVispro_);
        fb::Query q(TransVispro_, QStringLiteral("UPDATE VISPRO SET NAME = ?, PROGRAMM = ? WHERE ID = ?"));
        q.Bind(1, name).Bind(2, text).Bind(3, id).Execute();
        // No row has this id, so the caller must not take the program as stored.
        if (q.RowsAffected() != 1) return -1;
        ws.Commit();
        return 0;
    });
}

int Tdatavispro::BuildVisproList(QStringList& list) {
    // Cleared outside Protect, so old names are gone even when the query fails; names read before
    // a failure stay in the list.
    list.clear();
    return Protect({err::kBuildVisproList, kLayerData}, -1, [&] {
        fb::ReadScope rs(TransVispro_);
        fb::Query q(TransVispro_, QStringLiteral("SELECT NAME FROM VISPRO"));
        q.Execute();
        while (q.Next()) list << q.Text(QStringLiteral("NAME"));
        return 0;
    });
}

int Tdatavispro::LoadVispro(const QString& name, QString& text, int* id) {
    text.clear();
    // Set before the query: after a failed load, StoreVispro sees an id that is not above 0 and
    // adds a new row instead of overwriting another program.
    if (id) *id = -1;
    return Protect({err::kLoadVispro, kLayerData}, -1, [&] {
        fb::ReadScope rs(TransVispro_);
        fb::Query q(TransVispro_,
                    QStringLiteral("SELECT FIRST 1 ID, PROGRAMM FROM VISPRO WHERE NAME = ? ORDER BY ID"));
        q.Bind(1, name).Execute();
        if (!q.Next()) return -1;
        text = q.Text(QStringLiteral("PROGRAMM"));
        if (id) *id = q.Int(QStringLiteral("ID"));
        return 0;
    });
}

int Tdatavispro::StoreVispro(const QString& text, const QString& name, int& id) {
    if (id > 0) return UpdateVispro(text, name, id);
    const int added = AddVispro(text, name);
    // Passes on -2 for a taken name and reduces any other result without a row to -1. If AddVispro
    // gives 7, id becomes 7 and the next store updates row 7.
    if (added <= 0) return added == -2 ? -2 : -1;
    id = added;
    return 0;
}

int Tdatavispro::SetImageVispro(int bildId, const QString& name) {
    return Protect({err::kSetImageVispro, kLayerData}, -1, [&] {
        fb::WriteScope ws(TransVispro_);
        // Looked up in the same transaction as the update below, so both work on one view of the
        // archive.
        const int visproId = VisproIdByName(TransVispro_, name);
        if (visproId <= 0) return -1;
        fb::Query q(TransVispro_, QStringLiteral("UPDATE BILDER SET OPTIMAGEID = ? WHERE ID = ?"));
        q.Bind(1, visproId).Bind(2, bildId).Execute();
        if (q.RowsAffected() != 1) return -1;
        ws.Commit();
        return 0;
    });
}

int Tdatavispro::LoadImageVispro(int bildId, QString& text) {
    text.clear();
    return Protect({err::kLoadImageVispro, kLayerData}, -1, [&] {
        fb::ReadScope rs(TransVispro_);
        fb::Query q(TransVispro_, QStringLiteral("SELECT VISPRO.PROGRAMM FROM BILDER "
                                                 "JOIN VISPRO ON VISPRO.ID = BILDER.OPTIMAGEID WHERE BILDER.ID = ?"));
        q.Bind(1, bildId).Execute();
        // The inner join gives no row for an unknown picture, for one without a link, and for a
        // link whose program does not exist.
        if (!q.Next()) return -1;
        text = q.Text(QStringLiteral("PROGRAMM"));
        return 0;
    });
}

} // namespace orv
