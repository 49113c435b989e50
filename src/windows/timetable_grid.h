#pragma once
// The timetable grid: the heading row of class names, the lesson numbers and one cell per
// lesson and class, painted in one view. A day's cells are positions, not widgets, so a
// reload only repaints.

#include "timetable/grid_geometry.h"
#include "timetable/timetable.h"

#include <QColor>
#include <QFont>
#include <QWidget>

namespace kk {

// A cell's text on one line within `width`: the font made smaller, down to `smallestPixels`,
// before the end is cut with "…". Text centred and clipped at both ends would read as other words.
struct FittedText
{
    QFont font;
    QString text;
};
FittedText fitText(const QFont &font, const QString &text, int width, int smallestPixels);

class TimetableGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb kBlue = 0xFF0061B0;
    static constexpr QRgb kGreyBorder = 0xFF9E9E9E;
    static constexpr QRgb kRoomText = 0xFF4B4B4B;
    static constexpr QRgb kHighlight = 0xFF008000;

    explicit TimetableGrid(QWidget *parent = nullptr);

    void setDay(const Timetable &day);
    const Timetable &day() const { return m_day; }
    void setColumnWidth(int width);
    int columnWidth() const { return m_geometry.columnWidth; }

    // The cells of `teacher` are shown green; an empty name shows none.
    void setHighlightedTeacher(const QString &teacher);
    QString highlightedTeacher() const { return m_teacher; }

    // What a cell looks like: row 0 the headings, column 0 the lesson numbers. Cells outside
    // the day are not shown.
    bool cellShown(int row, int column) const;
    QRect cellRect(int row, int column) const { return m_geometry.cell(row, column); }
    QColor cellFill(int row, int column) const;
    QColor cellBorder(int row, int column) const;
    QColor subjectColour(int row, int column) const;
    QColor roomColour(int row, int column) const;
    // The hint of a cell: a lesson's teachers field as written; none for a free period or a heading.
    QString hint(int row, int column) const;
    // The cell under `pos` as (x column, y row), or (-1, -1).
    QPoint cellAt(const QPoint &pos) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A lesson cell (row and column from 1) was clicked.
    void lessonCellClicked(int row, int column);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool highlighted(int row, int column) const;

    Timetable m_day;
    GridGeometry m_geometry;
    QString m_teacher;
};

} // namespace kk
