// Asks for the clock's sync state at the start and at each day's first boundary.

#include "bells/clock_check.h"

#include "bells/bell_day.h"

namespace kk {

ClockCheck::ClockCheck(std::function<void()> ask, QObject *parent)
    : QObject(parent)
    , m_ask(std::move(ask))
{
}

void ClockCheck::follow(BellDay &day)
{
    connect(&day.boundaries(), &BoundaryWatch::reached, this, [this](const BoundaryReached &b) { onBoundary(b.date); });
}

void ClockCheck::onBoundary(QDate date)
{
    if (date == m_checkedOn)
        return;
    m_checkedOn = date;
    m_adviseOnAnswer = true;
    m_ask();
}

void ClockCheck::onRead(ClockSync state)
{
    m_state = state;
    Q_EMIT stateChanged(state);
    if (!std::exchange(m_adviseOnAnswer, false) || state != ClockSync::NotSynchronised || m_advisedOn == m_checkedOn)
        return;
    m_advisedOn = m_checkedOn;
    Q_EMIT userMessage(clockSyncAdvice(), MessageKind::Info);
}

} // namespace kk
