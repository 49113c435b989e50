#include "windows/status_strip.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>

namespace kk {

namespace {
const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kNearBlack = QColor::fromRgba(0xFF020202);
} // namespace

StatusStrip::StatusStrip(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("statusStrip"));
    setWindowTitle(QStringLiteral("Время"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(302, 40);

    m_statusLabel = new QLabel(QStringLiteral("Перейдите в настройки"), this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setGeometry(0, 0, width(), height());
    m_statusLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_statusLabel->font();
    font.setBold(true);
    font.setPixelSize(13);
    m_statusLabel->setFont(font);

    m_lightPreviousArrow = makeArrow("lightPreviousArrow", QStringLiteral("◀"), kWhite, true);
    m_lightNextArrow = makeArrow("lightNextArrow", QStringLiteral("▶"), kWhite, false);
    m_darkPreviousArrow = makeArrow("darkPreviousArrow", QStringLiteral("◀"), kNearBlack, true);
    m_darkNextArrow = makeArrow("darkNextArrow", QStringLiteral("▶"), kNearBlack, false);
    // White until the settings choose: the strip lies on a dark taskbar.
    setTextColour(TextColour::White);
}

QLabel *StatusStrip::makeArrow(const char *name, const QString &glyph, const QColor &colour, bool left)
{
    auto *arrow = new QLabel(glyph, this);
    arrow->setObjectName(QLatin1String(name));
    arrow->setFixedSize(15, 36);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour.name()));
    arrow->move(left ? 0 : width() - 15, 2);
    arrow->setCursor(Qt::PointingHandCursor);
    arrow->installEventFilter(this);
    arrow->hide();
    return arrow;
}

void StatusStrip::showStatus(const QString &text)
{
    m_statusText = text;
    // The label breaks lines at LF; the CR belongs to the text others read back.
    m_statusLabel->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void StatusStrip::setTextColour(TextColour colour)
{
    m_colour = colour;
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, colour == TextColour::White ? kWhite : kNearBlack);
    m_statusLabel->setPalette(palette);
    updateArrows();
}

void StatusStrip::setArrowsShown(bool shown)
{
    m_arrowsShown = shown;
    updateArrows();
}

void StatusStrip::updateArrows()
{
    const bool light = m_arrowsShown && m_colour == TextColour::White;
    const bool dark = m_arrowsShown && m_colour == TextColour::Black;
    m_lightPreviousArrow->setVisible(light);
    m_lightNextArrow->setVisible(light);
    m_darkPreviousArrow->setVisible(dark);
    m_darkNextArrow->setVisible(dark);
}

bool StatusStrip::eventFilter(QObject *watched, QEvent *event)
{
    // Two quick clicks on an arrow are two steps, not the double-click that opens the settings.
    const bool onArrow = watched == m_lightPreviousArrow || watched == m_darkPreviousArrow
        || watched == m_lightNextArrow || watched == m_darkNextArrow;
    if (onArrow && event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_lightPreviousArrow || watched == m_darkPreviousArrow) {
            Q_EMIT previousSchemeClicked();
            return true;
        }
        if (watched == m_lightNextArrow || watched == m_darkNextArrow) {
            Q_EMIT nextSchemeClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StatusStrip::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT doubleClicked();
}

void StatusStrip::closeEvent(QCloseEvent *event)
{
    event->accept();
    Q_EMIT closed();
}

} // namespace kk
