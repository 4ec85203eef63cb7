#include "usuche.h"

#include "app/failure.h"
#include "datasuche.h"
#include "suchtext.h"

#include <algorithm>

namespace orv {

namespace {

const QString kNot = QStringLiteral("NOT ");

// One OR part: its terms are searched together; when the list is still
// empty afterwards, the terms are replaced by similar stored words and
// searched once more.
void SucheTeil(Tdatasuche& suche, const TSuchTeil& teil, const QString& autor, std::vector<TImageListe>& list) {
    const bool withAnd = teil.MitAnd;
    QStringList terms = teil.Begriffe;
    if (suche.SucheBilder(terms, autor, list) != 0) return;

    for (QString& term : terms) {
        const bool negated = term.contains(kNot);
        if (negated) term = term.mid(4);
        term.remove(QLatin1Char(' '));
        term = suche.FindSimilarWords(term);
        // A negated term stays negated: searching its similar word positively
        // would list exactly the pictures the user excluded.
        if (negated && !term.isEmpty()) term = kNot + term;
    }
    if (!withAnd) terms.removeAll(QString());
    // With no term left, a search would list the whole archive.
    const bool anyTerm = std::any_of(terms.cbegin(), terms.cend(), [](const QString& t) { return !t.isEmpty(); });
    if (anyTerm) suche.SucheBilder(terms, autor, list);
}

} // namespace

int EinfacheSuche(Tdatasuche& suche, const QString& text, const QString& autor, std::vector<TImageListe>& list,
                  QString* refusal) {
    return Silently(999, [&] {
        std::vector<TSuchTeil> teile;
        const QString why = ZerlegeSuchtext(text, teile);
        if (!why.isEmpty()) {
            if (refusal) *refusal = why;
            return 1;
        }
        Tdatasuche::Durchgang durchgang(suche);
        for (const TSuchTeil& teil : teile) SucheTeil(suche, teil, autor, list);
        return 0;
    });
}

} // namespace orv
