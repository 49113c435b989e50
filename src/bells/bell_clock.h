#pragma once
// One tick of the bell clock, computed from the clock table, the weekday and the time it is
// given. It touches no window and no process-wide variable: the status window feeds it and
// applies the outcome (status text, bookkeeping, ring, music, next scheme).
//
// Each tick finds the state afresh: for rows 1..10 of today's column, four tests in a fixed
// order overwrite the state, and the first row that yields one decides it. A ring happens only
// when the state found differs from the last announced one (star_status).
//
// Today's column is checked before it is used, since a scheme from the server (or edited by
// hand) may hold anything:
// - every start and end must be H:MM or HH:MM (hour 0..23, minute 00..59, ASCII digits only);
// - a break must be empty or a whole number of minutes (digits only, 0 allowed);
// - a row with a start must have an end; a row without a start must be empty altogether;
// - lessons fill rows 1, 2, ... without a hole (so lesson 1 is never empty while a later one
//   is not).
// A column that breaks one of these rules makes the scheme faulty: the status text says
// "Ошибка в схеме звонков" instead of "Список звонков пуст", nothing rings, and star_status,
// start_prog and stop_obnov_spis stay as they were (as in state 0). Other weekdays are not
// checked, so a bad Tuesday does not stop the bells on Wednesday.
//
// A break written after the last lesson of the day (after lesson 10, or before an empty row)
// has no next lesson to announce. Such a lesson ends the day: at its end the clock enters
// "after lessons" and rings the end-of-lessons sound, as if the break were absent.
//
// Times are plain seconds since midnight; the end of a break may lie past 24:00 and then simply
// lasts until the day changes. A break of 0 minutes joins two lessons without a bell between
// them: the second lesson is entered from the first without a change of state.

#include "bells/ring_kind.h"
#include "core/shared_state.h"

#include <QString>

#include <optional>

namespace kk {

struct TickInput {
    const ClockTable *zvon = nullptr;  // active scheme's clock table
    int weekday = 1;                   // 1 = Monday ... 7 = Sunday
    int nowSecs = 0;                   // time of day, whole seconds since midnight
    int nul_ur = 0;
    int start_prog = 0;
    int star_status = 0;
    int stop_obnov_spis = 0;
    QString name;                      // active scheme's name (first line of every status text)
    QString zakonch1;
    QString zakonch3;
    bool playInOrder = false;          // "Проигрывать схемы по порядку"
};

struct TickOutcome {
    int status = kNoState;             // state found; kNoState also when the scheme is faulty
    bool faulty = false;               // today's column cannot be computed
    QString text;                      // name + "\r\n" + state text
    int star_status = 0;               // new values to store
    int start_prog = 0;
    int stop_obnov_spis = 0;
    RingKind ring = RingKind::None;    // on a transition into lesson, break or after lessons
    MusicRequest music = MusicRequest::None;  // StartIfIdle in a break, Stop in 1/2/4
    bool nextScheme = false;           // entered "after lessons" with playInOrder on
    bool showCheck = false;            // states 1-4 ask for the status window to be shown
    int secondsToNextBell = -1;        // until the next boundary that rings today, -1 if none
    RingKind nextRing = RingKind::None;  // what that boundary rings
};

TickOutcome computeTick(const TickInput &in);

// Name of weekday i (1 = "Понедельник" ... 7 = "Воскресенье"); any other value gives "".
QString DenNed(int i);

// "8:30" or "08:30" -> seconds since midnight. Nothing else is a time: no spaces, no seconds,
// one-digit minutes or out-of-range values.
std::optional<int> parseClockTime(const QString &hhmm);

} // namespace kk
