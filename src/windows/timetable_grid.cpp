// Lays out, paints and answers clicks and hints on the timetable grid's cells.
#include "windows/timetable_grid.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace kk {

namespace {
constexpr int kSubjectPixels = 13;
constexpr int kRoomPixels = 11;
// Space above, between and below a cell's lines, inside its borders.
constexpr int kLineAir = 6;

// Where a subject may be broken: the two lines it would give.
QList<std::pair<QString, QString>> breaks(const QString &subject)
{
    // The loop leaves out the first and last character, so neither half is ever empty and a
    // subject under three characters has no break. A space is dropped, while a hyphen or slash
    // stays on the first line: "a b" gives "a" and "b", "a-b" gives "a-" and "b".
    QList<std::pair<QString, QString>> out;
    for (qsizetype i = 1; i + 1 < subject.size(); ++i) {
        const QChar c = subject.at(i);
        if (c == QLatin1Char(' '))
            out.append({subject.left(i), subject.mid(i + 1)});
        else if (c == QLatin1Char('-') || c == QLatin1Char('/'))
            out.append({subject.left(i + 1), subject.mid(i + 1)});
    }
    return out;
}

// The heading (0) and the cells from `first` to `last`.
std::vector<int> indices(int first, int last)
{
    // Index 0 is always in, because span() counts from 1 and never returns the heading as its
    // first cell; when `first` is above `last` it is the only one.
    std::vector<int> out{0};
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}
} // namespace

QStringList subjectLines(const QFontMetrics &metrics, const QString &subject, int width)
{
    if (metrics.horizontalAdvance(subject) <= width)
        return {subject};
    QStringList best{subject};
    // The unbroken subject is the one to beat, so a subject without a break stays on one line even
    // when too wide. With letters and spaces 7 pixels wide, "abc de fg" takes 63; its breaks need
    // 35 and 42, so "abc" and "de fg" win. Between equal breaks the first stays.
    int bestWidth = metrics.horizontalAdvance(subject);
    for (const auto &[first, second] : breaks(subject)) {
        const int wider = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (wider < bestWidth) {
            bestWidth = wider;
            best = QStringList{first, second};
        }
    }
    return best;
}

int twoLineWidth(const QFontMetrics &metrics, const QString &subject)
{
    // Must rate the breaks as subjectLines() does: measure() sizes the columns by this, and a
    // subject might otherwise not fit the column made for it.
    int best = metrics.horizontalAdvance(subject);
    for (const auto &[first, second] : breaks(subject))
        best = std::min(best, std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second)));
    return best;
}

TimetableGrid::TimetableGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timetableGrid"));
    // Qt no longer clears the background before a paint, so paintArea() has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // Sized in pixels, as the cells are.
    m_subjectFont = font();
    m_subjectFont.setPixelSize(kSubjectPixels);
    m_headingFont = m_subjectFont;
    m_headingFont.setBold(true);
    m_roomFont = font();
    m_roomFont.setPixelSize(kRoomPixels);
    measure();
}

void TimetableGrid::setDay(const Timetable &day)
{
    m_day = day;
    // A highlight does not carry over to the new day.
    m_teacher.clear();
    measure();
    update();
}

void TimetableGrid::setColumnWidth(int width)
{
    m_leastColumnWidth = width;
    measure();
    update();
}

void TimetableGrid::setHighlightedTeacher(const QString &teacher)
{
    m_teacher = teacher;
    update();
}

void TimetableGrid::measure()
{
    const QFontMetrics subject(m_subjectFont);
    const QFontMetrics heading(m_headingFont);
    const QFontMetrics room(m_roomFont);
    int need = m_leastColumnWidth;
    for (const QString &name : m_day.classNames)
        need = std::max(need, heading.horizontalAdvance(name) + kTextInset);
    int widestLine = 0;
    for (const auto &row : m_day.lessons) {
        for (const TimetableCell &cell : row) {
            // The cached widths are never dropped; they stay right because m_subjectFont is set
            // only in the constructor. Code that changes the font later must clear them.
            auto known = m_twoLineWidths.constFind(cell.subject);
            if (known == m_twoLineWidths.cend())
                known = m_twoLineWidths.insert(cell.subject, twoLineWidth(subject, cell.subject));
            need = std::max(need, *known + kTextInset);
            // Compared with the final `need` below to choose one or two lines. A lone subject of
            // 90 pixels that breaks to 50 gives a need of 56 and a widest line of 96, so two
            // lines; a least column width of 100 makes it one.
            widestLine = std::max(widestLine, subject.horizontalAdvance(cell.subject) + kTextInset);
            need = std::max(need, room.horizontalAdvance(cell.room) + kTextInset);
        }
    }
    m_neededColumnWidth = need;
    // Two lines for every lesson once one subject needs them, so that the rows stay alike.
    const int subjectLinesNeeded = widestLine > need ? 2 : 1;
    m_geometry.headingHeight = std::max(int(GridGeometry::kHeadingHeight), heading.height() + kLineAir);
    m_geometry.lessonHeight =
        std::max(int(GridGeometry::kLessonHeight), subjectLinesNeeded * subject.height() + room.height() + kLineAir);
    spreadColumns();
    updateGeometry();
    // Sent last, so that a listener reads the new sizes.
    Q_EMIT measured();
}

// Neighbours share a border, so each column advances by its width less 1, which the + 1 makes up
// for. With 600 pixels left for 8 classes the width is 76 and the step 75; a needed width of 90
// would win over that. A day without classes skips the division.
void TimetableGrid::spreadColumns()
{
    int width = m_neededColumnWidth;
    if (m_day.classCount > 0)
        width = std::max(width, (this->width() - 2 * GridGeometry::kMargin - GridGeometry::kNumberWidth) / m_day.classCount + 1);
    m_geometry.columnWidth = width;
}

void TimetableGrid::resizeEvent(QResizeEvent *event)
{
    // Only the sharing depends on the grid's size; the needed width and the row heights do not, so
    // measure() is not run.
    spreadColumns();
    QWidget::resizeEvent(event);
}

QSize TimetableGrid::minimumSizeHint() const
{
    // Uses the needed width, not the spread one, or a grid once widened could not be made narrow
    // again. The + 1 below is there because right() and bottom() of a QRect are the last pixels
    // inside it.
    GridGeometry least = m_geometry;
    least.columnWidth = m_neededColumnWidth;
    const QRect last = least.cell(m_day.lessonCount, m_day.classCount);
    return QSize(last.right() + 1 + GridGeometry::kMargin, last.bottom() + 1 + GridGeometry::kMargin);
}

QSize TimetableGrid::sizeHint() const
{
    return minimumSizeHint();
}

QSize TimetableGrid::leastReadableSize() const
{
    GridGeometry least = m_geometry;
    least.columnWidth = m_neededColumnWidth;
    const QRect lesson = least.cell(1, 1);
    return QSize(lesson.right() + 1 + GridGeometry::kMargin, lesson.bottom() + 1 + GridGeometry::kMargin);
}

bool TimetableGrid::cellShown(int row, int column) const
{
    return row >= 0 && column >= 0 && row <= m_day.lessonCount && column <= m_day.classCount;
}

bool TimetableGrid::highlighted(int row, int column) const
{
    // The order of these tests matters: the bounds are checked before m_day.cell() is read.
    return row >= 1 && column >= 1 && !m_teacher.isEmpty() && cellShown(row, column)
        && taughtBy(m_day.cell(row, column), m_teacher);
}

QColor TimetableGrid::cellFill(int row, int column) const
{
    if (row == 0)
        return QColor::fromRgba(kBlue);
    return QColor::fromRgba(highlighted(row, column) ? kHighlight : 0xFFFFFFFF);
}

QColor TimetableGrid::cellBorder(int row, int /*column*/) const
{
    return QColor::fromRgba(row == 0 ? kGreyBorder : kBlue);
}

QColor TimetableGrid::subjectColour(int row, int column) const
{
    return QColor::fromRgba(row == 0 || highlighted(row, column) ? 0xFFFFFFFF : 0xFF000000);
}

QColor TimetableGrid::roomColour(int row, int column) const
{
    return QColor::fromRgba(highlighted(row, column) ? 0xFFFFFFFF : kRoomText);
}

QStringList TimetableGrid::cellLines(int row, int column) const
{
    if (!cellShown(row, column))
        return {};
    if (row == 0)
        return {column == 0 ? QStringLiteral("№") : m_day.classNames[column - 1]};
    if (column == 0)
        return {QString::number(row)};
    const TimetableCell &cell = m_day.cell(row, column);
    if (cell.isFree())
        return {};
    // Taken from the current spread width, so a subject on two lines goes back to one when the
    // grid is widened enough.
    return subjectLines(QFontMetrics(m_subjectFont), cell.subject, m_geometry.columnWidth - kTextInset);
}

QFont TimetableGrid::cellFont(int row, int column) const
{
    return row == 0 || column == 0 ? m_headingFont : m_subjectFont;
}

QString TimetableGrid::hint(int row, int column) const
{
    if (row < 1 || column < 1 || !cellShown(row, column))
        return {};
    const TimetableCell &cell = m_day.cell(row, column);
    if (cell.isFree())
        return {};
    QStringList lines{cell.subject};
    if (!cell.teachers.trimmed().isEmpty())
        lines.append(QStringLiteral("Учитель: ") + cell.teachers);
    if (!cell.room.trimmed().isEmpty())
        lines.append(QStringLiteral("Кабинет: ") + cell.room);
    return lines.join(QLatin1Char('\n'));
}

QPoint TimetableGrid::cellAt(const QPoint &pos) const
{
    // Borders are shared, so a point on one belongs to the later cell, as the later cell lies on top.
    const auto [firstRow, lastRow] = span(pos.y(), pos.y(), GridGeometry::kMargin + m_geometry.headingHeight - 1,
                                          m_geometry.lessonHeight - 1, m_day.lessonCount);
    const auto [firstColumn, lastColumn] = span(pos.x(), pos.x(), GridGeometry::kMargin + GridGeometry::kNumberWidth - 1,
                                                m_geometry.columnWidth - 1, m_day.classCount);
    const std::vector<int> rows = indices(firstRow, lastRow);
    const std::vector<int> columns = indices(firstColumn, lastColumn);
    // Searched from the last cell back, against the paint order, so the cell drawn on top wins;
    // the headings are tried last.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        for (auto column = columns.rbegin(); column != columns.rend(); ++column) {
            if (m_geometry.cell(*row, *column).contains(pos))
                return QPoint(*column, *row);
        }
    }
    return QPoint(-1, -1);
}

std::pair<int, int> TimetableGrid::span(int from, int to, int start, int step, int count)
{
    step = std::max(step, 1);
    // Cell i starts at start + (i - 1) * step and shares its edge with the one before, so `first`
    // is taken one cell early. With start 40, step 50 and both ends at 140 the result is {2, 3}:
    // cell 2 ends on 140, where cell 3 begins. A count of 0 gives {1, 0}, an empty range.
    const int first = std::max(1, std::max(0, from - start) / step);
    const int last = std::min(count, std::max(0, to - start) / step + 1);
    return {first, last};
}

void TimetableGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintArea(painter, event->rect());
}

void TimetableGrid::paintArea(QPainter &painter, const QRect &exposed) const
{
    painter.fillRect(exposed, Qt::white);
    const auto [firstRow, lastRow] = span(exposed.top(), exposed.bottom(), GridGeometry::kMargin + m_geometry.headingHeight - 1,
                                          m_geometry.lessonHeight - 1, m_day.lessonCount);
    const auto [firstColumn, lastColumn] = span(exposed.left(), exposed.right(),
                                                GridGeometry::kMargin + GridGeometry::kNumberWidth - 1,
                                                m_geometry.columnWidth - 1, m_day.classCount);
    const int roomHeight = QFontMetrics(m_roomFont).height() + kLineAir / 2;

    const auto paintCell = [&](int row, int column) {
        const QRect rect = m_geometry.cell(row, column);
        // span() may give a cell too many and indices() always adds the headings, so cells outside
        // the exposed area are dropped here.
        if (!rect.intersects(exposed))
            return;
        painter.fillRect(rect, cellFill(row, column));
        painter.setPen(cellBorder(row, column));
        // With a one pixel pen drawRect() covers one pixel more than the rectangle's size each
        // way, hence the -1 to keep the border inside the cell.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.setPen(subjectColour(row, column));
        painter.setFont(cellFont(row, column));
        const QString text = cellLines(row, column).join(QLatin1Char('\n'));
        if (row == 0 || column == 0) {
            painter.drawText(rect, Qt::AlignCenter, text);
            return;
        }
        painter.drawText(rect.adjusted(0, 0, 0, -roomHeight), Qt::AlignCenter, text);
        painter.setPen(roomColour(row, column));
        painter.setFont(m_roomFont);
        const TimetableCell &cell = m_day.cell(row, column);
        // bottom() is the last pixel inside, so the strip ends one pixel above it and leaves the
        // lower border free: for a bottom of 53 and a room height of 17 it covers 36 to 52.
        painter.drawText(QRect(rect.left(), rect.bottom() - roomHeight, rect.width(), roomHeight), Qt::AlignCenter,
                         cell.room);
    };
    // Ascending order matters: a later cell paints over the border it shares with an earlier one,
    // and cellAt() relies on that.
    for (int row : indices(firstRow, lastRow)) {
        for (int column : indices(firstColumn, lastColumn))
            paintCell(row, column);
    }
}

void TimetableGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint cell = cellAt(event->position().toPoint());
    // cellAt() returns the column as x and the row as y, while the signal takes the row first. Its
    // (-1, -1) for no cell fails these tests too.
    if (event->button() == Qt::LeftButton && cell.x() >= 1 && cell.y() >= 1)
        Q_EMIT lessonCellClicked(cell.y(), cell.x());
    QWidget::mousePressEvent(event);
}

bool TimetableGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QPoint cell = cellAt(help->pos());
        const QString text = hint(cell.y(), cell.x());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Escaped inside a tag, so that a name is never read as markup.
            QStringList lines = text.split(QLatin1Char('\n'));
            // Escaped line by line before the join, since escaping the joined text would also
            // escape the break tags.
            for (QString &line : lines)
                line = line.toHtmlEscaped();
            // The cell's rectangle bounds the tip: it closes once the pointer leaves that cell, so
            // a hint does not linger over its neighbour.
            QToolTip::showText(help->globalPos(), QStringLiteral("<span>%1</span>").arg(lines.join(QStringLiteral("<br>"))),
                               this, m_geometry.cell(cell.y(), cell.x()));
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace kk
