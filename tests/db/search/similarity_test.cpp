// Similarity keys of words.
#include "db/similarity.h"

#include <gtest/gtest.h>

namespace {

TEST(SimilarityKeys, CrcWithoutFinalInversion) {
    // The usual CRC-32 of abc is 352441C2. Leaving out the last inversion flips each bit of it,
    // which gives CADBBE3D.
    EXPECT_EQ(orv::SimilarityCrc("abc"), 0xCADBBE3Du);
    // Empty input gives 0, not the start value FFFFFFFF that an uninverted CRC-32 would leave.
    EXPECT_EQ(orv::SimilarityCrc(""), 0u);
    // CRC1 of the word abc is taken over its normalised form ABC, stored signed.
    const auto keys = orv::SimilarityKeys(QStringLiteral("abc"));
    EXPECT_EQ(static_cast<std::uint32_t>(keys[0]), 0x5C7CFCB7u);
    EXPECT_EQ(orv::SimilarityKeys(QStringLiteral("HAUS")), orv::SimilarityKeys(QStringLiteral("Haus")));
}

// Normalising drops umlauts, ß, blanks and signs instead of rewriting them, so Schäfer becomes
// SCHFER without an A or AE. From SCHFER, V2 loses the E, V3 the H, V5 the C and V6 the F. Where a
// rule finds nothing to drop, the variant repeats the word.
TEST(SimilarityKeys, NormalisationAndVariants) {
    const struct {
        const char* word;
        const char* normalised;
        const char* v[6];
    } cases[] = {
        {"Schäfer", "SCHFER", {"SCHFER", "SCHFR", "SCFER", "SCHFE", "SHFER", "SCHER"}},
        {"Hallo", "HALLO", {"HALLO", "HLL", "ALLO", "HAL", "HALLO", "HALLO"}},
        {"x", "X", {"X", "X", "X", "", "X", "X"}},
        {"a-b 7ß!", "AB7", {"AB7", "B7", "AB7", "AB", "AB7", "AB7"}},
        {"", "", {"", "", "", "", "", ""}},
        {"äöü ß", "", {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const QByteArray s = orv::NormaliseWord(QString::fromUtf8(c.word));
        EXPECT_EQ(s, QByteArray(c.normalised));
        const auto v = orv::SimilarityVariants(s);
        const auto keys = orv::SimilarityKeys(QString::fromUtf8(c.word));
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i], QByteArray(c.v[i])) << "V" << i + 1;
            // An empty variant has key 0.
            EXPECT_EQ(keys[i], static_cast<std::int32_t>(orv::SimilarityCrc(v[i])));
        }
    }
}

} // namespace
