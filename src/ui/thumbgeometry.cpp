/*
 * Works out the thumbnail grid and the moves within it with integer arithmetic alone, keeping no
 * state.
 */
#include "thumbgeometry.h"

#include <algorithm>

namespace orv {

TThumbGeometry ComputeThumbGeometry(int clientWidth, int sizePercent) {
    const int step = sizePercent <= 50 ? 120 : sizePercent >= 150 ? 320 : 220;
    TThumbGeometry g;
    const int width = std::max(clientWidth, 1);
    // A width of 1000 at 100 per cent gives 1000 / 220 = 4 columns, with cells 250 wide and 750 /
    // 4 = 187 high.
    g.Columns = std::max(1, width / step);
    g.CellWidth = width / g.Columns;
    g.CellHeight = g.CellWidth * 3 / 4;
    return g;
}

int PageFirst(int index, int pageSize) {
    if (index <= 0 || pageSize <= 0) return 0;
    // With 20 cells a page, index 47 gives 20 * 2 = 40.
    return pageSize * (index / pageSize);
}

int LastPageFirst(int count, int pageSize) { return count <= 0 ? 0 : PageFirst(count - 1, pageSize); }

int ThumbKeyTarget(int key, int wanted, int first, int count, const TThumbGeometry& g) {
    const int end = std::min(first + g.PageSize(), count);
    int target = -1;
    switch (key) {
    case Qt::Key_Right: target = wanted + 1; break;
    case Qt::Key_Down: target = wanted + g.Columns; break;
    case Qt::Key_Left: target = wanted - 1; break;
    case Qt::Key_Up: target = wanted - g.Columns; break;
    default: return -1;
    }
    // Right from the page's last cell gives -1 even when the list goes on.
    if (key == Qt::Key_Right || key == Qt::Key_Down) return target < end ? target : -1;
    return (target >= 0 && target < count) ? target : -1;
}

} // namespace orv
