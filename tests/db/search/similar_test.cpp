// Similar pictures by texture vectors and the keyword source of a picture.
#include "searchfixture.h"

namespace {

using orv::TTextureVector;

// A vector whose compared value at position pos (0-based) is v, 0 elsewhere;
// position 3 (TEX04) is stored but never compared.
TTextureVector Vec(std::initializer_list<std::pair<int, int>> values) {
    TTextureVector t{};
    for (const auto& [pos, v] : values) t[static_cast<size_t>(pos)] = v;
    return t;
}

class SimilarTest : public orvtest::SearchArchiveTest {};

TEST_P(SimilarTest, OwnPictureFirstThenByDistanceWithTiesInIdOrder) {
    const TTextureVector base = Vec({{0, 100000}, {8, 5000}, {31, -200}});
    auto shifted = [&](int pos, int by) {
        TTextureVector t = base;
        t[static_cast<size_t>(pos)] += by;
        return t;
    };
    const int far = AddPic({.Titel = "fern", .Textur = shifted(1, 30000)});     // exactly 30000: left out
    const int tieA = AddPic({.Titel = "gleich A", .Textur = shifted(1, 700)});
    const int near = AddPic({.Titel = "nah", .Textur = shifted(24, -100)});
    const int self = AddPic({.Titel = "selbst", .Autor = "Bert", .Textur = base});
    const int tieB = AddPic({.Titel = "gleich B", .Textur = shifted(30, -700)});
    const int uncompared = AddPic({.Titel = "TEX04", .Textur = shifted(3, 999999)}); // only TEX04 differs
    const int edge = AddPic({.Titel = "knapp", .Textur = shifted(9, 29999)});
    AddPic({.Titel = "ohne Textur"}); // compares as all zeros, far from base
    const int twin = AddPic({.Titel = "Zwilling", .Textur = base});

    std::vector<orv::TImageListe> list;
    EXPECT_EQ(Images().Similar().FindSimilarImages(self, list), 0);
    EXPECT_EQ(Ids(list), (std::vector<int>{self, uncompared, twin, near, tieA, tieB, edge}));
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].Wert1, 0);
    EXPECT_EQ(list[0].Titel, QStringLiteral("selbst"));
    EXPECT_EQ(list[0].Autor, QStringLiteral("Bert"));
    EXPECT_EQ(list[0].Groesse, QStringLiteral("1600 x 1200"));
    EXPECT_EQ(list[3].Wert1, 100);
    EXPECT_EQ(list[4].Wert1, 700);
    EXPECT_EQ(list[5].Wert1, 700);
    EXPECT_EQ(list[6].Wert1, 29999);
    (void)far;

    // A picture without texture row compares as all zeros: only it is that close.
    const int zero = AddPic({.Titel = "null", .Textur = TTextureVector{}});
    list.clear();
    EXPECT_EQ(Images().Similar().FindSimilarImages(99999, list), 0);
    EXPECT_EQ(Ids(list), std::vector<int>{zero});
}

TEST_P(SimilarTest, KeywordSourceIsTheNearestOtherPictureWithKeywords) {
    const TTextureVector base = Vec({{0, 50000}});
    auto at = [&](int by) {
        TTextureVector t = base;
        t[1] += by;
        return t;
    };
    const int target = AddPic({.Titel = "Ziel", .Textur = base});
    const int tooFar = AddPic({.Titel = "30000", .Textur = at(30000)});
    const int kw = SWort().AddSchluessel("Hund", -1);
    Images().Keywords().AddBildSchluessel(kw, target); // its own keywords do not count
    Images().Keywords().AddBildSchluessel(kw, tooFar);
    EXPECT_EQ(Images().Similar().FindKeywordSource(target), -1);

    const int mid = AddPic({.Titel = "mittel", .Textur = at(500)});
    AddPic({.Titel = "ohne Schlagwort", .Textur = at(1)});
    const int first = AddPic({.Titel = "erster", .Textur = at(-200)});
    const int second = AddPic({.Titel = "zweiter", .Textur = at(200)});
    for (const int id : {mid, first, second}) Images().Keywords().AddBildSchluessel(kw, id);
    EXPECT_EQ(Images().Similar().FindKeywordSource(target), first);
}

ORV_ARCHIVE_TEST_SUITE(SimilarTest);

} // namespace
