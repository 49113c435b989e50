/*
 * Shows three picture buttons at the left screen edge and turns pointer events on them into
 * sliding and into signals. The buttons only draw themselves: the panel filters their events,
 * reports the pointer to SidePanelMotion, and a step timer carries each step of the motion over to
 * the widgets. Once the motion reports that the buttons came out, a one-shot timer sends them back
 * in through slideIn(). place() has to supply the screen first, since the clipping depends on it.
 * A Button's enum value is also its index in m_buttons and its row in the panel.
 */
#include "windows/side_panel.h"

#include "windows/window_flags.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kk {

namespace {

// Three buttons of 100 pixels fill the panel exactly, so the two heights must change together.
constexpr int kPanelHeight = 300;
constexpr int kButtonHeight = 100;

// A picture drawn by the program: the timetable's grid, the canteen's plate, or the bell.
class PictureButton : public QWidget
{
public:
    PictureButton(SidePanel::Button kind, QWidget *parent) : QWidget(parent), m_kind(kind)
    {
        setFixedSize(SidePanelMotion::kButtonWidth, kButtonHeight);
        // Without tracking, moves arrive only while a mouse button is held, and the panel's filter
        // would miss a pointer moving over the card.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        // The caption runs under the picture across the whole card, so that it is whole in any
        // font; a label, so that it is measured like every other text.
        auto *caption = new QLabel(kind == SidePanel::Button::Timetable ? QStringLiteral("Расписание")
                                   : kind == SidePanel::Button::Menu    ? QStringLiteral("Меню")
                                                                        : QStringLiteral("Звонки"),
                                   this);
        caption->setObjectName(QStringLiteral("caption"));
        caption->setAlignment(Qt::AlignCenter);
        // The label has no event filter of its own. Letting the mouse through makes moves and
        // clicks on the caption reach the button, where the panel sees them.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = caption->font();
        f.setBold(true);
        // A size in pixels, not points, keeps the text within the 22-pixel caption strip whatever
        // the screen's DPI.
        f.setPixelSize(11);
        caption->setFont(f);
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        caption->setPalette(palette);
        caption->setGeometry(kCaptionRect);
    }

    // Six pixels stay free on either side. Vertically the picture takes 13 to 63 and the caption
    // 70 to 92, inside a card that ends at 97.
    static constexpr QRect kCaptionRect{6, 70, SidePanelMotion::kButtonWidth - 12, 22};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2-pixel outline is centred on the card's edge and reaches 1 pixel beyond it; the
        // inset of 3 keeps it from being cut off.
        const QRectF card = QRectF(rect()).adjusted(3, 3, -3, -3);
        const QColor fill = m_kind == SidePanel::Button::Timetable ? QColor(0x2f, 0x6d, 0xb5)
                            : m_kind == SidePanel::Button::Menu    ? QColor(0x3c, 0x9a, 0x4e)
                                                                   : QColor(0xc9, 0x7a, 0x18);
        p.setPen(QPen(fill.darker(140), 2));
        p.setBrush(fill);
        p.drawRoundedRect(card, 12, 12);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The picture sits in the right-hand part above the caption; the right edge is what shows
        // of a button that is in.
        const QRectF art(card.right() - 56, card.top() + 10, 44, 50);
        switch (m_kind) {
        case SidePanel::Button::Timetable:
            p.drawRect(art);
            // Three lines at quarters of the 50-pixel height, 12.5 apart, make four rows; the
            // vertical line splits off the first third as a column.
            for (int i = 1; i < 4; ++i)
                p.drawLine(QPointF(art.left(), art.top() + i * art.height() / 4), QPointF(art.right(), art.top() + i * art.height() / 4));
            p.drawLine(QPointF(art.left() + art.width() / 3, art.top()), QPointF(art.left() + art.width() / 3, art.bottom()));
            break;
        case SidePanel::Button::Menu:
            p.drawEllipse(art.center(), 18, 18);
            p.drawEllipse(art.center(), 11, 11);
            p.drawLine(QPointF(art.left() - 4, art.top() + 6), QPointF(art.left() - 4, art.bottom() - 4));
            p.drawLine(QPointF(art.right() + 4, art.top() + 6), QPointF(art.right() + 4, art.bottom() - 4));
            break;
        case SidePanel::Button::Bells: {
            QPainterPath bell;
            const QPointF c = art.center();
            bell.moveTo(c.x() - 20, c.y() + 14);
            // The two curves mirror each other about the centre line, so a change to one needs the
            // opposite sign in the other. Closing the path draws the rim.
            bell.cubicTo(c.x() - 12, c.y() + 3, c.x() - 16, c.y() - 21, c.x(), c.y() - 21);
            bell.cubicTo(c.x() + 16, c.y() - 21, c.x() + 12, c.y() + 3, c.x() + 20, c.y() + 14);
            bell.closeSubpath();
            p.drawPath(bell);
            p.drawEllipse(QPointF(c.x(), c.y() + 19), 4, 4);
            break;
        }
        }
    }

private:
    SidePanel::Button m_kind;
};

} // namespace

SidePanel::SidePanel(QWidget *parent)
    : QWidget(parent, desktopPieceFlags())
{
    setObjectName(QStringLiteral("sidePanel"));
    setWindowTitle(QStringLiteral("Информационная панель"));
    setAttribute(Qt::WA_TranslucentBackground);
    resize(SidePanelMotion::kButtonWidth, kPanelHeight);
    // In the order of the Button enum, since the loop casts the index to a Button.
    const char *names[] = {"timetableButton", "menuButton", "bellsButton"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new PictureButton(static_cast<Button>(i), this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->move(0, i * kButtonHeight);
        b->installEventFilter(this);
        m_buttons[static_cast<unsigned>(i)] = b;
    }
    // One step a millisecond while the buttons move; nothing ticks while the panel is idle.
    m_stepTimer.setInterval(1);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &SidePanel::animate);
    m_autoHide.setInterval(1000);
    m_autoHide.setSingleShot(true);
    connect(&m_autoHide, &QTimer::timeout, this, &SidePanel::slideIn);
}

void SidePanel::place(const QRect &screen)
{
    // Remembered even when the panel is busy, so the steps still to come are clipped to the new
    // screen.
    m_screen = screen;
    if (m_stepTimer.isActive() || m_autoHide.isActive())
        return;
    // On a 1080-pixel screen starting at 0 the top is 540 - 170 = 370, so the panel covers 370 to
    // 670, its middle slightly above the screen's.
    move(screen.left() - SidePanelMotion::kHidden, screen.top() + screen.height() / 2 - 170);
    clipToScreen();
}

// The mask is in the panel's own coordinates, hence the shift by -pos(): with the panel at x = -50
// and the screen starting at 0, columns 0 to 49 are cut. It must be set anew after every move or
// resize. Before the first place() the screen is invalid and no mask is set.
void SidePanel::clipToScreen()
{
    // What lies left of the screen's edge is hidden: off the desktop on one screen, but on the
    // neighbouring monitor where one lies to the left.
    if (m_screen.isValid())
        setMask(QRegion(rect().intersected(m_screen.translated(-pos()))));
}

void SidePanel::slideIn()
{
    // A click may come before the second is over; the pending timer would otherwise ask for the
    // same slide again.
    m_autoHide.stop();
    if (m_motion.stage() == SidePanelMotion::Stage::In)
        return;
    m_motion.slideIn();
    m_stepTimer.start();
}

bool SidePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        // The motion decides whether the pointer calls for movement; on false the timer is left
        // alone.
        if (m_motion.pointerOver())
            m_stepTimer.start();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A left release ends here and is not passed on to the button. Other mouse buttons go the
        // normal way.
        if (mouse->button() == Qt::LeftButton) {
            for (unsigned i = 0; i < m_buttons.size(); ++i) {
                if (m_buttons[i] == watched)
                    clicked(static_cast<Button>(i));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidePanel::clicked(Button which)
{
    if (which != Button::Bells && !m_serverMode) {
        // Nothing moves and nothing loads.
        Q_EMIT userMessage(QStringLiteral("Вы не подключены к серверу"), MessageKind::Info);
        return;
    }
    // The slide is under way before the signal goes out, whatever its receivers then do.
    slideIn();
    switch (which) {
    case Button::Timetable: Q_EMIT timetableWanted(); break;
    case Button::Menu: Q_EMIT menuWanted(); break;
    case Button::Bells: Q_EMIT bellsWanted(); break;
    }
}

// One tick: advance the motion, show the result, then decide about the timers. Applying comes
// before stopping, so the final position is drawn as well.
void SidePanel::animate()
{
    const bool going = m_motion.step();
    applyMotion();
    if (!going)
        m_stepTimer.stop();
    if (m_motion.cameOut())
        m_autoHide.start();
}

void SidePanel::applyMotion()
{
    // The width follows the motion. The resize has to precede clipToScreen(), which computes the
    // mask from the current rectangle.
    resize(m_motion.width(), kPanelHeight);
    for (unsigned i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->move(m_motion.buttonX(static_cast<int>(i)), static_cast<int>(i) * kButtonHeight);
    clipToScreen();
}

} // namespace kk
