// The step of the wall clock between two looks, against the time that really passed.

#include "bells/clock_step_watch.h"

#include "core/school_clock.h"

#include <chrono>
#include <cmath>

namespace kk {

ClockStepWatch::ClockStepWatch(const SchoolClock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    setMonotonicClock({});
}

void ClockStepWatch::setMonotonicClock(std::function<qint64()> elapsedMs)
{
    if (!elapsedMs) {
        elapsedMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
    m_elapsedMs = std::move(elapsedMs);
    m_wallMs = -1;
}

void ClockStepWatch::look()
{
    // The wall clock moved this much more (or less) than the time that really passed.
    const QDateTime wallNow = m_clock.computerNow();
    const qint64 wallMs = wallNow.toMSecsSinceEpoch();
    const qint64 elapsedMs = m_elapsedMs();
    if (m_wallMs >= 0) {
        const qint64 stepMs = (wallMs - m_wallMs) - (elapsedMs - m_lookElapsedMs);
        if (std::abs(stepMs) > kThresholdMs)
            Q_EMIT stepped(std::llround(static_cast<double>(stepMs) / 1000.0), m_clock.toSchool(wallNow));
    }
    m_wallMs = wallMs;
    m_lookElapsedMs = elapsedMs;
}

} // namespace kk
