#pragma once
// Where "now" comes from. The bell day and the sound engine ask this instead of the system, so
// tests can set the time. Both may ask from their own threads.

#include <QDateTime>

#include <functional>
#include <mutex>

namespace kk {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same moment as milliseconds since the epoch; safe to call from any thread.
    virtual qint64 msecsSinceEpoch() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

// A clock that shows whatever it was last set to. Whoever waits on it (the sound engine's
// thread) registers a callback to hear of every change at once instead of polling.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime t = {}) : m_msecs(t.isValid() ? t.toMSecsSinceEpoch() : 0) {}

    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch()); }
    qint64 msecsSinceEpoch() const override
    {
        std::lock_guard lock(m_mutex);
        return m_msecs;
    }

    void set(const QDateTime &t) { setMsecs(t.toMSecsSinceEpoch()); }
    void advance(qint64 seconds) { setMsecs(msecsSinceEpoch() + seconds * 1000); }
    void advanceMs(qint64 ms) { setMsecs(msecsSinceEpoch() + ms); }

    // Called (on the thread that changes the time) after every change; empty to remove.
    void setOnChange(std::function<void()> callback)
    {
        std::lock_guard lock(m_mutex);
        m_onChange = std::move(callback);
    }

private:
    void setMsecs(qint64 msecs)
    {
        std::function<void()> callback;
        {
            std::lock_guard lock(m_mutex);
            m_msecs = msecs;
            callback = m_onChange;
        }
        if (callback)
            callback();
    }

    mutable std::mutex m_mutex;
    qint64 m_msecs = 0;
    std::function<void()> m_onChange;
};

} // namespace kk
