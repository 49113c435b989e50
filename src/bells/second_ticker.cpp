#include "bells/second_ticker.h"

#include <QDateTime>

namespace kk {

SecondTicker::SecondTicker(QObject *parent)
    : QObject(parent)
    , m_now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SecondTicker::fire);
}

int SecondTicker::delayToNextSecond(qint64 nowMs, int leadMs)
{
    // The next moment of the form "whole second + lead" strictly after now.
    const qint64 shifted = nowMs - leadMs;
    const qint64 second = shifted >= 0 ? shifted / 1000 : (shifted - 999) / 1000;
    const qint64 target = (second + 1) * 1000 + leadMs;
    return static_cast<int>(target - nowMs);
}

void SecondTicker::start()
{
    m_running = true;
    arm();
}

void SecondTicker::stop()
{
    m_running = false;
    m_timer.stop();
}

void SecondTicker::arm()
{
    m_timer.start(delayToNextSecond(m_now(), m_leadMs));
}

void SecondTicker::fire()
{
    if (!m_running)
        return;
    // Re-arm first, so a slow handler does not push the next tick later.
    arm();
    Q_EMIT timeout();
}

} // namespace kk
