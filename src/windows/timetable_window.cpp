#include "windows/timetable_window.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace kk {

TimetableWindow::TimetableWindow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("timetableWindow"));
    setWindowTitle(QStringLiteral("Расписание Меню Звонки"));
    resize(927, 480);

    m_statePlate = new QFrame(this);
    m_statePlate->setObjectName(QStringLiteral("statePlate"));
    m_statePlate->setFrameShape(QFrame::StyledPanel);
    m_stateLabel = new QLabel(m_statePlate);
    m_stateLabel->setObjectName(QStringLiteral("stateLabel"));
    m_stateLabel->setAlignment(Qt::AlignCenter);
    auto *plateLayout = new QVBoxLayout(m_statePlate);
    plateLayout->addWidget(m_stateLabel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_statePlate);
    layout->addStretch();
}

void TimetableWindow::setPlateText(const QString &text)
{
    m_stateLabel->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

QString TimetableWindow::plateText() const
{
    return m_stateLabel->text();
}

} // namespace kk
