// The list data of a full read is kept in a file beside the settings, which a
// new module takes instead of reading every picture. It must serve nothing
// but the archive and state it was written for.
#include "searchfixture.h"

#include "db/cachefile.h"
#include "db/datahaupt.h"
#include "db/schema/archiveschema.h"
#include "db/usuche.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>

namespace {

using orvtest::RowsRead;

TEST(CacheFileTest, GivesTheDataOnlyForItsKeyAndOnlyWhenWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("k.cache");
    const QByteArray key = "Archiv\nA17", data = QByteArray(1000, 'x') + "Ende";
    ASSERT_TRUE(orv::WriteCacheFile(path, key, data, 1 << 20));
    EXPECT_EQ(orv::ReadCacheFile(path, key, 1 << 20), data);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner only";

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    const struct {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        QByteArray key;
        qint64 maxBytes;
    } cases[] = {
        {"another key", [](QByteArray b) { return b; }, "Archiv\nA18", 1 << 20},
        {"a shorter key", [](QByteArray b) { return b; }, "Archiv\nA1", 1 << 20},
        {"larger than allowed", [](QByteArray b) { return b; }, key, 1000},
        {"cut off", [](QByteArray b) { return b.left(b.size() - 9); }, key, 1 << 20},
        {"a byte of the data changed", [](QByteArray b) { return b.replace(500, 1, "y"); }, key, 1 << 20},
        {"a byte of the key changed", [](QByteArray b) { return b.replace(22, 1, "a"); }, key, 1 << 20},
        {"data length changed", [](QByteArray b) { return b.replace(12, 1, "\x01"); }, key, 1 << 20},
        {"empty", [](QByteArray) { return QByteArray(); }, key, 1 << 20},
        {"another kind of file", [](QByteArray b) { return b.replace(0, 4, "GIF8"); }, key, 1 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvtest::WriteFileBytes(path, c.damage(whole));
        EXPECT_FALSE(orv::ReadCacheFile(path, c.key, c.maxBytes).has_value());
    }
    QFile::remove(path);
    EXPECT_FALSE(orv::ReadCacheFile(path, key, 1 << 20).has_value());
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(orv::ReadCacheFile(path, key, 1 << 20).has_value()) << "a folder";
    ASSERT_TRUE(QDir(path).removeRecursively());

    // Data too large for the limit is not written, and an older file goes.
    ASSERT_TRUE(orv::WriteCacheFile(path, key, data, 1 << 20));
    EXPECT_FALSE(orv::WriteCacheFile(path, key, data, 1000));
    EXPECT_FALSE(QFile::exists(path));
}

class SearchListFileTest : public orvtest::SearchArchiveTest {
protected:
    // The entries as the list shows them.
    static QStringList Rows(const std::vector<orv::TImageListe>& list) {
        QStringList rows;
        for (const auto& e : list)
            rows << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(e.Index).arg(e.ID).arg(e.Titel, e.Autor, e.Zeit, e.Groesse);
        return rows;
    }
    static QStringList Search(orv::Tdatasuche& suche, const QString& text, const QString& autor = orv::kAlleAutoren) {
        std::vector<orv::TImageListe> list;
        EXPECT_EQ(orv::EinfacheSuche(suche, text, autor, list), 0) << text.toStdString();
        return Rows(list);
    }
    static QStringList Extended(orv::Tdatasuche& suche, const QString& titel) {
        std::vector<orv::TImageListe> list;
        suche.ErweitereSuche(list, titel, {}, 1e9, 0, QDateTime(QDate(2100, 1, 1), QTime(0, 0)),
                             QDateTime(QDate(1990, 1, 1), QTime(0, 0)), 5, 0, {}, {}, orv::kAlleAutoren);
        return Rows(list);
    }
    // The rows of the picture tables this connection has read so far.
    long long PictureRowsRead() {
        long long n = 0;
        for (const char* t : {"BILDER", "BILDINFO", "ZEITEN"}) n += RowsRead(Db(), t);
        return n;
    }
    // Reads every picture's list data with a new module (its second search
    // does, unless it took the file), which keeps it in the list file; what
    // that second search lists.
    QStringList FullRead(const QString& text = QStringLiteral("Hund")) {
        orv::Tdatasuche fresh(*orv::Modules().Haupt);
        Search(fresh, text);
        QStringList rows = Search(fresh, text);
        EXPECT_TRUE(QFile::exists(orv::SearchListFile()));
        return rows;
    }
    // A new module's search with text, and whether it read picture rows.
    std::pair<QStringList, bool> FirstSearch(const QString& text, const QString& autor = orv::kAlleAutoren) {
        orv::Tdatasuche fresh(*orv::Modules().Haupt);
        const long long before = PictureRowsRead();
        QStringList rows = Search(fresh, text, autor);
        return {rows, PictureRowsRead() != before};
    }
    void Exec(const QString& sql) {
        orv::fb::Transaction tr(Db());
        orv::fb::WriteScope ws(tr);
        orv::fb::ExecuteSql(tr, sql);
        ws.Commit();
    }
    std::vector<int> pics_;
    void SetUp() override {
        SearchArchiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        AddRows(false);
    }
    // Pictures titled "Hund" or "Katze" (swapped: the other way round), one
    // with umlauts, one without a title, one found through a keyword.
    void AddRows(bool swapped) {
        for (int i = 0; i < 12; ++i)
            pics_.push_back(AddPic({.Titel = QStringLiteral("%1 %2").arg((i % 3 != 0) != swapped ? "Katze" : "Hund").arg(i),
                                    .Autor = i % 2 ? QStringLiteral("Anna") : QStringLiteral("Bert"),
                                    .Zeit = 1577923200 + i * 43200,
                                    .Breite = 1000 + i}));
        pics_.push_back(AddPic({.Titel = QStringLiteral("Straße über Flüsse"), .Autor = QStringLiteral("Jörg")}));
        Images().Keywords().AddBildSchluessel(SWort().AddSchluessel("Hund", -1), pics_[1]);
        Exec(QStringLiteral("UPDATE BILDINFO SET TITEL = NULL WHERE ID = (SELECT BILDINFOID FROM BILDER WHERE ID = %1)")
                 .arg(pics_[4]));
    }
};

// A new module takes the file and lists what a module reading the archive
// lists, without reading a picture row.
TEST_P(SearchListFileTest, NewModuleTakesTheFileAndListsWhatTheArchiveGives) {
    FullRead();
    const struct {
        const char* text;
        QString autor;
    } cases[] = {
        {"Hund", orv::kAlleAutoren},     {"katze AND NOT 1", QStringLiteral("Anna")},
        {"NOT Hund", orv::kAlleAutoren}, {"STRASSE OR flüsse", orv::kAlleAutoren},
        {"Hnud", orv::kAlleAutoren},     {"Pferd", orv::kAlleAutoren},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [rows, read] = FirstSearch(c.text, c.autor);
        EXPECT_FALSE(read);
        EXPECT_EQ(rows, Search(Suche(), c.text, c.autor));
    }
    orv::Tdatasuche fresh(*orv::Modules().Haupt);
    const long long before = PictureRowsRead();
    EXPECT_EQ(Extended(fresh, "Katze"), Extended(Suche(), "Katze"));
    EXPECT_EQ(PictureRowsRead(), before);
}

// A change of the list data after the file was written (by this connection
// or another one) makes a new module read the archive; the next full read
// writes the file again, which is then taken.
TEST_P(SearchListFileTest, FileOfAnEarlierStateIsNotTaken) {
    const struct {
        const char* name;
        QString sql;
        QString text;
    } cases[] = {
        {"title changed", QStringLiteral("UPDATE BILDINFO SET TITEL = 'Pferd' WHERE ID = 1"), "Pferd"},
        {"photographer renamed", QStringLiteral("UPDATE AUTOR SET AUTHOR = 'Clara' WHERE AUTHOR = 'Bert'"), "Hund"},
        {"time changed", QStringLiteral("UPDATE ZEITEN SET ZEIT = ZEIT + 43200"), "Hund"},
        {"picture deleted", QStringLiteral("DELETE FROM BILDER WHERE ID = %1"), "Hund"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FullRead();
        {
            // Another connection, as another program would change it.
            orv::fb::Database other;
            other.Open(orv::ArchiveConnectParams(Archive().Connection()));
            orv::fb::Transaction tr(other);
            orv::fb::WriteScope ws(tr);
            orv::fb::ExecuteSql(tr, c.sql.contains(QLatin1String("%1")) ? c.sql.arg(pics_[0]) : c.sql);
            ws.Commit();
        }
        const auto [rows, read] = FirstSearch(c.text);
        EXPECT_TRUE(read);
        EXPECT_EQ(rows, FullRead(c.text)); // which writes the file anew
        const auto [again, readAgain] = FirstSearch(c.text);
        EXPECT_FALSE(readAgain);
        EXPECT_EQ(again, rows);
    }
}

// Whatever is wrong with the file, a new module reads the archive, lists the
// same, and the next full read makes the file usable again.
TEST_P(SearchListFileTest, DamagedFileIsIgnoredAndWrittenAgain) {
    FullRead();
    QFile f(orv::SearchListFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    const QStringList expected = Search(Suche(), "Katze");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut off", whole.left(whole.size() / 2)},
        {"a changed byte", QByteArray(whole).replace(whole.size() - 100, 1, "\x7f")},
        {"garbage", QByteArray(whole.size(), '\x55')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvtest::WriteFileBytes(orv::SearchListFile(), c.bytes);
        const auto [rows, read] = FirstSearch("Katze");
        EXPECT_TRUE(read);
        EXPECT_EQ(rows, expected);
        FullRead();
        EXPECT_FALSE(FirstSearch("Katze").second);
    }
}

// An archive made anew at the same place, with the same count of changes and
// the same numbers, is another archive: its new module does not take the old
// archive's file.
TEST_P(SearchListFileTest, ArchiveMadeAnewAtTheSamePlaceIsNotServedTheOldFile) {
    if (GetParam() != orvtest::DbKind::Embedded) GTEST_SKIP() << "replaces the archive file on this machine";
    const QStringList before = Search(Suche(), "Hund");
    FullRead();
    const QString file = Archive().FilePath();
    orv::Modules().Suche.reset();
    orv::Modules().SWort.reset();
    orv::Modules().Images.reset();
    orv::Modules().Haupt->Close();
    ASSERT_TRUE(QFile::remove(file));
    orv::CreateArchive(orv::ArchiveConnectParams(Archive().Connection()));
    orv::Modules().Haupt->Open();
    orv::Modules().Images = std::make_unique<orv::Tdataimages>(*orv::Modules().Haupt);
    orv::Modules().SWort = std::make_unique<orv::TdataSWort>(*orv::Modules().Haupt);
    orv::Modules().Suche = std::make_unique<orv::Tdatasuche>(*orv::Modules().Haupt);
    pics_.clear();
    AddRows(true); // the same writes, other titles
    const auto [rows, read] = FirstSearch("Hund");
    EXPECT_TRUE(read);
    EXPECT_NE(rows, before);
    EXPECT_EQ(rows, Search(Suche(), "Hund"));
}

ORV_ARCHIVE_TEST_SUITE(SearchListFileTest);

} // namespace
