// Paints the timetable grid and answers clicks and hints on its cells.
#include "windows/timetable_grid.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kk {

namespace {
// Room for the cell's border and a little air on either side.
constexpr int kTextInset = 4;

void drawFitted(QPainter &painter, const QRect &rect, const QFont &font, int smallestPixels, const QString &text)
{
    const FittedText fitted = fitText(font, text, rect.width() - kTextInset, smallestPixels);
    painter.setFont(fitted.font);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, fitted.text);
}
} // namespace

FittedText fitText(const QFont &font, const QString &text, int width, int smallestPixels)
{
    FittedText out{font, text};
    int size = out.font.pixelSize() > 0 ? out.font.pixelSize() : QFontInfo(out.font).pixelSize();
    while (size > smallestPixels && QFontMetrics(out.font).horizontalAdvance(text) > width)
        out.font.setPixelSize(--size);
    out.text = QFontMetrics(out.font).elidedText(text, Qt::ElideRight, width);
    return out;
}

TimetableGrid::TimetableGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timetableGrid"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void TimetableGrid::setDay(const Timetable &day)
{
    m_day = day;
    m_teacher.clear();
    resize(sizeHint());
    update();
}

void TimetableGrid::setColumnWidth(int width)
{
    m_geometry.columnWidth = width;
    resize(sizeHint());
    update();
}

void TimetableGrid::setHighlightedTeacher(const QString &teacher)
{
    m_teacher = teacher;
    update();
}

QSize TimetableGrid::sizeHint() const
{
    const QRect last = m_geometry.cell(m_day.lessonCount, m_day.classCount);
    return QSize(last.right() + 1 + GridGeometry::kMargin, last.bottom() + 1 + GridGeometry::kMargin);
}

bool TimetableGrid::cellShown(int row, int column) const
{
    return row >= 0 && column >= 0 && row <= m_day.lessonCount && column <= m_day.classCount;
}

bool TimetableGrid::highlighted(int row, int column) const
{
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

QString TimetableGrid::hint(int row, int column) const
{
    return row >= 1 && column >= 1 && cellShown(row, column) ? m_day.cell(row, column).teachers : QString();
}

QPoint TimetableGrid::cellAt(const QPoint &pos) const
{
    // Borders are shared, so a point on one belongs to the later cell, as the later cell lies on top.
    for (int row = m_day.lessonCount; row >= 0; --row) {
        for (int column = m_day.classCount; column >= 0; --column) {
            if (m_geometry.cell(row, column).contains(pos))
                return QPoint(column, row);
        }
    }
    return QPoint(-1, -1);
}

void TimetableGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    QFont headingFont = font();
    headingFont.setBold(true);
    QFont subjectFont = font();
    subjectFont.setPixelSize(13);
    QFont roomFont = font();
    roomFont.setPixelSize(11);

    for (int row = 0; row <= m_day.lessonCount; ++row) {
        for (int column = 0; column <= m_day.classCount; ++column) {
            const QRect rect = m_geometry.cell(row, column);
            if (!rect.intersects(event->rect()))
                continue;
            painter.fillRect(rect, cellFill(row, column));
            painter.setPen(cellBorder(row, column));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.setPen(subjectColour(row, column));
            if (row == 0 || column == 0) {
                const QString text = row == 0 ? (column == 0 ? QStringLiteral("№") : m_day.classNames[column - 1])
                                              : QString::number(row);
                drawFitted(painter, rect, headingFont, 9, text);
                continue;
            }
            const TimetableCell &cell = m_day.cell(row, column);
            const QRect subjectRect(rect.left(), rect.top(), rect.width(), GridGeometry::kLessonHeight / 2);
            drawFitted(painter, subjectRect, subjectFont, 9, cell.subject);
            painter.setPen(roomColour(row, column));
            drawFitted(painter, rect.adjusted(0, subjectRect.height(), 0, 0), roomFont, 8, cell.room);
        }
    }
}

void TimetableGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint cell = cellAt(event->position().toPoint());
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
        if (text.isEmpty())
            QToolTip::hideText();
        else
            // Escaped inside a tag, so that a name is never read as markup.
            QToolTip::showText(help->globalPos(), QStringLiteral("<span>%1</span>").arg(text.toHtmlEscaped()), this,
                               m_geometry.cell(cell.y(), cell.x()));
        return true;
    }
    return QWidget::event(event);
}

} // namespace kk
