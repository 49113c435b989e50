#include "windows/confirm_dialog.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>

namespace kk {

ConfirmDialog::ConfirmDialog(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setFixedSize(297, 148);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#confirmDialog { background: white; border: 1px solid #a0a0a0; }"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(2, 2);
    setGraphicsEffect(shadow);

    m_titleLabel = new QLabel(QStringLiteral("Внимание!"), this);
    m_titleLabel->setObjectName(QStringLiteral("confirmTitleLabel"));
    m_titleLabel->setGeometry(0, 0, width(), 25);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("background: #2a6cc4; color: white; font-weight: bold;"));

    // The body lies under the title bar with 10-pixel margins.
    const int bodyLeft = 10;
    const int bodyTop = 25 + 10;
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("confirmMessageLabel"));
    m_messageLabel->setGeometry(bodyLeft, bodyTop, 277, 77);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    // A question may quote a scheme's name, which comes from the list file or the server.
    m_messageLabel->setTextFormat(Qt::PlainText);

    m_yesButton = new QPushButton(QStringLiteral("Да"), this);
    m_yesButton->setObjectName(QStringLiteral("confirmYesButton"));
    m_yesButton->move(bodyLeft + 32, bodyTop + 85);
    m_noButton = new QPushButton(QStringLiteral("Нет"), this);
    m_noButton->setObjectName(QStringLiteral("confirmNoButton"));
    m_noButton->move(bodyLeft + 177, bodyTop + 85);
    for (QPushButton *button : {m_yesButton, m_noButton})
        button->setFixedSize(78, 23);

    connect(m_yesButton, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_noButton, &QPushButton::clicked, this, [this] { answer(false); });
    hide();
}

void ConfirmDialog::setBlockedAreas(const QList<QWidget *> &areas)
{
    m_blocked.clear();
    for (QWidget *area : areas)
        m_blocked.append(area);
}

QString ConfirmDialog::message() const
{
    return m_messageLabel->text();
}

void ConfirmDialog::ask(const QString &message, std::function<void(bool yes)> onAnswer)
{
    if (m_onAnswer)
        answer(false);
    m_onAnswer = std::move(onAnswer);
    // The label breaks lines at LF.
    m_messageLabel->setText(QString(message).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    const QWidget *window = parentWidget();
    move((window->width() - width()) / 2, (window->height() - height()) / 2);
    for (const QPointer<QWidget> &area : std::as_const(m_blocked)) {
        if (area)
            area->setEnabled(false);
    }
    show();
    raise();
    m_yesButton->setFocus();
}

void ConfirmDialog::dismiss()
{
    if (m_onAnswer)
        answer(false);
}

void ConfirmDialog::answer(bool yes)
{
    hide();
    for (const QPointer<QWidget> &area : std::as_const(m_blocked)) {
        if (area)
            area->setEnabled(true);
    }
    // Taken first: the answer may ask again.
    std::function<void(bool)> onAnswer = std::move(m_onAnswer);
    m_onAnswer = nullptr;
    Q_EMIT answered(yes);
    if (onAnswer)
        onAnswer(yes);
}

} // namespace kk
