// The message window and the queue of ordinary messages that wait their turn.

#include "windows/message_window.h"

#include "core/trace.h"
#include "windows/theme_icon.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace kk {

namespace {

// What the window system puts around a window: the title bar above, a border around. The window
// leaves room for it on its screen.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;
// About this many characters a line read well; a shorter text takes only the width it needs.
constexpr int kLineChars = 60;
// No screen shows more than a few thousand characters in this window; longer is cut first, so
// that a huge text costs no long layout.
constexpr qsizetype kMostShown = 4000;

} // namespace

MessageWindow::MessageWindow(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("messageWindow"));
    setWindowTitle(QStringLiteral("Информация"));

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setAlignment(Qt::AlignCenter);

    m_textLabel = new QLabel(m_text, this);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textLabel->setWordWrap(true);
    // What a message says often comes from a file or the network (a calendar line, a server's
    // answer): shown as the text it is, never as markup that could restyle the window or load
    // an image.
    m_textLabel->setTextFormat(Qt::PlainText);

    m_understoodButton = new QPushButton(QStringLiteral("Понятно"), this);
    m_understoodButton->setObjectName(QStringLiteral("understoodButton"));
    connect(m_understoodButton, &QPushButton::clicked, this, &QWidget::close);

    // The icon beside the text, the button under both; the window takes the size they need.
    auto *grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(m_iconLabel, 0, 0, Qt::AlignTop);
    grid->addWidget(m_textLabel, 0, 1);
    grid->addWidget(m_understoodButton, 1, 0, 1, 2, Qt::AlignHCenter);
    layOut(m_text, m_kind);
}

void MessageWindow::show(const QString &text, MessageKind kind)
{
    trace(QStringLiteral("message %1: %2").arg(kind == MessageKind::Fatal ? 1 : 0).arg(text));
    if (kind == MessageKind::Info && isVisible()) {
        if (text != m_text && !m_waitingTexts.contains(text)) {
            if (m_waiting.size() < kMaxWaiting) {
                m_waiting.append(text);
                m_waitingTexts.insert(text);
            } else {
                ++m_notShown;
            }
        }
        // A window opened since (the settings) may cover the one shown; the new message waits
        // behind it, so bring it up where it can be seen and answered.
        raise();
        activateWindow();
        return;
    }
    if (kind == MessageKind::Fatal) {
        m_waiting.clear();
        m_waitingTexts.clear();
        m_notShown = 0;
    }
    m_kind = kind;
    m_text = text;
    layOut(text, kind);
    Q_EMIT messageShown();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
}

void MessageWindow::layOut(const QString &text, MessageKind kind)
{
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const QIcon icon = kind == MessageKind::Fatal
                           ? themeIcon(QStringLiteral("dialog-error"), QStyle::SP_MessageBoxCritical)
                           : themeIcon(QStringLiteral("dialog-information"), QStyle::SP_MessageBoxInformation);
    m_iconLabel->setPixmap(icon.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    m_iconLabel->setFixedSize(iconSize, iconSize);

    auto *grid = static_cast<QGridLayout *>(layout());
    const QMargins margins = grid->contentsMargins();
    const int besideText = margins.left() + margins.right() + iconSize + grid->horizontalSpacing();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight) : QSize(800, 600);

    // As wide as the text's longest line, within a comfortable line and the screen, and never
    // narrower than the title bar needs for the whole title.
    const QFontMetrics metrics(m_textLabel->font());
    int natural = 0;
    for (const QString &line : text.left(kMostShown).split(u'\n'))
        natural = std::max(natural, metrics.horizontalAdvance(line) + 1);
    const int widest = std::max(1, std::min(metrics.averageCharWidth() * kLineChars, room.width() - besideText));
    const int narrowest = std::min(widest, std::max(titleWidth(), m_understoodButton->sizeHint().width()) - besideText);
    const int textWidth = std::clamp(natural, narrowest, widest);

    // As tall as the text needs, never past the screen: a text that would be is cut with «…» (the
    // trace has it whole).
    const int maxTextHeight = std::max(metrics.height(), room.height() - margins.top() - margins.bottom()
                                                             - grid->verticalSpacing()
                                                             - m_understoodButton->sizeHint().height());
    m_textLabel->setText(fittingText(text, textWidth, maxTextHeight));
    const int textHeight = std::clamp(m_textLabel->heightForWidth(textWidth), iconSize, std::max(iconSize, maxTextHeight));
    m_textLabel->setFixedSize(textWidth, textHeight);
    grid->activate();
}

int MessageWindow::titleWidth() const
{
    // The title bar shows the program's name after the window's own title.
    QString title = windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.endsWith(program))
        title += QStringLiteral(" — ") + program;
    QFont font = this->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Beside the text: the window's icon, the close box and the title bar's paddings.
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

QString MessageWindow::fittingText(const QString &text, int width, int maxHeight) const
{
    const auto fits = [this, width, maxHeight](const QString &t) {
        QLabel probe;
        probe.setFont(m_textLabel->font());
        probe.setTextFormat(Qt::PlainText);
        probe.setWordWrap(true);
        probe.setText(t);
        return probe.heightForWidth(width) <= maxHeight;
    };
    QString shown = text.size() > kMostShown ? text.left(kMostShown) + u'…' : text;
    if (fits(shown))
        return shown;
    // The longest start of the text that fits with «…» after it.
    qsizetype low = 0;
    qsizetype high = std::min(text.size(), kMostShown);
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(text.left(mid) + u'…'))
            low = mid;
        else
            high = mid - 1;
    }
    return text.left(low) + u'…';
}

QString MessageWindow::text() const
{
    return m_text;
}

void MessageWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Q_EMIT messageClosed(m_kind);
    if (m_kind == MessageKind::Info && (!m_waiting.isEmpty() || m_notShown > 0)) {
        QString next;
        if (!m_waiting.isEmpty()) {
            next = m_waiting.takeFirst();
            m_waitingTexts.remove(next);
        } else {
            next = QStringLiteral("Не показано сообщений: %1 — их было больше, чем можно показать по очереди.")
                       .arg(std::exchange(m_notShown, 0));
        }
        // After the close has finished, so that the window opens again rather than staying shut.
        QTimer::singleShot(0, this, [this, next] { show(next, MessageKind::Info); });
    }
}

} // namespace kk
