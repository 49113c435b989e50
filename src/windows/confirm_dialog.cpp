// The settings window's own yes/no question: a panel laid on the window, sized to its question.
#include "windows/confirm_dialog.h"

#include "windows/theme_icon.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kk {

namespace {

// About this many characters a line reads well; a shorter question takes only the width it needs.
constexpr int kLineChars = 40;
constexpr int kLeastLineChars = 24;

} // namespace

ConfirmDialog::ConfirmDialog(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("confirmDialog"));
    // A panel lying on the window: the colours of an entry field, a frame and a shadow set it apart
    // from what it lies on, in the desktop's own colours (light or dark).
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    setAutoFillBackground(true);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(2, 2);
    setGraphicsEffect(shadow);

    m_titleLabel = new QLabel(QStringLiteral("Внимание!"), this);
    m_titleLabel->setObjectName(QStringLiteral("confirmTitleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setBackgroundRole(QPalette::Highlight);
    m_titleLabel->setForegroundRole(QPalette::HighlightedText);
    m_titleLabel->setAutoFillBackground(true);
    QFont bold = m_titleLabel->font();
    bold.setBold(true);
    m_titleLabel->setFont(bold);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("confirmIconLabel"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconLabel->setPixmap(themeIcon(QStringLiteral("dialog-question"), QStyle::SP_MessageBoxQuestion)
                               .pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    m_iconLabel->setFixedSize(iconSize, iconSize);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("confirmMessageLabel"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    // A question may quote a scheme's name, which comes from the list file or the server.
    m_messageLabel->setTextFormat(Qt::PlainText);

    m_yesButton = new QPushButton(QStringLiteral("Да"), this);
    m_yesButton->setObjectName(QStringLiteral("confirmYesButton"));
    m_noButton = new QPushButton(QStringLiteral("Нет"), this);
    m_noButton->setObjectName(QStringLiteral("confirmNoButton"));

    // The title bar runs from edge to edge of the frame; under it the question beside its icon,
    // and «Да» and «Нет» spread under both.
    // The body is a widget of its own so that it keeps the style's margins inside the frame.
    auto *bodyArea = new QWidget(this);
    auto *body = new QGridLayout(bodyArea);
    body->addWidget(m_iconLabel, 0, 0, Qt::AlignTop);
    body->addWidget(m_messageLabel, 0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_yesButton);
    buttons->addStretch(2);
    buttons->addWidget(m_noButton);
    buttons->addStretch(1);
    body->addLayout(buttons, 1, 0, 1, 2);
    auto *layout = new QVBoxLayout(this);
    const int frame = frameWidth();
    layout->setContentsMargins(frame, frame, frame, frame);
    layout->setSpacing(0);
    layout->addWidget(m_titleLabel);
    layout->addWidget(bodyArea);

    connect(m_yesButton, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_noButton, &QPushButton::clicked, this, [this] { answer(false); });
    hide();
}

void ConfirmDialog::fitToText()
{
    // As wide as the question's longest line, between a short and a comfortable line, and never
    // wider than the window it lies on; as tall as its lines then need.
    const QFontMetrics metrics(m_messageLabel->font());
    int natural = 0;
    for (const QString &line : m_messageLabel->text().split(u'\n'))
        natural = std::max(natural, metrics.horizontalAdvance(line) + 1);
    const int textWidth =
        std::clamp(natural, metrics.averageCharWidth() * kLeastLineChars, metrics.averageCharWidth() * kLineChars);
    m_messageLabel->setMinimumWidth(textWidth);
    layout()->activate();
    const QWidget *window = parentWidget();
    const int width = std::min(minimumSizeHint().width(), window->width());
    m_messageLabel->setMinimumWidth(0);
    layout()->activate();
    resize(width, std::min(heightForWidth(width), window->height()));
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
    fitToText();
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
