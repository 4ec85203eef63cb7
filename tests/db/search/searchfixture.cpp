/*
 * Writes pictures as plain rows for the search tests and reads small results back. SetUp needs the
 * archive and connection made by the base class and puts the three search modules on that
 * connection, so the helpers work once it has run through. AddPic and Count each open a
 * transaction of their own, which is why AddPic commits before it returns the new ID.
 */
#include "searchfixture.h"

#include <QVariant>

using orv::fb::Query;
using orv::fb::Transaction;

namespace orvtest {

void SearchArchiveTest::SetUp() {
    ArchiveTest::SetUp();
    // GTEST_SKIP and ASSERT leave just the base SetUp, so control comes back here; after a skip
    // Haupt was not created and must not be dereferenced.
    if (IsSkipped() || HasFatalFailure()) return;
    orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
    orv::Modules().SWort = std::make_unique<orv::TdataSWort>(*orv::Modules().Haupt);
    orv::Modules().Suche = std::make_unique<orv::Tdatasuche>(*orv::Modules().Haupt);
}

int SearchArchiveTest::AddPic(const PicRow& r) {
    Transaction tr(Db());
    orv::fb::WriteScope ws(tr);
    // Runs an INSERT with the values bound in order and gives the new row's ID.
    auto insert = [&](const QString& sql, const QVariantList& values) {
        Query q(tr, sql + QStringLiteral(" RETURNING ID"));
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].typeId() == QMetaType::QString) q.Bind(i + 1, values[i].toString());
            else q.Bind(i + 1, values[i].toLongLong());
        }
        return q.ExecuteReturningId();
    };
    // A name is stored once.
    const int autor = insert("UPDATE OR INSERT INTO AUTOR (AUTHOR) VALUES (?) MATCHING (AUTHOR)", {r.Autor});
    // No KAMERA row is written in this case, so 99999 names none as long as the archive's IDs stay
    // below it.
    const int kamera = r.MissingKamera
                           ? 99999
                           : insert("UPDATE OR INSERT INTO KAMERA (KAMERA) VALUES (?) MATCHING (KAMERA)", {r.Kamera});
    const int hersteller =
        insert("UPDATE OR INSERT INTO HERSTELLER (HERSTELLER) VALUES (?) MATCHING (HERSTELLER)", {r.Hersteller});
    const int rubrik = insert("INSERT INTO TREE (NAME, PARENDID) VALUES ('Rubrik', 0)", {});
    const int info = insert("INSERT INTO BILDINFO (BREITE, HOEHE, TITEL, AUTHORID, HERSTELLERID, KAMERAID, QUALITAET, "
                            "STATUS) VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                            {r.Breite, r.Hoehe, r.Titel, autor, hersteller, kamera, r.Qualitaet});
    const int zeit = insert("INSERT INTO ZEITEN (ZEIT) VALUES (?)", {r.Zeit});
    int textur = -1;
    if (r.Textur) {
        QStringList cols, marks;
        QVariantList values;
        for (int k = 0; k < 32; ++k) {
            // k = 0 gives TEX01 and k = 31 gives TEX32; names, marks and values grow together so
            // that their order matches.
            cols << QStringLiteral("TEX%1").arg(k + 1, 2, 10, QLatin1Char('0'));
            marks << QStringLiteral("?");
            values << (*r.Textur)[static_cast<size_t>(k)];
        }
        textur = insert(QStringLiteral("INSERT INTO TEXTUR (%1) VALUES (%2)").arg(cols.join(","), marks.join(",")),
                        values);
    }
    // Comes last because it needs the IDs of the rows above.
    const int bild = insert("INSERT INTO BILDER (OIMAGEID, HIMAGEID, TIMAGEID, RUBRIKID, BILDINFOID, TIMEID, BACKUP, "
                            "JAHRID, MONATID, TAGID, TEXTURID) VALUES (0, 0, 0, ?, ?, ?, 1, 0, 0, 0, ?)",
                            {rubrik, info, zeit, textur});
    ws.Commit();
    return bild;
}

int SearchArchiveTest::Count(const QString& sql, int bind) {
    Transaction tr(Db());
    orv::fb::ReadScope rs(tr);
    Query q(tr, sql);
    if (q.ParamCount() > 0) q.Bind(1, bind);
    q.Execute();
    // Reads the column by the name Firebird gives a bare COUNT(*), so sql must not rename it; -1
    // tells "no row" from a count of 0.
    return q.Next() ? q.Int("COUNT") : -1;
}

std::vector<int> SearchArchiveTest::Ids(const std::vector<orv::TImageListe>& list) {
    std::vector<int> ids;
    for (const auto& e : list) ids.push_back(e.ID);
    return ids;
}

} // namespace orvtest
