#pragma once
// The ring recorder: turns the bell day's boundaries and the sound side's answers for them into
// exactly one journal entry per boundary (rang, and how late; or not rung, and why), journals the
// clock's steps and the program's start and stop, and the boundaries of today that passed while
// the program was not running. Every line is dated by the school's clock. It is also the
// journal's reader for the window and keeps the count of a day's misses for the reports.

#include "bells/bell_clock.h"
#include "bells/ring_journal.h"
#include "core/user_message.h"

#include <QDateTime>
#include <QMap>
#include <QObject>

#include <optional>

namespace kk {

class BellDay;
class ClockStepWatch;
class SchoolClock;
class SoundPort;
struct BoundaryReached;

// What the user is told of bells missed while the program ran, in one sentence with the reason:
// one bell, or every bell that one step of the clock passed (the reason of the first).
QString missedBellsMessage(const QList<JournalEntry> &misses);

class RingRecorder : public QObject
{
    Q_OBJECT
public:
    // A boundary the sound side has not answered for by then is journaled as not rung.
    static constexpr qint64 kAnswerWaitMs = 15000;

    // `journalFolder` is the program folder's journal folder. All references must outlive it.
    RingRecorder(const QString &journalFolder, const SchoolClock &clock, SoundPort &sound, QObject *parent = nullptr);

    // Listens to the day's boundaries, settles late answers on its second and, after a start, finds
    // at the day's first tick the boundaries missed while the program was not running.
    void follow(BellDay &day);
    // Journals the clock's steps.
    void follow(ClockStepWatch &steps);

    // The program starts: remembers the journal's latest entry (when the program was last seen),
    // journals the start and drops months older than a year.
    void recordStart();
    // The boundaries of today (`now`, school time) after the last entry seen at the start and up
    // to `now` passed while the program was not running: journaled once, at the first call after
    // the start.
    void recordMissedSinceStart(const QList<DayBoundary> &today, const QDateTime &now);
    // The program ends: what still waits for an answer is journaled as it stands, then the stop.
    void recordStop();

    // Journals a boundary; when it is not known yet whether it rings, waits for the sound side.
    void onBoundary(const BoundaryReached &boundary);
    void onClockStep(qint64 stepSecs, const QDateTime &at);
    // Journals the boundaries whose answer has not come within kAnswerWaitMs.
    void settleLate();

    QList<JournalEntry> day(QDate date) const { return m_journal.day(date); }
    // Boundaries of `date` that did not ring while bells were due. The journal's file is read
    // once a date; the entries written since are counted as they are written.
    int missedOn(QDate date);
    const RingJournal &journal() const { return m_journal; }

Q_SIGNALS:
    // Every entry written.
    void recorded(const kk::JournalEntry &entry);
    // A sentence for the user: the first bell of a day missed while the program ran (all of them
    // when it was a step of the clock that passed several), or a journal that cannot be written
    // (once).
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    struct Answer
    {
        bool started = false;
        qint64 latenessMs = -1;
        QString failure;
        qint64 receivedMs = 0;
    };
    void onStarted(qint64 boundaryMs, qint64 latenessMs);
    void onFailed(const QString &reason, qint64 boundaryMs);
    void settle(const BoundaryReached &boundary, const std::optional<Answer> &answer);
    bool settleWaiting(qint64 boundaryMs, const Answer &answer);
    void write(const JournalEntry &entry);
    // Says the first miss of the day, once; the bells one step of the clock passed come one by
    // one within a tick and are said together once the tick is over.
    void tellMiss(const JournalEntry &entry);
    void tellStepMisses();

    RingJournal m_journal;
    const SchoolClock &m_clock;
    SoundPort &m_sound;
    std::optional<QDateTime> m_lastSeen;
    bool m_started = false;
    bool m_missedDone = false;
    QDate m_countedDate;  // the date whose misses m_missedCount holds
    int m_missedCount = 0;
    bool m_stopped = false;
    bool m_toldWriteFailure = false;
    QDate m_toldMissOn;
    QList<JournalEntry> m_stepMisses;  // the bells one step passed, to be said together
    // By boundary moment: boundaries waiting for their answer, and answers that came first (an
    // armed ring sounds at its moment, a little before the tick that reaches the boundary).
    QMap<qint64, BoundaryReached> m_waiting;
    QMap<qint64, qint64> m_waitingSinceMs;
    QMap<qint64, Answer> m_answers;
};

} // namespace kk
