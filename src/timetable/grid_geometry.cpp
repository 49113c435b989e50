// Cell rectangles of the timetable grid.
#include "timetable/grid_geometry.h"

namespace kk {

QRect GridGeometry::cell(int row, int column) const
{
    // Steps are one less than the width, so neighbours overlap by a pixel: with columnWidth 100,
    // columns 1 and 2 start 99 apart.
    const int x = column == 0 ? kMargin : kMargin + kNumberWidth - 1 + (column - 1) * (columnWidth - 1);
    const int y = row == 0 ? kMargin : kMargin + headingHeight - 1 + (row - 1) * (lessonHeight - 1);
    return QRect(x, y, column == 0 ? kNumberWidth : columnWidth, row == 0 ? headingHeight : lessonHeight);
}

} // namespace kk
