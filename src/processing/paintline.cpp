#include "processing/paintline.h"

#include "processing/opsupport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace orv {

using namespace ops;

TOpResult PaintLine(TPixelImage& image, int x1, int y1, int x2, int y2, TColour colour, int penWidth) {
    return RunOp("PaintLine", [&] {
        CheckImage(image);
        if (penWidth < 1) Refuse("Stiftbreite kleiner als 1");
        const std::uint8_t bgr[3] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};
        // Offsets of the round pen's pixels around a point of the line: a
        // square of penWidth pixels whose corners are cut round.
        const int reach = (penWidth - 1) / 2;
        const double centre = (penWidth - 1) / 2.0 - reach; // 0.5 for even widths
        const double r2 = penWidth * penWidth / 4.0;
        std::vector<std::pair<int, int>> pen;
        for (int j = -reach; j <= penWidth - 1 - reach; ++j)
            for (int i = -reach; i <= penWidth - 1 - reach; ++i)
                if ((i - centre) * (i - centre) + (j - centre) * (j - centre) <= r2) pen.emplace_back(i, j);
        auto stamp = [&](int x, int y) {
            for (auto [i, j] : pen) {
                const int px = x + i, py = y + j;
                if (px >= 0 && py >= 0 && px < image.Width() && py < image.Height())
                    std::memcpy(image.Picture.Row(py) + std::size_t(px) * 3, bgr, 3);
            }
        };
        // Bresenham from one end point to the other, both included.
        std::int64_t x = x1, y = y1;
        const std::int64_t dx = std::llabs(std::int64_t(x2) - x1), dy = -std::llabs(std::int64_t(y2) - y1);
        const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
        std::int64_t e = dx + dy;
        for (;;) {
            stamp(int(x), int(y));
            if (x == x2 && y == y2) break;
            const std::int64_t e2 = 2 * e;
            if (e2 >= dy) e += dy, x += sx;
            if (e2 <= dx) e += dx, y += sy;
        }
    });
}

} // namespace orv
