/*
 * Paints onto a Bitmap24 by cutting the wanted rectangle to the raster and then writing only the
 * pixels that remain. DrawScaled picks one of three ways: a row copy at equal size,
 * DrawAreaAverage when neither side grows, and DrawNearestRows otherwise. DrawZoomedWindow turns a
 * window in zoomed pixels into a source rectangle for DrawScaled below 100 percent; from 100
 * percent on it builds its own maps for DrawNearestRows. The drawing helpers in the unnamed
 * namespace rely on their callers to have rejected empty input and computed the clip.
 */
#include "viewscale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orv {

namespace {

struct Clip {
    int x0, x1, y0, y1; // visible target columns / rows, relative to the drawn rectangle
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// Ranges are half-open and count from the rectangle's own corner, so tx and ty must be added back
// to reach a target pixel. With tx = -10, tw = 50 and a target 30 wide, x0 = 10 and x1 = min(50,
// 40) = 40, which lands on target columns 0 to 29.
Clip ClipTo(const Bitmap24& target, int tx, int ty, int tw, int th) {
    Clip c;
    c.x0 = std::max(0, -tx);
    c.x1 = std::min(tw, target.Width - tx);
    c.y0 = std::max(0, -ty);
    c.y1 = std::min(th, target.Height - ty);
    return c;
}

// Share of each source pixel in the (at most two) target pixels it overlaps
// when `from` pixels shrink to `to` (to <= from). Source pixel i spans
// [i * to, (i + 1) * to) in units where a target pixel is `from` long.
struct Spread {
    std::vector<int> first;    // target index of the first overlapped pixel
    std::vector<float> w0, w1; // weights into first and first + 1 (sum over a target = 1)
};

// Shrinking 3 to 2 gives first = 0, 0, 1 with w0 = 2/3, 1/3, 2/3 and w1 = 0, 1/3, 0, so both
// targets sum to 1. The last source pixel ends exactly on the final border, so its w1 is 0.
Spread MakeSpread(int from, int to) {
    Spread s;
    s.first.resize(static_cast<std::size_t>(from));
    s.w0.resize(static_cast<std::size_t>(from));
    s.w1.resize(static_cast<std::size_t>(from));
    // 64 bits, because i * t can exceed an int for large sides.
    const std::int64_t f = from, t = to;
    const float unit = 1.0f / static_cast<float>(from);
    for (std::int64_t i = 0; i < f; ++i) {
        const std::int64_t begin = i * t, end = begin + t;
        const std::int64_t a = begin / f;
        const std::int64_t border = (a + 1) * f;
        const auto k = static_cast<std::size_t>(i);
        s.first[k] = static_cast<int>(a);
        if (end <= border) {
            s.w0[k] = static_cast<float>(t) * unit;
            s.w1[k] = 0.0f;
        } else {
            s.w0[k] = static_cast<float>(border - begin) * unit;
            s.w1[k] = static_cast<float>(end - border) * unit;
        }
    }
    return s;
}

// acc starts at column 0 while out already points at column x0, hence the offset. Adding 0.5 makes
// the truncating cast round to nearest.
void StoreRow(std::uint8_t* out, const float* acc, int x0, int x1) {
    for (int i = x0 * 3, n = x1 * 3; i < n; ++i) {
        const float v = acc[i] + 0.5f;
        out[i - x0 * 3] = static_cast<std::uint8_t>(v >= 255.0f ? 255.0f : v);
    }
}

// Works through the source with two accumulator rows: current collects target row currentRow, next
// the one below it. Each source row is first spread over the columns into line, then added to both
// with its two row weights.
void DrawAreaAverage(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source,
                     const TSourceRect& part, const Clip& clip) {
    const Spread cols = MakeSpread(part.Width, tw);
    const Spread rows = MakeSpread(part.Height, th);
    // One extra pixel so that the second share of the last column needs no test.
    const std::size_t rowFloats = static_cast<std::size_t>(tw + 1) * 3;
    std::vector<float> line(rowFloats), current(rowFloats, 0.0f), next(rowFloats, 0.0f);
    int currentRow = 0;
    auto emit = [&](int r) {
        if (r >= clip.y0 && r < clip.y1) StoreRow(target.Row(ty + r) + (tx + clip.x0) * 3, current.data(), clip.x0, clip.x1);
    };
    for (int j = 0; j < part.Height; ++j) {
        const int b = rows.first[static_cast<std::size_t>(j)];
        // rows.first never falls, so once b passes currentRow nothing more can be added to that
        // row and it can be written. next then becomes current, and the old buffer is zeroed for
        // reuse.
        while (currentRow < b) {
            emit(currentRow);
            std::swap(current, next);
            std::fill(next.begin(), next.end(), 0.0f);
            ++currentRow;
        }
        // Must stay after the loop above, which has to advance currentRow for skipped rows too. A
        // row with b + 1 == clip.y0 is still needed, since its second share goes into the first
        // drawn row.
        if (b + 1 < clip.y0 || b >= clip.y1) continue; // feeds only rows that are not drawn
        std::fill(line.begin(), line.end(), 0.0f);
        const std::uint8_t* s = source.Row(part.Y + j) + part.X * 3;
        for (int i = 0; i < part.Width; ++i, s += 3) {
            const auto k = static_cast<std::size_t>(i);
            float* d = line.data() + static_cast<std::size_t>(cols.first[k]) * 3;
            const float a = cols.w0[k], c = cols.w1[k];
            d[0] += a * s[0];
            d[1] += a * s[1];
            d[2] += a * s[2];
            d[3] += c * s[0];
            d[4] += c * s[1];
            d[5] += c * s[2];
        }
        const float v0 = rows.w0[static_cast<std::size_t>(j)], v1 = rows.w1[static_cast<std::size_t>(j)];
        float* cur = current.data();
        float* nxt = next.data();
        for (std::size_t i = 0; i < rowFloats; ++i) {
            cur[i] += v0 * line[i];
            nxt[i] += v1 * line[i];
        }
    }
    // The loop writes a row only when a later one begins, so the last target row is still pending
    // here.
    if (currentRow < th) emit(currentRow);
}

// Target column x (0 <= x < count) takes source column map[x].
void DrawNearestRows(Bitmap24& target, int tx, int ty, const Bitmap24& source, const std::vector<int>& colMap,
                     const std::vector<int>& rowMap, const Clip& clip) {
    for (int y = clip.y0; y < clip.y1; ++y) {
        const std::uint8_t* s = source.Row(rowMap[static_cast<std::size_t>(y)]);
        std::uint8_t* d = target.Row(ty + y) + (tx + clip.x0) * 3;
        for (int x = clip.x0; x < clip.x1; ++x, d += 3) {
            const std::uint8_t* p = s + colMap[static_cast<std::size_t>(x)] * 3;
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    }
}

// The far edges are taken before X and Y move, so cutting the near side also shortens the part: X
// = -5, Width = 20 becomes X = 0, Width = 15. The caller's target size is not reduced along with
// it.
bool ClipPart(const Bitmap24& source, TSourceRect& part) {
    const int x1 = std::min(part.X + part.Width, source.Width);
    const int y1 = std::min(part.Y + part.Height, source.Height);
    part.X = std::max(part.X, 0);
    part.Y = std::max(part.Y, 0);
    part.Width = x1 - part.X;
    part.Height = y1 - part.Y;
    return part.Width > 0 && part.Height > 0;
}

} // namespace

void FillRect(Bitmap24& target, int x0, int y0, int x1, int y1, std::uint32_t rgb) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, target.Width);
    y1 = std::min(y1, target.Height);
    if (x0 >= x1 || y0 >= y1) return;
    const std::uint8_t b = rgb & 0xFF, g = (rgb >> 8) & 0xFF, r = (rgb >> 16) & 0xFF;
    std::uint8_t* first = target.Row(y0) + x0 * 3;
    for (int x = 0; x < x1 - x0; ++x) {
        first[x * 3] = b;
        first[x * 3 + 1] = g;
        first[x * 3 + 2] = r;
    }
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
    for (int y = y0 + 1; y < y1; ++y) std::memcpy(target.Row(y) + x0 * 3, first, bytes);
}

void DrawFilmStrip(Bitmap24& target, std::uint32_t outer, std::uint32_t band) {
    const int w = target.Width, h = target.Height;
    FillRect(target, 0, 0, w, h, outer);
    FillRect(target, 15, 15, w - 15, h - 15, band);
    // Holes reaching past the band's right edge need no test, as they paint outer on outer: for w
    // = 100 the last one starts at column 92, beyond the band's end at 85.
    const int holes = w - 15 < 0 ? w / 16 : (w - 15) / 16;
    for (int b = 0; b <= holes; ++b) {
        const int x = 16 * b;
        FillRect(target, x + 12, 17, x + 20, 28, outer);
        FillRect(target, x + 12, h - 28, x + 20, h - 17, outer);
    }
}

void DrawScaled(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source, TSourceRect part) {
    if (tw <= 0 || th <= 0 || target.Empty() || source.Empty() || !ClipPart(source, part)) return;
    const Clip clip = ClipTo(target, tx, ty, tw, th);
    if (clip.Empty()) return;
    if (tw == part.Width && th == part.Height) {
        for (int y = clip.y0; y < clip.y1; ++y)
            std::memcpy(target.Row(ty + y) + (tx + clip.x0) * 3, source.Row(part.Y + y) + (part.X + clip.x0) * 3,
                        static_cast<std::size_t>(clip.x1 - clip.x0) * 3);
        return;
    }
    // One side growing while the other shrinks goes to nearest sampling, because MakeSpread needs
    // to <= from on both axes.
    const bool shrinks = tw <= part.Width && th <= part.Height && (tw < part.Width || th < part.Height);
    if (shrinks) {
        DrawAreaAverage(target, tx, ty, tw, th, source, part, clip);
        return;
    }
    // The maps cover the whole unclipped size, since DrawNearestRows indexes them by offset from
    // the rectangle's corner. x < tw keeps the result inside the part: with Width 3 and tw 8,
    // column 7 takes 21 / 8 = 2.
    std::vector<int> colMap(static_cast<std::size_t>(tw)), rowMap(static_cast<std::size_t>(th));
    for (int x = 0; x < tw; ++x)
        colMap[static_cast<std::size_t>(x)] = part.X + static_cast<int>(static_cast<std::int64_t>(x) * part.Width / tw);
    for (int y = 0; y < th; ++y)
        rowMap[static_cast<std::size_t>(y)] = part.Y + static_cast<int>(static_cast<std::int64_t>(y) * part.Height / th);
    DrawNearestRows(target, tx, ty, source, colMap, rowMap, clip);
}

void DrawZoomedWindow(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source, int zoom,
                      int zoomedX, int zoomedY) {
    if (zoom <= 0 || tw <= 0 || th <= 0 || target.Empty() || source.Empty()) return;
    auto toSource = [zoom](std::int64_t u) { return static_cast<int>(u * 100 / zoom); };
    if (zoom < 100) {
        // Both window edges are converted and then subtracted, so adjoining windows meet at the
        // same source pixel. At zoom 50, zoomedX = 11 and tw = 5 give source columns 22 up to 32,
        // a width of 10.
        TSourceRect part{toSource(zoomedX), toSource(zoomedY), 0, 0};
        part.Width = std::min(toSource(static_cast<std::int64_t>(zoomedX) + tw), source.Width) - part.X;
        part.Height = std::min(toSource(static_cast<std::int64_t>(zoomedY) + th), source.Height) - part.Y;
        DrawScaled(target, tx, ty, tw, th, source, part);
        return;
    }
    const Clip clip = ClipTo(target, tx, ty, tw, th);
    if (clip.Empty()) return;
    std::vector<int> colMap(static_cast<std::size_t>(tw)), rowMap(static_cast<std::size_t>(th));
    // Pixels beyond the zoomed picture repeat its edge. At zoom 200, zoomed column 5 shows source
    // column 2; in a source 100 wide, column 230 gives 115 and is held at 99.
    for (int x = 0; x < tw; ++x)
        colMap[static_cast<std::size_t>(x)] = std::clamp(toSource(static_cast<std::int64_t>(zoomedX) + x), 0, source.Width - 1);
    for (int y = 0; y < th; ++y)
        rowMap[static_cast<std::size_t>(y)] = std::clamp(toSource(static_cast<std::int64_t>(zoomedY) + y), 0, source.Height - 1);
    DrawNearestRows(target, tx, ty, source, colMap, rowMap, clip);
}

} // namespace orv
