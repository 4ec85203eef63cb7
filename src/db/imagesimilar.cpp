#include "imagesimilar.h"

#include "app/errorcodes.h"
#include "app/errorlog.h"
#include "app/failure.h"
#include "datahaupt.h"
#include "datasuche.h"

#include <algorithm>
#include <unordered_map>

namespace orv {

namespace {

// Positions (0-based) of the 24 compared texture values: 1, 2, 3, 6, 7, 8 of
// each group of eight; the inverse and absolute differences are not compared.
constexpr std::array<int, 24> kCompared = {0,  1,  2,  5,  6,  7,  8,  9,  10, 13, 14, 15,
                                           16, 17, 18, 21, 22, 23, 24, 25, 26, 29, 30, 31};

const QStringList& ComparedColumns() {
    static const QStringList cols = [] {
        QStringList c;
        for (const int k : kCompared) c << QStringLiteral("TEX%1").arg(k + 1, 2, 10, QLatin1Char('0'));
        return c;
    }();
    return cols;
}

QString ComparedSelect(const QString& table) {
    QStringList c;
    for (const QString& col : ComparedColumns()) c << table + QLatin1Char('.') + col;
    return c.join(QStringLiteral(", "));
}

// The compared values of the current row (the other positions stay 0).
TTextureVector ReadCompared(const fb::Query& q) {
    TTextureVector v{};
    const QStringList& cols = ComparedColumns();
    for (size_t i = 0; i < kCompared.size(); ++i) v[static_cast<size_t>(kCompared[i])] = q.Int(cols[static_cast<int>(i)]);
    return v;
}

} // namespace

std::int32_t TdataImageSimilar::TextureDistance(const TTextureVector& a, const TTextureVector& b) {
    // 32-bit arithmetic with wrap-around.
    std::uint32_t sum = 0;
    for (const int k : kCompared) {
        const auto i = static_cast<size_t>(k);
        const auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(a[i]) - static_cast<std::uint32_t>(b[i]));
        sum += d < 0 ? 0u - static_cast<std::uint32_t>(d) : static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(sum);
}

// The compared texture values of every picture that has a TEXTUR row, in
// BILDER.ID order. Filled again whenever the archive's change count of
// BILDER and TEXTUR differs, so a change by this or any other connection is
// seen. On an archive without the change rows the stamp is the BILDER and
// TEXTUR generators, the BILDER row count, and the TEXTUR row count with the
// largest and the sum of its record versions (the number of the transaction
// that wrote each row): a picture is added with its texture and TEXTURID is
// never changed afterwards, so adding or deleting a picture changes it.
struct TdataImageSimilar::TexturCache {
    std::vector<int> Ids;
    std::vector<TTextureVector> Values;

    static void Fill(fb::Transaction& tr, TexturCache& cache) {
        std::vector<std::pair<int, TTextureVector>> rows;
        fb::Query q(tr, QStringLiteral("SELECT BILDER.ID, %1 FROM BILDER, TEXTUR WHERE TEXTUR.ID = BILDER.TEXTURID")
                            .arg(ComparedSelect(QStringLiteral("TEXTUR"))));
        q.Execute();
        while (q.Next()) rows.emplace_back(q.Int(QStringLiteral("ID")), ReadCompared(q));
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        cache.Ids.reserve(rows.size());
        cache.Values.reserve(rows.size());
        for (const auto& [id, v] : rows) {
            cache.Ids.push_back(id);
            cache.Values.push_back(v);
        }
    }

    // The picture's vector; all zeros when it has no TEXTUR row.
    TTextureVector Of(int bildId) const {
        const auto it = std::lower_bound(Ids.begin(), Ids.end(), bildId);
        if (it == Ids.end() || *it != bildId) return TTextureVector{};
        return Values[static_cast<size_t>(it - Ids.begin())];
    }
};

TdataImageSimilar::TdataImageSimilar(Tdatahaupt& haupt) : TSelect_(haupt.Connection()) {}

TdataImageSimilar::~TdataImageSimilar() = default;

namespace {
const StampSource kTexturStamp{
    ChangeArea::Texturen,
    QStringLiteral("SELECT GEN_ID(GEN_BILDER, 0) AS GB, GEN_ID(GEN_TEXTUR, 0) AS GT, B.C AS CB, "
                   "T.C AS CT, T.M AS MT, T.S AS ST FROM RDB$DATABASE, "
                   "(SELECT COUNT(*) AS C FROM BILDER) B, "
                   "(SELECT COUNT(*) AS C, MAX(RDB$RECORD_VERSION) AS M, SUM(RDB$RECORD_VERSION) AS S "
                   "FROM TEXTUR) T")};
} // namespace

TdataImageSimilar::TexturCache& TdataImageSimilar::Texturen(fb::Transaction& tr) {
    return texturen_.Get(tr, ReadStamp(tr, kTexturStamp), &TexturCache::Fill);
}

struct TdataImageSimilar::TexturAhead {
    StampedCache<TexturCache>::Filled Data;
};

std::shared_ptr<TdataImageSimilar::TexturAhead> TdataImageSimilar::ReadTexturAhead(fb::Transaction& tr) {
    auto ahead = std::make_shared<TexturAhead>();
    ahead->Data = StampedCache<TexturCache>::ReadAhead(tr, kTexturStamp, &TexturCache::Fill);
    return ahead;
}

void TdataImageSimilar::AdoptTexturAhead(const std::shared_ptr<TexturAhead>& data) {
    if (data) texturen_.Adopt(std::move(data->Data));
}

int TdataImageSimilar::FindSimilarImages(int bildId, std::vector<TImageListe>& list) {
    return Protect({err::kFindSimilarImages, kLayerData, nullptr}, static_cast<int>(err::kFindSimilarImages), [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        TexturCache& cache = Texturen(tr);
        const TTextureVector ref = cache.Of(bildId);
        // The distances in memory, in BILDER.ID order, so that equal
        // distances keep that order after the stable sort; the list data is
        // read afterwards for the few pictures that are close enough.
        struct Near {
            int Id;
            std::int32_t Dist;
        };
        std::vector<Near> near;
        for (size_t i = 0; i < cache.Ids.size(); ++i) {
            const std::int32_t dist = TextureDistance(ref, cache.Values[i]);
            if (dist < 30000) near.push_back({cache.Ids[i], dist});
        }
        std::unordered_map<int, TImageListe> rows;
        {
            // One prepared look-up per close picture: cheaper than an IN list,
            // which the server evaluates slowly for hundreds of values.
            fb::Query q(tr, QStringLiteral(
                                "SELECT BILDER.ID, BILDINFO.TITEL, ZEITEN.ZEIT, BILDINFO.BREITE, BILDINFO.HOEHE, "
                                "AUTOR.AUTHOR FROM BILDER, TEXTUR, BILDINFO, ZEITEN, AUTOR "
                                "WHERE BILDER.TIMEID = ZEITEN.ID AND BILDER.BILDINFOID = BILDINFO.ID "
                                "AND BILDINFO.AUTHORID = AUTOR.ID AND TEXTUR.ID = BILDER.TEXTURID AND BILDER.ID = ?"));
            for (const Near& n : near) {
                q.Bind(1, n.Id).Execute();
                while (q.Next()) {
                    TImageListe e;
                    e.ID = q.Int(QStringLiteral("ID"));
                    e.Titel = q.Text(QStringLiteral("TITEL"));
                    e.Autor = q.Text(QStringLiteral("AUTHOR"));
                    e.Zeit = LogDateTime(ZeitToDateTime(q.Int64(QStringLiteral("ZEIT"))));
                    e.Groesse =
                        QStringLiteral("%1 x %2").arg(q.Int(QStringLiteral("BREITE"))).arg(q.Int(QStringLiteral("HOEHE")));
                    rows.emplace(e.ID, std::move(e));
                }
            }
        }
        const size_t first = list.size();
        for (const Near& n : near) {
            const auto it = rows.find(n.Id);
            if (it == rows.end()) continue; // no list data: not listed
            TImageListe e = it->second;
            e.Index = static_cast<int>(list.size());
            e.Wert1 = n.Dist;
            list.push_back(std::move(e));
        }
        std::stable_sort(list.begin() + static_cast<std::ptrdiff_t>(first), list.end(),
                         [](const TImageListe& a, const TImageListe& b) { return a.Wert1 < b.Wert1; });
        return 0;
    });
}

int TdataImageSimilar::FindKeywordSource(int bildId) {
    return Protect({err::kFindKeywordSource, kLayerData, nullptr}, -1, [&] {
        fb::Transaction& tr = TSelect_;
        fb::ReadScope rs(tr);
        TexturCache& cache = Texturen(tr);
        const TTextureVector ref = cache.Of(bildId);
        // The other pictures closer than 30000, nearest first and equal
        // distances in BILDER.ID order; the first that carries a keyword is
        // the nearest such picture, the first of equal ones by ID.
        std::vector<std::pair<std::int32_t, int>> near;
        for (size_t i = 0; i < cache.Ids.size(); ++i) {
            if (cache.Ids[i] == bildId) continue;
            const std::int32_t dist = TextureDistance(ref, cache.Values[i]);
            if (dist < 30000) near.emplace_back(dist, cache.Ids[i]);
        }
        std::sort(near.begin(), near.end());
        fb::Query q(tr, QStringLiteral("SELECT FIRST 1 ID FROM BILDSCHLUESSEL WHERE BILDID = ?"));
        for (const auto& [dist, id] : near) {
            q.Bind(1, id).Execute();
            if (q.Next()) return id;
        }
        return -1;
    });
}

} // namespace orv
