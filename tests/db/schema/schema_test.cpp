// The schema of a new archive, read back from the system tables.
#include "db/datamodules.h"
#include "db/firebird/fbdatabase.h"
#include "db/schema/archiveschema.h"
#include "dbtestsupport.h"

#include <QMap>
#include <QSet>

using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;

namespace {

// Adds nothing to the base fixture but gives these tests a suite name of their own, which TEST_P
// and the suite macro at the end both refer to.
class SchemaTest : public orvtest::ArchiveTest {};

// Runs a catalog query and collects its result as a set. The SQL must alias the wanted column as
// N, and the caller must keep the transaction and its read scope open. Names are trimmed because
// fixed-width CHAR columns come padded with blanks. Equal values fall together in the set, so the
// size of the result counts distinct names, not rows.
QSet<QString> Names(Transaction& tr, const QString& sql) {
    QSet<QString> out;
    Query q(tr, sql);
    q.Execute();
    while (q.Next()) out.insert(q.Text("N").trimmed());
    return out;
}

} // namespace

TEST_P(SchemaTest, EveryTableColumnAndGeneratorExists) {
    // The columns the data layer reads and writes, table by table.
    const QMap<QString, QStringList> columns{
        {"BILDER", {"ID", "OIMAGEID", "HIMAGEID", "TIMAGEID", "OPTIMAGEID", "RUBRIKID", "BILDINFOID", "TIMEID",
                    "BACKUP", "JAHRID", "MONATID", "TAGID", "TEXTURID", "KOMMENTARID", "FORMAT"}},
        {"IMAGES", {"ID", "BILD", "ART", "PFAD", "INHALT"}},
        {"BILDINFO", {"ID", "BREITE", "HOEHE", "TITEL", "HDPI", "VDPI", "BITTIEFE", "BLENDE", "ABSTAND", "BLITZ",
                      "BRENNWEITE", "BZEIT", "MESSMODUS", "WHITEPOINT", "EXPOSUREPROGRAM", "ISOSPEED",
                      "LIGHTSOURCE", "FLASHENERGY", "AUTHORID", "HERSTELLERID", "KAMERAID", "QUALITAET", "STATUS"}},
        {"AUTOR", {"ID", "AUTHOR"}},
        {"HERSTELLER", {"ID", "HERSTELLER"}},
        {"KAMERA", {"ID", "KAMERA"}},
        {"ZEITEN", {"ID", "ZEIT"}},
        {"ZTREE", {"ID", "NAME", "PARENDID"}},
        {"TREE", {"ID", "NAME", "PARENDID"}},
        {"WOERTER", {"ID", "NAME", "CRC1", "CRC2", "CRC3", "CRC4", "CRC5", "CRC6"}},
        {"SCHLUESSEL", {"ID", "WORTID", "KEYRUBRIKID"}},
        {"BILDSCHLUESSEL", {"ID", "BILDID", "SCHLUESSELID"}},
        {"KOMMENTARE", {"ID", "TEXT"}},
        {"FAVORIT", {"ID", "BILDID"}},
        {"TEXTUR", [] {
             QStringList c{"ID"};
             // Two digits, padded with zero: i = 1 gives TEX01 and i = 32 gives TEX32, so with ID
             // the table is expected to have 33 columns.
             for (int i = 1; i <= 32; ++i) c << QStringLiteral("TEX%1").arg(i, 2, 10, QLatin1Char('0'));
             return c;
         }()},
        {"VISPRO", {"ID", "NAME", "PROGRAMM"}},
        {"SPERREN", {"ID"}},
        {"AENDERUNGEN", {"BEREICH", "TA", "ANZAHL"}},
    };
    // Written out by hand rather than taken from ArchiveGenerators(), so a generator lost from
    // that list and from the schema together is still noticed here.
    const QStringList generators{"GEN_BILDER", "GEN_IMAGES", "GEN_BILDINFO", "GEN_AUTOR", "GEN_HERSTELLER",
                                 "GEN_KAMERA", "GEN_TIME", "GEN_ZTREE", "GEN_TREE", "GEN_WOERTER",
                                 "GEN_SCHLUESSEL", "GEN_KOMMENTARE", "GEN_TEXTUR", "GEN_VISPRO"};

    Transaction tr(Db());
    ReadScope rs(tr);
    // COALESCE counts a NULL system flag as 0, so that user tables without a flag are not lost.
    // The filter keeps the engine's own RDB$ and MON$ tables out of the count.
    const QSet<QString> tables = Names(
        tr, "SELECT RDB$RELATION_NAME AS N FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // Equal counts, together with the contains check for each key below, make the two sets the
    // same. A table added to the schema therefore needs an entry in the map above.
    EXPECT_EQ(tables.size(), columns.size()) << "no other tables";
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        // Stops at the first missing table, which would otherwise report each of its columns as
        // missing too.
        ASSERT_TRUE(tables.contains(it.key())) << it.key().toStdString();
        Query q(tr, "SELECT RDB$FIELD_NAME AS N FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?");
        q.Bind(1, it.key()).Execute();
        QSet<QString> have;
        while (q.Next()) have.insert(q.Text("N"));
        for (const QString& c : it.value()) EXPECT_TRUE(have.contains(c)) << (it.key() + "." + c).toStdString();
        // Makes the column check exact in both directions: an additional column fails here
        // although all the expected ones were found.
        EXPECT_EQ(have.size(), it.value().size()) << it.key().toStdString();
    }
    const QSet<QString> gens = Names(
        tr, "SELECT RDB$GENERATOR_NAME AS N FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // Generators are checked for presence only; further ones in the archive do not fail the test.
    for (const QString& g : generators) EXPECT_TRUE(gens.contains(g)) << g.toStdString();
    for (const QString& g : orv::ArchiveGenerators()) EXPECT_TRUE(gens.contains(g)) << g.toStdString();
}

TEST_P(SchemaTest, DialectCharacterSetLengthsAndIndexes) {
    Transaction tr(Db());
    ReadScope rs(tr);
    // Both tables hold exactly one row, so the join without a condition gives one row carrying
    // both values.
    Query db(tr, "SELECT MON$SQL_DIALECT AS D, RDB$CHARACTER_SET_NAME AS CS FROM MON$DATABASE, RDB$DATABASE");
    db.Execute();
    ASSERT_TRUE(db.Next());
    // The dialect changes how SQL is read; in dialect 1, for instance, a DATE also carries a time
    // of day.
    EXPECT_EQ(db.Int("D"), 1);
    EXPECT_EQ(db.Text("CS").trimmed(), "UTF8");

    // Minimum text lengths the program stores.
    const struct {
        const char *table, *column;
        int minChars;
    } lengths[] = {{"IMAGES", "PFAD", 254}, {"ZTREE", "NAME", 10}, {"BILDINFO", "TITEL", 254},
                   {"TREE", "NAME", 254},   {"WOERTER", "NAME", 254}, {"AUTOR", "AUTHOR", 254}};
    for (const auto& l : lengths) {
        // A column's length is stored with its domain in RDB$FIELDS, which the column names in
        // RDB$FIELD_SOURCE. RDB$CHARACTER_LENGTH counts characters, where RDB$FIELD_LENGTH counts
        // bytes: 254 characters of UTF8 take up to 1016 bytes.
        Query q(tr, "SELECT F.RDB$CHARACTER_LENGTH AS L FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F "
                    "ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = ? AND R.RDB$FIELD_NAME = ?");
        q.Bind(1, l.table).Bind(2, l.column).Execute();
        ASSERT_TRUE(q.Next()) << l.table << "." << l.column;
        // A lower bound, so wider columns pass.
        EXPECT_GE(q.Int("L"), l.minChars) << l.table << "." << l.column;
    }

    // Columns the queries look up by carry an index (first segment).
    const char* indexed[][2] = {
        {"BILDER", "RUBRIKID"},        {"BILDER", "JAHRID"},       {"BILDER", "MONATID"},
        {"BILDER", "TAGID"},           {"BILDSCHLUESSEL", "BILDID"}, {"BILDSCHLUESSEL", "SCHLUESSELID"},
        {"ZTREE", "NAME"},             {"WOERTER", "NAME"},        {"WOERTER", "CRC1"},
        {"WOERTER", "CRC6"},           {"AUTOR", "AUTHOR"},        {"HERSTELLER", "HERSTELLER"},
        {"KAMERA", "KAMERA"},          {"FAVORIT", "BILDID"},      {"BILDER", "ID"},
        {"BILDER", "BILDINFOID"},
    };
    for (const auto& ix : indexed) {
        // Only position 0 counts, because a compound index serves a lookup by one column alone
        // only if that column leads it. Indexes the engine makes for keys are counted as well.
        Query q(tr, "SELECT COUNT(*) AS N FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S "
                    "ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE I.RDB$RELATION_NAME = ? "
                    "AND S.RDB$FIELD_NAME = ? AND S.RDB$FIELD_POSITION = 0");
        q.Bind(1, ix[0]).Bind(2, ix[1]).Execute();
        ASSERT_TRUE(q.Next());
        EXPECT_GE(q.Int("N"), 1) << ix[0] << "." << ix[1];
    }
}

// An archive made before the content hash existed gets its column and index
// when it is opened, once; what it holds stays.
TEST_P(SchemaTest, ContentHashColumnIsAddedToAnOlderArchive) {
    // Each call opens a transaction of its own and ends it on return, so it reads the state after
    // the last committed step and holds nothing open while the schema is changed.
    auto count = [&](const QString& sql) {
        Transaction tr(Db());
        ReadScope rs(tr);
        return Names(tr, sql).size();
    };
    const QString column = "SELECT RDB$FIELD_NAME AS N FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'IMAGES' "
                           "AND RDB$FIELD_NAME = 'INHALT'";
    const QString index = "SELECT RDB$INDEX_NAME AS N FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_IMAGES_INHALT'";
    EXPECT_FALSE(orv::UpdateContentHashColumn(Db())) << "a new archive has it already";
    {
        Transaction tr(Db());
        // The index goes before the column, since Firebird refuses to drop a column an index still
        // uses. The row is inserted last, while INHALT is missing, as in an archive that was
        // filled before the column existed.
        for (const char* sql : {"DROP INDEX IX_IMAGES_INHALT", "ALTER TABLE IMAGES DROP INHALT",
                                "INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (NULL, 1, '/bilder/a.jpg')"}) {
            // Commits each statement separately, because Firebird carries out schema changes at
            // commit and the next statement builds on them.
            orv::fb::WriteScope ws(tr);
            orv::fb::ExecuteSql(tr, sql);
            ws.Commit();
        }
    }
    ASSERT_EQ(count(column), 0);
    // The result tells whether anything had to be changed: true here, false for the complete
    // archive before and for the repeated call below.
    EXPECT_TRUE(orv::UpdateContentHashColumn(Db()));
    EXPECT_EQ(count(column), 1);
    EXPECT_EQ(count(index), 1);
    // The old row survives with a NULL hash: the update adds the column but computes no value for
    // existing pictures.
    EXPECT_EQ(count("SELECT PFAD AS N FROM IMAGES WHERE INHALT IS NULL"), 1);
    EXPECT_FALSE(orv::UpdateContentHashColumn(Db()));
}

// An archive made before the index joining pictures to their titles gets it
// when it is opened; one that has it is left as it is.
TEST_P(SchemaTest, TitleJoinIndexIsAddedToAnOlderArchive) {
    // Gives 0 or 1, as index names are unique within a database.
    auto indexes = [&] {
        Transaction tr(Db());
        ReadScope rs(tr);
        return Names(tr, "SELECT RDB$INDEX_NAME AS N FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'BILDER' "
                         "AND RDB$INDEX_NAME = 'IX_BILDER_BILDINFOID'")
            .size();
    };
    {
        Transaction tr(Db());
        orv::fb::WriteScope ws(tr);
        orv::fb::ExecuteSql(tr, "DROP INDEX IX_BILDER_BILDINFOID");
        ws.Commit();
    }
    ASSERT_EQ(indexes(), 0);
    // The first pass has to create the index, the second has to find it and leave it; creating it
    // again under the same name would be an error in Firebird.
    for (int i = 0; i < 2; ++i) {
        orv::UpdateArchiveSchema(Db());
        EXPECT_EQ(indexes(), 1) << "opening " << i + 1;
    }
}

// An archive of the earliest kind, lacking every part that later versions
// added (the lock table, the unique keys, the title index, the change rows
// and their triggers, the content hash), is brought up to date by a single
// opening: afterwards its catalog is that of a new archive, and what it held
// stays.
TEST_P(SchemaTest, OneOpeningBringsTheEarliestArchiveUpToDate) {
    // Taken before anything is dropped, this catalog is the expected result, so no list of names
    // has to be kept here for the comparison.
    const orv::ArchiveCatalog fresh = orv::ReadArchiveCatalog(Db());
    ASSERT_TRUE(fresh.ContentHash);
    {
        Transaction tr(Db());
        // One transaction each: a table goes only after its triggers are gone.
        for (const char* sql :
             {"DROP TRIGGER BILDER_AEND", "DROP TRIGGER BILDINFO_AEND", "DROP TRIGGER ZEITEN_AEND",
              "DROP TRIGGER AUTOR_AEND", "DROP TRIGGER TEXTUR_AEND", "DROP TABLE AENDERUNGEN", "DROP TABLE SPERREN",
              "DROP INDEX UX_ZTREE", "DROP INDEX UX_AUTOR", "DROP INDEX UX_HERSTELLER", "DROP INDEX UX_KAMERA",
              "DROP INDEX IX_BILDER_BILDINFOID", "DROP INDEX IX_IMAGES_INHALT", "ALTER TABLE IMAGES DROP INHALT",
              "INSERT INTO AUTOR (AUTHOR) VALUES ('Bleibt')"}) {
            orv::fb::WriteScope ws(tr);
            orv::fb::ExecuteSql(tr, sql);
            ws.Commit();
        }
    }
    // Proves that the drops took effect; otherwise the comparison at the end would hold without
    // any update having run.
    const orv::ArchiveCatalog old = orv::ReadArchiveCatalog(Db());
    ASSERT_FALSE(old.ContentHash);
    ASSERT_FALSE(old.Tables.contains("SPERREN"));
    // The five triggers dropped above are the whole difference: neither table took a further one
    // with it.
    ASSERT_EQ(old.Triggers.size() + 5, fresh.Triggers.size());

    // Goes through the data module's own opening instead of calling the update directly. The
    // transaction above has ended with its block, so none is open on the connection when it
    // closes.
    orv::Modules().Haupt->Close();
    orv::Modules().Haupt->Open();
    const orv::ArchiveCatalog opened = orv::ReadArchiveCatalog(Db());
    // Sorted, for a readable difference; the engine names a new table's
    // primary key index itself (RDB$PRIMARYn), anew for a table made again.
    const auto named = [](const QSet<QString>& names) {
        QStringList l;
        for (const QString& n : names)
            if (!n.startsWith("RDB$")) l << n;
        l.sort();
        return l.join(' ').toStdString();
    };
    // Names are compared, not definitions: an index made again under its old name but on another
    // column would not show here.
    EXPECT_EQ(named(opened.Tables), named(fresh.Tables));
    EXPECT_EQ(named(opened.Indexes), named(fresh.Indexes));
    EXPECT_EQ(named(opened.Triggers), named(fresh.Triggers));
    EXPECT_TRUE(opened.ContentHash);
    Transaction tr(Db());
    ReadScope rs(tr);
    EXPECT_TRUE(Names(tr, "SELECT AUTHOR AS N FROM AUTOR").contains("Bleibt"));
}

// Instantiates the suite for the archive parameters; without it none of the TEST_P cases above
// would run.
ORV_ARCHIVE_TEST_SUITE(SchemaTest);
