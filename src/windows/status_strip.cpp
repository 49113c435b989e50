// The status strip's text, its halo and its width, and the arrows at its ends.
#include "windows/status_strip.h"

#include "windows/window_flags.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace kk {

namespace {
const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kNearBlack = QColor::fromRgba(0xFF020202);
// Air between an arrow and the text, which also holds the text's halo.
constexpr int kGap = 2;

// A text drawn with a one-pixel halo of the opposite colour, as on-screen displays do: the strip
// is see-through, and what lies under it (a light window, or black where no compositor blends
// the strip in) can have the text's own colour.
class HaloLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor colour = palette().color(QPalette::WindowText);
        const QColor halo = colour.lightness() > 127 ? QColor(0, 0, 0) : QColor(255, 255, 255);
        const QStringList lines = text().split(QLatin1Char('\n'));
        const QFontMetrics metrics(font());
        const QRect area = contentsRect();
        int top = area.top() + (area.height() - int(lines.size()) * metrics.height()) / 2;
        for (const QString &line : lines) {
            const QRect lineRect(area.left(), top, area.width(), metrics.height());
            painter.setPen(halo);
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    if (dx != 0 || dy != 0)
                        painter.drawText(lineRect.translated(dx, dy), Qt::AlignCenter | Qt::TextSingleLine, line);
                }
            }
            painter.setPen(colour);
            painter.drawText(lineRect, Qt::AlignCenter | Qt::TextSingleLine, line);
            top += metrics.height();
        }
    }
};
} // namespace

StatusStrip::StatusStrip(QWidget *parent)
    : QWidget(parent, desktopPieceFlags())
{
    setObjectName(QStringLiteral("statusStrip"));
    setWindowTitle(QStringLiteral("Время"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kDesignWidth, kHeight);

    m_statusLabel = new HaloLabel(QStringLiteral("Перейдите в настройки"), this);
    // A scheme's name or a calendar's note is text, never markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_statusLabel->font();
    font.setBold(true);
    font.setPixelSize(kLargestPixels);
    m_statusLabel->setFont(font);

    m_lightPreviousArrow = makeArrow("lightPreviousArrow", QStringLiteral("◀"), kWhite, true);
    m_lightNextArrow = makeArrow("lightNextArrow", QStringLiteral("▶"), kWhite, false);
    m_darkPreviousArrow = makeArrow("darkPreviousArrow", QStringLiteral("◀"), kNearBlack, true);
    m_darkNextArrow = makeArrow("darkNextArrow", QStringLiteral("▶"), kNearBlack, false);
    // White until the settings choose: the strip lies on a dark taskbar.
    setTextColour(TextColour::White);
    fitText();
}

QLabel *StatusStrip::makeArrow(const char *name, const QString &glyph, const QColor &colour, bool left)
{
    auto *arrow = new HaloLabel(glyph, this);
    arrow->setObjectName(QLatin1String(name));
    arrow->setFixedSize(kArrowWidth, 36);
    arrow->setAlignment(Qt::AlignCenter);
    QFont font = arrow->font();
    font.setBold(true);
    arrow->setFont(font);
    QPalette palette = arrow->palette();
    palette.setColor(QPalette::WindowText, colour);
    arrow->setPalette(palette);
    arrow->move(left ? 0 : width() - kArrowWidth, 2);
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
    fitText();
}

void StatusStrip::fitText()
{
    // The widest line, with its halo, between the arrows: the font shrinks to a size still read
    // from across a classroom, then the strip grows, never shrinking below its design width.
    const QStringList lines = m_statusLabel->text().split(QLatin1Char('\n'));
    auto widest = [&lines](const QFont &font) {
        const QFontMetrics metrics(font);
        int w = 0;
        for (const QString &line : lines)
            w = std::max(w, metrics.horizontalAdvance(line));
        return w + 2;
    };
    const int room = kDesignWidth - 2 * (kArrowWidth + kGap);
    QFont font = m_statusLabel->font();
    int pixels = kLargestPixels;
    font.setPixelSize(pixels);
    while (pixels > kSmallestPixels && widest(font) > room)
        font.setPixelSize(--pixels);
    m_statusLabel->setFont(font);
    const int newWidth = std::max(kDesignWidth, widest(font) + 2 * (kArrowWidth + kGap));
    const bool grew = newWidth != width();
    setFixedSize(newWidth, kHeight);
    m_statusLabel->setGeometry(kArrowWidth + kGap, 0, newWidth - 2 * (kArrowWidth + kGap), kHeight);
    for (QLabel *arrow : {m_lightNextArrow, m_darkNextArrow})
        arrow->move(newWidth - kArrowWidth, 2);
    if (grew)
        Q_EMIT resized();
}

void StatusStrip::setTextColour(TextColour colour)
{
    m_colour = colour;
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, colour == TextColour::White ? kWhite : kNearBlack);
    m_statusLabel->setPalette(palette);
    m_statusLabel->update();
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
