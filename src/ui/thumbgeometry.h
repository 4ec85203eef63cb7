#pragma once
// The arithmetic of the thumbnail pages: columns and cell size from the
// area's width, the page that holds a list position, and where the arrow
// keys lead.
#include <Qt>

namespace orv {

inline constexpr int kThumbRows = 5;

struct TThumbGeometry {
    int Columns = 1;
    int CellWidth = 0;
    int CellHeight = 0;
    int Rows = kThumbRows;
    int PageSize() const { return Rows * Columns; }
};

// Columns = width div (120, 220 or 320 for 50, 100 or 150 per cent), at
// least one however narrow the area; cell width = width div columns; cell
// height = three quarters of the cell width, truncated.
TThumbGeometry ComputeThumbGeometry(int clientWidth, int sizePercent);

// First list position of the page that holds index (0 for an empty list or a negative index).
int PageFirst(int index, int pageSize);
// First position of the page that holds the last row.
int LastPageFirst(int count, int pageSize);

// The list position an arrow key leads to from wanted on the page starting
// at first; -1 when the key leads nowhere (off the list, or Right / Down past
// the page). Left and Up may leave the page; the caller then shows the page
// of the new position.
int ThumbKeyTarget(int key, int wanted, int first, int count, const TThumbGeometry& g);

} // namespace orv
