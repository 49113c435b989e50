#pragma once
// A clock that runs in real time from whatever it was last set to, for tests that measure how
// late something happened after a moment on the clock: the moment is found on the steady clock.

#include "core/clock.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace kk::testing {

class RunningClock final : public Clock
{
public:
    explicit RunningClock(qint64 msecs) { setMs(msecs); }

    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch()); }
    qint64 msecsSinceEpoch() const override
    {
        std::lock_guard lock(m_mutex);
        const auto ran = std::chrono::steady_clock::now() - m_setAt;
        return m_msecs + std::chrono::duration_cast<std::chrono::milliseconds>(ran).count();
    }

    // Sets the time; whoever waits on the clock hears of it at once.
    void setMs(qint64 msecs)
    {
        std::function<void()> callback;
        {
            std::lock_guard lock(m_mutex);
            m_msecs = msecs;
            m_setAt = std::chrono::steady_clock::now();
            callback = m_onChange;
        }
        if (callback)
            callback();
    }
    // When the clock showed, or will show, `msecs`, on the steady clock.
    std::chrono::steady_clock::time_point steadyAt(qint64 msecs) const
    {
        std::lock_guard lock(m_mutex);
        return m_setAt + std::chrono::milliseconds(msecs - m_msecs);
    }
    void setOnChange(std::function<void()> callback)
    {
        std::lock_guard lock(m_mutex);
        m_onChange = std::move(callback);
    }

private:
    mutable std::mutex m_mutex;
    qint64 m_msecs = 0;
    std::chrono::steady_clock::time_point m_setAt;
    std::function<void()> m_onChange;
};

} // namespace kk::testing
