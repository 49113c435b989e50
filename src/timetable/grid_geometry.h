#pragma once
// Where the timetable grid's cells lie, and the window size a day of the plain design needs. Neighbouring cells
// overlap by one pixel so that their borders coincide.

#include <QRect>

namespace kk {

struct GridGeometry
{
    static constexpr int kLessonHeight = 36;
    static constexpr int kHeadingHeight = 18;
    static constexpr int kNumberWidth = 25;
    static constexpr int kMargin = 5;
    static constexpr int kTopBarHeight = 33;

    int columnWidth = 55;  // the class columns, 55..100 in the settings
    // Taller where the grid's font needs it: a subject may take two lines.
    int lessonHeight = kLessonHeight;
    int headingHeight = kHeadingHeight;

    // Row 0 is the heading row, column 0 the lesson numbers.
    QRect cell(int row, int column) const;
    // The window a day of `lessons` × `classes` asks for.
    int windowWidth(int classes) const { return columnWidth * classes + 45; }
    static int windowHeight(int lessons) { return kTopBarHeight + lessons * kLessonHeight + 85; }
};

} // namespace kk
