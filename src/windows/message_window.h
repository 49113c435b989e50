#pragma once
// The message window: the small always-on-top box through which the program tells the user
// things, with the icon of its kind, as wide and as tall as its text needs within its screen and
// never narrower than its title. A fatal message ends the program when the window is closed.

#include "core/user_message.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kk {

class MessageWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MessageWindow(QWidget *parent = nullptr);

    // At most this many ordinary messages wait their turn; more are counted and said in one last
    // message, so that a flood (a file that is broken everywhere) never queues without end.
    static constexpr int kMaxWaiting = 30;

    using QWidget::show;
    // Shows `text`, centred on the screen in front of everything. While another message is on
    // screen, an ordinary one waits its turn (the same text only once), so that nothing said at
    // start is lost; a fatal one replaces it at once.
    void show(const QString &text, MessageKind kind);
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }
    // The message on screen, whole (the window may show it cut).
    QString text() const;
    MessageKind kind() const { return m_kind; }

Q_SIGNALS:
    // A message came up: the other always-on-top windows step back behind it.
    void messageShown();
    // The window closed (button or close box) with the message of this kind.
    void messageClosed(kk::MessageKind kind);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // `text`, or its longest start that fits `maxHeight` in `width` with «…» after it.
    QString fittingText(const QString &text, int width, int maxHeight) const;
    // Shows `text` with the icon of `kind` and takes the size they need.
    void layOut(const QString &text, MessageKind kind);
    // The least width at which the title bar has the whole title beside its close box.
    int titleWidth() const;

    QLabel *m_iconLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QPushButton *m_understoodButton = nullptr;
    MessageKind m_kind = MessageKind::Info;
    QString m_text = QStringLiteral("Сообщение");
    QStringList m_waiting;
    QSet<QString> m_waitingTexts;  // the texts of m_waiting: a repeat is found at once, not by a scan
    int m_notShown = 0;            // ordinary messages past kMaxWaiting
};

// Shows what each of `senders` tells the user (its userMessage(text, kind) signal) in `window`:
// the one path every owner's and window's sentences take.
template <class... Senders>
void showMessagesOf(MessageWindow *window, Senders *...senders)
{
    const auto show = qOverload<const QString &, MessageKind>(&MessageWindow::show);
    (QObject::connect(senders, &Senders::userMessage, window, show), ...);
}

} // namespace kk
