// Keeps the timetable grid's heading row and lesson-number column in place over its scrolled lessons.
#include "windows/timetable_grid_view.h"

#include "windows/timetable_grid.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace kk {

namespace {

// A strip over the viewport's edge that paints the grid's own cells there as if the grid were
// scrolled one way only; the corner of the heading and the numbers never moves.
class PinnedStrip : public QWidget
{
public:
    enum class Edge { Top, Left };

    PinnedStrip(Edge edge, TimetableGrid *grid, QWidget *parent) : QWidget(parent), m_edge(edge), m_grid(grid)
    {
        setObjectName(edge == Edge::Top ? QStringLiteral("pinnedHeading") : QStringLiteral("pinnedNumbers"));
        // Clicks, wheel turns and hints it ignores go to the viewport, never to a lesson scrolled under it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        // Where the grid lies under the viewport: its position is minus the scrolled distance.
        const QPoint scrolled = m_edge == Edge::Top ? QPoint(-m_grid->x(), 0) : QPoint(0, -m_grid->y());
        painter.save();
        painter.translate(-scrolled);
        m_grid->paintArea(painter, rect().translated(scrolled));
        painter.restore();
        if (m_edge == Edge::Top) {
            const QRect corner(0, 0, m_grid->numbersRight(), height());
            painter.setClipRect(corner, Qt::IntersectClip);
            m_grid->paintArea(painter, corner);
        }
    }

private:
    Edge m_edge;
    TimetableGrid *m_grid;
};

} // namespace

TimetableGridView::TimetableGridView(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("gridArea"));
    setFrameShape(QFrame::NoFrame);
    // The grid takes the area's width, so that its columns share it; a wider day scrolls.
    setWidgetResizable(true);
    m_grid = new TimetableGrid;
    setWidget(m_grid);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(white);
    // Above the grid, the numbers under the heading so that the heading's corner stays whole.
    m_numbers = new PinnedStrip(PinnedStrip::Edge::Left, m_grid, viewport());
    m_heading = new PinnedStrip(PinnedStrip::Edge::Top, m_grid, viewport());
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_heading, qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_numbers, qOverload<>(&QWidget::update));
    connect(m_grid, &TimetableGrid::measured, this, &TimetableGridView::relay);
    placePinned();
}

QSize TimetableGridView::sizeHint() const
{
    return m_grid->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
}

QSize TimetableGridView::minimumSizeHint() const
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return m_grid->leastReadableSize() + QSize(2 * frameWidth() + bar, 2 * frameWidth() + bar);
}

void TimetableGridView::relay()
{
    updateGeometry();
    // The scroll area lays its widget out again on its own events only: the grid's new least size
    // would otherwise wait for the next resize.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
    placePinned();
    m_heading->update();
    m_numbers->update();
}

void TimetableGridView::placePinned()
{
    const QSize inside = viewport()->size();
    m_heading->setGeometry(0, 0, inside.width(), std::min(m_grid->headingBottom(), inside.height()));
    m_numbers->setGeometry(0, 0, std::min(m_grid->numbersRight(), inside.width()), inside.height());
}

bool TimetableGridView::viewportEvent(QEvent *event)
{
    // A scroll bar that comes or goes resizes the viewport, not the view.
    if (event->type() == QEvent::Resize)
        placePinned();
    return QScrollArea::viewportEvent(event);
}

bool TimetableGridView::eventFilter(QObject *watched, QEvent *event)
{
    // The grid spreads its columns over a new width: the heading's columns follow.
    if (watched == m_grid && event->type() == QEvent::Resize)
        m_heading->update();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace kk
