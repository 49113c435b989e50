#pragma once
// Tells a step of the computer's clock (a correction by the network, a clock set by hand) from a
// busy or sleeping second: once a second it compares how far the wall clock moved with how much
// time really passed, by a clock no step of the wall clock moves.

#include <QDateTime>
#include <QObject>

#include <functional>

namespace kk {

class SchoolClock;

class ClockStepWatch : public QObject
{
    Q_OBJECT
public:
    // A step of the wall clock larger than this, either way, is told through stepped().
    static constexpr qint64 kThresholdMs = 5000;

    // `clock` must outlive the watch.
    explicit ClockStepWatch(const SchoolClock &clock, QObject *parent = nullptr);

    // A clock of elapsed milliseconds that no step of the wall clock moves: a steady clock unless
    // a test gives its own. Setting it starts the comparison afresh.
    void setMonotonicClock(std::function<qint64()> elapsedMs);

    // Once a second, before the bell day's tick: tells a step since the last look.
    void look();

Q_SIGNALS:
    // The wall clock jumped by `stepSecs` (positive forward) since the last look; `at` is the new
    // time, by the school's clock.
    void stepped(qint64 stepSecs, const QDateTime &at);

private:
    const SchoolClock &m_clock;
    std::function<qint64()> m_elapsedMs;
    qint64 m_wallMs = -1;
    qint64 m_lookElapsedMs = -1;
};

} // namespace kk
