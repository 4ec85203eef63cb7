/*
 * Changes the stored details of single pictures and deletes pictures or whole categories, each
 * operation running as a lambda under Protect or ProtectVoid with its own error code. Most details
 * are not in BILDER itself but in the BILDINFO row it points to, so the picture's ID is first
 * translated into a BILDINFOID. The edits of title, author, comment, quality, status and
 * favourites open no scope on TInsert_: it must already be active, and whoever started it ends it.
 * UpdateFormat and the deletions use a WriteScope and commit themselves, which also commits work
 * already pending on TInsert_.
 */
#include "imageedit.h"

#include "app/errorcodes.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "rowhelpers.h"

#include <stdexcept>
#include <vector>

namespace orv {

using rows::LookupId;

namespace {

// BILDINFOID of the picture in the given transaction; throws when there is no
// such picture.
int BildInfoIdOf(fb::Transaction& tr, int bildId) {
    fb::Query q(tr, QStringLiteral("SELECT BILDINFOID FROM BILDER WHERE ID = ?"));
    q.Bind(1, bildId);
    q.Execute();
    // A NULL BILDINFOID counts as a missing picture. Int would read it as 0, and the caller's
    // UPDATE would then run against ID 0 and still report success. Next is asked first because
    // IsNull throws without a current row.
    if (!q.Next() || q.IsNull(QStringLiteral("BILDINFOID")))
        throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
    return q.Int(QStringLiteral("BILDINFOID"));
}

} // namespace

// Two transactions on one connection: TSelect_ for reading lists, TInsert_ for everything that
// writes, so a list can be read without ending pending changes.
TdataImageEdit::TdataImageEdit(Tdatahaupt& haupt) : TSelect_(haupt.Connection()), TInsert_(haupt.Connection()) {}

int TdataImageEdit::UpdateTitel(const QString& titel, int bildId) {
    return Protect({err::kUpdateTitel, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TInsert_;
        const int bildInfo = BildInfoIdOf(tr, bildId);
        fb::Query q(tr, QStringLiteral("UPDATE BILDINFO SET TITEL = ? WHERE ID = ?"));
        q.Bind(1, titel).Bind(2, bildInfo);
        q.Execute();
        return 0;
    });
}

int TdataImageEdit::UpdateAutor(const QString& autor, int bildId) {
    return Protect({err::kUpdateAutor, kLayerData, nullptr}, kAutorFehler, [&] {
        fb::Transaction& tr = TInsert_;
        // Checked first, so that a missing picture adds no name.
        const int bildInfo = BildInfoIdOf(tr, bildId);
        bool inserted = false;
        // Gives the ID belonging to the name and reports through inserted whether a row had to be
        // added; that flag alone selects the return value below.
        const int autorId = LookupId(tr, "AUTOR", "AUTHOR", autor, &inserted);
        fb::Query q(tr, QStringLiteral("UPDATE BILDINFO SET AUTHORID = ? WHERE ID = ?"));
        q.Bind(1, autorId).Bind(2, bildInfo);
        q.Execute();
        return inserted ? kAutorNeu : kAutorBekannt;
    });
}

int TdataImageEdit::UpdateKommentar(const QString& kommentar, int bildId) {
    return Protect({err::kUpdateKommentar, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TInsert_;
        int kommentarId = 0;
        {
            // Read directly rather than through BildInfoIdOf, because the comment hangs on BILDER
            // and not on BILDINFO. The inner block ends this query before the writing begins.
            fb::Query q(tr, QStringLiteral("SELECT KOMMENTARID FROM BILDER WHERE ID = ?"));
            q.Bind(1, bildId);
            q.Execute();
            // Without the picture a new comment row would belong to nothing.
            if (!q.Next())
                throw std::runtime_error(QStringLiteral("Das Bild %1 gibt es nicht.").arg(bildId).toStdString());
            kommentarId = q.Int(QStringLiteral("KOMMENTARID"));
        }
        // A NULL KOMMENTARID reads as 0, so 0 means that the picture has no comment yet. Then a
        // row is inserted and linked; otherwise the linked row is overwritten and BILDER stays as
        // it is. Insert and link belong in the same transaction, or a failure between them would
        // leave a comment without a picture.
        if (kommentarId == 0) {
            fb::Query ins(tr, QStringLiteral("INSERT INTO KOMMENTARE (TEXT) VALUES (?) RETURNING ID"));
            ins.Bind(1, kommentar);
            const int id = ins.ExecuteReturningId();
            fb::Query upd(tr, QStringLiteral("UPDATE BILDER SET KOMMENTARID = ? WHERE ID = ?"));
            upd.Bind(1, id).Bind(2, bildId);
            upd.Execute();
        } else {
            fb::Query upd(tr, QStringLiteral("UPDATE KOMMENTARE SET TEXT = ? WHERE ID = ?"));
            upd.Bind(1, kommentar).Bind(2, kommentarId);
            upd.Execute();
        }
        return 0;
    });
}

int TdataImageEdit::UpdateQualitaet(int qualitaet, int bildId) {
    return Protect({err::kUpdateQualitaet, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TInsert_;
        const int bildInfo = BildInfoIdOf(tr, bildId);
        fb::Query q(tr, QStringLiteral("UPDATE BILDINFO SET QUALITAET = ? WHERE ID = ?"));
        q.Bind(1, qualitaet).Bind(2, bildInfo);
        q.Execute();
        // Success is 1 here and in UpdateStatus, but 0 in UpdateTitel and UpdateKommentar; callers
        // cannot test all of them alike.
        return 1;
    });
}

int TdataImageEdit::UpdateStatus(bool unbearbeitet, int bildId) {
    return Protect({err::kUpdateStatus, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TInsert_;
        const int bildInfo = BildInfoIdOf(tr, bildId);
        fb::Query q(tr, QStringLiteral("UPDATE BILDINFO SET STATUS = ? WHERE ID = ?"));
        // The stored value is the reverse of the argument: unbearbeitet true writes 0, false
        // writes 1.
        q.Bind(1, unbearbeitet ? 0 : 1).Bind(2, bildInfo);
        q.Execute();
        return 1;
    });
}

int TdataImageEdit::AddFavorit(int bildId) {
    return Protect({err::kAddFavorit, kLayerData, nullptr}, -1, [&] {
        // Picture 0 is passed over without touching the database, so no transaction is needed in
        // that case.
        if (bildId == 0) return 0;
        fb::Transaction& tr = TInsert_;
        fb::Query find(tr, QStringLiteral("SELECT ID FROM FAVORIT WHERE BILDID = ?"));
        find.Bind(1, bildId);
        find.Execute();
        // Keeps a picture from being listed twice. The result is 0 whether the row was added or
        // already there.
        if (find.Next()) return 0;
        fb::Query ins(tr, QStringLiteral("INSERT INTO FAVORIT (BILDID) VALUES (?)"));
        ins.Bind(1, bildId);
        ins.Execute();
        return 0;
    });
}

int TdataImageEdit::DeleteFavorit(int bildId) {
    return Protect({err::kDeleteFavorit, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TInsert_;
        // Removing a picture that is no favourite matches no row and still counts as success.
        fb::Query del(tr, QStringLiteral("DELETE FROM FAVORIT WHERE BILDID = ?"));
        del.Bind(1, bildId);
        del.Execute();
        return 0;
    });
}

void TdataImageEdit::UpdateFormat(int orientation, int modus, int bildId) {
    ProtectVoid({err::kUpdateFormat, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = TInsert_;
        fb::WriteScope ws(tr);
        fb::Query q(tr, QStringLiteral("UPDATE BILDER SET FORMAT = ? WHERE ID = ?"));
        // Packs both values into one number: orientation 2 and modus 3 give 2 * 8 + 3 = 19, from
        // which 19 / 8 and 19 % 8 get them back. That works only while modus stays within 0 to 7.
        q.Bind(1, orientation * 8 + modus).Bind(2, bildId);
        q.Execute();
        ws.Commit();
    });
}

// Removes a picture with all rows that belong to it in one transaction, so a failure part-way
// rolls everything back. The references are read first, since they are gone once the BILDER row is
// deleted.
void TdataImageEdit::DeleteImage(int bildId) {
    ProtectVoid({err::kDeleteImage, kLayerData, nullptr}, [&] {
        fb::Transaction& tr = TInsert_;
        fb::WriteScope ws(tr);
        int o, h, t, bildInfo, zeit, textur, kommentar, jahr, monat, tag;
        {
            fb::Query q(tr, QStringLiteral(
                                "SELECT OIMAGEID, HIMAGEID, TIMAGEID, BILDINFOID, TIMEID, TEXTURID, KOMMENTARID, "
                                "JAHRID, MONATID, TAGID FROM BILDER WHERE ID = ?"));
            q.Bind(1, bildId);
            q.Execute();
            if (!q.Next()) {
                // A picture that is already gone is no error; the commit just ends the transaction
                // without changes, and the return leaves only the lambda.
                ws.Commit();
                return;
            }
            auto i = [&](const char* c) { return q.Int(QString::fromLatin1(c)); };
            o = i("OIMAGEID");
            h = i("HIMAGEID");
            t = i("TIMAGEID");
            bildInfo = i("BILDINFOID");
            zeit = i("TIMEID");
            textur = i("TEXTURID");
            kommentar = i("KOMMENTARID");
            jahr = i("JAHRID");
            monat = i("MONATID");
            tag = i("TAGID");
        }
        // Prepares and runs one statement, binding the values to the question marks in the order
        // given.
        auto run = [&](const char* sql, std::initializer_list<int> values) {
            fb::Query q(tr, QString::fromLatin1(sql));
            int n = 1;
            for (int v : values) q.Bind(n++, v);
            q.Execute();
        };
        run("DELETE FROM BILDSCHLUESSEL WHERE BILDID = ?", {bildId});
        // Goes before the rows its columns point to, so at no moment does a picture refer to
        // something deleted. It must also precede cleanUp, whose counts would otherwise still
        // include this picture.
        run("DELETE FROM BILDER WHERE ID = ?", {bildId});
        run("DELETE FROM BILDINFO WHERE ID = ?", {bildInfo});
        run("DELETE FROM IMAGES WHERE ID IN (?, ?, ?)", {o, h, t});
        run("DELETE FROM TEXTUR WHERE ID = ?", {textur});
        run("DELETE FROM KOMMENTARE WHERE ID = ?", {kommentar});
        run("DELETE FROM ZEITEN WHERE ID = ?", {zeit});
        run("DELETE FROM FAVORIT WHERE BILDID = ?", {bildId});

        // Date nodes no picture refers to any more: day, then month, then year.
        auto cleanUp = [&](const char* column, int node) {
            // The column name is put into the text because a parameter can stand only for a value.
            // If the picture was the last of its day but the month has three more, the day counts
            // 0 and its node goes, while the month counts 3 and stays.
            fb::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM BILDER WHERE %1 = ?").arg(QLatin1String(column)));
            q.Bind(1, node);
            q.Execute();
            if (q.Next() && q.Int(QStringLiteral("COUNT")) == 0) run("DELETE FROM ZTREE WHERE ID = ?", {node});
        };
        cleanUp("TAGID", tag);
        cleanUp("MONATID", monat);
        cleanUp("JAHRID", jahr);
        ws.Commit();
    });
}

// Deletes the pictures one by one, each in its own transaction, and the category in a last one. A
// failure on the way therefore leaves the earlier pictures deleted and the category in place.
void TdataImageEdit::DeleteRubrikImages(int rubrikId) {
    ProtectVoid({err::kDeleteRubrikImages, kLayerData, nullptr}, [&] {
        // The IDs are collected completely before the first deletion, so no cursor is open on
        // BILDER while its rows disappear.
        std::vector<int> ids;
        {
            fb::Transaction& tr = TSelect_;
            fb::ReadScope rs(tr);
            fb::Query q(tr, QStringLiteral("SELECT ID FROM BILDER WHERE RUBRIKID = ?"));
            q.Bind(1, rubrikId).Execute();
            while (q.Next()) ids.push_back(q.Int(QStringLiteral("ID")));
        }
        for (int id : ids) DeleteImage(id);

        fb::Transaction& tr = TInsert_;
        // Opened only after the loop: DeleteImage uses the same TInsert_ and would join and commit
        // this scope. Starting late also gives a snapshot in which those deletions are visible to
        // the count below.
        fb::WriteScope ws(tr);
        // A picture that could not be deleted keeps its category: without
        // the TREE row it would hang nowhere in the tree.
        fb::Query left(tr, QStringLiteral("SELECT COUNT(ID) FROM BILDER WHERE RUBRIKID = ?"));
        left.Bind(1, rubrikId).Execute();
        if (left.Next() && left.Int(QStringLiteral("COUNT")) > 0)
            throw fb::DbError(QStringLiteral("Nicht alle Bilder der Rubrik %1 wurden gelöscht.").arg(rubrikId));
        // The sub-categories move up to the deleted category's parent, so
        // that they and their pictures stay in the tree.
        fb::Query parent(tr, QStringLiteral("SELECT PARENDID FROM TREE WHERE ID = ?"));
        parent.Bind(1, rubrikId).Execute();
        // A category without a TREE row, or with a NULL parent, gives 0, and its sub-categories
        // are then attached to 0.
        const int up = parent.Next() ? parent.Int(QStringLiteral("PARENDID")) : 0;
        fb::Query lift(tr, QStringLiteral("UPDATE TREE SET PARENDID = ? WHERE PARENDID = ?"));
        // If category 7 lies under 3, every row with PARENDID 7 gets 3. This and the deletion are
        // committed together, so the sub-categories are never left pointing to a missing parent.
        lift.Bind(1, up).Bind(2, rubrikId).Execute();
        fb::Query del(tr, QStringLiteral("DELETE FROM TREE WHERE ID = ?"));
        del.Bind(1, rubrikId).Execute();
        ws.Commit();
    });
}

} // namespace orv
