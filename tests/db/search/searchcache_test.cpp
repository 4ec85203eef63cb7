// Searches keep list data and texture values between calls. No write path
// tells them about changes: they must notice every change through the archive
// itself, as they would for a change made by another program on a server.
#include "searchfixture.h"

#include "app/errorlog.h"
#include "db/archivereadahead.h"
#include "db/schema/archiveschema.h"
#include "db/usuche.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <optional>

namespace {

using orv::TTextureVector;

// A texture of `first` in its first value, its value `channel` raised by
// `by`: textures of one base lie `by` apart.
TTextureVector TextureAt(int by, int first = 100000, int channel = 1) {
    TTextureVector t{};
    t[0] = first;
    t[channel] += by;
    return t;
}

using orvtest::RowsRead;

class SearchCacheTest : public orvtest::SearchArchiveTest {
protected:
    std::vector<int> Einfach(const QString& text, const QString& autor = orv::kAlleAutoren) {
        std::vector<orv::TImageListe> list;
        EXPECT_EQ(orv::EinfacheSuche(Suche(), text, autor, list), 0);
        return Ids(list);
    }
    std::vector<orv::TImageListe> Similar(int bildId) {
        std::vector<orv::TImageListe> list;
        EXPECT_EQ(Images().Similar().FindSimilarImages(bildId, list), 0);
        return list;
    }
    void Titel(int bildId, const QString& titel) {
        orv::fb::WriteScope ws(Images().Edit().TInsert());
        ASSERT_EQ(Images().Edit().UpdateTitel(titel, bildId), 0);
        ws.Commit();
    }
    void Exec(const QString& sql) {
        orv::fb::Transaction tr(Db());
        orv::fb::WriteScope ws(tr);
        orv::fb::ExecuteSql(tr, sql);
        ws.Commit();
    }
};

TEST_P(SearchCacheTest, SimpleSearchSeesPicturesAddedChangedAndDeletedAfterItsFirstUse) {
    const int a = AddPic({.Titel = "Hund am See"});
    const int b = AddPic({.Titel = "Katze"});
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{a});
    EXPECT_EQ(Einfach("NOT Hund"), std::vector<int>{b});

    const int c = AddPic({.Titel = "Junger Hund"});
    EXPECT_EQ(Einfach("Hund"), (std::vector<int>{a, c}));

    Titel(b, "Katze und Hund");
    Titel(a, "See");
    EXPECT_EQ(Einfach("Hund"), (std::vector<int>{b, c}));
    EXPECT_EQ(Einfach("NOT Hund"), std::vector<int>{a});

    Images().Edit().DeleteImage(c);
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{b});

    // The listed data comes along: photographer, size and time of a picture
    // changed after the search was used.
    Exec(QStringLiteral("UPDATE AUTOR SET AUTHOR = 'Clara' WHERE ID = (SELECT AUTHORID FROM BILDINFO WHERE ID = "
                        "(SELECT BILDINFOID FROM BILDER WHERE ID = %1))")
             .arg(b));
    Exec(QStringLiteral("UPDATE BILDINFO SET BREITE = 640 WHERE ID = (SELECT BILDINFOID FROM BILDER WHERE ID = %1)")
             .arg(b));
    Exec(QStringLiteral("UPDATE ZEITEN SET ZEIT = ZEIT + 43200 WHERE ID = (SELECT TIMEID FROM BILDER WHERE ID = %1)")
             .arg(b));
    std::vector<orv::TImageListe> list;
    ASSERT_EQ(orv::EinfacheSuche(Suche(), "Hund", "Clara", list), 0);
    ASSERT_EQ(Ids(list), std::vector<int>{b});
    EXPECT_EQ(list[0].Autor, QStringLiteral("Clara"));
    EXPECT_EQ(list[0].Groesse, QStringLiteral("640 x 1200"));
    EXPECT_EQ(list[0].Zeit, orv::LogDateTime(QDateTime(QDate(2000, 1, 2), QTime(0, 0))));
    EXPECT_EQ(Einfach("Hund", "Anna"), std::vector<int>{});

    // A picture whose time row goes away is no longer listed.
    Exec(QStringLiteral("DELETE FROM ZEITEN WHERE ID = (SELECT TIMEID FROM BILDER WHERE ID = %1)").arg(b));
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{});
}

TEST_P(SearchCacheTest, KeywordLinksCountWithoutDelay) {
    const int a = AddPic({.Titel = "Wiese"});
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{});
    const int hund = SWort().AddSchluessel("Hund", -1);
    Images().Keywords().AddBildSchluessel(hund, a);
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{a});
    EXPECT_EQ(Einfach("NOT Hund"), std::vector<int>{});
    Images().Keywords().DeleteBildSchluessel(hund, a);
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{});
}

TEST_P(SearchCacheTest, UpperCasingOfUmlautsAndSharpS) {
    // The titles are upper-cased by the archive, the terms by the program:
    // ß stays ß in a title but becomes SS in a term.
    const int maedchen = AddPic({.Titel = "Mädchen"});
    const int strasse = AddPic({.Titel = "Straße"});
    const int oel = AddPic({.Titel = "ÖL und Über"});
    const int gross = AddPic({.Titel = "STRASSE"});
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"mädchen", {maedchen}},
        {"MÄDCHEN", {maedchen}},
        {"öl", {oel}},
        {"über", {oel}},
        {"Straße", {gross}},
        {"strasse", {gross}},
        {"ße", {gross}},
        {"STRA", {strasse, gross}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Einfach(c.text), c.expected);
    }
}

TEST_P(SearchCacheTest, PictureWithoutTitleIsFoundOnlyThroughItsKeywords) {
    const int ohne = AddPic({.Titel = "Baum"});
    const int mit = AddPic({.Titel = "Wald"});
    Exec(QStringLiteral("UPDATE BILDINFO SET TITEL = NULL WHERE ID = (SELECT BILDINFOID FROM BILDER WHERE ID = %1)")
             .arg(ohne));
    // NOT of an unknown title match is never true.
    EXPECT_EQ(Einfach("NOT Hund"), std::vector<int>{mit});
    EXPECT_EQ(Einfach("Baum"), std::vector<int>{});
    Images().Keywords().AddBildSchluessel(SWort().AddSchluessel("Hund", -1), ohne);
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{ohne});
    EXPECT_EQ(Einfach("NOT Hund"), std::vector<int>{mit});
    std::vector<orv::TImageListe> list;
    ASSERT_EQ(orv::EinfacheSuche(Suche(), "Hund", orv::kAlleAutoren, list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].Titel.isEmpty());
}

TEST_P(SearchCacheTest, SimilarPicturesSeePicturesAddedAndDeletedAfterTheFirstUse) {
    const TTextureVector base = TextureAt(0);
    auto at = [](int by) { return TextureAt(by); };
    const int self = AddPic({.Titel = "selbst", .Textur = base});
    const int far = AddPic({.Titel = "fern", .Textur = at(40000)});
    EXPECT_EQ(Ids(Similar(self)), std::vector<int>{self});

    const int near = AddPic({.Titel = "nah", .Textur = at(10)});
    const int ohne = AddPic({.Titel = "ohne Textur"});
    EXPECT_EQ(Ids(Similar(self)), (std::vector<int>{self, near}));
    EXPECT_EQ(Ids(Similar(near)), (std::vector<int>{near, self}));

    // A picture added after the first use compares with its own vector.
    const int later = AddPic({.Titel = "später", .Textur = at(40005)});
    EXPECT_EQ(Ids(Similar(later)), (std::vector<int>{later, far}));

    Images().Edit().DeleteImage(near);
    EXPECT_EQ(Ids(Similar(self)), std::vector<int>{self});
    // Deleted: it compares as all zeros now, like a picture without texture.
    EXPECT_EQ(Ids(Similar(near)), std::vector<int>{});
    EXPECT_EQ(Ids(Similar(ohne)), std::vector<int>{});

    // The list data is read fresh.
    Titel(self, "neu");
    const auto list = Similar(self);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Titel, QStringLiteral("neu"));
}

TEST_P(SearchCacheTest, KeywordSourceSeesPicturesAndLinksAddedAfterTheFirstUse) {
    const TTextureVector base = TextureAt(0, 70000, 2);
    auto at = [](int by) { return TextureAt(by, 70000, 2); };
    const int target = AddPic({.Titel = "Ziel", .Textur = base});
    const int kw = SWort().AddSchluessel("Hund", -1);
    const int mid = AddPic({.Titel = "mittel", .Textur = at(300)});
    Images().Keywords().AddBildSchluessel(kw, mid);
    EXPECT_EQ(Images().Similar().FindKeywordSource(target), mid);

    const int closer = AddPic({.Titel = "näher", .Textur = at(-100)});
    EXPECT_EQ(Images().Similar().FindKeywordSource(target), mid); // no keyword yet
    Images().Keywords().AddBildSchluessel(kw, closer);
    EXPECT_EQ(Images().Similar().FindKeywordSource(target), closer);
    // Equal distances: the smaller ID wins.
    const int tie = AddPic({.Titel = "gleich", .Textur = at(100)});
    Images().Keywords().AddBildSchluessel(kw, tie);
    EXPECT_EQ(Images().Similar().FindKeywordSource(target), closer);
    Images().Edit().DeleteImage(closer);
    EXPECT_EQ(Images().Similar().FindKeywordSource(target), tie);
}

TEST_P(SearchCacheTest, ExtendedSearchSeesChangesAndNullColumns) {
    const QDateTime from(QDate(2000, 1, 1), QTime(0, 0));
    auto erweitert = [&](const QString& titel, const QString& schlagworte, const QDateTime& bis) {
        std::vector<orv::TImageListe> list;
        Suche().ErweitereSuche(list, titel, schlagworte, 1e9, 0, bis, from, 5, 0, "", "", "");
        return Ids(list);
    };
    const QDateTime nextYear = from.addYears(1);
    const int a = AddPic({.Titel = "Hund", .Qualitaet = 2});
    const int b = AddPic({.Titel = "Hund", .Qualitaet = 3});
    EXPECT_EQ(erweitert("hund", "", nextYear), (std::vector<int>{a, b}));

    auto set = [&](const QString& what, int bildId) {
        Exec(QStringLiteral("UPDATE BILDINFO SET %1 WHERE ID = (SELECT BILDINFOID FROM BILDER WHERE ID = %2)")
                 .arg(what)
                 .arg(bildId));
    };
    set(QStringLiteral("QUALITAET = 7"), a);
    EXPECT_EQ(erweitert("hund", "", nextYear), std::vector<int>{b});
    set(QStringLiteral("QUALITAET = NULL"), a);
    set(QStringLiteral("BREITE = NULL"), b);
    EXPECT_EQ(erweitert("hund", "", nextYear), std::vector<int>{});
    set(QStringLiteral("QUALITAET = 1"), a);
    EXPECT_EQ(erweitert("hund", "", nextYear), std::vector<int>{a});

    // A picture whose category row is deleted is no longer found.
    Exec(QStringLiteral("DELETE FROM TREE WHERE ID = (SELECT RUBRIKID FROM BILDER WHERE ID = %1)").arg(a));
    EXPECT_EQ(erweitert("hund", "", nextYear), std::vector<int>{});

    const int c = AddPic({.Titel = "Wiese"});
    Images().Keywords().AddBildSchluessel(SWort().AddSchluessel("Hund", -1), c);
    EXPECT_EQ(erweitert("", "HUND", nextYear), std::vector<int>{c});
    // A capture-time bound beyond the 32-bit ZEIT column finds nothing.
    EXPECT_EQ(erweitert("", "HUND", QDateTime(QDate(2050, 1, 1), QTime(0, 0))), std::vector<int>{});
}

// Data read ahead on a connection of its own, handed to the modules
// afterwards: changes committed after the reader's snapshot must still be
// found by the first search.
TEST_P(SearchCacheTest, DataReadAheadDoesNotHideChangesMadeWhileItWasRead) {
    const TTextureVector base = TextureAt(0);
    auto at = [](int by) { return TextureAt(by); };
    const int a = AddPic({.Titel = "Hund am See", .Textur = base});
    const int b = AddPic({.Titel = "Katze", .Textur = at(10)});
    const int c = AddPic({.Titel = "Hund", .Textur = at(50000)});
    const orv::TArchiveAhead ahead = orv::ReadArchiveAhead(orv::ArchiveConnectParams(Archive().Connection()));
    const int d = AddPic({.Titel = "Junger Hund", .Textur = at(20)});
    Titel(b, "Katze und Hund");
    orv::AdoptArchiveAhead(ahead, Suche(), Images().Similar());
    EXPECT_EQ(Einfach("Hund"), (std::vector<int>{a, b, c, d}));
    EXPECT_EQ(Ids(Similar(a)), (std::vector<int>{a, b, d}));
}

// Read ahead on a worker thread and adopted through the event loop, the data
// gives what a module reading it itself gives; a reader that cannot connect
// reports it and leaves the modules to read on first use.
TEST_P(SearchCacheTest, ReadAheadOnAWorkerGivesWhatAColdReadGives) {
    int argc = 1;
    char name[] = "searchcache";
    char* argv[] = {name};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance()) app.emplace(argc, argv);

    std::vector<int> ids;
    for (int i = 0; i < 12; ++i) {
        const TTextureVector t = TextureAt(i * 7000);
        ids.push_back(AddPic({.Titel = QStringLiteral("%1 %2").arg(i % 2 ? "Hund" : "Katze").arg(i),
                              .Autor = i % 3 ? QStringLiteral("Anna") : QStringLiteral("Bert"),
                              .Textur = t}));
    }
    const struct {
        const char* name;
        QString connection;
        bool read;
    } cases[] = {
        {"archive", Archive().Connection(), true},
        {"missing archive", Archive().Connection() + QStringLiteral(".fehlt"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orv::Tdatasuche suche(*orv::Modules().Haupt);
        orv::Tdataimages images(*orv::Modules().Haupt);
        std::optional<bool> done;
        {
            orv::TArchiveReadAhead reader(orv::ArchiveConnectParams(c.connection), suche, images.Similar(),
                                          [&](bool ok) { done = ok; });
            QElapsedTimer t;
            t.start();
            while (!done && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The reader kept what it read in the list file: without it the
        // module compared with reads the archive itself.
        QFile::remove(orv::SearchListFile());
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(*done, c.read);
        for (const auto& [text, autor] : {std::pair{"Hund", orv::kAlleAutoren}, std::pair{"NOT Hund", QStringLiteral("Bert")},
                                          std::pair{"Katze", QStringLiteral("Anna")}}) {
            std::vector<orv::TImageListe> warm, cold;
            ASSERT_EQ(orv::EinfacheSuche(suche, text, autor, warm), 0);
            ASSERT_EQ(orv::EinfacheSuche(Suche(), text, autor, cold), 0);
            EXPECT_EQ(Ids(warm), Ids(cold)) << text;
        }
        for (const int id : {ids[0], ids[5]}) {
            std::vector<orv::TImageListe> warm, cold;
            ASSERT_EQ(images.Similar().FindSimilarImages(id, warm), 0);
            ASSERT_EQ(Images().Similar().FindSimilarImages(id, cold), 0);
            EXPECT_EQ(Ids(warm), Ids(cold));
            EXPECT_FALSE(warm.empty());
        }
    }
}

// Once filled, a search asks the archive only whether anything changed: it
// reads no picture rows for that, and a search text with OR parts or with
// the second search for similar words asks once, as a one-word text does.
TEST_P(SearchCacheTest, WarmSearchesCheckTheArchiveOnceWithoutReadingPictureRows) {
    for (int i = 0; i < 20; ++i)
        AddPic({.Titel = QStringLiteral("%1 %2").arg(i % 2 ? "Hund" : "Katze").arg(i), .Textur = TextureAt(i * 5000)});
    const int wald = SWort().AddSchluessel("Wald", -1);
    Images().Keywords().AddBildSchluessel(wald, AddPic({.Titel = "Baum"}));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Einfach("Hund").size(), 10u); // the second fills the list data

    const char* const tables[] = {"BILDER", "BILDINFO", "ZEITEN", "AUTOR"};
    auto reads = [&] {
        std::vector<long long> n;
        for (const char* t : tables) n.push_back(RowsRead(Db(), t));
        n.push_back(RowsRead(Db(), "AENDERUNGEN"));
        return n;
    };
    auto checkOf = [&](const QString& text, size_t expected) {
        const std::vector<long long> before = reads();
        EXPECT_EQ(Einfach(text).size(), expected) << text.toStdString();
        const std::vector<long long> after = reads();
        for (size_t i = 0; i < std::size(tables); ++i)
            EXPECT_EQ(after[i], before[i]) << text.toStdString() << ": rows of " << tables[i];
        return after.back() - before.back();
    };
    const long long once = checkOf("Hund", 10);
    EXPECT_GT(once, 0);
    const struct {
        const char* text;
        size_t found;
    } cases[] = {
        {"Hund OR Katze", 20},
        {"Katze OR NOT Hund OR Wald", 11},
        {"Wald", 1},
        {"Wlad", 1}, // nothing, then the similar word
    };
    for (const auto& c : cases) EXPECT_EQ(checkOf(c.text, c.found), once) << c.text;

    std::vector<orv::TImageListe> warm;
    ASSERT_EQ(Images().Similar().FindSimilarImages(1, warm), 0);
    const long long texturBefore = RowsRead(Db(), "TEXTUR");
    EXPECT_EQ(Similar(1).size(), warm.size());
    EXPECT_LE(RowsRead(Db(), "TEXTUR") - texturBefore, static_cast<long long>(warm.size()));
}

// The first search of a module (every orvctl search) reads only the
// pictures that match one of its terms, and lists exactly what a search on
// the list data of every picture lists: the same entries in the same order;
// also in an archive that lacks the index joining pictures to their titles.
TEST_P(SearchCacheTest, FirstSearchReadsOnlyWhatItListsAndListsWhatLaterSearchesList) {
    constexpr int kPictures = 30;
    std::vector<int> ids;
    for (int i = 0; i < kPictures; ++i)
        ids.push_back(AddPic({.Titel = QStringLiteral("%1 %2").arg(i % 3 ? "Katze" : "Hund").arg(i),
                              .Autor = i % 2 ? QStringLiteral("Anna") : QStringLiteral("Bert"),
                              .Zeit = 1577923200 + i * 43200,
                              .Breite = 1000 + i}));
    const int hund = SWort().AddSchluessel("Hund", -1);
    // A keyword match, a picture matching twice, one without a title.
    Images().Keywords().AddBildSchluessel(hund, ids[1]);
    Images().Keywords().AddBildSchluessel(hund, ids[3]);
    Images().Keywords().AddBildSchluessel(SWort().AddSchluessel("Hundehütte", -1), ids[3]);
    Exec(QStringLiteral("UPDATE BILDINFO SET TITEL = NULL WHERE ID = (SELECT BILDINFOID FROM BILDER WHERE ID = %1)")
             .arg(ids[1]));
    AddPic({.Titel = "100% Hund", .Autor = "Bert"});

    auto search = [](orv::Tdatasuche& suche, const char* text, const QString& autor) {
        std::vector<orv::TImageListe> list;
        EXPECT_EQ(orv::EinfacheSuche(suche, text, autor, list), 0);
        QStringList rows;
        for (const auto& e : list)
            rows << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(e.Index).arg(e.ID).arg(e.Titel, e.Autor, e.Zeit, e.Groesse);
        return rows;
    };
    for (int i = 0; i < 2; ++i) search(Suche(), "Katze", orv::kAlleAutoren); // the second reads every picture
    // few: the first term that must occur matches a third of the pictures.
    const struct {
        const char* text;
        QString autor;
        bool few;
    } cases[] = {
        {"Hund", orv::kAlleAutoren, true},
        {"hund", QStringLiteral("Bert"), true},
        {"Hund AND NOT 3", orv::kAlleAutoren, true},
        {"NOT Katze AND hund", orv::kAlleAutoren, true},
        {"Katze AND Hund", orv::kAlleAutoren, false},
        {"Hund OR Katze", QStringLiteral("Anna"), false},
        {"Hnud", orv::kAlleAutoren, true},
        {"100%", orv::kAlleAutoren, true},
        {"NOT Hund", orv::kAlleAutoren, false},
        {"Pferd", orv::kAlleAutoren, true},
    };
    for (const bool indexed : {true, false}) {
        if (!indexed) Exec(QStringLiteral("DROP INDEX IX_BILDER_BILDINFOID"));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.text << (indexed ? "" : ", without the index"));
            QFile::remove(orv::SearchListFile()); // written by the full reads of Suche()
            orv::Tdatasuche first(*orv::Modules().Haupt);
            const long long zeiten = RowsRead(Db(), "ZEITEN"), bilder = RowsRead(Db(), "BILDER");
            const QStringList listed = search(first, c.text, c.autor);
            const long long readZeiten = RowsRead(Db(), "ZEITEN") - zeiten;
            const long long readBilder = RowsRead(Db(), "BILDER") - bilder;
            EXPECT_EQ(listed, search(Suche(), c.text, c.autor));
            if (c.few) EXPECT_LT(readZeiten, kPictures / 2) << "time rows read";
            if (c.few && indexed) EXPECT_LT(readBilder, kPictures / 2) << "picture rows read";
        }
    }
}

// Another connection (another program, another machine on a server) writes:
// its change counts once it is committed, also when the search read the
// archive again while that change was still open.
TEST_P(SearchCacheTest, ChangesOfAnotherConnectionAreSeenOnceCommitted) {
    const int a = AddPic({.Titel = "Hund", .Textur = TextureAt(0)});
    const int b = AddPic({.Titel = "Katze", .Textur = TextureAt(10)});
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{a});
    EXPECT_EQ(Ids(Similar(a)), (std::vector<int>{a, b}));

    orv::fb::Database other;
    other.Open(orv::ArchiveConnectParams(Archive().Connection()));
    auto titel = [&](orv::fb::Transaction& tr, int bildId, const char* text) {
        orv::fb::Query q(tr, QStringLiteral("UPDATE BILDINFO SET TITEL = ? WHERE ID = (SELECT BILDINFOID FROM BILDER "
                                            "WHERE ID = ?)"));
        q.Bind(1, text).Bind(2, bildId).Execute();
    };
    {
        orv::fb::Transaction tr(other);
        orv::fb::WriteScope ws(tr);
        titel(tr, a, "Wiese");
        orv::fb::ExecuteSql(tr, QStringLiteral("DELETE FROM BILDER WHERE ID = %1").arg(b));
        EXPECT_EQ(Einfach("Hund"), std::vector<int>{a});
        // A change of this connection makes the search read again while the
        // other one is still open.
        const int c = AddPic({.Titel = "Hund im Schnee", .Textur = TextureAt(20)});
        EXPECT_EQ(Einfach("Hund"), (std::vector<int>{a, c}));
        EXPECT_EQ(Ids(Similar(a)), (std::vector<int>{a, b, c}));
        ws.Commit();
        EXPECT_EQ(Einfach("Hund"), std::vector<int>{c});
        EXPECT_EQ(Einfach("Wiese"), std::vector<int>{a});
        EXPECT_EQ(Ids(Similar(a)), (std::vector<int>{a, c}));
    }

    // Many commits: the change rows are folded together on the way, and
    // every one still counts.
    orv::fb::Transaction tr(other);
    for (int i = 0; i < 3 * orv::kChangeRowsKept; ++i) {
        orv::fb::WriteScope ws(tr);
        titel(tr, a, i % 2 ? "Hund" : "Wiese");
        ws.Commit();
        if (i % 7 == 0 || i == 3 * orv::kChangeRowsKept - 1)
            EXPECT_EQ(Einfach("Wiese"), i % 2 ? std::vector<int>{} : std::vector<int>{a}) << i;
    }
    EXPECT_LE(Count("SELECT COUNT(*) FROM AENDERUNGEN"), 2 * (orv::kChangeRowsKept + 1));
    other.Close();
}

// An archive of an earlier version, or one whose update could not run
// completely, has no change rows for some table: the searches then compare
// whole tables and see its changes all the same. The next opening adds what
// is missing.
TEST_P(SearchCacheTest, ArchiveWithoutAChangeTriggerIsComparedWholeAndGetsItWhenOpened) {
    auto counts = [&] {
        orv::fb::Transaction tr(Db());
        orv::fb::ReadScope rs(tr);
        return std::pair{orv::ReadChangeCount(tr, orv::ChangeArea::Liste).has_value(),
                         orv::ReadChangeCount(tr, orv::ChangeArea::Texturen).has_value()};
    };
    EXPECT_EQ(counts(), std::pair(true, true)) << "a new archive has them";
    const int a = AddPic({.Titel = "Hund"});
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{a});
    Exec(QStringLiteral("DROP TRIGGER BILDINFO_AEND"));
    EXPECT_EQ(counts(), std::pair(false, true));
    Titel(a, "Katze");
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{});
    EXPECT_EQ(Einfach("Katze"), std::vector<int>{a});

    orv::Modules().Haupt->Close();
    orv::Modules().Haupt->Open();
    EXPECT_EQ(counts(), std::pair(true, true));
    Titel(a, "Hund");
    EXPECT_EQ(Einfach("Hund"), std::vector<int>{a});
}

ORV_ARCHIVE_TEST_SUITE(SearchCacheTest);

// A copy read elsewhere is used as long as the archive's stamp is unchanged,
// filled again once it differs, and never replaces a copy the cache read
// itself.
TEST(StampedCacheTest, AdoptedCopyIsUsedUntilTheStampChanges) {
    orv::fb::Database db;
    orv::fb::Transaction tr(db);
    orv::StampedCache<int> cache;
    int fills = 0;
    const auto fill = [&](orv::fb::Transaction&, int& v) { v = 100 + ++fills; };
    auto ahead = [](int v) {
        orv::StampedCache<int>::Filled f;
        f.Stamp = QStringLiteral("s1");
        f.Rows = std::make_unique<int>(v);
        return f;
    };
    cache.Adopt(ahead(7));
    EXPECT_EQ(cache.Get(tr, QStringLiteral("s1"), fill), 7);
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(cache.Get(tr, QStringLiteral("s2"), fill), 101);
    cache.Adopt(ahead(8)); // older than the cache's own copy
    EXPECT_EQ(cache.Get(tr, QStringLiteral("s2"), fill), 101);
    EXPECT_EQ(fills, 1);
}

} // namespace
