#pragma once
// The message window: the small always-on-top box through which the program tells the user
// things. A fatal message ends the program when the window is closed.

#include <QStringList>
#include "core/user_message.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace kk {

class MessageWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MessageWindow(QWidget *parent = nullptr);

    using QWidget::show;
    // Shows `text`, centred on the screen in front of everything. While another message is on
    // screen, an ordinary one waits its turn (the same text only once), so that nothing said at
    // start is lost; a fatal one replaces it at once.
    void show(const QString &text, MessageKind kind);
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }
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
    QLabel *m_textLabel = nullptr;
    QPushButton *m_understoodButton = nullptr;
    MessageKind m_kind = MessageKind::Info;
    QStringList m_waiting;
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
