#pragma once
// TdataImageSimilar: similar pictures by their texture vectors. Reads in
// TSelect; the compared values of every picture are kept between searches
// and checked against the archive before each use.
#include "app/records.h"
#include "db/firebird/fbdatabase.h"
#include "db/stampedcache.h"
#include "processing/texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class Tdatahaupt;

class TdataImageSimilar {
public:
    explicit TdataImageSimilar(Tdatahaupt& haupt);
    ~TdataImageSimilar();

    fb::Transaction& TSelect() { return TSelect_; }

    // Distance of two texture vectors: the sum of the absolute differences of
    // the 24 compared values (TEX01-03, 06-08, 09-11, 14-16, 17-19, 22-24,
    // 25-27, 30-32) in 32-bit arithmetic.
    static std::int32_t TextureDistance(const TTextureVector& a, const TTextureVector& b);
    // Appends every picture whose distance to bildId is below 30000 (the
    // picture itself included, distance 0), with the distance in Wert1,
    // sorted by distance; equal distances keep BILDER.ID order. A picture
    // without texture row compares as all zeros. 0; 1024 on failure.
    int FindSimilarImages(int bildId, std::vector<TImageListe>& list);
    // The nearest other picture that carries a keyword, if its distance is
    // below 30000 (the first of equal ones in BILDER.ID order); -1 if none or
    // on failure (1025).
    int FindKeywordSource(int bildId);

    // The compared values read ahead on another connection (any thread), in
    // tr, a read-only snapshot; throws fb::DbError. Handed over with
    // AdoptTexturAhead on the module's own thread as Tdatasuche's list data.
    struct TexturAhead;
    static std::shared_ptr<TexturAhead> ReadTexturAhead(fb::Transaction& tr);
    void AdoptTexturAhead(const std::shared_ptr<TexturAhead>& data);

private:
    struct TexturCache;
    TexturCache& Texturen(fb::Transaction& tr);

    fb::Transaction TSelect_;
    StampedCache<TexturCache> texturen_;
};

} // namespace orv
