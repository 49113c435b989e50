#pragma once
// A ring journal entry for a boundary, as the journal's tests and windows' tests build them.

#include "bells/ring_journal.h"

namespace kk::testing {

inline kk::JournalEntry boundaryEntry(QDate date, int secs, kk::RingKind due, int lesson, kk::RingOutcome outcome,
                                      int lateMs = -1, const QString &file = QStringLiteral("begin.mp3"),
                                      const QString &detail = {})
{
    kk::JournalEntry e;
    e.date = date;
    e.secs = secs;
    e.due = due;
    e.lesson = lesson;
    e.outcome = outcome;
    e.lateMs = lateMs;
    e.file = file;
    e.detail = detail;
    return e;
}

// A journal entry for a start, a stop or a step of the clock.
inline kk::JournalEntry eventEntry(QDate date, int secs, kk::JournalEvent event, qint64 stepSecs = 0,
                                   kk::JournalTime dated = kk::JournalTime::School)
{
    kk::JournalEntry e;
    e.date = date;
    e.secs = secs;
    e.event = event;
    e.stepSecs = stepSecs;
    e.dated = dated;
    return e;
}

} // namespace kk::testing
