/*
 * Turns a word into six signed keys: the word is normalised, six spelling variants are derived,
 * and each gets its own CRC. Stored and searched words must go through the same steps, and a
 * change to any step makes new keys disagree with those already stored.
 */
#include "similarity.h"

#include <cstring>

namespace orv {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

QByteArray Without(const QByteArray& s, const char* drop) {
    QByteArray r;
    r.reserve(s.size());
    for (const char c : s)
        if (!std::strchr(drop, c)) r.append(c);
    return r;
}

} // namespace

QByteArray NormaliseWord(const QString& word) {
    QByteArray s;
    s.reserve(word.size());
    for (const QChar qc : word) {
        const char16_t c = qc.unicode();
        if (c >= u'a' && c <= u'z') s.append(static_cast<char>(c - u'a' + 'A'));
        else if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) s.append(static_cast<char>(c));
    }
    return s;
}

std::array<QByteArray, 6> SimilarityVariants(const QByteArray& s) {
    QByteArray v4;
    // Stops one short of the end, so the last character is dropped and a run shrinks to one: OTTO
    // gives OT. A single character gives an empty variant, whose key is 0.
    for (qsizetype i = 0; i + 1 < s.size(); ++i)
        if (s[i] != s[i + 1]) v4.append(s[i]);
    return {s, Without(s, "AEIOU"), Without(s, "H"), v4, Without(s, "CK"), Without(s, "VF")};
}

std::uint32_t SimilarityCrc(const QByteArray& text) {
    if (text.isEmpty()) return 0;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : text) crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (crc >> 8);
    return crc;
}

std::array<std::int32_t, 6> SimilarityKeys(const QString& word) {
    const auto variants = SimilarityVariants(NormaliseWord(word));
    std::array<std::int32_t, 6> keys{};
    // The cast keeps the bit pattern for a signed INTEGER column: 0xCADBBE3D becomes -891568579.
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<std::int32_t>(SimilarityCrc(variants[i]));
    return keys;
}

} // namespace orv
