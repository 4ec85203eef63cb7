#pragma once
// The text of the simple search split into its parts: OR parts (" OR ") of
// AND terms (" AND "), operators only in upper case with a blank on each
// side. A term containing "NOT " is a negated term (its first four characters
// are dropped when it is searched). Plain text work without the archive, so
// the window and orvctl can refuse a text before anything is searched.
#include <QString>
#include <QStringList>
#include <vector>

namespace orv {

// Bounds of one search text. Each OR part costs a few queries, so a text of
// thousands of operators would keep the archive busy for seconds; a real
// search is a handful of words.
inline constexpr int kMaxSuchWoerter = 100;  // blank-separated words, operators included
inline constexpr int kMaxSuchZeichen = 2000; // the longest title

struct TSuchTeil {
    QStringList Begriffe; // the AND terms, or the whole part
    bool MitAnd = false;  // the part was split at " AND "
};

// Empty when the text can be searched; else the German sentence why not.
// One pass over the text.
QString SuchtextFehler(const QString& text);

// Splits text into its OR parts, in order. Empty on success; else the
// refusal of SuchtextFehler and parts left empty. Linear in the text.
QString ZerlegeSuchtext(const QString& text, std::vector<TSuchTeil>& teile);

} // namespace orv
