#pragma once
// The school's time: the computer's clock moved by «Поправка звонков», so that the bells agree with
// the hallway clock. The one place that offset is applied: every owner that dates or compares a
// moment of the school day (the bell day, the journal, the count of misses, the report) asks here,
// so that no sentence or comparison ever mixes the two times.

#include <QDate>
#include <QDateTime>

namespace kk {

class Clock;
class Settings;

class SchoolClock
{
public:
    // Both must outlive the school clock; the offset is read from the settings at each call.
    SchoolClock(const Clock &computer, const Settings &settings);

    // Every bell rings this many seconds later by the computer's clock (earlier when negative).
    qint64 offsetSecs() const;

    // The school's time now, and of a moment of the computer's clock.
    QDateTime now() const { return toSchool(computerNow()); }
    QDateTime toSchool(const QDateTime &computer) const { return computer.addSecs(-offsetSecs()); }
    // The computer's moment, in milliseconds since the epoch, at which the school's clock shows
    // `secs` seconds after midnight of `date`; -1 for a negative `secs` (no such boundary).
    qint64 computerMsAt(QDate date, int secs) const;

    QDateTime computerNow() const;
    const Clock &computer() const { return m_computer; }

private:
    const Clock &m_computer;
    const Settings &m_settings;
};

} // namespace kk
