// The Firebird layer against real archives (embedded and server).
#include "db/datamodules.h"
#include "db/firebird/fbdatabase.h"
#include "dbtestsupport.h"

#include <QRandomGenerator>

using orv::fb::DbError;
using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;
using orv::fb::WriteScope;

namespace {

// Each test gets an open archive through Db() and expects its tables to be empty and its ids to
// start at 1.
class LayerTest : public orvtest::ArchiveTest {};

// Inserts one row without naming ID and returns the generator's value read
// right after it, in the same transaction.
long long InsertAndReadGenerator(Transaction& tr, const QString& table, const QString& generator) {
    // A table name cannot be a statement parameter, so it is put into the text.
    Query ins(tr, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table));
    ins.Execute();
    return orv::fb::GenId(tr, generator);
}

} // namespace

TEST_P(LayerTest, NewRowIdEqualsGeneratorReadAndIdsAreConsecutive) {
    // Both names are listed because one does not always follow from the other: ZEITEN uses
    // GEN_TIME.
    const struct {
        const char *table, *generator;
    } cases[] = {
        {"BILDER", "GEN_BILDER"},     {"IMAGES", "GEN_IMAGES"},         {"BILDINFO", "GEN_BILDINFO"},
        {"AUTOR", "GEN_AUTOR"},       {"HERSTELLER", "GEN_HERSTELLER"}, {"KAMERA", "GEN_KAMERA"},
        {"ZEITEN", "GEN_TIME"},       {"ZTREE", "GEN_ZTREE"},           {"TREE", "GEN_TREE"},
        {"WOERTER", "GEN_WOERTER"},   {"SCHLUESSEL", "GEN_SCHLUESSEL"}, {"KOMMENTARE", "GEN_KOMMENTARE"},
        {"TEXTUR", "GEN_TEXTUR"},     {"VISPRO", "GEN_VISPRO"},         {"BILDSCHLUESSEL", "GEN_BILDSCHLUESSEL"},
        {"FAVORIT", "GEN_FAVORIT"},
    };
    Transaction tr(Db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // One write scope for each table, so the rows of every case are committed on their own.
        WriteScope ws(tr);
        Query ins(tr, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QLatin1String(c.table)));
        ins.Execute();
        // Runs the same prepared statement again for the second row.
        ins.Execute();
        Query ids(tr, QStringLiteral("SELECT ID FROM %1 ORDER BY ID").arg(QLatin1String(c.table)));
        ids.Execute();
        ASSERT_TRUE(ids.Next());
        const int first = ids.Int("ID");
        ASSERT_TRUE(ids.Next());
        EXPECT_EQ(ids.Int("ID"), first + 1) << "consecutive ids";
        EXPECT_FALSE(ids.Next());
        // GenId reads the generator without advancing it, so after two rows it must equal the
        // second id. A generator that moved twice for a row would fail here or in the check for
        // consecutive ids.
        EXPECT_EQ(orv::fb::GenId(tr, QLatin1String(c.generator)), first + 1);
        ws.Commit();
    }
    // A third row in a later transaction continues the numbering.
    WriteScope ws(tr);
    // TREE already holds the committed rows 1 and 2 from the loop.
    EXPECT_EQ(InsertAndReadGenerator(tr, "TREE", "GEN_TREE"), 3);
    ws.Commit();
}

// Sends each text as a parameter into a VARCHAR and a text blob, reads both back, and then
// searches for it by name.
TEST_P(LayerTest, BoundTextsRoundTripExactlyAndMatchOnlyThemselves) {
    const QString texts[] = {
        QStringLiteral("O'Brien sagt \"Hallo\""),
        QStringLiteral("100% sicher"),
        QStringLiteral("a_b"),
        QStringLiteral("%"),
        QStringLiteral("_"),
        QStringLiteral("Größe Übermaß Äpfel ÖL ß"),
        QStringLiteral("Ω ≈ € 漢字 😀"),
        QStringLiteral("Zeile 1\r\nZeile 2\tTab \\ Backslash; DROP TABLE TREE; --"),
        QStringLiteral("  führende und folgende Blanks  "),
        QString(),
    };
    Transaction tr(Db());
    {
        WriteScope ws(tr);
        Query ins(tr, QStringLiteral("INSERT INTO TREE (NAME, PARENDID) VALUES (?, 0)"));
        Query com(tr, QStringLiteral("INSERT INTO KOMMENTARE (TEXT) VALUES (?)"));
        // Every text goes into both tables in the same order. Both therefore give it the same id,
        // and the join below relies on that.
        for (const QString& t : texts) {
            ins.Bind(1, t).Execute();
            com.Bind(1, t).Execute();
        }
        // Lookalikes that a wildcard or a lost character would wrongly match.
        ins.Bind(1, QStringLiteral("100x sicher")).Execute();
        ins.Bind(1, QStringLiteral("axb")).Execute();
        // Equal to the text with umlauts only if the special letters had been spelled out on the
        // way.
        ins.Bind(1, QStringLiteral("Grosse Uebermass Aepfel OEL ss")).Execute();
        ws.Commit();
    }
    ReadScope rs(tr);
    // Rows were numbered from 1 in the order of the array, so counting along gives each text's id.
    int id = 0;
    for (const QString& t : texts) {
        ++id;
        SCOPED_TRACE(t.toStdString());
        Query byId(tr, QStringLiteral("SELECT T.NAME, K.TEXT FROM TREE T JOIN KOMMENTARE K ON K.ID = T.ID "
                                      "WHERE T.ID = ?"));
        byId.Bind(1, id).Execute();
        ASSERT_TRUE(byId.Next());
        EXPECT_EQ(byId.Text("NAME"), t) << "VARCHAR";
        EXPECT_EQ(byId.Text("TEXT"), t) << "text blob";

        Query byName(tr, QStringLiteral("SELECT ID FROM TREE WHERE NAME = ?"));
        byName.Bind(1, t).Execute();
        // For the empty QString this also proves that an empty text was stored and not NULL, since
        // NAME = ? matches no NULL.
        ASSERT_TRUE(byName.Next());
        EXPECT_EQ(byName.Int("ID"), id);
        EXPECT_FALSE(byName.Next()) << "only the row itself matches";
    }
}

TEST_P(LayerTest, BlobsOfAnySizeRoundTrip) {
    // Empty, one byte, around one segment, and a 20 MB picture.
    const int sizes[] = {0, 1, 65535, 65536, 65537, 20 * 1024 * 1024};
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator rng(4711);
    Transaction tr(Db());
    for (int size : sizes) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(rng.generate() & 0xFF);
        {
            WriteScope ws(tr);
            Query ins(tr, QStringLiteral("INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (?, 0, ?)"));
            ins.BindBytes(1, bytes).Bind(2, QStringLiteral("x.jpg")).Execute();
            // The read scope below uses the same transaction object, so the write has to be
            // finished first.
            ws.Commit();
        }
        ReadScope rs(tr);
        // GEN_ID with step 0 returns the current value without changing it, which is the id of the
        // row just inserted.
        Query q(tr, QStringLiteral("SELECT BILD, ART FROM IMAGES WHERE ID = GEN_ID(GEN_IMAGES, 0)"));
        q.Execute();
        ASSERT_TRUE(q.Next());
        const QByteArray back = q.Bytes("BILD");
        EXPECT_EQ(back.size(), bytes.size());
        // Compared as a bool so that a failure does not print 20 MB.
        EXPECT_TRUE(back == bytes) << "content differs";
    }
}

TEST_P(LayerTest, NumbersNullsAndColumnNames) {
    Transaction tr(Db());
    WriteScope ws(tr);
    Query ins(tr, QStringLiteral("INSERT INTO BILDINFO (BREITE, HOEHE, ABSTAND, TITEL, AUTHORID) VALUES (?, ?, ?, ?, ?)"));
    // The smallest int is written as a subtraction because 2147483648 alone does not fit an int.
    ins.Bind(1, 65535).Bind(2, -2147483647 - 1).Bind(3, 1.0 / 3.0).BindNull(4).BindNull(5).Execute();
    EXPECT_EQ(ins.RowsAffected(), 1);
    // Numbers bound as text are converted by the server.
    ins.Bind(1, QStringLiteral("17")).Bind(2, 2147483647).Bind(3, -0.5).Bind(4, QStringLiteral("t")).Bind(5, 3);
    // All five parameters were bound anew, so the two NULLs of the first run must not linger.
    ins.Execute();

    Query q(tr, QStringLiteral("SELECT ID, BREITE, HOEHE, ABSTAND, TITEL, AUTHORID FROM BILDINFO ORDER BY ID"));
    q.Execute();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Int("breite"), 65535) << "names are case-insensitive";
    // A column may also be named with its table in front.
    EXPECT_EQ(q.Int("BILDINFO.HOEHE"), -2147483647 - 1);
    EXPECT_DOUBLE_EQ(q.Double("ABSTAND"), 1.0 / 3.0);
    EXPECT_TRUE(q.IsNull("TITEL"));
    // A NULL text reads as empty, so only IsNull tells the two apart.
    EXPECT_EQ(q.Text("TITEL"), QString());
    EXPECT_TRUE(q.IsNull("AUTHORID"));
    EXPECT_EQ(q.Int("AUTHORID"), 0) << "NULL reads as 0";
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Int("BREITE"), 17);
    EXPECT_EQ(q.Int("HOEHE"), 2147483647);
    EXPECT_EQ(q.Text("TITEL"), "t");
    EXPECT_FALSE(q.Next());
    EXPECT_THROW(q.Int("BREITE"), DbError) << "no current row after the end";
    EXPECT_THROW(q.Int("NOCHNIE"), DbError);

    // Firebird names an aggregate column without an alias after its function, and the values are
    // read by these names.
    Query agg(tr, QStringLiteral("SELECT COUNT(ID), MIN(BREITE), MAX(HOEHE) FROM BILDINFO"));
    agg.Execute();
    ASSERT_TRUE(agg.Next());
    EXPECT_EQ(agg.Int("COUNT"), 2);
    EXPECT_EQ(agg.Int("MIN"), 17);
    EXPECT_EQ(agg.Int("MAX"), 2147483647);
}

TEST_P(LayerTest, BindingMistakesAndServerErrorsThrowWithTheirText) {
    Transaction tr(Db());
    ReadScope rs(tr);
    Query q(tr, QStringLiteral("SELECT ID FROM TREE WHERE ID = ? AND NAME = ?"));
    EXPECT_EQ(q.ParamCount(), 2);
    // Parameters count from 1, so with two of them both 3 and 0 are out of range.
    EXPECT_THROW(q.Bind(3, 1), DbError);
    EXPECT_THROW(q.Bind(0, 1), DbError);
    q.Bind(1, 1);
    // An unbound parameter has to stop the call; it is not sent as NULL.
    EXPECT_THROW(q.Execute(), DbError) << "parameter 2 unbound";

    try {
        // The statement is prepared in the constructor, so the unknown table is reported before
        // any Execute.
        Query bad(tr, QStringLiteral("SELECT * FROM GIBTESNICHT"));
        FAIL() << "prepared a statement on a missing table";
    } catch (const DbError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains("Table unknown")) << e.what();
        EXPECT_TRUE(text.contains("GIBTESNICHT")) << e.what();
        // The server reports several lines, and the layer joins them into one.
        EXPECT_FALSE(text.contains('\n'));
        EXPECT_NE(e.GdsCode(), 0);
    }
    // A generator name cannot be bound as a parameter, so anything but a plain name has to be
    // refused.
    EXPECT_THROW(orv::fb::GenId(tr, "GEN_TREE, 1) FROM RDB$DATABASE --"), DbError) << "names only";
}

TEST_P(LayerTest, TransactionsOnOneConnectionAreSeparate) {
    Transaction writer(Db());
    Transaction reader(Db());
    // Opens a new read scope for each call, so it sees what is committed at that moment. A query
    // without a row would give -1, which no check expects.
    auto count = [&] {
        ReadScope rs(reader);
        Query q(reader, QStringLiteral("SELECT COUNT(ID) FROM TREE"));
        q.Execute();
        return q.Next() ? q.Int("COUNT") : -1;
    };
    {
        WriteScope ws(writer);
        Query(writer, QStringLiteral("INSERT INTO TREE (NAME) VALUES ('a')")).Execute();
        EXPECT_EQ(count(), 0) << "uncommitted row is not visible to another transaction";
        // Leaving without Commit rolls back.
    }
    // The scope ended without Commit, and the rollback also ended the transaction.
    EXPECT_FALSE(writer.Active());
    EXPECT_EQ(count(), 0);
    {
        WriteScope ws(writer);
        Query(writer, QStringLiteral("INSERT INTO TREE (NAME) VALUES ('b')")).Execute();
        ws.Commit();
    }
    EXPECT_EQ(count(), 1);

    // Started by hand, without a scope, so that it is still open when the connection closes.
    writer.Start();
    EXPECT_THROW(writer.Start(), DbError);
    Query(writer, QStringLiteral("INSERT INTO TREE (NAME) VALUES ('c')")).Execute();
    // Closing the connection rolls the open transaction back.
    Db().Close();
    EXPECT_FALSE(writer.Active());
    orv::Modules().Haupt->Open();
    // Only "b" was committed. The reader object works again after the reopening, without being
    // created anew.
    EXPECT_EQ(count(), 1);
}

TEST_P(LayerTest, StatementsOnAClosedConnectionFailCleanly) {
    Transaction tr(Db());
    tr.Start();
    // Held by pointer so that the statement can be destroyed at a chosen moment, after the
    // connection is closed.
    auto q = std::make_unique<Query>(tr, QStringLiteral("SELECT ID FROM TREE"));
    Db().Close();
    EXPECT_THROW(q->Execute(), DbError);
    q.reset(); // the statement of a closed attachment is released without harm
    EXPECT_THROW(tr.Start(), DbError);
    // Preparing fails too, not just running a statement.
    EXPECT_THROW(Query(tr, QStringLiteral("SELECT ID FROM TREE")), DbError);
    // Reopened, a statement prepared before the close stays unusable.
    orv::Modules().Haupt->Open();
    // The same transaction object can be started again once the connection is back.
    tr.Start();
    Query fresh(tr, QStringLiteral("SELECT ID FROM TREE"));
    fresh.Execute();
    EXPECT_FALSE(fresh.Next());
    tr.Commit();
}

ORV_ARCHIVE_TEST_SUITE(LayerTest);

// Needs no archive, since only the text of the connection is judged.
TEST(ConnectionString, ServerOrEmbedded) {
    const struct {
        const char* text;
        bool server;
    } cases[] = {
        {"/home/a/archive.fdb", false},
        {"archive.fdb", false},
        {"./a:b.fdb", false},
        {"/data/x:y/archive.fdb", false},
        {"localhost:/data/archive.fdb", true},
        {"127.0.0.1/3051:/data/archive.fdb", true},
        {"server:archive", true},
        {"inet://host:3050//data/a.fdb", true},
        {"", false},
    };
    // A colon alone does not make a server: in "./a:b.fdb" it belongs to a path that starts as a
    // local one, while in "server:archive" a host name stands before it. An empty text counts as
    // embedded.
    for (const auto& c : cases) EXPECT_EQ(orv::fb::IsServerConnection(c.text), c.server) << c.text;
}
