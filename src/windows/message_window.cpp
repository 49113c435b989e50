// The message window and the queue of ordinary messages that wait their turn.

#include "windows/message_window.h"

#include "core/trace.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace kk {

MessageWindow::MessageWindow(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("messageWindow"));
    setWindowTitle(QStringLiteral("Информация"));
    setFixedSize(237, 142);

    m_textLabel = new QLabel(m_text, this);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setGeometry(8, 0, 221, 104);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setWordWrap(true);
    // What a message says often comes from a file or the network (a calendar line, a server's
    // answer): shown as the text it is, never as markup that could restyle the window or load
    // an image.
    m_textLabel->setTextFormat(Qt::PlainText);

    m_understoodButton = new QPushButton(QStringLiteral("Понятно"), this);
    m_understoodButton->setObjectName(QStringLiteral("understoodButton"));
    m_understoodButton->setGeometry(78, 106, 81, 28);
    connect(m_understoodButton, &QPushButton::clicked, this, &QWidget::close);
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
    // The window grows downwards as much as a long text needs, never past its screen: a text that
    // would is cut with «…» (the trace above has it whole).
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int maxExtra = screen ? std::max(0, screen->availableGeometry().height() - 142 - 40) : 600;
    m_textLabel->setText(fittingText(text, 104 + maxExtra - 6));
    const int extra = std::clamp(m_textLabel->heightForWidth(221) + 6 - 104, 0, maxExtra);
    setFixedSize(237, 142 + extra);
    m_textLabel->resize(221, 104 + extra);
    m_understoodButton->move(78, 106 + extra);
    Q_EMIT messageShown();
    if (screen)
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
}

QString MessageWindow::fittingText(const QString &text, int maxHeight) const
{
    // No screen shows more than a few thousand characters in this width; longer is cut first, so
    // that a huge text costs no long layout.
    constexpr qsizetype kMostShown = 4000;
    const auto fits = [this, maxHeight](const QString &t) {
        QLabel probe;
        probe.setFont(m_textLabel->font());
        probe.setTextFormat(Qt::PlainText);
        probe.setWordWrap(true);
        probe.setText(t);
        return probe.heightForWidth(221) <= maxHeight;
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
