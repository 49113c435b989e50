#pragma once
// Whether the school can trust the computer's clock: the sync state is asked at the start and at
// the first boundary of each day; when the clock is not synchronised at that boundary, the user is
// told once that day how to fix it. "Unknown" is never taken for "not synchronised".

#include "core/clock_sync.h"
#include "core/user_message.h"

#include <QDate>
#include <QObject>

#include <functional>

namespace kk {

class BellDay;

class ClockCheck : public QObject
{
    Q_OBJECT
public:
    // `ask` starts a read of the sync state; its answer comes back through onRead().
    explicit ClockCheck(std::function<void()> ask, QObject *parent = nullptr);

    // Asks at the first boundary of each day the bell day reaches.
    void follow(BellDay &day);
    void start() { m_ask(); }
    void onBoundary(QDate date);
    void onRead(ClockSync state);
    ClockSync state() const { return m_state; }

Q_SIGNALS:
    void stateChanged(kk::ClockSync state);
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    std::function<void()> m_ask;
    ClockSync m_state = ClockSync::Unknown;
    QDate m_checkedOn;
    QDate m_advisedOn;
    bool m_adviseOnAnswer = false;
};

} // namespace kk
