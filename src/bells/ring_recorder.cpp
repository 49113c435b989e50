// Pairs each boundary with the sound side's answer for it and writes the journal.

#include "bells/ring_recorder.h"

#include "bells/bell_day.h"
#include "bells/clock_step_watch.h"
#include "bells/sound_port.h"
#include "core/clock.h"
#include "core/school_clock.h"
#include "core/trace.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace kk {

RingRecorder::RingRecorder(const QString &journalFolder, const SchoolClock &clock, SoundPort &sound, QObject *parent)
    : QObject(parent)
    , m_journal(journalFolder)
    , m_clock(clock)
    , m_sound(sound)
{
    connect(&m_sound, &SoundPort::ringStarted, this,
            [this](const QByteArray &, qint64 boundaryMs, qint64 latenessMs) { onStarted(boundaryMs, latenessMs); });
    connect(&m_sound, &SoundPort::ringFailed, this,
            [this](const QByteArray &, const QString &reason, qint64 boundaryMs) { onFailed(reason, boundaryMs); });
}

void RingRecorder::follow(BellDay &day)
{
    connect(&day.boundaries(), &BoundaryWatch::reached, this, &RingRecorder::onBoundary);
    connect(&day, &BellDay::second, this, &RingRecorder::settleLate);
    // The first tick that knows today's boundaries finds those missed while the program was not
    // running.
    connect(&day, &BellDay::ticked, this, [this, &day] {
        if (m_started && !m_missedDone)
            recordMissedSinceStart(day.todaysBoundaries(), m_clock.now());
    });
}

void RingRecorder::follow(ClockStepWatch &steps)
{
    connect(&steps, &ClockStepWatch::stepped, this, &RingRecorder::onClockStep);
}

void RingRecorder::recordStart()
{
    m_started = true;
    const QDateTime now = m_clock.now();
    if (const auto last = m_journal.latestUpTo(now, m_clock.offsetSecs()))
        m_lastSeen = schoolMoment(*last, m_clock.offsetSecs());
    JournalEntry e;
    e.date = now.date();
    e.secs = now.time().msecsSinceStartOfDay() / 1000;
    e.event = JournalEvent::Started;
    write(e);
    m_journal.prune(now.date());
}

void RingRecorder::recordMissedSinceStart(const QList<DayBoundary> &today, const QDateTime &now)
{
    if (std::exchange(m_missedDone, true) || !m_lastSeen)
        return;
    for (const JournalEntry &e : missedWhileStopped(today, now.date(), *m_lastSeen, now))
        write(e);
}

void RingRecorder::recordStop()
{
    if (std::exchange(m_stopped, true))
        return;  // the session's end after «Выход»: one stop
    const QList<BoundaryReached> waiting = m_waiting.values();
    m_waiting.clear();
    for (const BoundaryReached &b : waiting)
        settle(b, std::nullopt);
    const QDateTime now = m_clock.now();
    JournalEntry e;
    e.date = now.date();
    e.secs = now.time().msecsSinceStartOfDay() / 1000;
    e.event = JournalEvent::Stopped;
    write(e);
}

void RingRecorder::onBoundary(const BoundaryReached &boundary)
{
    if (boundary.notRung || boundary.atMs < 0) {
        settle(boundary, std::nullopt);
        return;
    }
    if (const auto answer = m_answers.find(boundary.atMs); answer != m_answers.end()) {
        const Answer a = *answer;
        m_answers.erase(answer);
        settle(boundary, a);
        return;
    }
    m_waiting.insert(boundary.atMs, boundary);
    m_waitingSinceMs.insert(boundary.atMs, m_clock.computer().msecsSinceEpoch());
}

void RingRecorder::onClockStep(qint64 stepSecs, const QDateTime &at)
{
    JournalEntry e;
    e.date = at.date();
    e.secs = at.time().msecsSinceStartOfDay() / 1000;
    e.event = JournalEvent::ClockStep;
    e.stepSecs = stepSecs;
    write(e);
}

bool RingRecorder::settleWaiting(qint64 boundaryMs, const Answer &answer)
{
    // The boundary came first and waits for its answer: the entry is written now.
    if (!m_waiting.contains(boundaryMs))
        return false;
    const BoundaryReached b = m_waiting.take(boundaryMs);
    m_waitingSinceMs.remove(boundaryMs);
    settle(b, answer);
    return true;
}

void RingRecorder::onStarted(qint64 boundaryMs, qint64 latenessMs)
{
    if (boundaryMs < 0)
        return;  // a ring asked for without a boundary is no bell of the day
    Answer a;
    a.started = true;
    a.latenessMs = latenessMs;
    a.receivedMs = m_clock.computer().msecsSinceEpoch();
    if (settleWaiting(boundaryMs, a))
        return;
    m_answers.insert(boundaryMs, a);
}

void RingRecorder::onFailed(const QString &reason, qint64 boundaryMs)
{
    if (boundaryMs < 0)
        return;
    Answer a;
    a.failure = reason;
    a.receivedMs = m_clock.computer().msecsSinceEpoch();
    if (settleWaiting(boundaryMs, a))
        return;
    // A ring that sounded for this boundary is not undone by a later failure of another try.
    if (!m_answers.contains(boundaryMs))
        m_answers.insert(boundaryMs, a);
}

void RingRecorder::settleLate()
{
    const qint64 now = m_clock.computer().msecsSinceEpoch();
    // Either way: a step of the clock back must not keep an entry waiting for ever.
    auto expired = [now](qint64 since) { return std::abs(now - since) > kAnswerWaitMs; };
    for (auto it = m_waitingSinceMs.begin(); it != m_waitingSinceMs.end();) {
        if (!expired(it.value())) {
            ++it;
            continue;
        }
        const BoundaryReached b = m_waiting.take(it.key());
        it = m_waitingSinceMs.erase(it);
        settle(b, std::nullopt);
    }
    // Answers for a boundary the day never reached (the clock stepped back before its tick).
    for (auto it = m_answers.begin(); it != m_answers.end();)
        it = expired(it->receivedMs) ? m_answers.erase(it) : std::next(it);
}

void RingRecorder::settle(const BoundaryReached &b, const std::optional<Answer> &answer)
{
    JournalEntry e;
    e.date = b.date;
    e.secs = b.secs;
    e.due = b.due;
    e.lesson = b.lesson;
    e.file = b.file.isEmpty() ? QString() : QFileInfo(QFile::decodeName(b.file)).fileName();
    e.detail = b.detail;
    const bool silentOutput = m_sound.outputKnown() && !m_sound.audible();
    if (b.notRung) {
        e.outcome = *b.notRung;
    } else if (answer && answer->started && silentOutput) {
        // It left for the output, but no device plays it (only a null sink, an unplugged output):
        // nobody heard it, so it did not ring, in the journal, the window and the report alike.
        e.outcome = RingOutcome::NoOutput;
        e.detail = QStringLiteral("нет слышимого устройства вывода");
    } else if (answer && answer->started) {
        e.outcome = RingOutcome::Rang;
        e.lateMs = static_cast<int>(std::clamp<qint64>(answer->latenessMs, -1, std::numeric_limits<int>::max()));
    } else if (answer) {
        e.outcome = silentOutput ? RingOutcome::NoOutput : RingOutcome::FileUnreadable;
        e.detail = answer->failure;
    } else {
        e.outcome = RingOutcome::NoOutput;
        e.detail = QStringLiteral("звук не начался");
    }
    write(e);
}

void RingRecorder::write(const JournalEntry &e)
{
    QString error;
    if (!m_journal.append(e, &error)) {
        trace(error);
        if (!std::exchange(m_toldWriteFailure, true))
            Q_EMIT userMessage(error, MessageKind::Info);
    }
    if (e.date == m_countedDate && isMiss(e))
        ++m_missedCount;
    Q_EMIT recorded(e);
    if (isMiss(e) && e.outcome != RingOutcome::NotRunning)
        tellMiss(e);
}

void RingRecorder::tellMiss(const JournalEntry &e)
{
    // A step that passes several bells reaches them one by one, all with the same span.
    const bool sameStep = e.outcome == RingOutcome::ClockStepped && !m_stepMisses.isEmpty()
                          && m_stepMisses.first().date == e.date && m_stepMisses.first().detail == e.detail;
    if (sameStep) {
        m_stepMisses.append(e);
        return;
    }
    // The first bell of a day that did not ring while the program ran is said at once, with why.
    if (e.date == m_toldMissOn)
        return;
    m_toldMissOn = e.date;
    if (e.outcome != RingOutcome::ClockStepped) {
        Q_EMIT userMessage(missedBellsMessage({e}), MessageKind::Info);
        return;
    }
    m_stepMisses = {e};
    // Said when the tick that reached them is over, with every bell the step passed.
    QMetaObject::invokeMethod(this, &RingRecorder::tellStepMisses, Qt::QueuedConnection);
}

void RingRecorder::tellStepMisses()
{
    const QList<JournalEntry> misses = std::exchange(m_stepMisses, {});
    if (!misses.isEmpty())
        Q_EMIT userMessage(missedBellsMessage(misses), MessageKind::Info);
}

QString missedBellsMessage(const QList<JournalEntry> &misses)
{
    if (misses.isEmpty())
        return {};
    QStringList bells;
    for (const JournalEntry &e : misses)
        bells << QStringLiteral("«%1» в %2").arg(describeDue(e), clockText(e.secs));
    if (bells.size() == 1)
        return QStringLiteral("Звонок %1 %2").arg(bells.first(), describeOutcome(misses.first()));
    const QString last = bells.takeLast();
    return QStringLiteral("Звонки %1 и %2 не прозвенели: %3")
        .arg(bells.join(QStringLiteral(", ")), last, notRungReason(misses.first()));
}

int RingRecorder::missedOn(QDate date)
{
    if (date != m_countedDate) {
        const QList<JournalEntry> entries = m_journal.day(date);
        m_countedDate = date;
        m_missedCount = static_cast<int>(std::count_if(entries.begin(), entries.end(), isMiss));
    }
    return m_missedCount;
}

} // namespace kk
