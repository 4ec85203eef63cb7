#include "datasuche.h"

#include "app/errorlog.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "datamodules.h"
#include "similarity.h"

#include <QDate>

#include <cmath>
#include <unordered_set>

namespace orv {

namespace {

const QDate kZeitEpoch(1899, 12, 30);

// Words of an extended-search field: split at blanks, without empty words and
// without the operator words AND, OR and NOT in any case.
QStringList SearchWords(const QString& text) {
    QStringList words;
    for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString u = w.toUpper();
        if (u == QLatin1String("AND") || u == QLatin1String("OR") || u == QLatin1String("NOT")) continue;
        words << w;
    }
    return words;
}

TImageListe ListEntry(const fb::Query& q, int index) {
    TImageListe e;
    e.Index = index;
    e.ID = q.Int(QStringLiteral("ID"));
    e.Titel = q.Text(QStringLiteral("TITEL"));
    e.Autor = q.Text(QStringLiteral("AUTHOR"));
    e.Zeit = LogDateTime(ZeitToDateTime(q.Int64(QStringLiteral("ZEIT"))));
    e.Groesse = QStringLiteral("%1 x %2").arg(q.Int(QStringLiteral("BREITE"))).arg(q.Int(QStringLiteral("HOEHE")));
    return e;
}

// Condition "the title or a keyword word of the picture contains the pattern".
const QString kTitleOrKeyword = QStringLiteral(
    "(UPPER(BILDINFO.TITEL) LIKE ? ESCAPE '\\' OR EXISTS (SELECT 1 FROM BILDSCHLUESSEL, SCHLUESSEL, WOERTER "
    "WHERE BILDSCHLUESSEL.BILDID = BILDER.ID AND SCHLUESSEL.ID = BILDSCHLUESSEL.SCHLUESSELID "
    "AND WOERTER.ID = SCHLUESSEL.WORTID AND UPPER(WOERTER.NAME) LIKE ? ESCAPE '\\'))");

} // namespace

QDateTime ZeitToDateTime(long long zeit) {
    return QDateTime(kZeitEpoch, QTime(0, 0)).addSecs(zeit * 2);
}

long long DateTimeToZeit(const QDateTime& t) {
    const double days = static_cast<double>(kZeitEpoch.daysTo(t.date())) +
                        static_cast<double>(t.time().msecsSinceStartOfDay()) / 86400000.0;
    return static_cast<long long>(std::trunc(days * 43200.0));
}

QString ContainsPattern(const QString& text) {
    QString p;
    p.reserve(text.size() + 4);
    p += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) p += QLatin1Char('\\');
        p += c;
    }
    p += QLatin1Char('%');
    return p;
}

Tdatasuche::Tdatasuche() : Tdatasuche(Modules().Haupt.get()) {}

Tdatasuche::Tdatasuche(Tdatahaupt* haupt) {
    if (haupt) TSuche_ = std::make_unique<fb::Transaction>(haupt->Connection());
}

Tdatasuche::~Tdatasuche() = default;

fb::Transaction& Tdatasuche::Suche() {
    if (!TSuche_) throw fb::DbError(QStringLiteral("TSuche ist an keine Verbindung gebunden."));
    return *TSuche_;
}

int Tdatasuche::SucheBilder(const QStringList& terms, const QString& autor, std::vector<TImageListe>& list) {
    return Silently(-1, [&] {
        QString sql = QStringLiteral(
            "SELECT DISTINCT BILDER.ID, BILDINFO.TITEL, ZEITEN.ZEIT, BILDINFO.BREITE, BILDINFO.HOEHE, AUTOR.AUTHOR "
            "FROM BILDER, BILDINFO, ZEITEN, AUTOR WHERE BILDER.TIMEID = ZEITEN.ID "
            "AND BILDER.BILDINFOID = BILDINFO.ID AND BILDINFO.AUTHORID = AUTOR.ID");
        QStringList params;
        if (autor != kAlleAutoren) {
            sql += QStringLiteral(" AND AUTOR.AUTHOR = ?");
            params << autor;
        }
        for (const QString& term : terms) {
            const bool negated = term.contains(QLatin1String("NOT "));
            QString t = (negated ? term.mid(4) : term).toUpper();
            t.remove(QLatin1Char(' '));
            if (t.isEmpty()) continue;
            sql += negated ? QStringLiteral(" AND NOT ") : QStringLiteral(" AND ");
            sql += kTitleOrKeyword;
            const QString pattern = ContainsPattern(t);
            params << pattern << pattern;
        }
        fb::Transaction& tr = Suche();
        fb::ReadScope rs(tr);
        fb::Query q(tr, sql);
        for (int i = 0; i < params.size(); ++i) q.Bind(i + 1, params[i]);
        q.Execute();
        std::unordered_set<int> known;
        for (const TImageListe& e : list) known.insert(e.ID);
        while (q.Next()) {
            const int id = q.Int(QStringLiteral("ID"));
            if (!known.insert(id).second) continue;
            list.push_back(ListEntry(q, static_cast<int>(list.size())));
        }
        return static_cast<int>(list.size());
    });
}

QString Tdatasuche::FindSimilarWords(const QString& wort) {
    return Silently(QString(), [&] {
        const auto keys = SimilarityKeys(wort);
        fb::Transaction& tr = Suche();
        fb::ReadScope rs(tr);
        QString result;
        for (int n = 1; n <= 6; ++n) {
            fb::Query q(tr, QStringLiteral("SELECT NAME FROM WOERTER WHERE CRC%1 = ?").arg(n));
            q.Bind(1, static_cast<int>(keys[static_cast<size_t>(n - 1)])).Execute();
            if (!q.Next()) continue;
            const QString name = q.Text(QStringLiteral("NAME"));
            if (n == 1 || !result.contains(name)) result = name;
        }
        return result;
    });
}

void Tdatasuche::ErweitereSuche(std::vector<TImageListe>& list, const QString& titel, const QString& schlagworte,
                                double maxSize, double minSize, const QDateTime& maxZeit, const QDateTime& minZeit,
                                int maxQuali, int minQuali, const QString& hersteller, const QString& kamera,
                                const QString& autor) {
    Silently(false, [&] {
        const bool withKeywords = !schlagworte.isEmpty();
        QString sql = QStringLiteral(
            "SELECT DISTINCT BILDER.ID, BILDINFO.TITEL, AUTOR.AUTHOR, ZEITEN.ZEIT, BILDINFO.BREITE, BILDINFO.HOEHE "
            "FROM BILDER, ZEITEN, BILDINFO, TREE, HERSTELLER, KAMERA, AUTOR");
        if (withKeywords) sql += QStringLiteral(", BILDSCHLUESSEL, SCHLUESSEL, WOERTER");
        sql += QStringLiteral(
            " WHERE BILDER.BILDINFOID = BILDINFO.ID AND BILDER.TIMEID = ZEITEN.ID AND BILDER.RUBRIKID = TREE.ID "
            "AND BILDINFO.HERSTELLERID = HERSTELLER.ID AND BILDINFO.KAMERAID = KAMERA.ID "
            "AND BILDINFO.AUTHORID = AUTOR.ID "
            "AND ZEITEN.ZEIT >= ? AND ZEITEN.ZEIT <= ? "
            "AND BILDINFO.BREITE * BILDINFO.HOEHE >= ? AND BILDINFO.BREITE * BILDINFO.HOEHE <= ? "
            "AND BILDINFO.QUALITAET >= ? AND BILDINFO.QUALITAET <= ?");
        QStringList texts;
        for (const QString& w : SearchWords(titel)) {
            sql += QStringLiteral(" AND UPPER(BILDINFO.TITEL) LIKE ? ESCAPE '\\'");
            texts << ContainsPattern(w.toUpper());
        }
        if (!autor.isEmpty() && autor != kAlleAutoren) {
            sql += QStringLiteral(" AND AUTOR.AUTHOR = ?");
            texts << autor;
        }
        if (!kamera.isEmpty()) {
            sql += QStringLiteral(" AND KAMERA.KAMERA = ?");
            texts << kamera;
        }
        if (!hersteller.isEmpty()) {
            sql += QStringLiteral(" AND HERSTELLER.HERSTELLER = ?");
            texts << hersteller;
        }
        if (withKeywords) {
            sql += QStringLiteral(
                " AND BILDSCHLUESSEL.BILDID = BILDER.ID AND SCHLUESSEL.ID = BILDSCHLUESSEL.SCHLUESSELID "
                "AND WOERTER.ID = SCHLUESSEL.WORTID");
            const QStringList words = SearchWords(schlagworte);
            if (words.isEmpty()) {
                sql += QStringLiteral(" AND 1 = 0");
            } else {
                QStringList marks;
                for (const QString& w : words) {
                    marks << QStringLiteral("?");
                    texts << w.toUpper();
                }
                sql += QStringLiteral(" AND UPPER(WOERTER.NAME) IN (%1)").arg(marks.join(QStringLiteral(", ")));
            }
        }
        fb::Transaction& tr = Suche();
        fb::ReadScope rs(tr);
        fb::Query q(tr, sql);
        q.Bind(1, DateTimeToZeit(minZeit)).Bind(2, DateTimeToZeit(maxZeit));
        q.Bind(3, static_cast<long long>(std::trunc(minSize))).Bind(4, static_cast<long long>(std::trunc(maxSize)));
        q.Bind(5, minQuali).Bind(6, maxQuali);
        for (int i = 0; i < texts.size(); ++i) q.Bind(i + 7, texts[i]);
        q.Execute();
        while (q.Next()) list.push_back(ListEntry(q, static_cast<int>(list.size())));
        return true;
    });
}

} // namespace orv
