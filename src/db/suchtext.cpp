/*
 * Checks a search text against its bounds and cuts it into OR parts holding their AND terms. The
 * check runs before the split, so a refused text yields only the message.
 */
#include "suchtext.h"

namespace orv {

namespace {

const QString kOr = QStringLiteral(" OR ");
const QString kAnd = QStringLiteral(" AND ");

} // namespace

QString SuchtextFehler(const QString& text) {
    int words = 0;
    if (text.size() <= kMaxSuchZeichen) {
        bool inWord = false;
        for (const QChar c : text) {
            const bool blank = c == QLatin1Char(' ');
            if (!blank && !inWord) ++words;
            inWord = !blank;
        }
        if (words <= kMaxSuchWoerter) return {};
    }
    return QStringLiteral("Der Suchtext ist zu lang: erlaubt sind höchstens %1 Wörter und Verknüpfungen "
                          "(AND, OR, NOT) und %2 Zeichen.")
        .arg(kMaxSuchWoerter)
        .arg(kMaxSuchZeichen);
}

// "a OR b AND c" gives two parts: the term a, and the terms b and c with MitAnd set. An empty text
// passes the check and gives one part with one empty term.
QString ZerlegeSuchtext(const QString& text, std::vector<TSuchTeil>& teile) {
    teile.clear();
    QString refusal = SuchtextFehler(text);
    if (!refusal.isEmpty()) return refusal;
    // split() finds the separators left to right without overlap, one pass.
    for (const QString& part : text.split(kOr)) {
        TSuchTeil teil;
        teil.MitAnd = part.contains(kAnd);
        teil.Begriffe = teil.MitAnd ? part.split(kAnd) : QStringList{part};
        teile.push_back(std::move(teil));
    }
    return {};
}

} // namespace orv
