#pragma once
// The settings window's own yes/no question, "Внимание!" with "Да" and "Нет": a panel inside the
// window that does not block. The caller goes on with the answer when it comes, so the event
// loop, and with it the bell ticker, keeps running while the question waits.

#include <QFrame>
#include <QList>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

namespace kk {

class ConfirmDialog : public QFrame
{
    Q_OBJECT
public:
    // `parent` is the window it is centred in.
    explicit ConfirmDialog(QWidget *parent);

    // These stay disabled while a question waits, so that no other operation can start.
    void setBlockedAreas(const QList<QWidget *> &areas);

    // Shows `message`; `onAnswer` runs once with true for "Да" and false for "Нет". A question
    // asked while another waits replaces it; the earlier one is answered "Нет".
    void ask(const QString &message, std::function<void(bool yes)> onAnswer);
    // Answers a waiting question "Нет"; nothing when none waits.
    void dismiss();
    bool isWaiting() const { return static_cast<bool>(m_onAnswer); }
    QString message() const;

Q_SIGNALS:
    void answered(bool yes);

private:
    void answer(bool yes);
    // Takes the size the question shown needs within the window it lies on.
    void fitToText();

    QLabel *m_titleLabel = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QPushButton *m_yesButton = nullptr;
    QPushButton *m_noButton = nullptr;
    QList<QPointer<QWidget>> m_blocked;
    std::function<void(bool)> m_onAnswer;
};

} // namespace kk
