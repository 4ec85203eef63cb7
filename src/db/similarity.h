#pragma once
// Similarity keys of a word: six CRC values of spelling variants, so that a
// search can find a stored word that is written slightly differently.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace orv {

// Upper-cases a-z and keeps only A-Z and 0-9, in order; everything else
// (blanks, punctuation, umlauts, ß) is dropped. "Schäfer" -> "SCHFER".
QByteArray NormaliseWord(const QString& word);

// The six variants of a normalised word:
//   V1 the word, V2 without A E I O U, V3 without H,
//   V4 each character that differs from its successor (the last one never),
//   V5 without C and K, V6 without V and F.
std::array<QByteArray, 6> SimilarityVariants(const QByteArray& normalised);

// CRC-32 (IEEE 802.3, reflected, register preset to all ones) without the
// final inversion; 0 for an empty text. "abc" -> 0xCADBBE3D.
std::uint32_t SimilarityCrc(const QByteArray& text);

// CRC1 ... CRC6 of a word as stored: signed 32-bit.
std::array<std::int32_t, 6> SimilarityKeys(const QString& word);

} // namespace orv
