#include "processing/viewscale.h"

#include "processing/opsupport.h"

#include <algorithm>
#include <cstring>
#include <limits>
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

void DrawAreaAverage(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source,
                     const TSourceRect& part, const Clip& clip) {
    const Spread cols = MakeSpread(part.Width, tw);
    const Spread rows = MakeSpread(part.Height, th);
    // One extra pixel so that the second share of the last column needs no test.
    const std::size_t rowFloats = static_cast<std::size_t>(tw + 1) * 3;
    std::vector<float> line(rowFloats), current(rowFloats, 0.0f), next(rowFloats, 0.0f);
    // Only the source columns that feed a drawn column: source column i adds
    // to target columns first[i] and first[i] + 1 (first rises with i).
    const auto i0 = int(std::lower_bound(cols.first.begin(), cols.first.end(), clip.x0 - 1) - cols.first.begin());
    const auto i1 = int(std::lower_bound(cols.first.begin(), cols.first.end(), clip.x1) - cols.first.begin());
    int currentRow = 0;
    auto emit = [&](int r) {
        if (r >= clip.y0 && r < clip.y1) StoreRow(target.Row(ty + r) + (tx + clip.x0) * 3, current.data(), clip.x0, clip.x1);
    };
    for (int j = 0; j < part.Height; ++j) {
        const int b = rows.first[static_cast<std::size_t>(j)];
        while (currentRow < b) {
            emit(currentRow);
            std::swap(current, next);
            std::fill(next.begin(), next.end(), 0.0f);
            ++currentRow;
        }
        if (b + 1 < clip.y0 || b >= clip.y1) continue; // feeds only rows that are not drawn
        std::fill(line.begin(), line.end(), 0.0f);
        const std::uint8_t* s = source.Row(part.Y + j) + (part.X + i0) * 3;
        for (int i = i0; i < i1; ++i, s += 3) {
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

void FillRect(Bitmap24& target, int x0, int y0, int x1, int y1, TColour colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, target.Width);
    y1 = std::min(y1, target.Height);
    if (x0 >= x1 || y0 >= y1) return;
    const std::uint8_t bgr[3] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                                 static_cast<std::uint8_t>(colour)};
    // Build the first row, then copy it to the others.
    std::uint8_t* first = target.Row(y0) + static_cast<std::size_t>(x0) * 3;
    for (int x = x0; x < x1; ++x) std::memcpy(first + static_cast<std::size_t>(x - x0) * 3, bgr, 3);
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 3;
    for (int y = y0 + 1; y < y1; ++y) std::memcpy(target.Row(y) + static_cast<std::size_t>(x0) * 3, first, bytes);
}

void DrawFilmStrip(Bitmap24& target, TColour outer, TColour band) {
    const int w = target.Width, h = target.Height;
    FillRect(target, 0, 0, w, h, outer);
    FillRect(target, 15, 15, w - 15, h - 15, band);
    const int holes = w - 15 < 0 ? w / 16 : (w - 15) / 16;
    for (int b = 0; b <= holes; ++b) {
        const int x = 16 * b;
        FillRect(target, x + 12, 17, x + 20, 28, outer);
        FillRect(target, x + 12, h - 28, x + 20, h - 17, outer);
    }
}

void DrawScaled(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source, TSourceRect part,
                const TSourceRect* only) {
    if (tw <= 0 || th <= 0 || target.Empty() || source.Empty() || !ClipPart(source, part)) return;
    Clip clip = ClipTo(target, tx, ty, tw, th);
    if (only) {
        clip.x0 = std::max(clip.x0, only->X - tx);
        clip.x1 = std::min(clip.x1, only->X + only->Width - tx);
        clip.y0 = std::max(clip.y0, only->Y - ty);
        clip.y1 = std::min(clip.y1, only->Y + only->Height - ty);
    }
    if (clip.Empty()) return;
    if (tw == part.Width && th == part.Height) {
        for (int y = clip.y0; y < clip.y1; ++y)
            std::memcpy(target.Row(ty + y) + (tx + clip.x0) * 3, source.Row(part.Y + y) + (part.X + clip.x0) * 3,
                        static_cast<std::size_t>(clip.x1 - clip.x0) * 3);
        return;
    }
    const bool shrinks = tw <= part.Width && th <= part.Height && (tw < part.Width || th < part.Height);
    if (shrinks) {
        DrawAreaAverage(target, tx, ty, tw, th, source, part, clip);
        return;
    }
    std::vector<int> colMap(static_cast<std::size_t>(tw)), rowMap(static_cast<std::size_t>(th));
    for (int x = 0; x < tw; ++x)
        colMap[static_cast<std::size_t>(x)] = part.X + static_cast<int>(static_cast<std::int64_t>(x) * part.Width / tw);
    for (int y = 0; y < th; ++y)
        rowMap[static_cast<std::size_t>(y)] = part.Y + static_cast<int>(static_cast<std::int64_t>(y) * part.Height / th);
    DrawNearestRows(target, tx, ty, source, colMap, rowMap, clip);
}

namespace {

// Floor of a / b for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One side of a zoomed view: for every view pixel the picture pixels it
// shows, as up to kTaps sample positions and their count (0: beyond the
// picture). A box wider than kTaps pixels (below 25 %) is sampled at kTaps
// evenly spread positions, which keeps the cost per view pixel bounded at
// any zoom while still averaging over the whole box.
constexpr int kTaps = 4;
struct TAxis {
    std::vector<std::array<int, kTaps>> Taps;
    std::vector<int> Count;
};

// View pixels first .. first + count - 1 of a side of `side` picture pixels;
// `unit` scales the positions (3: byte offsets of columns, 1: rows).
TAxis BuildAxis(int first, int count, int side, int zoom, int scroll, int offset, int unit) {
    TAxis axis;
    axis.Taps.resize(static_cast<std::size_t>(count));
    axis.Count.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        const std::int64_t u = std::int64_t(first) + i - offset;
        std::int64_t begin = scroll + FloorDiv(u * 100, zoom);
        std::int64_t end = scroll + FloorDiv((u + 1) * 100, zoom);
        if (end <= begin) end = begin + 1;
        begin = std::max<std::int64_t>(begin, 0);
        end = std::min<std::int64_t>(end, side);
        if (begin >= end) continue;
        const std::int64_t n = end - begin;
        const int taps = static_cast<int>(std::min<std::int64_t>(n, kTaps));
        auto& t = axis.Taps[static_cast<std::size_t>(i)];
        for (int k = 0; k < taps; ++k) t[std::size_t(k)] = static_cast<int>(begin + n * k / taps) * unit;
        axis.Count[static_cast<std::size_t>(i)] = taps;
    }
    return axis;
}

// Ceil(2^32 / n) for the sample counts n of a box, so that the rounded mean
// (sum + n / 2) / n is a multiplication and a shift, (x * kReciprocal[n]) >> 32,
// instead of a division per channel and view pixel, a large share of the
// repaint's time. Exact for every x below 2^28 (the error
// kReciprocal[n] * n - 2^32 is below n); checked below over every box sum.
constexpr std::array<std::uint64_t, kTaps * kTaps + 1> kReciprocal = [] {
    std::array<std::uint64_t, kTaps * kTaps + 1> r{};
    for (std::uint64_t n = 1; n < r.size(); ++n) r[n] = ((std::uint64_t(1) << 32) + n - 1) / n;
    return r;
}();
static_assert([] {
    for (std::uint64_t n = 1; n < kReciprocal.size(); ++n)
        for (std::uint64_t x = 0; x <= n * 255 + n / 2; ++x)
            if ((x * kReciprocal[n] >> 32) != x / n) return false;
    return true;
}());

// Adds up `count` picture rows byte by byte over bytes from .. from + n - 1:
// out[i] is the sum of rows[k][from + i]. At most kTaps rows, so a sum stays
// below 2^16; the byte loops are what the compiler turns into vector code.
void SumRows(const std::uint8_t* const* rows, int count, std::ptrdiff_t from, std::size_t n,
             std::uint16_t* __restrict out) {
    const std::uint8_t* __restrict first = rows[0] + from;
    for (std::size_t i = 0; i < n; ++i) out[i] = first[i];
    for (int k = 1; k < count; ++k) {
        const std::uint8_t* __restrict row = rows[k] + from;
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(out[i] + row[i]);
    }
}

// Writes rows of w pixels of Bpp bytes (3: blue, green, red; 4: the same and
// 255). background null: pixels beyond the picture keep what they hold.
template <int Bpp>
void RenderRows(const Bitmap24& picture, const TAxis& cols, const TAxis& rows, std::uint8_t* dst,
                std::ptrdiff_t stride, int w, int h, const std::uint8_t* background) {
    bool nearest = true;
    for (int c : cols.Count) nearest = nearest && c <= 1;
    for (int c : rows.Count) nearest = nearest && c <= 1;
    auto put = [](std::uint8_t* d, int b, int g, int r) {
        d[0] = static_cast<std::uint8_t>(b);
        d[1] = static_cast<std::uint8_t>(g);
        d[2] = static_cast<std::uint8_t>(r);
        if constexpr (Bpp == 4) d[3] = 255;
    };
    // Where every view pixel's sample columns lie side by side (boxes of at
    // most kTaps columns, 25 % and above), the sample rows of a view row are
    // first added up over the columns the view shows, once per picture byte,
    // and each view pixel then adds its few column sums: the picture is read
    // row by row instead of rc x cc scattered bytes per view pixel. Wider
    // boxes keep their spread sample columns and read them one by one.
    bool adjacentColumns = !nearest;
    std::ptrdiff_t spanBegin = std::numeric_limits<std::ptrdiff_t>::max(), spanEnd = 0;
    for (int x = 0; x < w && adjacentColumns; ++x) {
        const int cc = cols.Count[std::size_t(x)];
        if (cc == 0) continue;
        const auto& ct = cols.Taps[std::size_t(x)];
        adjacentColumns = ct[std::size_t(cc - 1)] - ct[0] == (cc - 1) * 3;
        spanBegin = std::min<std::ptrdiff_t>(spanBegin, ct[0]);
        spanEnd = std::max<std::ptrdiff_t>(spanEnd, ct[std::size_t(cc - 1)] + 3);
    }
    adjacentColumns = adjacentColumns && spanBegin < spanEnd;
    auto band = [&](int y0, int y1) {
        std::vector<std::uint16_t> sums(adjacentColumns ? std::size_t(spanEnd - spanBegin) : 0);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* d = dst + std::ptrdiff_t(y) * stride;
            const int rc = rows.Count[std::size_t(y)];
            const auto& rt = rows.Taps[std::size_t(y)];
            if (rc == 0) {
                if (background)
                    for (int x = 0; x < w; ++x) put(d + std::ptrdiff_t(x) * Bpp, background[0], background[1], background[2]);
                continue;
            }
            if (nearest) {
                const std::uint8_t* s = picture.Row(rt[0]);
                for (int x = 0; x < w; ++x, d += Bpp) {
                    if (cols.Count[std::size_t(x)] == 0) {
                        if (background) put(d, background[0], background[1], background[2]);
                        continue;
                    }
                    const std::uint8_t* p = s + cols.Taps[std::size_t(x)][0];
                    put(d, p[0], p[1], p[2]);
                }
                continue;
            }
            // Each view pixel is the mean of its rc x cc samples, taken from the
            // `count` rows at `from` (picture rows, or their sums) whose first
            // element is the picture row's byte `first`.
            auto boxes = [&](const auto* const* from, int count, std::ptrdiff_t first) {
                for (int x = 0; x < w; ++x, d += Bpp) {
                    const int cc = cols.Count[std::size_t(x)];
                    if (cc == 0) {
                        if (background) put(d, background[0], background[1], background[2]);
                        continue;
                    }
                    const auto& ct = cols.Taps[std::size_t(x)];
                    int b = 0, g = 0, r = 0;
                    for (int k = 0; k < count; ++k)
                        for (int j = 0; j < cc; ++j) {
                            const auto* p = from[k] + (ct[std::size_t(j)] - first);
                            b += p[0];
                            g += p[1];
                            r += p[2];
                        }
                    const int n = rc * cc;
                    const std::uint64_t m = kReciprocal[std::size_t(n)];
                    const std::uint64_t half = std::uint64_t(n / 2);
                    put(d, int((b + half) * m >> 32), int((g + half) * m >> 32), int((r + half) * m >> 32));
                }
            };
            const std::uint8_t* srcRows[kTaps];
            for (int k = 0; k < rc; ++k) srcRows[k] = picture.Row(rt[std::size_t(k)]);
            if (adjacentColumns) {
                SumRows(srcRows, rc, spanBegin, sums.size(), sums.data());
                const std::uint16_t* summed[1] = {sums.data()};
                boxes(summed, 1, spanBegin);
            } else {
                boxes(srcRows, rc, 0);
            }
        }
    };
    ops::ParallelRows(h, std::int64_t(w) * (nearest ? 1 : 4), band);
}

} // namespace

int ZoomedSide(int side, int zoom) {
    if (side <= 0 || zoom <= 0) return 0;
    return static_cast<int>(FloorDiv(std::int64_t(side) * zoom + 99, 100));
}

int MaxScroll(int side, int viewSide, int zoom) {
    if (zoom <= 0 || ZoomedSide(side, zoom) <= viewSide) return 0;
    return std::max<int>(0, static_cast<int>(side - FloorDiv(std::int64_t(std::max(viewSide, 0)) * 100, zoom)));
}

TZoomView FitZoomView(int pictureW, int pictureH, int viewW, int viewH, int zoom, int scrollX, int scrollY) {
    TZoomView v;
    v.Zoom = std::max(zoom, 1);
    auto fit = [&](int side, int viewSide, int scroll, int& outScroll, int& outOffset) {
        const int zoomed = ZoomedSide(side, v.Zoom);
        if (zoomed <= viewSide) {
            outScroll = 0;
            outOffset = (viewSide - zoomed) / 2;
        } else {
            outScroll = std::clamp(scroll, 0, MaxScroll(side, viewSide, v.Zoom));
            outOffset = 0;
        }
    };
    fit(pictureW, viewW, scrollX, v.ScrollX, v.OffsetX);
    fit(pictureH, viewH, scrollY, v.ScrollY, v.OffsetY);
    return v;
}

TPixelPoint ViewToPicture(const TZoomView& view, int vx, int vy) {
    const int z = std::max(view.Zoom, 1);
    return {static_cast<int>(view.ScrollX + FloorDiv((std::int64_t(vx) - view.OffsetX) * 100, z)),
            static_cast<int>(view.ScrollY + FloorDiv((std::int64_t(vy) - view.OffsetY) * 100, z))};
}

TPixelPoint PictureToView(const TZoomView& view, int px, int py) {
    const int z = std::max(view.Zoom, 1);
    // The first view pixel whose picture pixel is at least p: Ceil((p - scroll) * zoom / 100).
    return {static_cast<int>(view.OffsetX + FloorDiv((std::int64_t(px) - view.ScrollX) * z + 99, 100)),
            static_cast<int>(view.OffsetY + FloorDiv((std::int64_t(py) - view.ScrollY) * z + 99, 100))};
}

void RenderZoomed(const Bitmap24& picture, const TZoomView& view, std::uint8_t* dst, std::ptrdiff_t stride, int w,
                  int h, TColour background) {
    if (!dst || w <= 0 || h <= 0) return;
    const std::uint8_t bg[3] = {static_cast<std::uint8_t>(background >> 16), static_cast<std::uint8_t>(background >> 8),
                                static_cast<std::uint8_t>(background)};
    const int z = std::max(view.Zoom, 1);
    const int pw = picture.Empty() ? 0 : picture.Width, ph = picture.Empty() ? 0 : picture.Height;
    const TAxis cols = BuildAxis(0, w, pw, z, view.ScrollX, view.OffsetX, 3);
    const TAxis rows = BuildAxis(0, h, ph, z, view.ScrollY, view.OffsetY, 1);
    RenderRows<4>(picture, cols, rows, dst, stride, w, h, bg);
}

void DrawZoomedWindow(Bitmap24& target, int tx, int ty, int tw, int th, const Bitmap24& source, int zoom,
                      int zoomedX, int zoomedY) {
    if (zoom <= 0 || tw <= 0 || th <= 0 || target.Empty() || source.Empty()) return;
    const Clip clip = ClipTo(target, tx, ty, tw, th);
    if (clip.Empty()) return;
    // View pixel v of the window is zoomed pixel zoomedX + v.
    const TAxis cols = BuildAxis(clip.x0, clip.x1 - clip.x0, source.Width, zoom, 0, -zoomedX, 3);
    const TAxis rows = BuildAxis(clip.y0, clip.y1 - clip.y0, source.Height, zoom, 0, -zoomedY, 1);
    RenderRows<3>(source, cols, rows, target.Row(ty + clip.y0) + std::size_t(tx + clip.x0) * 3, target.RowBytes(),
                  clip.x1 - clip.x0, clip.y1 - clip.y0, nullptr);
}

int NextZoomStep(int zoom) {
    const auto it = std::lower_bound(kEditorZoomSteps.begin(), kEditorZoomSteps.end(), zoom);
    const auto i = std::min<std::ptrdiff_t>(it - kEditorZoomSteps.begin(), kEditorZoomSteps.size() - 1);
    return kEditorZoomSteps[std::size_t(std::min<std::ptrdiff_t>(i + 1, kEditorZoomSteps.size() - 1))];
}

int PreviousZoomStep(int zoom) {
    const auto it = std::lower_bound(kEditorZoomSteps.begin(), kEditorZoomSteps.end(), zoom);
    const auto i = std::min<std::ptrdiff_t>(it - kEditorZoomSteps.begin(), kEditorZoomSteps.size() - 1);
    return kEditorZoomSteps[std::size_t(std::max<std::ptrdiff_t>(i - 1, 0))];
}

int RulerStep(int zoom) {
    if (zoom <= 5) return 150;
    if (zoom <= 10) return 50;
    if (zoom <= 50) return 25;
    if (zoom <= 150) return 10;
    if (zoom <= 350) return 5;
    if (zoom <= 600) return 2;
    return 1;
}

} // namespace orv
