/*
 * Applies one step of morphology to a black-and-white picture per call. The neighbour operations
 * hand a rule and a target value to Morph, which asks CountNeighbours about the unchanged picture
 * and writes into a copy, while BinShift redraws picture and masks one pixel further on. Both ways
 * replace the image's data at the end, after CheckImage and any argument test, so a refused call
 * leaves it as it was.
 */
#include "processing/binary.h"

#include "processing/opsupport.h"

#include <cstring>

namespace orv {

using namespace ops;

namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 255;

// Counts of black and white direct neighbours of (x, y) in `src`.
struct TNeighbours {
    int Black = 0, White = 0;
};

// The two counts can add up to less than 4: a corner pixel has two neighbours, and grey ones count
// for neither side.
inline TNeighbours CountNeighbours(const Bitmap24& src, int x, int y) {
    TNeighbours n;
    auto look = [&](int nx, int ny) {
        if (nx < 0 || ny < 0 || nx >= src.Width || ny >= src.Height) return;
        const std::uint8_t v = src.Row(ny)[std::size_t(nx) * 3];
        n.Black += v == kBlack;
        n.White += v == kWhite;
    };
    look(x, y - 1);
    look(x - 1, y);
    look(x + 1, y);
    look(x, y + 1);
    return n;
}

inline void SetPixel(Bitmap24& r, int x, int y, std::uint8_t v) {
    std::memset(r.Row(y) + std::size_t(x) * 3, v, 3);
}

// Reads the unchanged picture and decides per selected pixel whether it turns
// into `to` (rule(value, neighbours)); the result replaces the picture.
template <class Rule>
void Morph(TPixelImage& image, const Bitmap24& reference, Rule rule, std::uint8_t to) {
    // The callers pass image.Picture itself as reference, so results must go into a copy. Written
    // in place, BinBlow would turn a row 0, 255, 255 completely black in one call; this way it
    // gives 0, 0, 255.
    Bitmap24 result = image.Picture;
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* sel = image.HasSelection ? image.SelectionMask.Row(y) : nullptr;
        const std::uint8_t* row = reference.Row(y);
        for (int x = 0; x < image.Width(); ++x) {
            if (sel && sel[x] == 0) continue;
            if (rule(row[std::size_t(x) * 3], CountNeighbours(reference, x, y))) SetPixel(result, x, y, to);
        }
    }
    image.Picture = std::move(result);
}

// The raster keeps its size, so the row or column pushed over the edge is lost, and the 255 fill
// remains on the opposite side.
template <int C>
void Shift(Raster<C>& r, int dx, int dy) {
    Raster<C> moved = Sized<C>(r.Width, r.Height, 255);
    DrawAt(moved, r, dx, dy);
    r = std::move(moved);
}

} // namespace

TOpResult BinShift(TPixelImage& image, TShiftDirection direction) {
    return RunOp("BinShift", [&] {
        CheckImage(image);
        int dx = 0, dy = 0;
        switch (direction) {
        case TShiftDirection::Left: dx = -1; break;
        case TShiftDirection::Right: dx = 1; break;
        case TShiftDirection::Down: dy = 1; break;
        case TShiftDirection::Up: dy = -1; break;
        }
        // Picture and masks are shifted in a copy, so a failure between the steps cannot leave
        // them displaced against each other.
        TPixelImage result = image;
        Shift(result.Picture, dx, dy);
        if (result.HasAlphaMask) Shift(result.AlphaMask, dx, dy);
        if (result.HasSelection) Shift(result.SelectionMask, dx, dy);
        image = std::move(result);
    });
}

TOpResult BinNeighbours(TPixelImage& image, int n) {
    return RunOp("BinNeighbours", [&] {
        CheckImage(image);
        // 0 removes isolated black pixels and 4 removes those surrounded on all sides; a pixel on
        // the picture's border has at most 3 neighbours and is not hit by 4.
        if (n < 0 || n > 4) Refuse("Nachbarzahl " + std::to_string(n) + " außerhalb 0..4");
        Morph(image, image.Picture, [n](std::uint8_t v, TNeighbours nb) { return v == kBlack && nb.Black == n; },
              kWhite);
    });
}

TOpResult BinBlow(TPixelImage& image) {
    return RunOp("BinBlow", [&] {
        CheckImage(image);
        Morph(image, image.Picture, [](std::uint8_t v, TNeighbours nb) { return v == kWhite && nb.Black > 0; },
              kBlack);
    });
}

TOpResult BinShrink(TPixelImage& image) {
    return RunOp("BinShrink", [&] {
        CheckImage(image);
        Morph(image, image.Picture, [](std::uint8_t v, TNeighbours nb) { return v == kBlack && nb.White > 0; },
              kWhite);
    });
}

// The complement of BinShrink: that one removes the boundary, this one keeps it. The picture's
// border does not count as white, so a completely black picture turns completely white.
TOpResult BinEdgePixels(TPixelImage& image) {
    return RunOp("BinEdgePixels", [&] {
        CheckImage(image);
        // A black pixel that the erosion (ignoring the selection) keeps is
        // interior and turns white; what stays black touches white.
        Morph(image, image.Picture, [](std::uint8_t v, TNeighbours nb) { return v == kBlack && nb.White == 0; },
              kWhite);
    });
}

} // namespace orv
