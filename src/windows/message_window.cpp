#include "windows/message_window.h"

#include "core/trace.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace kk {

MessageWindow::MessageWindow(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("messageWindow"));
    setWindowTitle(QStringLiteral("Информация"));
    setFixedSize(237, 142);

    m_textLabel = new QLabel(QStringLiteral("Сообщение"), this);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setGeometry(8, 0, 221, 104);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setWordWrap(true);

    m_understoodButton = new QPushButton(QStringLiteral("Понятно"), this);
    m_understoodButton->setObjectName(QStringLiteral("understoodButton"));
    m_understoodButton->setGeometry(78, 106, 81, 28);
    connect(m_understoodButton, &QPushButton::clicked, this, &QWidget::close);
}

void MessageWindow::show(const QString &text, MessageKind kind)
{
    trace(QStringLiteral("message %1: %2").arg(kind == MessageKind::Fatal ? 1 : 0).arg(text));
    if (kind == MessageKind::Info && isVisible()) {
        if (text != m_textLabel->text() && !m_waiting.contains(text))
            m_waiting.append(text);
        // A window opened since (the settings) may cover the one shown; the new message waits
        // behind it, so bring it up where it can be seen and answered.
        raise();
        activateWindow();
        return;
    }
    if (kind == MessageKind::Fatal)
        m_waiting.clear();
    m_kind = kind;
    m_textLabel->setText(text);
    // The text is whole: the window grows downwards as much as a long text needs, no more.
    const int extra = std::max(0, m_textLabel->heightForWidth(221) + 6 - 104);
    setFixedSize(237, 142 + extra);
    m_textLabel->resize(221, 104 + extra);
    m_understoodButton->move(78, 106 + extra);
    Q_EMIT messageShown();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
}

QString MessageWindow::text() const
{
    return m_textLabel->text();
}

void MessageWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Q_EMIT messageClosed(m_kind);
    if (m_kind == MessageKind::Info && !m_waiting.isEmpty()) {
        const QString next = m_waiting.takeFirst();
        // After the close has finished, so that the window opens again rather than staying shut.
        QTimer::singleShot(0, this, [this, next] { show(next, MessageKind::Info); });
    }
}

} // namespace kk
