// The school's time from the computer's clock and the school's offset.

#include "core/school_clock.h"

#include "core/clock.h"
#include "core/settings.h"

namespace kk {

SchoolClock::SchoolClock(const Clock &computer, const Settings &settings)
    : m_computer(computer)
    , m_settings(settings)
{
}

qint64 SchoolClock::offsetSecs() const
{
    return m_settings.values().ringOffsetSecs;
}

qint64 SchoolClock::computerMsAt(QDate date, int secs) const
{
    if (secs < 0)
        return -1;
    return date.startOfDay().addSecs(secs + offsetSecs()).toMSecsSinceEpoch();
}

QDateTime SchoolClock::computerNow() const
{
    return m_computer.now();
}

} // namespace kk
