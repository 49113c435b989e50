// Draws the empty-state animation.
#include "windows/empty_state_panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kk {

namespace {
// The picture around its centre: the arc's radius and pen, and the page's centre and half size.
constexpr double kArcRadius = 90;
constexpr double kArcPen = 20;
constexpr QPointF kPageCentre(95, 75);
constexpr QSizeF kPageHalf(45, 15.5);
constexpr double kPageTilt = -12;
constexpr QPointF kShadowOffset(3, 4);

QRectF pageRect()
{
    return QRectF(-kPageHalf.width(), -kPageHalf.height(), 2 * kPageHalf.width(), 2 * kPageHalf.height());
}
} // namespace

EmptyStatePanel::EmptyStatePanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    m_timer = new QTimer(this);
    m_timer->setInterval(kFrameInterval);
    connect(m_timer, &QTimer::timeout, this, &EmptyStatePanel::advance);
}

void EmptyStatePanel::start()
{
    m_timer->start();
}

void EmptyStatePanel::stop()
{
    m_timer->stop();
}

bool EmptyStatePanel::running() const
{
    return m_timer->isActive();
}

void EmptyStatePanel::advance()
{
    m_shown = m_frames.next();
    update();
}

QSize EmptyStatePanel::minimumSizeHint() const
{
    // The page, turned, with its shadow, and the arc with its pen, around the centre.
    QTransform turned;
    turned.translate(kPageCentre.x(), kPageCentre.y());
    turned.rotate(kPageTilt);
    const QRectF page = turned.mapRect(pageRect().united(pageRect().translated(kShadowOffset)));
    const double halfWidth = std::max(kArcRadius + kArcPen / 2, page.right() + 1);
    const double halfHeight = std::max(kArcRadius + kArcPen / 2, page.bottom() + 1);
    return QSize(int(std::ceil(2 * halfWidth)), int(std::ceil(2 * halfHeight)));
}

void EmptyStatePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QPointF centre = QRectF(rect()).center();

    // The arc around the picture.
    p.setPen(QPen(QColor::fromRgba(0xFF0DB000), kArcPen, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(centre.x() - kArcRadius, centre.y() - kArcRadius, 2 * kArcRadius, 2 * kArcRadius), 30 * 16, 300 * 16);

    // The frame: a 50 × 115 picture of a bell on its rope, swinging with the frame number.
    const QRectF frameRect(centre.x() - 25, centre.y() - 57.5, 50, 115);
    p.save();
    p.translate(frameRect.center().x(), frameRect.top());
    p.rotate((m_shown - PingPongFrames::kLastFrame / 2.0) * 0.8);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 2));
    p.drawLine(QPointF(0, 0), QPointF(0, 50));
    QPainterPath bell;
    bell.moveTo(-8, 52);
    bell.cubicTo(-10, 70, -20, 88, -24, 98);
    bell.lineTo(24, 98);
    bell.cubicTo(20, 88, 10, 70, 8, 52);
    bell.closeSubpath();
    p.setPen(QPen(QColor(0x8A, 0x6A, 0x10), 1.5));
    p.setBrush(QColor(0xE8, 0xB9, 0x2E));
    p.drawPath(bell);
    p.setBrush(QColor(0x8A, 0x6A, 0x10));
    p.drawEllipse(QPointF(0, 104), 5, 5);
    p.restore();

    // A small empty page, turned, with its shadow: nothing for this date.
    p.save();
    p.translate(centre + kPageCentre);
    p.rotate(kPageTilt);
    const QRectF page = pageRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRoundedRect(page.translated(kShadowOffset), 4, 4);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor::fromRgba(0xFF9E9E9E), 1));
    p.drawRoundedRect(page, 4, 4);
    p.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-35, -5), QPointF(30, -5));
    p.drawLine(QPointF(-35, 5), QPointF(10, 5));
    p.restore();
}

} // namespace kk
