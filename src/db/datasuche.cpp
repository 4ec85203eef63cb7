#include "datasuche.h"

#include "app/errorlog.h"
#include "app/failure.h"
#include "app/settings.h"
#include "cachefile.h"
#include "datahaupt.h"
#include "similarity.h"
#include "stampedcache.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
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

// The list data changes with every row of BILDER, BILDINFO, ZEITEN and AUTOR
// written or deleted. On an archive without the change rows the stamp is the
// BILDER generator, and for each of the four tables the row count and the
// largest and the sum of the record versions (the number of the transaction
// that wrote each row): full scans, a few ten ms for 100 000 pictures.
const StampSource& ListStamp() {
    static const StampSource kSource{ChangeArea::Liste, [] {
        QString sql = QStringLiteral("SELECT GEN_ID(GEN_BILDER, 0) AS G");
        QString from = QStringLiteral(" FROM RDB$DATABASE");
        for (const char* table : {"BILDER", "BILDINFO", "ZEITEN", "AUTOR"}) {
            const QString t = QLatin1String(table);
            sql += QStringLiteral(", %1.C AS %1_C, %1.M AS %1_M, %1.S AS %1_S").arg(t);
            from += QStringLiteral(", (SELECT COUNT(*) AS C, MAX(RDB$RECORD_VERSION) AS M, SUM(RDB$RECORD_VERSION) AS S "
                                   "FROM %1) %1")
                        .arg(t);
        }
        return sql + from;
    }()};
    return kSource;
}

// The list file may be as large as this (about 125 bytes a picture: some
// four million pictures).
constexpr qint64 kMaxListFileBytes = qint64(512) << 20;

// What the list file must have been written for: the layout, the archive
// (its connection and its file as the engine names it, and when it was
// created: a restored or newly made archive at the same place is another
// one), the stamp of the list data, and the last transaction that changed
// it and the generators that number its rows (which tell apart two copies of
// one archive changed as often each, unless even these agree).
// Empty when it cannot be read: the file is then neither read nor written.
QByteArray ListFileKey(fb::Transaction& tr, const QString& stamp) {
    return Silently(QByteArray(), [&] {
        fb::Query q(tr, QStringLiteral(
                            "SELECT MON$DATABASE_NAME AS N, CAST(MON$CREATION_DATE AS VARCHAR(40)) AS C, "
                            "GEN_ID(GEN_BILDER, 0) AS B, GEN_ID(GEN_BILDINFO, 0) AS I, GEN_ID(GEN_TIME, 0) AS Z, "
                            "GEN_ID(GEN_AUTOR, 0) AS A, (SELECT MAX(TA) FROM AENDERUNGEN WHERE BEREICH = ?) AS T "
                            "FROM MON$DATABASE"));
        q.Bind(1, static_cast<int>(ChangeArea::Liste)).Execute();
        if (!q.Next()) return QByteArray();
        QStringList parts{QStringLiteral("Suchliste 1"), tr.Db().Name(), stamp};
        for (const char* c : {"N", "C", "B", "I", "Z", "A", "T"}) parts << q.Text(QLatin1String(c));
        return parts.join(QLatin1Char('\n')).toUtf8();
    });
}

// BILDER.IDs of the pictures that carry a keyword whose upper-cased word
// matches the LIKE pattern (unordered, possibly repeated). SCHLUESSEL.ID + 0
// makes the join start at the few matching words and reach the links through
// their index; without it the optimizer may walk every link.
std::vector<int> KeywordPictures(fb::Transaction& tr, const QString& pattern) {
    fb::Query q(tr, QStringLiteral(
                        "SELECT BILDSCHLUESSEL.BILDID FROM WOERTER, SCHLUESSEL, BILDSCHLUESSEL "
                        "WHERE SCHLUESSEL.WORTID = WOERTER.ID AND BILDSCHLUESSEL.SCHLUESSELID = SCHLUESSEL.ID + 0 "
                        "AND UPPER(WOERTER.NAME) LIKE ? ESCAPE '\\'"));
    q.Bind(1, pattern).Execute();
    std::vector<int> ids;
    while (q.Next()) ids.push_back(q.Int(QStringLiteral("BILDID")));
    return ids;
}

// The ids of the rows of table (all, or those whose column equals value as
// the server compares it).
std::unordered_set<int> RowIds(fb::Transaction& tr, const QString& table, const QString& column = QString(),
                               const QString& value = QString()) {
    QString sql = QStringLiteral("SELECT ID FROM %1").arg(table);
    if (!column.isEmpty()) sql += QStringLiteral(" WHERE %1 = ?").arg(column);
    fb::Query q(tr, sql);
    if (!column.isEmpty()) q.Bind(1, value);
    q.Execute();
    std::unordered_set<int> ids;
    while (q.Next()) ids.insert(q.Int(QStringLiteral("ID")));
    return ids;
}

} // namespace

// The list data of every picture that a search can list (BILDER joined with
// BILDINFO, ZEITEN and AUTOR), in BILDER.ID order, with the title upper-cased
// by the database's UPPER: matching it in memory gives what
// UPPER(TITEL) LIKE '%t%' gives (a literal substring match; a null title
// matches nothing, not even negated). Filled again whenever the stamp of the
// four tables differs, so changes made by any connection are seen.
struct Tdatasuche::ListCache {
    struct Row {
        int Id = 0;
        int AutorId = 0;
        bool Null = false;
        QString Upper; // until Finish moves it into UpperTitles
        QString Titel;
        QString Autor;
        long long Zeit = 0;
        int Breite = 0;
        int Hoehe = 0;
        int Qualitaet = 0;
        int RubrikId = 0;
        int HerstellerId = 0;
        int KameraId = 0;
        // Columns that are null: they satisfy no comparison, and a null id
        // joins no row.
        bool NullZeit = false, NullSize = false, NullQualitaet = false;
        bool NullRubrik = false, NullHersteller = false, NullKamera = false;
        // The capture time and the size as list texts, made when the picture
        // is first listed (the local-time conversion costs some ten
        // microseconds).
        QString ZeitText, GroesseText;
        bool HasTexts = false;
    };
    std::vector<Row> Rows;

    // Four reads of one table each, joined here as BILDER.TIMEID = ZEITEN.ID,
    // BILDER.BILDINFOID = BILDINFO.ID and BILDINFO.AUTHORID = AUTOR.ID join
    // (a null id joins nothing; every id is a primary key, so a picture gives
    // at most one row). The engine's own join looks up three rows by key for
    // every picture and takes about twice as long. All reads run in tr's
    // snapshot, so they describe one state of the archive.
    static void Fill(fb::Transaction& tr, ListCache& cache) {
        std::unordered_map<int, QString> autoren;
        {
            fb::Query q(tr, QStringLiteral("SELECT ID, AUTHOR FROM AUTOR"));
            q.Execute();
            while (q.Next()) autoren.emplace(q.Int(QStringLiteral("ID")), q.Text(QStringLiteral("AUTHOR")));
        }
        // Each BILDINFO row that has its photographer, as the row of its
        // pictures without their own columns.
        std::unordered_map<int, Row> infos;
        {
            fb::Query q(tr, QStringLiteral("SELECT ID, TITEL, UPPER(TITEL) AS UT, BREITE, HOEHE, AUTHORID, QUALITAET, "
                                           "HERSTELLERID, KAMERAID FROM BILDINFO"));
            q.Execute();
            while (q.Next()) {
                if (q.IsNull(QStringLiteral("AUTHORID"))) continue;
                const auto autor = autoren.find(q.Int(QStringLiteral("AUTHORID")));
                if (autor == autoren.end()) continue;
                Row r;
                r.AutorId = autor->first;
                r.Autor = autor->second;
                r.Null = q.IsNull(QStringLiteral("UT"));
                if (!r.Null) {
                    r.Upper = q.Text(QStringLiteral("UT"));
                    r.Titel = q.Text(QStringLiteral("TITEL"));
                }
                r.Breite = q.Int(QStringLiteral("BREITE"));
                r.Hoehe = q.Int(QStringLiteral("HOEHE"));
                r.Qualitaet = q.Int(QStringLiteral("QUALITAET"));
                r.HerstellerId = q.Int(QStringLiteral("HERSTELLERID"));
                r.KameraId = q.Int(QStringLiteral("KAMERAID"));
                r.NullSize = q.IsNull(QStringLiteral("BREITE")) || q.IsNull(QStringLiteral("HOEHE"));
                r.NullQualitaet = q.IsNull(QStringLiteral("QUALITAET"));
                r.NullHersteller = q.IsNull(QStringLiteral("HERSTELLERID"));
                r.NullKamera = q.IsNull(QStringLiteral("KAMERAID"));
                infos.emplace(q.Int(QStringLiteral("ID")), std::move(r));
            }
        }
        // ZEITEN.ZEIT by ID; a null time has no value.
        std::unordered_map<int, std::optional<long long>> zeiten;
        {
            fb::Query q(tr, QStringLiteral("SELECT ID, ZEIT FROM ZEITEN"));
            q.Execute();
            while (q.Next())
                zeiten.emplace(q.Int(QStringLiteral("ID")), q.IsNull(QStringLiteral("ZEIT"))
                                                                ? std::optional<long long>()
                                                                : q.Int64(QStringLiteral("ZEIT")));
        }
        fb::Query q(tr, QStringLiteral("SELECT ID, BILDINFOID, TIMEID, RUBRIKID FROM BILDER"));
        q.Execute();
        while (q.Next()) {
            if (q.IsNull(QStringLiteral("BILDINFOID")) || q.IsNull(QStringLiteral("TIMEID"))) continue;
            const auto info = infos.find(q.Int(QStringLiteral("BILDINFOID")));
            const auto zeit = zeiten.find(q.Int(QStringLiteral("TIMEID")));
            if (info == infos.end() || zeit == zeiten.end()) continue;
            Row r = info->second;
            r.Id = q.Int(QStringLiteral("ID"));
            r.NullZeit = !zeit->second.has_value();
            r.Zeit = zeit->second.value_or(0);
            r.RubrikId = q.Int(QStringLiteral("RUBRIKID"));
            r.NullRubrik = q.IsNull(QStringLiteral("RUBRIKID"));
            cache.Rows.push_back(std::move(r));
        }
        cache.Finish();
    }

    // Only the pictures whose title or one of whose keyword words contains
    // t (upper-cased, literally), with the columns the simple search lists:
    // what a search with the term t needs, read without reading every
    // picture's row. The engine matches the titles and reaches their
    // pictures through the index on BILDER.BILDINFOID (an archive whose
    // update could not add it yet joins them by hashing, reading all of
    // BILDER); the inner FIRST keeps it from looking up the time and the
    // photographer of every picture before its title is matched.
    static void FillMatching(fb::Transaction& tr, const QString& t, ListCache& cache) {
        std::unordered_map<int, Row> rows;
        const auto read = [&](const QString& sql) {
            fb::Query q(tr, sql);
            q.Bind(1, ContainsPattern(t)).Execute();
            while (q.Next()) {
                Row r;
                r.Id = q.Int(QStringLiteral("ID"));
                if (rows.contains(r.Id)) continue; // found by its title already
                r.AutorId = q.Int(QStringLiteral("AID"));
                r.Autor = q.Text(QStringLiteral("AUTHOR"));
                r.Null = q.IsNull(QStringLiteral("UT"));
                if (!r.Null) {
                    r.Upper = q.Text(QStringLiteral("UT"));
                    r.Titel = q.Text(QStringLiteral("TITEL"));
                }
                r.Zeit = q.Int64(QStringLiteral("ZEIT"));
                r.Breite = q.Int(QStringLiteral("BREITE"));
                r.Hoehe = q.Int(QStringLiteral("HOEHE"));
                rows.emplace(r.Id, std::move(r));
            }
        };
        read(QStringLiteral(
            "SELECT X.ID, X.TITEL, X.UT, ZEITEN.ZEIT, X.BREITE, X.HOEHE, AUTOR.ID AS AID, AUTOR.AUTHOR FROM "
            "(SELECT FIRST 2147483647 BILDER.ID, BILDER.TIMEID, BILDINFO.AUTHORID, BILDINFO.TITEL, "
            "UPPER(BILDINFO.TITEL) AS UT, BILDINFO.BREITE, BILDINFO.HOEHE FROM BILDINFO JOIN BILDER "
            "ON BILDER.BILDINFOID = BILDINFO.ID + 0 WHERE UPPER(BILDINFO.TITEL) LIKE ? ESCAPE '\\') X "
            "JOIN ZEITEN ON ZEITEN.ID = X.TIMEID JOIN AUTOR ON AUTOR.ID = X.AUTHORID"));
        // The linked pictures once each and in BILDER.ID order before their
        // rows are looked up: pictures, times and titles are mostly stored in
        // that order, so each page is read once instead of again for every
        // link that comes back to it.
        read(QStringLiteral(
            "SELECT BILDER.ID, BILDINFO.TITEL, UPPER(BILDINFO.TITEL) AS UT, ZEITEN.ZEIT, BILDINFO.BREITE, "
            "BILDINFO.HOEHE, AUTOR.ID AS AID, AUTOR.AUTHOR FROM "
            "(SELECT FIRST 2147483647 DISTINCT BILDSCHLUESSEL.BILDID FROM WOERTER, SCHLUESSEL, BILDSCHLUESSEL "
            "WHERE SCHLUESSEL.WORTID = WOERTER.ID AND BILDSCHLUESSEL.SCHLUESSELID = SCHLUESSEL.ID + 0 "
            "AND UPPER(WOERTER.NAME) LIKE ? ESCAPE '\\' ORDER BY 1) K "
            "JOIN BILDER ON BILDER.ID = K.BILDID JOIN ZEITEN ON ZEITEN.ID = BILDER.TIMEID "
            "JOIN BILDINFO ON BILDINFO.ID = BILDER.BILDINFOID JOIN AUTOR ON AUTOR.ID = BILDINFO.AUTHORID"));
        cache.Rows.reserve(rows.size());
        for (auto& [id, r] : rows) cache.Rows.push_back(std::move(r));
        cache.Finish();
        cache.Treffer = t;
    }

    // Set by FillMatching: every row matches this term.
    QString Treffer;

    // The upper-cased titles one after the other in BILDER.ID order, so that
    // matching a term walks memory in order instead of visiting a string of
    // its own for every picture.
    QString UpperTitles;
    std::vector<qsizetype> UpperAt; // where the title of Rows[i] starts; one more at the end

    // Sorts the rows by BILDER.ID and moves their upper-cased titles into
    // UpperTitles.
    void Finish() {
        std::sort(Rows.begin(), Rows.end(), [](const Row& a, const Row& b) { return a.Id < b.Id; });
        qsizetype size = 0;
        for (const Row& r : Rows) size += r.Upper.size();
        UpperTitles.reserve(size);
        UpperAt.reserve(Rows.size() + 1);
        for (Row& r : Rows) {
            UpperAt.push_back(UpperTitles.size());
            UpperTitles += r.Upper;
            r.Upper = QString();
        }
        UpperAt.push_back(UpperTitles.size());
    }

    // The upper-cased title of Rows[i] (empty for a null title).
    QStringView UpperTitle(size_t i) const {
        return QStringView(UpperTitles).sliced(UpperAt[i], UpperAt[i + 1] - UpperAt[i]);
    }

    // Position of the picture, or -1.
    std::ptrdiff_t Position(int id) const {
        const auto it = std::lower_bound(Rows.begin(), Rows.end(), id, [](const Row& r, int v) { return r.Id < v; });
        return it != Rows.end() && it->Id == id ? it - Rows.begin() : -1;
    }

    // Flags by position for the pictures in ids (others and unknown ids: 0).
    std::vector<char> Mark(const std::vector<int>& ids) const {
        std::vector<char> marks(Rows.size());
        for (const int id : ids) {
            const std::ptrdiff_t at = Position(id);
            if (at >= 0) marks[static_cast<size_t>(at)] = 1;
        }
        return marks;
    }

    // The rows of a full read as the list file keeps them: the photographers
    // once each, a fixed-size record per row, the titles and the upper-cased
    // titles as UTF-16 with their lengths. The list texts are made again.
    struct Fixed {
        std::int32_t Id, Autor, Breite, Hoehe, Qualitaet, RubrikId, HerstellerId, KameraId;
        std::int64_t Zeit;
        std::uint32_t Flags, Unused;
    };
    enum : std::uint32_t {
        kNull = 1, kNullZeit = 2, kNullSize = 4, kNullQualitaet = 8, kNullRubrik = 16, kNullHersteller = 32,
        kNullKamera = 64
    };

    QByteArray Save() const {
        QByteArray out;
        const auto put = [&out](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
        const auto putText = [&](QStringView t) {
            put(static_cast<std::uint32_t>(t.size()));
            out.append(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
        };
        std::unordered_map<int, std::uint32_t> autorAt;
        std::vector<const Row*> autoren;
        for (const Row& r : Rows)
            if (autorAt.emplace(r.AutorId, static_cast<std::uint32_t>(autoren.size())).second) autoren.push_back(&r);
        put(static_cast<std::uint32_t>(Rows.size()));
        put(static_cast<std::uint32_t>(autoren.size()));
        for (const Row* r : autoren) {
            put(static_cast<std::int32_t>(r->AutorId));
            putText(r->Autor);
        }
        for (const Row& r : Rows) {
            const std::uint32_t flags = (r.Null ? kNull : 0) | (r.NullZeit ? kNullZeit : 0) | (r.NullSize ? kNullSize : 0) |
                                        (r.NullQualitaet ? kNullQualitaet : 0) | (r.NullRubrik ? kNullRubrik : 0) |
                                        (r.NullHersteller ? kNullHersteller : 0) | (r.NullKamera ? kNullKamera : 0);
            put(Fixed{r.Id, static_cast<std::int32_t>(autorAt.at(r.AutorId)), r.Breite, r.Hoehe, r.Qualitaet, r.RubrikId,
                      r.HerstellerId, r.KameraId, r.Zeit, flags, 0});
        }
        for (const Row& r : Rows) putText(r.Titel);
        for (size_t i = 0; i < Rows.size(); ++i) put(static_cast<std::uint32_t>(UpperTitle(i).size()));
        putText(UpperTitles);
        return out;
    }

    // The rows Save gave, or nothing when the bytes do not hold such rows
    // (counts beyond the bytes, a photographer that is not there, ids out
    // of order).
    static std::unique_ptr<ListCache> Load(const QByteArray& bytes) {
        const char* p = bytes.constData();
        const char* const end = p + bytes.size();
        bool ok = true;
        const auto take = [&](void* to, size_t n) {
            if (!ok || static_cast<size_t>(end - p) < n) return ok = false;
            std::memcpy(to, p, n);
            p += n;
            return true;
        };
        const auto takeU32 = [&] {
            std::uint32_t v = 0;
            take(&v, sizeof v);
            return v;
        };
        const auto takeText = [&](QString& t) {
            const std::uint32_t n = takeU32();
            if (!ok || static_cast<size_t>(end - p) / 2 < n) return ok = false;
            t = QString(reinterpret_cast<const QChar*>(p), static_cast<qsizetype>(n));
            p += static_cast<size_t>(n) * 2;
            return true;
        };
        const std::uint32_t n = takeU32(), autorCount = takeU32();
        if (!ok || n > static_cast<size_t>(end - p) / sizeof(Fixed) || autorCount > n) return nullptr;
        std::vector<std::pair<int, QString>> autoren(autorCount);
        for (auto& [id, name] : autoren) {
            std::int32_t v = 0;
            take(&v, sizeof v);
            id = v;
            takeText(name);
        }
        auto cache = std::make_unique<ListCache>();
        cache->Rows.resize(n);
        for (Row& r : cache->Rows) {
            Fixed f{};
            if (!take(&f, sizeof f) || f.Autor < 0 || static_cast<std::uint32_t>(f.Autor) >= autorCount) return nullptr;
            if (&r != cache->Rows.data() && (&r - 1)->Id >= f.Id) return nullptr;
            r.Id = f.Id;
            r.AutorId = autoren[static_cast<size_t>(f.Autor)].first;
            r.Autor = autoren[static_cast<size_t>(f.Autor)].second;
            r.Breite = f.Breite;
            r.Hoehe = f.Hoehe;
            r.Qualitaet = f.Qualitaet;
            r.RubrikId = f.RubrikId;
            r.HerstellerId = f.HerstellerId;
            r.KameraId = f.KameraId;
            r.Zeit = f.Zeit;
            r.Null = f.Flags & kNull;
            r.NullZeit = f.Flags & kNullZeit;
            r.NullSize = f.Flags & kNullSize;
            r.NullQualitaet = f.Flags & kNullQualitaet;
            r.NullRubrik = f.Flags & kNullRubrik;
            r.NullHersteller = f.Flags & kNullHersteller;
            r.NullKamera = f.Flags & kNullKamera;
        }
        for (Row& r : cache->Rows)
            if (!takeText(r.Titel)) return nullptr;
        cache->UpperAt.resize(static_cast<size_t>(n) + 1);
        qsizetype at = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            cache->UpperAt[i] = at;
            at += takeU32();
        }
        cache->UpperAt[n] = at;
        if (!takeText(cache->UpperTitles) || cache->UpperTitles.size() != at || p != end) return nullptr;
        return cache;
    }

    // The rows of the list file written for key, if it holds them.
    static std::unique_ptr<ListCache> FromFile(const QByteArray& key) {
        if (key.isEmpty()) return nullptr;
        return Silently(std::unique_ptr<ListCache>(), [&] {
            const std::optional<QByteArray> bytes = ReadCacheFile(SearchListFile(), key, kMaxListFileBytes);
            return bytes ? Load(*bytes) : nullptr;
        });
    }

    // Keeps the rows of a full read in the list file for key.
    void ToFile(const QByteArray& key) const {
        if (key.isEmpty()) return;
        Silently(false, [&] { return WriteCacheFile(SearchListFile(), key, Save(), kMaxListFileBytes); });
    }

    TImageListe Entry(size_t i, int index) {
        Row& r = Rows[i];
        if (!r.HasTexts) {
            r.ZeitText = LogDateTime(ZeitToDateTime(r.Zeit));
            r.GroesseText = QStringLiteral("%1 x %2").arg(r.Breite).arg(r.Hoehe);
            r.HasTexts = true;
        }
        TImageListe e;
        e.Index = index;
        e.ID = r.Id;
        e.Titel = r.Titel;
        e.Autor = r.Autor;
        e.Zeit = r.ZeitText;
        e.Groesse = r.GroesseText;
        return e;
    }
};

QDateTime ZeitToDateTime(long long zeit) {
    // The local start of the epoch added to as an instant, which is what
    // adding seconds to it does; its conversion once, not for every picture
    // listed.
    static const qint64 kEpoch = QDateTime(kZeitEpoch, QTime(0, 0)).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(kEpoch + zeit * 2000);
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

Tdatasuche::Tdatasuche(Tdatahaupt& haupt) : TSuche_(haupt.Connection()) {}

Tdatasuche::~Tdatasuche() = default;

struct Tdatasuche::ListAhead {
    StampedCache<ListCache>::Filled Data;
};

std::shared_ptr<Tdatasuche::ListAhead> Tdatasuche::ReadListAhead(fb::Transaction& tr) {
    auto ahead = std::make_shared<ListAhead>();
    ahead->Data.Stamp = ReadStamp(tr, ListStamp());
    const QByteArray key = ListFileKey(tr, ahead->Data.Stamp);
    ahead->Data.Rows = ListCache::FromFile(key);
    if (!ahead->Data.Rows) {
        ahead->Data.Rows = std::make_unique<ListCache>();
        ListCache::Fill(tr, *ahead->Data.Rows);
        ahead->Data.Rows->ToFile(key);
    }
    return ahead;
}

void Tdatasuche::AdoptListAhead(const std::shared_ptr<ListAhead>& data) {
    if (data) liste_.Adopt(std::move(data->Data));
}

Tdatasuche::Durchgang::Durchgang(Tdatasuche& suche) : suche_(suche) {
    Silently(false, [&] {
        rs_.emplace(suche_.TSuche_);
        return true;
    });
    suche_.durchgang_ = rs_.has_value();
}

Tdatasuche::Durchgang::~Durchgang() {
    if (suche_.durchgang_) suche_.gesucht_ = true;
    suche_.durchgang_ = false;
    suche_.geprueft_.reset();
}

QString SearchListFile() { return SettingsFile(QStringLiteral("suchliste.cache")); }

bool Tdatasuche::AdoptListFile(const QByteArray& key, const QString& stamp) {
    if (!liste_.Holds())
        if (std::unique_ptr<ListCache> rows = ListCache::FromFile(key)) liste_.Adopt({stamp, std::move(rows)});
    return liste_.Holds();
}

Tdatasuche::ListCache& Tdatasuche::Liste(fb::Transaction& tr, const QString& stamp) {
    if (!liste_.Holds() || liste_.Stamp() != stamp) {
        // A module without list data takes the list file when it was
        // written at this state of the archive; every full read writes it.
        const QByteArray key = ListFileKey(tr, stamp);
        if (!AdoptListFile(key, stamp) || liste_.Stamp() != stamp) liste_.Get(tr, stamp, &ListCache::Fill).ToFile(key);
    }
    if (durchgang_) geprueft_ = stamp;
    return liste_.Get(tr, stamp, &ListCache::Fill); // held at stamp by now
}

Tdatasuche::ListCache& Tdatasuche::Liste(fb::Transaction& tr) {
    // Within one snapshot nothing can change: the stamp read first holds.
    return Liste(tr, geprueft_ ? *geprueft_ : ReadStamp(tr, ListStamp()));
}

int Tdatasuche::SucheBilder(const QStringList& terms, const QString& autor, std::vector<TImageListe>& list) {
    return Silently(-1, [&] {
        fb::Transaction& tr = TSuche_;
        std::optional<fb::ReadScope> rs;
        if (!durchgang_) rs.emplace(tr);
        // The terms upper-cased without blanks, with whether they are negated.
        std::vector<std::pair<QString, bool>> parsed;
        for (const QString& term : terms) {
            const bool negated = term.contains(QLatin1String("NOT "));
            QString t = (negated ? term.mid(4) : term).toUpper();
            t.remove(QLatin1Char(' '));
            if (!t.isEmpty()) parsed.emplace_back(std::move(t), negated);
        }
        // The first search of a module that holds no list data (every
        // orvctl search) reads only the pictures matching a term that must
        // occur; the list data of every picture is read by the next search.
        // A list file written at this state of the archive serves it instead.
        std::optional<ListCache> matching;
        std::optional<QString> stamp;
        if (!liste_.Holds() && !gesucht_ &&
            !AdoptListFile(ListFileKey(tr, *(stamp = ReadStamp(tr, ListStamp()))), *stamp)) {
            const auto positive = std::find_if(parsed.cbegin(), parsed.cend(), [](const auto& p) { return !p.second; });
            if (positive != parsed.cend()) ListCache::FillMatching(tr, positive->first, matching.emplace());
        }
        if (!durchgang_) gesucht_ = true;
        ListCache& cache = matching ? *matching : stamp ? Liste(tr, *stamp) : Liste(tr);

        // A picture is listed when it satisfies every term: its title or one
        // of its keyword words (queried) contains the term, or for a negated
        // term neither does; and, unless any photographer will do, its
        // photographer row has that name (compared by the server).
        const size_t n = cache.Rows.size();
        std::vector<char> candidate(n, 1);
        if (autor != kAlleAutoren) {
            const std::unordered_set<int> autoren = RowIds(tr, QStringLiteral("AUTOR"), QStringLiteral("AUTHOR"), autor);
            for (size_t i = 0; i < n; ++i) candidate[i] = autoren.contains(cache.Rows[i].AutorId) ? 1 : 0;
        }
        for (const auto& [t, negated] : parsed) {
            if (!negated && t == cache.Treffer) continue; // every row matches it
            const std::vector<char> keyword = cache.Mark(KeywordPictures(tr, ContainsPattern(t)));
            for (size_t i = 0; i < n; ++i) {
                if (!candidate[i]) continue;
                const ListCache::Row& r = cache.Rows[i];
                if (r.Null) {
                    // UPPER(NULL) LIKE ... is unknown: true only through a
                    // keyword, and its negation is never true.
                    candidate[i] = !negated && keyword[i];
                    continue;
                }
                const bool hit = keyword[i] || cache.UpperTitle(i).contains(t);
                candidate[i] = hit != negated;
            }
        }

        // Appended in BILDER.ID order, the order of the former single
        // DISTINCT query, skipping pictures already in the list.
        // An entry whose picture the data does not hold cannot be repeated.
        std::vector<char> known(n);
        for (const TImageListe& e : list)
            if (const std::ptrdiff_t at = cache.Position(e.ID); at >= 0) known[static_cast<size_t>(at)] = 1;
        for (size_t i = 0; i < n; ++i) {
            if (!candidate[i] || known[i]) continue;
            list.push_back(cache.Entry(i, static_cast<int>(list.size())));
        }
        return static_cast<int>(list.size());
    });
}

QString Tdatasuche::FindSimilarWords(const QString& wort) {
    return Silently(QString(), [&] {
        const auto keys = SimilarityKeys(wort);
        fb::Transaction& tr = TSuche_;
        std::optional<fb::ReadScope> rs;
        if (!durchgang_) rs.emplace(tr);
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
        const long long vonZeit = DateTimeToZeit(minZeit), bisZeit = DateTimeToZeit(maxZeit);
        // ZEIT is a 32-bit column: the server refuses a bound beyond it.
        for (const long long z : {vonZeit, bisZeit}) {
            if (z < std::numeric_limits<int>::min() || z > std::numeric_limits<int>::max())
                throw fb::DbError(QStringLiteral("Die Aufnahmezeit %1 liegt außerhalb des Bereichs.").arg(z));
        }
        // BREITE * HOEHE is a double precision product in dialect 1.
        const double vonSize = static_cast<double>(static_cast<long long>(std::trunc(minSize)));
        const double bisSize = static_cast<double>(static_cast<long long>(std::trunc(maxSize)));
        QStringList titleWords;
        for (const QString& w : SearchWords(titel)) titleWords << w.toUpper();

        fb::Transaction& tr = TSuche_;
        std::optional<fb::ReadScope> rs;
        if (!durchgang_) rs.emplace(tr);
        ListCache& cache = Liste(tr);

        // Rows of the joined tables that exist (and carry the given name).
        const std::unordered_set<int> rubriken = RowIds(tr, QStringLiteral("TREE"));
        const std::unordered_set<int> herstellerIds =
            hersteller.isEmpty() ? RowIds(tr, QStringLiteral("HERSTELLER"))
                                 : RowIds(tr, QStringLiteral("HERSTELLER"), QStringLiteral("HERSTELLER"), hersteller);
        const std::unordered_set<int> kameraIds = kamera.isEmpty()
                                                      ? RowIds(tr, QStringLiteral("KAMERA"))
                                                      : RowIds(tr, QStringLiteral("KAMERA"), QStringLiteral("KAMERA"), kamera);
        const bool byAutor = !autor.isEmpty() && autor != kAlleAutoren;
        std::unordered_set<int> autoren;
        if (byAutor) autoren = RowIds(tr, QStringLiteral("AUTOR"), QStringLiteral("AUTHOR"), autor);

        // Pictures linked to a keyword whose upper-cased word equals one of
        // the words; no words: none.
        std::vector<char> keyword;
        if (!schlagworte.isEmpty()) {
            std::vector<int> ids;
            const QStringList words = SearchWords(schlagworte);
            if (!words.isEmpty()) {
                QStringList marks;
                for (int i = 0; i < words.size(); ++i) marks << QStringLiteral("?");
                fb::Query q(tr, QStringLiteral(
                                    "SELECT BILDSCHLUESSEL.BILDID FROM WOERTER, SCHLUESSEL, BILDSCHLUESSEL "
                                    "WHERE SCHLUESSEL.WORTID = WOERTER.ID "
                                    "AND BILDSCHLUESSEL.SCHLUESSELID = SCHLUESSEL.ID + 0 AND UPPER(WOERTER.NAME) IN (%1)")
                                    .arg(marks.join(QStringLiteral(", "))));
                for (int i = 0; i < words.size(); ++i) q.Bind(i + 1, words[i].toUpper());
                q.Execute();
                while (q.Next()) ids.push_back(q.Int(QStringLiteral("BILDID")));
            }
            keyword = cache.Mark(ids);
        }

        // In BILDER.ID order, one entry per picture: the order and the rows
        // of the former single DISTINCT query.
        for (size_t i = 0; i < cache.Rows.size(); ++i) {
            const ListCache::Row& r = cache.Rows[i];
            if (r.NullZeit || r.Zeit < vonZeit || r.Zeit > bisZeit) continue;
            if (r.NullSize) continue;
            const double size = static_cast<double>(r.Breite) * static_cast<double>(r.Hoehe);
            if (size < vonSize || size > bisSize) continue;
            if (r.NullQualitaet || r.Qualitaet < minQuali || r.Qualitaet > maxQuali) continue;
            if (r.NullRubrik || !rubriken.contains(r.RubrikId)) continue;
            if (r.NullHersteller || !herstellerIds.contains(r.HerstellerId)) continue;
            if (r.NullKamera || !kameraIds.contains(r.KameraId)) continue;
            if (byAutor && !autoren.contains(r.AutorId)) continue;
            if (!keyword.empty() && !keyword[i]) continue;
            bool titleOk = true;
            for (const QString& w : titleWords) {
                if (r.Null || !cache.UpperTitle(i).contains(w)) {
                    titleOk = false;
                    break;
                }
            }
            if (!titleOk) continue;
            list.push_back(cache.Entry(i, static_cast<int>(list.size())));
        }
        return true;
    });
}

} // namespace orv
