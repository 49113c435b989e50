#pragma once
// The timetable grid: the heading row of class names, the lesson numbers and one cell per
// lesson and class, painted in one view. A day's cells are positions, not widgets, so a
// reload only repaints, and a paint draws only the cells it exposes.

#include "timetable/grid_geometry.h"
#include "timetable/timetable.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <utility>

class QFontMetrics;
class QPainter;

namespace kk {

// A subject as a cell shows it: one line where it fits `width`, else two, broken at a space or
// after a hyphen or slash where the wider line is narrowest. Nothing is cut or made smaller.
QStringList subjectLines(const QFontMetrics &metrics, const QString &subject, int width);
// The narrowest width that shows `subject` whole on at most two lines.
int twoLineWidth(const QFontMetrics &metrics, const QString &subject);

class TimetableGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb kBlue = 0xFF0061B0;
    static constexpr QRgb kGreyBorder = 0xFF9E9E9E;
    static constexpr QRgb kRoomText = 0xFF4B4B4B;
    static constexpr QRgb kHighlight = 0xFF008000;
    // Room for the cell's border and a little air on either side of its text.
    static constexpr int kTextInset = 6;

    explicit TimetableGrid(QWidget *parent = nullptr);

    void setDay(const Timetable &day);
    const Timetable &day() const { return m_day; }
    // The least width of a class column; the columns share whatever width the grid has beyond it.
    void setColumnWidth(int width);
    int columnWidth() const { return m_leastColumnWidth; }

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
    // The lines a cell writes as its main text (a class name, a lesson number or the subject), and
    // the font they are written in: one font for every lesson, its bold for the headings.
    QStringList cellLines(int row, int column) const;
    QFont cellFont(int row, int column) const;
    // The hint of a lesson: its subject, teachers and room, one a line; none for a free period or a heading.
    QString hint(int row, int column) const;
    // The cell under `pos` as (x column, y row), or (-1, -1).
    QPoint cellAt(const QPoint &pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The least that shows one whole lesson under its heading beside its number.
    QSize leastReadableSize() const;
    // The parts a view keeps in place while the lessons scroll under them: the heading row and
    // the column of lesson numbers, each with the margin before it.
    int headingBottom() const { return GridGeometry::kMargin + m_geometry.headingHeight; }
    int numbersRight() const { return GridGeometry::kMargin + GridGeometry::kNumberWidth; }

    // Paints every cell that meets `area` (in the grid's own coordinates) on white, as the grid
    // shows it; a view paints the parts it keeps in place with it.
    void paintArea(QPainter &painter, const QRect &area) const;

Q_SIGNALS:
    // A lesson cell (row and column from 1) was clicked.
    void lessonCellClicked(int row, int column);
    // The day, its texts or the column width changed what the grid needs.
    void measured();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool highlighted(int row, int column) const;
    // Finds the least column width and the row heights the day's texts need.
    void measure();
    // Shares the grid's width among the class columns.
    void spreadColumns();
    // The first and last of `count` cells, laid `step` apart from `start`, that may meet [from, to];
    // one more on either side at most.
    static std::pair<int, int> span(int from, int to, int start, int step, int count);

    Timetable m_day;
    GridGeometry m_geometry;
    int m_leastColumnWidth = 55;
    int m_neededColumnWidth = 55;
    QString m_teacher;
    QFont m_subjectFont;
    QFont m_headingFont;
    QFont m_roomFont;
    // Widths by subject: a district's day repeats a few dozen subjects in thousands of cells.
    mutable QHash<QString, int> m_twoLineWidths;
};

} // namespace kk
