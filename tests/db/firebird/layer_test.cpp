// The Firebird layer against real archives (embedded and server).
#include "db/datamodules.h"
#include "db/firebird/fbdatabase.h"
#include "db/firebird/fbclient.h"
#include "db/schema/archiveschema.h"
#include "dbtestsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

using orv::fb::DbError;
using orv::fb::Query;
using orv::fb::ReadScope;
using orv::fb::Transaction;
using orv::fb::WriteScope;

namespace {

// Adds nothing to the archive fixture. The subclass gives these tests a suite name of their own,
// which the macro near the end of the file instantiates.
class LayerTest : public orvtest::ArchiveTest {};

} // namespace

// Every table numbers new rows from its generator; the insert itself gives
// the ID back, also one bound explicitly (a restore), and a statement that
// returns no ID is refused before it inserts anything.
TEST_P(LayerTest, InsertGivesTheNewRowsIdAndIdsAreConsecutive) {
    // Table names cannot be bound as parameters, so they are put into the SQL text. DEFAULT VALUES
    // names no column, which lets one statement text fit tables with quite different columns.
    const char* tables[] = {"BILDER",  "IMAGES",     "BILDINFO",   "AUTOR",  "HERSTELLER", "KAMERA",
                            "ZEITEN",  "ZTREE",      "TREE",       "TEXTUR", "VISPRO",     "FAVORIT",
                            "WOERTER", "SCHLUESSEL", "KOMMENTARE", "BILDSCHLUESSEL"};
    Transaction tr(Db());
    for (const char* table : tables) {
        SCOPED_TRACE(table);
        WriteScope ws(tr);
        Query ins(tr, QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING ID").arg(QLatin1String(table)));
        // The first ID is taken as it comes and the second is compared with it. The ordered select
        // then proves that the returned numbers are the ones stored and that the table holds just
        // these two rows.
        const int first = ins.ExecuteReturningId();
        EXPECT_EQ(ins.ExecuteReturningId(), first + 1) << "consecutive ids";
        Query ids(tr, QStringLiteral("SELECT ID FROM %1 ORDER BY ID").arg(QLatin1String(table)));
        ids.Execute();
        ASSERT_TRUE(ids.Next());
        EXPECT_EQ(ids.Int("ID"), first);
        ASSERT_TRUE(ids.Next());
        EXPECT_EQ(ids.Int("ID"), first + 1);
        EXPECT_FALSE(ids.Next());
        ws.Commit();
    }
    // The loop committed TREE with the IDs 1 and 2, so the next generated ID is 3. This scope is
    // left without Commit, so the rows added below do not stay.
    WriteScope ws(tr);
    // A third row in a later transaction continues the numbering.
    Query tree(tr, QStringLiteral("INSERT INTO TREE (NAME, PARENDID) VALUES (?, 0) RETURNING ID"));
    EXPECT_EQ(tree.Bind(1, "dritte").ExecuteReturningId(), 3);
    Query bound(tr, QStringLiteral("INSERT INTO TREE (ID, NAME, PARENDID) VALUES (?, 'gesetzt', 0) RETURNING ID"));
    EXPECT_EQ(bound.Bind(1, 40).ExecuteReturningId(), 40);

    // One statement has no RETURNING, the other returns a column called ID but inserts nothing.
    // Both must be refused by ExecuteReturningId.
    Query plain(tr, QStringLiteral("INSERT INTO TREE (NAME, PARENDID) VALUES ('ohne', 0)"));
    EXPECT_THROW(plain.ExecuteReturningId(), DbError);
    Query select(tr, QStringLiteral("SELECT ID FROM TREE"));
    EXPECT_THROW(select.ExecuteReturningId(), DbError);
    // Counted in the same transaction, so the uncommitted rows are seen: two from the loop,
    // "dritte" and the one with ID 40 make 4. Had the insert without RETURNING run before the
    // exception, it would be 5.
    Query count(tr, QStringLiteral("SELECT COUNT(*) FROM TREE"));
    count.Execute();
    ASSERT_TRUE(count.Next());
    EXPECT_EQ(count.Int("COUNT"), 4) << "the refused insert stored nothing";
}

// Sends each text as a parameter into a VARCHAR and a text blob, then looks it up by ID and by its
// own value. Quotes, wildcards, line breaks and SQL fragments must come back as plain text.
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
        // Both inserts run once per text in the same order on fresh tables, so a text gets the
        // same ID in TREE and KOMMENTARE. The join below depends on that; the lookalikes go into
        // TREE after the ten texts and do not shift the numbers.
        Query ins(tr, QStringLiteral("INSERT INTO TREE (NAME, PARENDID) VALUES (?, 0)"));
        Query com(tr, QStringLiteral("INSERT INTO KOMMENTARE (TEXT) VALUES (?)"));
        for (const QString& t : texts) {
            ins.Bind(1, t).Execute();
            com.Bind(1, t).Execute();
        }
        // Lookalikes that a wildcard or a lost character would wrongly match.
        ins.Bind(1, QStringLiteral("100x sicher")).Execute();
        ins.Bind(1, QStringLiteral("axb")).Execute();
        ins.Bind(1, QStringLiteral("Grosse Uebermass Aepfel OEL ss")).Execute();
        ws.Commit();
    }
    ReadScope rs(tr);
    // Counts along with the array: the generators start at 1, so texts[0] is row 1 and the null
    // QString at the end is row 10.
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
        // For the null QString this also shows that it was stored as an empty text and not as
        // NULL, because in SQL a comparison with NULL finds no row. The comparison by ID above
        // could not tell the two apart.
        byName.Bind(1, t).Execute();
        ASSERT_TRUE(byName.Next());
        EXPECT_EQ(byName.Int("ID"), id);
        EXPECT_FALSE(byName.Next()) << "only the row itself matches";
    }
}

// Writes and commits each blob in one transaction and reads it back in a later one, so the bytes
// compared come from the stored row.
TEST_P(LayerTest, BlobsOfAnySizeRoundTrip) {
    // Empty, one byte, around one segment, and a 20 MB picture.
    const int sizes[] = {0, 1, 65535, 65536, 65537, 20 * 1024 * 1024};
    // The fixed seed makes a run repeatable. Random bytes include zeros and values above 127,
    // which would show a text conversion or a stop at the first zero byte.
    QRandomGenerator rng(4711);
    Transaction tr(Db());
    for (int size : sizes) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(rng.generate() & 0xFF);
        int id = 0;
        {
            WriteScope ws(tr);
            Query ins(tr, QStringLiteral("INSERT INTO IMAGES (BILD, ART, PFAD) VALUES (?, 0, ?) RETURNING ID"));
            id = ins.BindBytes(1, bytes).Bind(2, QStringLiteral("x.jpg")).ExecuteReturningId();
            ws.Commit();
        }
        ReadScope rs(tr);
        Query q(tr, QStringLiteral("SELECT BILD, ART FROM IMAGES WHERE ID = ?"));
        q.Bind(1, id).Execute();
        ASSERT_TRUE(q.Next());
        const QByteArray back = q.Bytes("BILD");
        EXPECT_EQ(back.size(), bytes.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both arrays on a failure, up
        // to 20 MB each.
        EXPECT_TRUE(back == bytes) << "content differs";
    }
}

TEST_P(LayerTest, NumbersNullsAndColumnNames) {
    Transaction tr(Db());
    WriteScope ws(tr);
    Query ins(tr, QStringLiteral("INSERT INTO BILDINFO (BREITE, HOEHE, ABSTAND, TITEL, AUTHORID) VALUES (?, ?, ?, ?, ?)"));
    // The lowest int is written as a difference, since 2147483648 is no int literal and its
    // negation would have a wider type. One third has no exact binary form, so a loss of precision
    // on the way would show.
    ins.Bind(1, 65535).Bind(2, -2147483647 - 1).Bind(3, 1.0 / 3.0).BindNull(4).BindNull(5).Execute();
    EXPECT_EQ(ins.RowsAffected(), 1);
    // Numbers bound as text are converted by the server.
    ins.Bind(1, QStringLiteral("17")).Bind(2, 2147483647).Bind(3, -0.5).Bind(4, QStringLiteral("t")).Bind(5, 3);
    ins.Execute();

    Query q(tr, QStringLiteral("SELECT ID, BREITE, HOEHE, ABSTAND, TITEL, AUTHORID FROM BILDINFO ORDER BY ID"));
    q.Execute();
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Int("breite"), 65535) << "names are case-insensitive";
    // A column may also be named with its table in front.
    EXPECT_EQ(q.Int("BILDINFO.HOEHE"), -2147483647 - 1);
    EXPECT_DOUBLE_EQ(q.Double("ABSTAND"), 1.0 / 3.0);
    EXPECT_TRUE(q.IsNull("TITEL"));
    // NULL reads as an empty text and, further down, as 0. A caller for whom the difference
    // matters has to ask IsNull.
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

    // Without an alias Firebird names an aggregate column after its function, so the results are
    // read as COUNT, MIN and MAX. The two rows hold the widths 65535 and 17, hence the minimum 17.
    Query agg(tr, QStringLiteral("SELECT COUNT(ID), MIN(BREITE), MAX(HOEHE) FROM BILDINFO"));
    agg.Execute();
    ASSERT_TRUE(agg.Next());
    EXPECT_EQ(agg.Int("COUNT"), 2);
    EXPECT_EQ(agg.Int("MIN"), 17);
    EXPECT_EQ(agg.Int("MAX"), 2147483647);
}

// Parameters are numbered from 1 to ParamCount. With two of them, 0 and 3 are refused when
// binding, and a parameter left unbound is refused when executing.
TEST_P(LayerTest, BindingMistakesAndServerErrorsThrowWithTheirText) {
    Transaction tr(Db());
    ReadScope rs(tr);
    Query q(tr, QStringLiteral("SELECT ID FROM TREE WHERE ID = ? AND NAME = ?"));
    EXPECT_EQ(q.ParamCount(), 2);
    EXPECT_THROW(q.Bind(3, 1), DbError);
    EXPECT_THROW(q.Bind(0, 1), DbError);
    q.Bind(1, 1);
    EXPECT_THROW(q.Execute(), DbError) << "parameter 2 unbound";

    try {
        // The constructor already prepares the statement, so the missing table is reported here
        // and not first by Execute. FAIL is reached only if no exception came.
        Query bad(tr, QStringLiteral("SELECT * FROM GIBTESNICHT"));
        FAIL() << "prepared a statement on a missing table";
    } catch (const DbError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains("Table unknown")) << e.what();
        EXPECT_TRUE(text.contains("GIBTESNICHT")) << e.what();
        // The message has to be a single line although it carries the server's error text; the
        // numeric code stays available through GdsCode.
        EXPECT_FALSE(text.contains('\n'));
        EXPECT_NE(e.GdsCode(), 0);
    }
}

// A text longer than its column is refused before the server sees it, with a
// message giving both lengths in characters (ZTREE.NAME holds 40); a text
// that fits in characters but not in bytes is stored whole.
TEST_P(LayerTest, TextsLongerThanTheirColumnAreRefusedWithAClearMessage) {
    // The limit counts characters, neither bytes nor QString units: 40 emoji are 80 UTF-16 units
    // and 160 UTF-8 bytes and still fit, while 41 plain letters do not. For a very long text the
    // message quotes only the beginning.
    const struct {
        QString text;
        QString refusal; // empty: stored
    } cases[] = {
        {QString(40, QChar(u'a')), {}},
        {QString(40, QChar(u'\u00E4')), {}},
        {QString::fromUtf8("\xF0\x9F\x98\x80").repeated(40), {}},
        {QString(41, QChar(u'a')), QStringLiteral("ist mit 41 Zeichen zu lang; hier sind höchstens 40 Zeichen möglich.")},
        {QString(41, QChar(u'\u00E4')), QStringLiteral("ist mit 41 Zeichen zu lang")},
        {QString(5000, QChar(u'x')), QStringLiteral("„xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…“ ist mit 5000 Zeichen")},
    };
    Transaction tr(Db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(50).toStdString());
        // The limit holds for a compared value as well as for an inserted one, so both statements
        // must accept or refuse the same texts. Each runs in a write scope of its own, so a
        // refusal rolls back nothing that an earlier pass stored.
        for (const char* sql : {"INSERT INTO ZTREE (NAME, PARENDID) VALUES (?, 0)", "SELECT ID FROM ZTREE WHERE NAME = ?"}) {
            WriteScope ws(tr);
            Query q(tr, QString::fromLatin1(sql));
            q.Bind(1, c.text);
            try {
                q.Execute();
                EXPECT_TRUE(c.refusal.isEmpty()) << sql;
                ws.Commit();
            } catch (const DbError& e) {
                // An empty refusal is contained in any message, so this check alone would let an
                // unexpected exception pass; the next one catches it.
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.refusal)) << sql << ": " << e.what();
                EXPECT_FALSE(c.refusal.isEmpty()) << sql << ": " << e.what();
            }
        }
    }
    ReadScope rs(tr);
    Query q(tr, QStringLiteral("SELECT NAME FROM ZTREE ORDER BY ID"));
    q.Execute();
    // Walks the cases in the order of their inserts and skips the refused ones. Three rows must
    // match, and no row may be left over from a refused text.
    for (const auto& c : cases) {
        if (!c.refusal.isEmpty()) continue;
        ASSERT_TRUE(q.Next());
        EXPECT_EQ(q.Text("NAME"), c.text);
    }
    EXPECT_FALSE(q.Next());
}

TEST_P(LayerTest, TransactionsOnOneConnectionAreSeparate) {
    Transaction writer(Db());
    Transaction reader(Db());
    // Opens a new read transaction per call, so each count sees what was committed before that
    // call. -1 would mean that the query gave no row.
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
    EXPECT_FALSE(writer.Active());
    EXPECT_EQ(count(), 0);
    {
        WriteScope ws(writer);
        Query(writer, QStringLiteral("INSERT INTO TREE (NAME) VALUES ('b')")).Execute();
        ws.Commit();
    }
    EXPECT_EQ(count(), 1);

    // Started without a scope, so nothing but the Close below ends this transaction. A second
    // Start on an active one throws instead of nesting.
    writer.Start();
    EXPECT_THROW(writer.Start(), DbError);
    Query(writer, QStringLiteral("INSERT INTO TREE (NAME) VALUES ('c')")).Execute();
    // Closing the connection rolls the open transaction back.
    Db().Close();
    EXPECT_FALSE(writer.Active());
    orv::Modules().Haupt->Open();
    // The reader made before the close works again on the reopened connection. Row 'b' was
    // committed and 'c' was not, which leaves 1.
    EXPECT_EQ(count(), 1);
}

TEST_P(LayerTest, StatementsOnAClosedConnectionFailCleanly) {
    Transaction tr(Db());
    tr.Start();
    // Held by pointer so that it can be destroyed at a chosen moment, while the connection is
    // closed.
    auto q = std::make_unique<Query>(tr, QStringLiteral("SELECT ID FROM TREE"));
    Db().Close();
    EXPECT_THROW(q->Execute(), DbError);
    q.reset(); // the statement of a closed attachment is released without harm
    EXPECT_THROW(tr.Start(), DbError);
    EXPECT_THROW(Query(tr, QStringLiteral("SELECT ID FROM TREE")), DbError);
    // Reopened, a statement prepared before the close stays unusable.
    orv::Modules().Haupt->Open();
    // The Transaction object outlives the close and the failed Start above and can be started
    // again, but it needs a newly prepared statement.
    tr.Start();
    Query fresh(tr, QStringLiteral("SELECT ID FROM TREE"));
    fresh.Execute();
    EXPECT_FALSE(fresh.Next());
    tr.Commit();
}

// A TEST_P body runs only for an instantiated suite, so without this line none of the LayerTest
// cases would execute.
ORV_ARCHIVE_TEST_SUITE(LayerTest);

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
    for (const auto& c : cases) EXPECT_EQ(orv::fb::IsServerConnection(c.text), c.server) << c.text;
}

// The page cache asked for is the one the embedded engine sets up when the
// attachment is the first on its file; without one it keeps its own setting.
TEST(EmbeddedCache, FirstAttachmentTakesTheCacheSize) {
    if (!orv::fb::ProbeClientLibrary()) GTEST_SKIP() << "no Firebird client library";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    orv::fb::ConnectParams params;
    params.Database = dir.filePath(QStringLiteral("cache.fdb"));
    orv::CreateArchive(params);
    const auto buffers = [&](int pages) {
        orv::fb::ConnectParams p = params;
        p.CachePages = pages;
        // The attachment must be the first on the file for the cache size to take effect. The
        // locals are destroyed in reverse order, query and transaction before the database, so the
        // next call attaches anew.
        orv::fb::Database db;
        db.Open(p);
        Transaction tr(db);
        ReadScope rs(tr);
        // The monitoring table tells how many pages the engine really set up, not what was asked
        // for.
        Query q(tr, QStringLiteral("SELECT MON$PAGE_BUFFERS AS N FROM MON$DATABASE"));
        q.Execute();
        return q.Next() ? q.Int("N") : -1;
    };
    // Asking for 64 after 256 shows that the size belongs to the attachment and is not kept from
    // the one before. With 0 no size is asked for.
    EXPECT_EQ(buffers(256), 256);
    EXPECT_EQ(buffers(64), 64) << "each first attachment anew";
    EXPECT_GT(buffers(0), 256) << "the engine's own setting";
}
