#pragma once
// One tick of the bell clock, computed from the clock table, the weekday and the time it is
// given. It touches nothing else: the bell day feeds it and carries out the outcome (status
// text, bookkeeping, ring, music, next scheme).
//
// Each tick finds the state afresh: for the rows of today's column that have a start, four tests
// in a fixed order overwrite the state, and the first row that yields one decides it. A ring
// happens only when the state found differs from the last one announced.
//
// A scheme from the server, or one edited by hand, may hold anything; the tick computes what can
// be computed and refuses only what cannot:
// - a row without a start is not a lesson, whatever else it holds; lessons may have holes
//   between them, and the rows around a hole ring as usual; the first row with a start is the
//   day's first lesson;
// - a start or end is H:MM, HH:MM, H:M or HH:M (hour 0..23, minute 0..59; "8:5" is 8:05);
// - a break is empty or a whole number of minutes.
// A start, end or break that breaks these rules on today's column makes the scheme faulty: the
// status text says "Ошибка в схеме звонков", nothing rings, and the bookkeeping stays as it was
// (as in "no state"). Other weekdays are not checked, so a bad Tuesday does not stop Wednesday.
//
// A break is followed by the next row that has a lesson; the break's text names that lesson. A
// lesson with a break but no later lesson ends the day: at its end the clock enters "after
// lessons" and rings the end-of-lessons sound, as if the break were absent.
//
// Times are plain seconds since midnight; the end of a break may lie past 24:00 and then simply
// lasts until the day changes. A break of 0 minutes joins two lessons without a bell between them.
//
// A bell rings for a boundary that time has just crossed, never for a state that a step of the
// clock lands in: a change of state rings only when the boundary of the state entered lies within
// the last minute and after the previous tick. Otherwise the state is adopted silently, as at
// start-up. So a jump forward over several boundaries rings at most once, a step back across a
// boundary (a time-sync correction, a manual change) rings nothing until the next real boundary,
// and waking from sleep or a busy minute shows the right state without a burst of bells.

#include "core/ring_kind.h"
#include "schemes/scheme_file.h"

#include <QList>
#include <QString>

#include <optional>

namespace kk {

enum class ClockState { NoState, BeforeLessons, Lesson, Break, AfterLessons };

struct TickInput {
    const ClockTable *table = nullptr;  // the active scheme's
    int weekday = 1;                    // 1 = Monday ... 7 = Sunday
    int nowSecs = 0;                    // time of day, whole seconds since midnight
    bool lessonZero = false;            // row 1 is lesson 0
    bool adoptSilently = false;         // take the state found as announced, ring nothing
    ClockState announcedState = ClockState::NoState;
    std::optional<qint64> previousTickSecs;  // the tick before, in seconds since today's midnight
    bool bellSoon = false;
    QString schemeName;                 // first line of every status text
    QString afterLessonsText;
    QString beforeLessonsText;
    bool playInOrder = false;           // "Проигрывать схемы по порядку"
};

struct TickOutcome {
    ClockState state = ClockState::NoState;  // also NoState when the scheme is faulty
    bool faulty = false;                     // today's column cannot be computed
    QString text;                            // name + "\r\n" + state text
    // New bookkeeping to keep.
    ClockState announcedState = ClockState::NoState;
    bool adoptSilently = false;
    bool bellSoon = false;                   // the next boundary is under two minutes away
    RingKind ring = RingKind::None;          // on crossing into a lesson, break or after lessons
    MusicRequest music = MusicRequest::None; // StartIfIdle in a break, Stop otherwise (but no state)
    bool nextScheme = false;                 // entered "after lessons" with play-in-order on (not on adopting a scheme)
    bool showStrip = false;                  // states with a text of their own ask for the strip
    int stateSinceSecs = -1;                 // the boundary the state found began at; -1 before lessons
    int secondsToNextBell = -1;              // until the next boundary that rings today, -1 if none
    RingKind nextRing = RingKind::None;      // what that boundary rings
};

TickOutcome computeTick(const TickInput &in);

// A boundary of a day that rings: lesson `lesson` begins (Begin), a break before lesson `lesson`
// begins (Break), or the lessons end (End, lesson 0).
struct DayBoundary {
    int secs = 0;  // seconds since midnight
    RingKind ring = RingKind::None;
    int lesson = 0;
    bool operator==(const DayBoundary &) const = default;
};

// Every boundary of the weekday's column that the ticks of a whole day would ring, in order; none
// when the column is faulty. For the journal, which must name what a day was due to ring.
QList<DayBoundary> dayBoundaries(const ClockTable &table, int weekday, bool lessonZero);

// Why the scheme cannot ring on some weekday, to tell whoever keeps the file: its first field
// that breaks the rules above, as «вторник, строка 3: конец «8:6О» — не время»; empty when every
// weekday's column can be computed.
QString schemeFault(const ClockTable &table);

// Name of weekday i (1 = "Понедельник" ... 7 = "Воскресенье"); any other value gives "".
QString weekdayName(int i);

// "8:30", "08:30" or "8:5" -> seconds since midnight; nothing else is a time.
std::optional<int> parseClockTime(const QString &hhmm);

// Seconds since midnight -> "8:05", as the program writes a time for the user.
QString clockText(int secs);

} // namespace kk
