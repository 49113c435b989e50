// The ring recorder over a real bell day, a manual clock and a sound port that answers when the
// test says: one journal entry per boundary whatever the order of the tick and the sound side's
// answer, the reasons a bell did not ring, the clock's steps, the boundaries missed while the
// program was not running, and the one message for a bell missed today.

#include "bells/ring_recorder.h"
#include "support/bell_day_rig.h"
#include "support/journal_entries.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

using namespace kk;

namespace kk {
// A failed comparison shows the journal's own lines.
void PrintTo(const JournalEntry &e, std::ostream *os)
{
    *os << formatJournalLine(e).trimmed().toStdString();
}
} // namespace kk

namespace {

using kk::testing::kMonday;
using kk::testing::msAt;

int at(int h, int m, int s = 0)
{
    return h * 3600 + m * 60 + s;
}

const QByteArray kFile("/voices/one.mp3");

// One program's bell day and its recorder over a journal of their own, wired as the program
// wires them.
class Rig : public kk::testing::BellDayRig
{
public:
    Rig()
        : BellDayRig({"one.mp3"})
    {
        recorder.follow(day);
        recorder.follow(steps);
    }

    QList<JournalEntry> journal() const { return recorder.day(kMonday); }

    RingRecorder recorder{dir.filePath(QStringLiteral("journal")), school, sound};
};

JournalEntry stepEntry(int secs, qint64 stepSecs)
{
    return kk::testing::eventEntry(kMonday, secs, JournalEvent::ClockStep, stepSecs);
}

} // namespace

// What each way a boundary can go leaves in the journal: one entry for it, never two.
TEST(RingRecorder, OneEntryPerBoundaryWithItsOutcome)
{
    using kk::testing::boundaryEntry;
    const auto breakAt = [](RingOutcome outcome, int lateMs = -1, const QString &file = QStringLiteral("one.mp3"),
                            const QString &detail = {}) {
        return boundaryEntry(kMonday, at(9, 15), RingKind::Break, 2, outcome, lateMs, file, detail);
    };
    struct Case
    {
        const char *what;
        std::function<void(Rig &)> run;
        QList<JournalEntry> expected;
    };
    const Case cases[] = {
        {"the sound answers after the tick",
         [](Rig &t) {
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
             t.sound.startRing(kFile, msAt(QTime(9, 15)), 4);
             t.tickAt(QTime(9, 15, 1));
         },
         {breakAt(RingOutcome::Rang, 4)}},
        {"the armed ring sounds before the tick reaches it",
         [](Rig &t) {
             t.tickAt(QTime(9, 14, 58));
             t.tickAt(QTime(9, 14, 59));
             t.sound.startRing(kFile, msAt(QTime(9, 15)), 2);
             t.tickAt(QTime(9, 15, 0));
         },
         {breakAt(RingOutcome::Rang, 2)}},
        {"the file cannot be played",
         [](Rig &t) {
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
             t.sound.failRing(kFile, QStringLiteral("поврежден"), msAt(QTime(9, 15)));
         },
         {breakAt(RingOutcome::FileUnreadable, -1, QStringLiteral("one.mp3"), QStringLiteral("поврежден"))}},
        {"no output to play on",
         [](Rig &t) {
             t.sound.setAudible(false);
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
             t.sound.failRing(kFile, QStringLiteral("нет сервера"), msAt(QTime(9, 15)));
         },
         {breakAt(RingOutcome::NoOutput, -1, QStringLiteral("one.mp3"), QStringLiteral("нет сервера"))}},
        {"played where nobody hears it (only a null sink)",
         [](Rig &t) {
             t.sound.setAudible(false);
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
             t.sound.startRing(kFile, msAt(QTime(9, 15)), 4);
         },
         {breakAt(RingOutcome::NoOutput, -1, QStringLiteral("one.mp3"), QStringLiteral("нет слышимого устройства вывода"))}},
        {"no answer at all within the wait",
         [](Rig &t) {
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
             t.clock.advance(RingRecorder::kAnswerWaitMs / 1000);
             t.recorder.settleLate();
             EXPECT_EQ(t.journal().size(), 0);  // still within the wait
             t.clock.advance(1);
             t.recorder.settleLate();
             t.sound.startRing(kFile, msAt(QTime(9, 15)), 30000);  // too late to count
         },
         {breakAt(RingOutcome::NoOutput, -1, QStringLiteral("one.mp3"), QStringLiteral("звук не начался"))}},
        {"announcements switched off",
         [](Rig &t) {
             t.settings.setAnnouncementsOn(false);
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
         },
         {breakAt(RingOutcome::SwitchedOff, -1, QString())}},
        {"no sound file for the bell",
         [](Rig &t) {
             t.day.ringer().setLibrary({});
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
         },
         {breakAt(RingOutcome::FileUnreadable, -1, QString(), QStringLiteral("нет звукового файла"))}},
        {"a jump forward over two boundaries, 20 s into the second lesson",
         [](Rig &t) {
             t.tickAt(QTime(9, 5, 0));
             t.tickAt(QTime(9, 25, 20));
             t.sound.startRing(kFile, msAt(QTime(9, 25)), 20003);
         },
         {stepEntry(at(9, 25, 20), 1219),
          breakAt(RingOutcome::ClockStepped, -1, QString(), QStringLiteral("с 9:05 до 9:25")),
          boundaryEntry(kMonday, at(9, 25), RingKind::Begin, 2, RingOutcome::Rang, 20003, QStringLiteral("one.mp3"))}},
        {"a jump forward past the minute: nothing rings",
         [](Rig &t) {
             t.tickAt(QTime(9, 5, 0));
             t.tickAt(QTime(9, 30, 0));
         },
         {stepEntry(at(9, 30), 1499),
          breakAt(RingOutcome::ClockStepped, -1, QString(), QStringLiteral("с 9:05 до 9:30")),
          boundaryEntry(kMonday, at(9, 25), RingKind::Begin, 2, RingOutcome::ClockStepped, -1, QString(),
                        QStringLiteral("с 9:05 до 9:30"))}},
        {"a step back across a rung bell, and time crosses it again",
         [](Rig &t) {
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
             t.sound.startRing(kFile, msAt(QTime(9, 15)), 1);
             t.tickAt(QTime(9, 5, 0));
             t.tickAt(QTime(9, 14, 59));
             t.tickAt(QTime(9, 15, 0));
         },
         {breakAt(RingOutcome::Rang, 1), stepEntry(at(9, 5), -601), stepEntry(at(9, 14, 59), 598)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;  // a fresh journal and day for each case
        c.run(rig);
        EXPECT_EQ(rig.journal(), c.expected);
    }
}

// Boundaries of today that fell while the program was not running are found at the next start
// from the journal's latest sign of life, once, and are no message (the program could not have
// rung them). The latest is by date, not by line: the misses a start finds follow its own line,
// and a clock that was wrong for a while leaves lines dated in the past or the future.
TEST(RingRecorder, BoundariesMissedWhileNotRunning)
{
    using kk::testing::boundaryEntry;
    const auto started = [](QDate date, int secs) { return kk::testing::eventEntry(date, secs, JournalEvent::Started); };
    const auto missed = [](int secs, RingKind due, int lesson, const char *gap) {
        return boundaryEntry(kMonday, secs, due, lesson, RingOutcome::NotRunning, -1, QString(),
                             QStringLiteral("программа не работала с ") + QString::fromUtf8(gap));
    };
    const JournalEntry rang830 = boundaryEntry(kMonday, at(8, 30), RingKind::Begin, 1, RingOutcome::Rang, 3, QStringLiteral("a.mp3"));
    const struct Case {
        const char *what;
        QList<JournalEntry> before;  // the journal as the last run left it
        QList<JournalEntry> found;   // what the start at 9:40 adds after its own line
    } cases[] = {
        {"stopped after its start",
         {started(kMonday, at(8, 2))},
         {missed(at(8, 30), RingKind::Begin, 1, "8:02 до 9:40"), missed(at(9, 15), RingKind::Break, 2, "8:02 до 9:40"),
          missed(at(9, 25), RingKind::Begin, 2, "8:02 до 9:40")}},
        {"the misses of the last start follow its line",
         {started(kMonday, at(9, 0)), missed(at(8, 30), RingKind::Begin, 1, "7:00 до 9:00")},
         {missed(at(9, 15), RingKind::Break, 2, "9:00 до 9:40"), missed(at(9, 25), RingKind::Begin, 2, "9:00 до 9:40")}},
        {"a line written while the clock was days behind",
         {started(kMonday, at(8, 2)), rang830, started(kMonday.addDays(-2), at(9, 15))},
         {missed(at(9, 15), RingKind::Break, 2, "8:30 до 9:40"), missed(at(9, 25), RingKind::Begin, 2, "8:30 до 9:40")}},
        {"a line written while the clock was ahead",
         {started(kMonday, at(8, 2)), started(kMonday, at(11, 0))},
         {missed(at(8, 30), RingKind::Begin, 1, "8:02 до 9:40"), missed(at(9, 15), RingKind::Break, 2, "8:02 до 9:40"),
          missed(at(9, 25), RingKind::Begin, 2, "8:02 до 9:40")}},
        {"nothing known of an earlier run", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        RingRecorder &recorder = rig.recorder;
        RingJournal journal(rig.dir.filePath(QStringLiteral("journal")));
        for (const JournalEntry &e : c.before)
            ASSERT_TRUE(journal.append(e));

        QSignalSpy messages(&recorder, &RingRecorder::userMessage);
        rig.clock.set(QDateTime(kMonday, QTime(9, 40)));
        recorder.recordStart();
        recorder.recordMissedSinceStart(rig.day.todaysBoundaries(), rig.clock.now());
        recorder.recordMissedSinceStart(rig.day.todaysBoundaries(), rig.clock.now());

        QList<JournalEntry> expected;
        std::copy_if(c.before.cbegin(), c.before.cend(), std::back_inserter(expected),
                     [](const JournalEntry &e) { return e.date == kMonday; });
        expected << started(kMonday, at(9, 40)) << c.found;
        EXPECT_EQ(journal.day(kMonday), expected);
        EXPECT_EQ(messages.size(), 0);
        EXPECT_EQ(recorder.missedOn(kMonday), std::count_if(expected.cbegin(), expected.cend(), isMiss));
        if (!c.found.isEmpty()) {
            EXPECT_EQ(describeOutcome(c.found.first()), QStringLiteral("пропущено: ") + c.found.first().detail);
        }
    }
}

// The stop is journaled once, as the last line.
TEST(RingRecorder, TheStopIsTheLastLine)
{
    Rig rig;
    RingJournal journal(rig.dir.filePath(QStringLiteral("journal")));
    rig.clock.set(QDateTime(kMonday, QTime(9, 40)));
    rig.recorder.recordStart();
    rig.recorder.recordStop();
    rig.recorder.recordStop();
    EXPECT_EQ(journal.day(kMonday).last().event, JournalEvent::Stopped);
    EXPECT_EQ(journal.day(kMonday).size(), 2);
}

// A bell missed while the program runs is said once a day, with its reason; the next day's first
// miss is said again.
TEST(RingRecorder, AMissIsSaidOnceADay)
{
    Rig rig;
    QSignalSpy messages(&rig.recorder, &RingRecorder::userMessage);
    rig.day.ringer().setLibrary({});
    for (const QTime t : {QTime(9, 14, 59), QTime(9, 15, 0), QTime(9, 24, 59), QTime(9, 25, 0)})
        rig.tickAt(t);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().at(0).toString(),
              QStringLiteral("Звонок «Перемена перед 2 уроком» в 9:15 не прозвенел: файл не читается (нет звукового файла)"));
    EXPECT_EQ(rig.recorder.missedOn(kMonday), 2);

    // A week later: switched off is what the school asked for, no miss and no message; the first
    // real miss of that day is said again.
    const QDate nextMonday = kMonday.addDays(7);
    rig.settings.setAnnouncementsOn(false);
    for (const QTime t : {QTime(8, 0), QTime(8, 29, 59), QTime(8, 30), QTime(9, 14, 59), QTime(9, 15, 0)})
        rig.tickAt(t, nextMonday);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(rig.recorder.missedOn(nextMonday), 0);
    rig.settings.setAnnouncementsOn(true);
    rig.tickAt(QTime(9, 24, 59), nextMonday);
    rig.tickAt(QTime(9, 25, 0), nextMonday);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(rig.recorder.missedOn(nextMonday), 1);
}

// A step of the clock that passes several bells is said in one message that names them all; it is
// the day's one message of a miss, so neither a later miss nor an earlier one adds another.
TEST(RingRecorder, AStepOverSeveralBellsIsSaidInOneMessage)
{
    struct Case
    {
        const char *what;
        std::function<void(Rig &)> run;
        QStringList said;
    };
    const auto ticks = [](Rig &rig, std::initializer_list<QTime> times) {
        for (const QTime t : times) {
            rig.tickAt(t);
            QCoreApplication::processEvents();  // what a tick leaves to be said after it
        }
    };
    const Case cases[] = {
        {"a step over the whole day",
         [&](Rig &rig) { ticks(rig, {QTime(8, 0), QTime(10, 30)}); },
         {QStringLiteral("Звонки «Начало 1 урока» в 8:30, «Перемена перед 2 уроком» в 9:15, «Начало 2 урока» в 9:25 и "
                         "«Окончание уроков» в 10:10 не прозвенели: часы переведены через это время (с 8:00 до 10:30)")}},
        {"a step over one bell",
         [&](Rig &rig) { ticks(rig, {QTime(9, 10), QTime(9, 20)}); },
         {QStringLiteral("Звонок «Перемена перед 2 уроком» в 9:15 не прозвенел: часы переведены через это время "
                         "(с 9:10 до 9:20)")}},
        {"a step over two bells, then a bell without a file",
         [&](Rig &rig) {
             ticks(rig, {QTime(8, 0), QTime(9, 20)});
             rig.day.ringer().setLibrary({});
             ticks(rig, {QTime(9, 24, 59), QTime(9, 25)});
         },
         {QStringLiteral("Звонки «Начало 1 урока» в 8:30 и «Перемена перед 2 уроком» в 9:15 не прозвенели: часы "
                         "переведены через это время (с 8:00 до 9:20)")}},
        {"a bell without a file, then a step over two bells",
         [&](Rig &rig) {
             rig.day.ringer().setLibrary({});
             ticks(rig, {QTime(8, 29, 59), QTime(8, 30), QTime(9, 0), QTime(10, 0)});
         },
         {QStringLiteral("Звонок «Начало 1 урока» в 8:30 не прозвенел: файл не читается (нет звукового файла)")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        QSignalSpy messages(&rig.recorder, &RingRecorder::userMessage);
        c.run(rig);
        QStringList said;
        for (const QList<QVariant> &m : messages)
            said << m.at(0).toString();
        EXPECT_EQ(said, c.said);
        // Every bell the step passed is in the journal, one line each, whatever was said.
        const QList<JournalEntry> journal = rig.journal();
        EXPECT_EQ(rig.recorder.missedOn(kMonday), std::count_if(journal.cbegin(), journal.cend(), isMiss));
    }
}

// With the bells moved by the school's offset, every line is dated by the school's clock: a stop
// just after an early bell and a start a minute later leave that bell rung, not missed «с 9:13 до
// 9:16» (the computer's stop beside the school's start). A journal of an earlier version, whose
// start and stop lines the computer's clock dated, is read the same way.
TEST(RingRecorder, ARestartJustAfterAnEarlyBellFindsItRung)
{
    using kk::testing::boundaryEntry;
    const auto stopAt = [](int secs, JournalTime dated) {
        return kk::testing::eventEntry(kMonday, secs, JournalEvent::Stopped, 0, dated);
    };
    for (const bool earlierVersion : {false, true}) {
        SCOPED_TRACE(earlierVersion ? "a journal of an earlier version" : "the program's own journal");
        Rig rig;
        rig.settings.setRingOffset(-120);  // the 9:15 bell rings at 9:13 by the computer's clock
        if (earlierVersion) {
            RingJournal journal(rig.dir.filePath(QStringLiteral("journal")));
            ASSERT_TRUE(journal.append(boundaryEntry(kMonday, at(9, 15), RingKind::Break, 2, RingOutcome::Rang, 3,
                                                     QStringLiteral("one.mp3"))));
            ASSERT_TRUE(journal.append(stopAt(at(9, 13, 30), JournalTime::Computer)));
        } else {
            rig.tickAt(QTime(9, 12, 59));
            rig.tickAt(QTime(9, 13, 0));
            rig.sound.startRing(kFile, msAt(QTime(9, 13)), 3);
            rig.clock.set(QDateTime(kMonday, QTime(9, 13, 30)));
            rig.recorder.recordStop();
        }

        // The next run, a minute later by the computer's clock, with a step watch that starts afresh.
        rig.steps.setMonotonicClock([&rig] { return rig.elapsedMs; });
        RingRecorder restarted(rig.dir.filePath(QStringLiteral("journal")), rig.school, rig.sound);
        restarted.follow(rig.day);
        rig.clock.set(QDateTime(kMonday, QTime(9, 14)));
        restarted.recordStart();
        rig.tickAt(QTime(9, 14, 1));

        const QList<JournalEntry> day = restarted.day(kMonday);
        EXPECT_EQ(std::count_if(day.cbegin(), day.cend(), [](const JournalEntry &e) { return e.outcome == RingOutcome::NotRunning; }), 0);
        EXPECT_EQ(restarted.missedOn(kMonday), 0);
        ASSERT_FALSE(day.isEmpty());
        EXPECT_EQ(day.last().event, JournalEvent::Started);
        EXPECT_EQ(day.last().secs, at(9, 16));  // 9:14 by the computer's clock
        EXPECT_EQ(day.last().dated, JournalTime::School);
        if (!earlierVersion) {
            EXPECT_EQ(day, (QList<JournalEntry>{boundaryEntry(kMonday, at(9, 15), RingKind::Break, 2, RingOutcome::Rang, 3,
                                                              QStringLiteral("one.mp3")),
                                                stopAt(at(9, 15, 30), JournalTime::School), day.last()}));
        }
    }
}
