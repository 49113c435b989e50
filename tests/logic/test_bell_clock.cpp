// The bell clock's tick: states, status texts, countdown, bookkeeping, rings and the next bell.
#include "bells/bell_clock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable failure messages for texts and states.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kk {
// Lets a failed comparison of two states, and the SCOPED_TRACE messages below, print words instead
// of a bare number.
std::ostream &operator<<(std::ostream &os, ClockState state)
{
    // Indexed by the enumerator's value, so the order here must stay that of ClockState. A state
    // added there needs its name here, or the lookup reads past the array.
    const char *names[] = {"no state", "before lessons", "lesson", "break", "after lessons"};
    return os << names[static_cast<int>(state)];
}
} // namespace kk

using namespace kk;

namespace {

constexpr ClockState kNoState = ClockState::NoState;
constexpr ClockState kBeforeLessons = ClockState::BeforeLessons;
constexpr ClockState kLesson = ClockState::Lesson;
constexpr ClockState kBreak = ClockState::Break;
constexpr ClockState kAfterLessons = ClockState::AfterLessons;
// Used as the previously announced state in tests whose result must not depend on it. A new state
// belongs here too, or those loops skip it.
constexpr ClockState kAllStates[] = {kNoState, kBeforeLessons, kLesson, kBreak, kAfterLessons};

// One lesson row of a day: start, end and break as they stand in the clock table.
struct Row {
    // Kept as text, not as seconds, because the clock prints times as they are stored and the
    // faulty rows need values that are no time at all.
    QString start;
    QString end;
    QString brk;
};
using DayRows = std::vector<Row>;

// Weekdays count from 1 for Monday to 7 for Sunday, as the weekdayName test shows.
constexpr int kWed = 3;

// A clock table holding the given rows (from row 1 on) in one weekday's column.
ClockTable tableFor(int weekday, const DayRows &rows)
{
    ClockTable t;
    int i = 1;
    for (const Row &r : rows) {
        // Each weekday owns three neighbouring columns, counted from 1: Monday has 1 to 3,
        // Wednesday 7 to 9, Sunday 19 to 21. Rows count from 1 as well, and rows not given keep
        // the table's initial content.
        t(i, 3 * weekday - 2) = r.start;
        t(i, 3 * weekday - 1) = r.end;
        t(i, 3 * weekday) = r.brk;
        ++i;
    }
    return t;
}

// Seconds since midnight, the unit of every moment in these tests: at(9, 15) is 33300.
constexpr int at(int h, int m, int s = 0)
{
    return h * 3600 + m * 60 + s;
}

const QString kName = QStringLiteral("Основная");
// The status text is two lines: the scheme's name, then the state. Tests put this in front of the
// state line they expect.
const QString kHead = kName + QStringLiteral("\r\n");
// This text and the next are handed to the clock by inputAt and must come back unchanged; the two
// after them are the clock's own wording.
const QString kAfter = QStringLiteral("Уроки закончились.");
const QString kBefore = QStringLiteral("Уроки еще не начались. Ожидайте.");
const QString kEmpty = QStringLiteral("Список звонков пуст");
const QString kFaulty = QStringLiteral("Ошибка в схеме звонков");

// Three lessons on Wednesday, as the editor saves them: the last one has no break.
const DayRows kSchoolDay = {
    {"8:30", "9:15", "10"},
    {"9:25", "10:10", "10"},
    {"10:20", "11:05", ""},
};

// Long lesson and break, so that every countdown length fits in each state.
const DayRows kLongDay = {
    {"7:00", "9:00", "30"},
    {"9:30", "10:15", ""},
};

// A break that ends five minutes before the next lesson starts.
const DayRows kGapDay = {
    {"8:00", "8:45", "5"},
    {"9:00", "9:45", ""},
};

// A tick on Wednesday with the texts filled in; tests set the bookkeeping they need on the result.
TickInput inputAt(const ClockTable &t, int now)
{
    TickInput in;
    // Only the address is stored, so the table must outlive every computeTick call made with this
    // input. That is why the tests keep the table in a local variable.
    in.table = &t;
    in.weekday = kWed;
    in.nowSecs = now;
    in.schemeName = kName;
    in.afterLessonsText = kAfter;
    in.beforeLessonsText = kBefore;
    return in;
}

// Each case is a lone tick with no announced state set, so just the state, its text and the strip
// are checked here; rings have their own tests.
TEST(BellClockState, StateAndStatusTextAcrossTheDay)
{
    // The clock computes with 08:50 but must print it as written, with its leading zero.
    const DayRows zeroPadded = {{"08:05", "08:50", ""}};
    struct Case {
        const char *what;
        const DayRows *day;
        int now;
        // Shifts the printed number only: the row at 8:30 is then called lesson 0 and the one at
        // 9:25 lesson 1, while the times stay the same.
        bool lessonZero;
        ClockState status;
        QString text;
    };
    // States include their first second and exclude their last boundary: 9:14:59 is still the
    // lesson, 9:15:00 already the break. The text before lessons counts down only with less than
    // 20 minutes left, so 8:10:00 still gives the waiting text. On the gap day the break's
    // countdown runs to the break's own end at 8:50, although the text names the lesson at 9:00.
    const std::vector<Case> cases = {
        {"midnight, far from lesson 1", &kSchoolDay, at(0, 0), 0, kBeforeLessons, kBefore},
        {"20 min 30 s before lesson 1", &kSchoolDay, at(8, 9, 30), 0, kBeforeLessons, kBefore},
        {"exactly 20 min before lesson 1", &kSchoolDay, at(8, 10), 0, kBeforeLessons, kBefore},
        {"19 min 30 s before lesson 1", &kSchoolDay, at(8, 10, 30), 0, kBeforeLessons,
         "Уроки начнутся через 20 мин. в 8:30"},
        {"40 s before lesson 1", &kSchoolDay, at(8, 29, 20), 0, kBeforeLessons,
         "Уроки начнутся через 41 с. в 8:30"},
        {"last second before lesson 1", &kSchoolDay, at(8, 29, 59), 0, kBeforeLessons,
         "Уроки начнутся через 2 с. в 8:30"},
        {"exactly at the start", &kSchoolDay, at(8, 30), 0, kLesson,
         "Идет 1 урок до 9:15. До конца 46 мин."},
        {"12 min 30 s before the end", &kSchoolDay, at(9, 2, 30), 0, kLesson,
         "Идет 1 урок до 9:15. До конца 13 мин."},
        {"last second of the lesson", &kSchoolDay, at(9, 14, 59), 0, kLesson,
         "Идет 1 урок до 9:15. До конца 2 с."},
        {"exactly at the end, break follows", &kSchoolDay, at(9, 15), 0, kBreak,
         "Перемена. 2 урок через 11 мин. в 9:25"},
        {"last second of the break", &kSchoolDay, at(9, 24, 59), 0, kBreak,
         "Перемена. 2 урок через 2 с. в 9:25"},
        {"second lesson", &kSchoolDay, at(9, 25), 0, kLesson,
         "Идет 2 урок до 10:10. До конца 46 мин."},
        {"second break names lesson 3", &kSchoolDay, at(10, 10), 0, kBreak,
         "Перемена. 3 урок через 11 мин. в 10:20"},
        {"last lesson", &kSchoolDay, at(11, 0), 0, kLesson,
         "Идет 3 урок до 11:05. До конца 6 мин."},
        {"exactly at the end of the last lesson", &kSchoolDay, at(11, 5), 0, kAfterLessons,
         kAfter},
        {"end of the day", &kSchoolDay, at(23, 59, 59), 0, kAfterLessons, kAfter},
        {"lesson zero: row 1 is lesson 0", &kSchoolDay, at(8, 30), 1, kLesson,
         "Идет 0 урок до 9:15. До конца 46 мин."},
        {"lesson zero: the break names lesson 1", &kSchoolDay, at(9, 15), 1, kBreak,
         "Перемена. 1 урок через 11 мин. в 9:25"},
        {"lesson zero: row 3 is lesson 2", &kSchoolDay, at(10, 20), 1, kLesson,
         "Идет 2 урок до 11:05. До конца 46 мин."},
        {"hours count as minutes", &kLongDay, at(7, 0), 0, kLesson,
         "Идет 1 урок до 9:00. До конца 121 мин."},
        {"times printed as stored", &zeroPadded, at(8, 40), 0, kLesson,
         "Идет 1 урок до 08:50. До конца 11 мин."},
        {"last second of a break before a gap", &kGapDay, at(8, 49, 59), 0, kBreak,
         "Перемена. 2 урок через 2 с. в 9:00"},
        {"gap after the break", &kGapDay, at(8, 50), 0, kNoState, kEmpty},
        {"last second of the gap", &kGapDay, at(8, 59, 59), 0, kNoState, kEmpty},
        {"lesson after the gap", &kGapDay, at(9, 0), 0, kLesson,
         "Идет 2 урок до 9:45. До конца 46 мин."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClockTable t = tableFor(kWed, *c.day);
        TickInput in = inputAt(t, c.now);
        in.lessonZero = c.lessonZero;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.state, c.status);
        EXPECT_FALSE(out.faulty);
        EXPECT_EQ(out.text, kHead + c.text);
        // The strip shows in every state but "no state", which covers empty days and the gap
        // between a break's end and the next lesson.
        EXPECT_EQ(out.showStrip, c.status != kNoState);
    }
}

// Guards against a clock that reads a neighbouring weekday's columns: Monday's lessons at 9:00
// must not show on the other six days.
TEST(BellClockState, EmptyColumnIsNoStateOnEveryWeekday)
{
    // Only Monday has lessons; every other day of the week has none.
    const ClockTable t = tableFor(1, kSchoolDay);
    for (int weekday = 2; weekday <= 7; ++weekday) {
        SCOPED_TRACE(weekday);
        TickInput in = inputAt(t, at(9, 0));
        in.weekday = weekday;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.state, kNoState);
        EXPECT_FALSE(out.faulty);
        EXPECT_EQ(out.text, kHead + kEmpty);
    }
}

// The countdown, its unit and the "bell soon" flag, for the same remaining time in each state that
// counts down. The flag is handed in with the opposite value so that a missing write shows.
TEST(BellClockCountdown, UnitsAndRefreshGuard)
{
    // One remaining time, the countdown it must print, and whether the "bell soon" flag must be
    // set.
    struct Case {
        int remaining;
        const char *countdown;
        bool stop;
    };
    // The countdown is rounded up past the whole unit. Below 60 s it prints the seconds plus one,
    // so 59 gives "60 с."; from 60 s on it prints the whole minutes plus one, so 750 s is 12 whole
    // minutes and prints 13. The flag changes between 119 s (set) and 120 s (clear), not where the
    // unit changes.
    const std::vector<Case> cases = {
        {1, "2 с.", true},     {40, "41 с.", true},   {59, "60 с.", true},
        {60, "2 мин.", true},  {119, "2 мин.", true}, {120, "3 мин.", false},
        {121, "3 мин.", false}, {750, "13 мин.", false}, {1170, "20 мин.", false},
    };
    struct Target {
        ClockState status;
        // The moment the countdown runs to; each case's tick lies that many seconds before it.
        int boundary;
        QString before;  // text before the countdown
        QString after;   // text after it
    };
    // The longest case, 1170 s, has to fit into each state: it is under the 20 minutes in which
    // the text before lessons counts down, and shorter than both the 30-minute break and the
    // two-hour lesson.
    const std::vector<Target> targets = {
        {kBeforeLessons, at(7, 0), "Уроки начнутся через ", " в 7:00"},
        {kLesson, at(9, 0), "Идет 1 урок до 9:00. До конца ", ""},
        {kBreak, at(9, 30), "Перемена. 2 урок через ", " в 9:30"},
    };
    const ClockTable t = tableFor(kWed, kLongDay);
    for (const Target &target : targets) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "state " << target.status << ", " << c.remaining
                                            << " s left");
            TickInput in = inputAt(t, target.boundary - c.remaining);
            // The state found is already the announced one, so the tick is no transition. A
            // transition would clear the flag whatever time is left, and the check below would
            // then test the wrong rule.
            in.announcedState = target.status;
            in.bellSoon = !c.stop;
            const TickOutcome out = computeTick(in);
            // Stops here on a wrong state, since the text and flag below would then only repeat
            // the same failure.
            ASSERT_EQ(out.state, target.status);
            EXPECT_EQ(out.text, kHead + target.before + c.countdown + target.after);
            EXPECT_EQ(out.bellSoon, c.stop);
        }
    }
}

// No countdown runs after the last lesson, so a tick that stays in this state must hand back the
// flag it was given; both values are tried.
TEST(BellClockCountdown, AfterLessonsLeavesRefreshGuardAlone)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    for (bool stop : {false, true}) {
        TickInput in = inputAt(t, at(12, 0));
        in.announcedState = kAfterLessons;
        in.bellSoon = stop;
        EXPECT_EQ(computeTick(in).bellSoon, stop);
    }
}

// What one tick does to the bookkeeping, the sound and the music, depending on the state found
// and on the state announced before it.
TEST(BellClockTransitions, RingsMusicAndBookkeeping)
{
    struct Case {
        const char *what;
        int now;
        // The state announced by the tick before; the ring depends on how it compares with the
        // state found now.
        ClockState star;
        bool playInOrder;
        // This and stopAfter are the "bell soon" flag before and after the tick.
        bool stopBefore;
        ClockState status;
        RingKind ring;
        ClockState starAfter;
        bool stopAfter;
        bool nextScheme;
        MusicRequest music;
    };
    // The state entered picks the ring: Begin for a lesson, Break for a break, End after lessons,
    // none before lessons. A boundary long past does not ring: 8:40 is ten minutes after the
    // start, so the lesson is only announced. Entering a state clears the flag even at 8:29:30,
    // where 30 s are left; the next tick in that state sets it. The next scheme is asked for on
    // entering "after lessons", rung or not, and not again while staying there.
    const std::vector<Case> cases = {
        {"before lessons into lesson", at(8, 30), kBeforeLessons, false, 0, kLesson,
         RingKind::Begin, kLesson, 0, false, MusicRequest::Stop},
        {"lesson into break", at(9, 15), kLesson, false, 1, kBreak, RingKind::Break, kBreak,
         0, false, MusicRequest::StartIfIdle},
        {"break into lesson", at(9, 25), kBreak, true, 1, kLesson, RingKind::Begin, kLesson, 0,
         false, MusicRequest::Stop},
        {"lesson into after lessons", at(11, 5), kLesson, false, 1, kAfterLessons,
         RingKind::End, kAfterLessons, 0, false, MusicRequest::Stop},
        {"after lessons, playing in order", at(11, 5), kLesson, true, 1, kAfterLessons,
         RingKind::End, kAfterLessons, 0, true, MusicRequest::Stop},
        {"slept through the day: adopted, the schemes still take turns", at(20, 0), kBeforeLessons, true, 0,
         kAfterLessons, RingKind::None, kAfterLessons, 0, true, MusicRequest::Stop},
        {"from no announcement yet, at the boundary", at(8, 30), kNoState, false, 0, kLesson, RingKind::Begin,
         kLesson, 0, false, MusicRequest::Stop},
        {"from no announcement yet, ten minutes on", at(8, 40), kNoState, false, 0, kLesson, RingKind::None,
         kLesson, 0, false, MusicRequest::Stop},
        {"entering before lessons rings nothing", at(0, 0), kAfterLessons, false, 1,
         kBeforeLessons, RingKind::None, kBeforeLessons, 0, false, MusicRequest::Stop},
        {"entering before lessons clears the guard even when near", at(8, 29, 30),
         kAfterLessons, false, 1, kBeforeLessons, RingKind::None, kBeforeLessons, 0, false,
         MusicRequest::Stop},
        {"staying before lessons, near", at(8, 29, 30), kBeforeLessons, false, 0,
         kBeforeLessons, RingKind::None, kBeforeLessons, 1, false, MusicRequest::Stop},
        {"staying in the lesson", at(8, 31), kLesson, false, 0, kLesson, RingKind::None,
         kLesson, 0, false, MusicRequest::Stop},
        {"staying in the break keeps the music going", at(9, 20), kBreak, false, 0, kBreak,
         RingKind::None, kBreak, 0, false, MusicRequest::StartIfIdle},
        {"staying after lessons, playing in order", at(11, 6), kAfterLessons, true, 1,
         kAfterLessons, RingKind::None, kAfterLessons, 1, false, MusicRequest::Stop},
    };
    const ClockTable t = tableFor(kWed, kSchoolDay);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TickInput in = inputAt(t, c.now);
        in.announcedState = c.star;
        // Matters only on the way into "after lessons"; the case from a break into a lesson sets
        // it as well and must still not ask for the next scheme.
        in.playInOrder = c.playInOrder;
        in.bellSoon = c.stopBefore;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.state, c.status);
        EXPECT_EQ(out.ring, c.ring);
        EXPECT_EQ(out.announcedState, c.starAfter);
        EXPECT_FALSE(out.adoptSilently);
        EXPECT_EQ(out.bellSoon, c.stopAfter);
        EXPECT_EQ(out.nextScheme, c.nextScheme);
        // Music is asked for on every tick of a break, not just the first, so the request is
        // "start if idle"; the other states in this table ask for a stop each time.
        EXPECT_EQ(out.music, c.music);
        EXPECT_TRUE(out.showStrip);
    }
}

// The first tick after a scheme load takes the state it finds as announced and rings nothing,
// not even when lessons end with "play in order" on.
TEST(BellClockTransitions, SchemeLoadIsAdoptedSilently)
{
    struct Case {
        int now;
        ClockState status;
        QString text;
    };
    // One moment in each of the four real states. The last three lie exactly on a boundary, where
    // a normal tick coming from another state would ring.
    const std::vector<Case> cases = {
        {at(0, 0), kBeforeLessons, kBefore},
        {at(8, 30), kLesson, "Идет 1 урок до 9:15. До конца 46 мин."},
        {at(9, 15), kBreak, "Перемена. 2 урок через 11 мин. в 9:25"},
        {at(11, 5), kAfterLessons, kAfter},
    };
    const ClockTable t = tableFor(kWed, kSchoolDay);
    for (const Case &c : cases) {
        // The state announced before must not matter while adopting, so every one is tried,
        // including the state the tick is about to find.
        for (ClockState star : kAllStates) {
            SCOPED_TRACE(testing::Message() << "state " << c.status << " after " << star);
            TickInput in = inputAt(t, c.now);
            in.adoptSilently = true;
            in.announcedState = star;
            in.playInOrder = true;
            in.bellSoon = true;
            const TickOutcome out = computeTick(in);
            EXPECT_EQ(out.state, c.status);
            EXPECT_EQ(out.ring, RingKind::None);
            // A scheme loaded because the last one ended its day would otherwise ask for yet
            // another on its first tick.
            EXPECT_FALSE(out.nextScheme);
            EXPECT_EQ(out.announcedState, c.status);
            // The request to adopt is used up by the first tick that finds a state; the tick after
            // it rings normally.
            EXPECT_FALSE(out.adoptSilently);
            EXPECT_EQ(out.text, kHead + c.text);
            if (c.status == kAfterLessons) {
                EXPECT_TRUE(out.bellSoon);  // only a transition clears it
            }
        }
    }
}

// No state: nothing is announced or adopted, nothing rings, the music is left alone.
TEST(BellClockTransitions, NoStateKeepsBookkeeping)
{
    struct Case {
        const char *what;
        const DayRows *day;
        int now;
    };
    // No rows at all, so the whole column stays empty.
    const DayRows none;
    // Both ways to get no state: a day without a lesson, and 8:55 on the gap day, when the break
    // ended at 8:50 and the next lesson starts at 9:00.
    const std::vector<Case> cases = {
        {"day without lessons", &none, at(10, 0)},
        {"gap between a break and the next lesson", &kGapDay, at(8, 55)},
    };
    for (const Case &c : cases) {
        const ClockTable t = tableFor(kWed, *c.day);
        for (ClockState star : kAllStates) {
            for (bool startProg : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.what << ", announced " << star << ", adopting " << startProg);
                TickInput in = inputAt(t, c.now);
                in.announcedState = star;
                in.adoptSilently = startProg;
                // Set although no bell is near, to show that such a tick does not touch the flag.
                in.bellSoon = true;
                in.playInOrder = true;
                const TickOutcome out = computeTick(in);
                EXPECT_EQ(out.state, kNoState);
                EXPECT_EQ(out.text, kHead + kEmpty);
                EXPECT_EQ(out.announcedState, star);
                // A pending adoption stays pending through ticks without a state, so it is still
                // there for the first state that comes.
                EXPECT_EQ(out.adoptSilently, startProg);
                EXPECT_TRUE(out.bellSoon);
                EXPECT_EQ(out.ring, RingKind::None);
                // None is not Stop: music that is playing goes on.
                EXPECT_EQ(out.music, MusicRequest::None);
                EXPECT_FALSE(out.nextScheme);
                EXPECT_FALSE(out.showStrip);
            }
        }
    }
}

// Ticks fed back into each other the way the status window stores the outcome.
struct Tick {
    int weekday;
    int now;
    ClockState status;
    RingKind ring;
};

// Runs the ticks in order and carries the announced state and the pending adoption from one to the
// next; star and startProg are the values before the first tick. It sets no previous tick time, so
// rings here follow from the announced state and from how long ago the boundary was.
void runTicks(const ClockTable &t, ClockState star, bool startProg, const std::vector<Tick> &ticks)
{
    for (const Tick &tick : ticks) {
        SCOPED_TRACE(testing::Message() << "day " << tick.weekday << " at " << tick.now);
        TickInput in = inputAt(t, tick.now);
        // Replaces the Wednesday set by inputAt, so that one sequence can cross from one day into
        // the next.
        in.weekday = tick.weekday;
        in.announcedState = star;
        in.adoptSilently = startProg;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.state, tick.status);
        EXPECT_EQ(out.ring, tick.ring);
        // Without this hand-over each tick would compare with the starting state, and a bell could
        // ring again at the next tick.
        star = out.announcedState;
        startProg = out.adoptSilently;
    }
}

// A bell rings for a boundary that time has just crossed, never for a state a step of the clock
// lands in. The previous tick's time and the state announced then decide.
TEST(BellClockTransitions, ClockStepsRingOnlyForABoundaryJustCrossed)
{
    struct Case {
        const char *what;
        // Counted from today's midnight, so a tick of yesterday is negative: -1 is 23:59:59 and
        // -60 is 23:59:00. No value means that no tick came before.
        std::optional<qint64> previous;
        ClockState announced;
        int now;
        ClockState state;
        RingKind ring;
    };
    // With a previous tick, a bell needs a boundary after that tick and less than 60 s ago:
    // 9:15:59 still rings for 9:15:00, 9:16:00 does not. A different state is not needed: from
    // 9:05 to 9:25:20 both ticks find a lesson, yet 9:25 was crossed and rings. Nor is it enough:
    // stepping back from 11:00 to 9:15:10 finds a break, but its boundary lies before the previous
    // tick.
    const std::vector<Case> cases = {
        {"the next second after the previous tick", at(9, 14, 59), kLesson, at(9, 15), kBreak, RingKind::Break},
        {"a tick two seconds late", at(9, 14, 57), kLesson, at(9, 15, 1), kBreak, RingKind::Break},
        {"a busy 59 seconds", at(9, 14, 50), kLesson, at(9, 15, 59), kBreak, RingKind::Break},
        {"a minute after the boundary", at(9, 14, 50), kLesson, at(9, 16), kBreak, RingKind::None},
        {"a jump over several boundaries rings once, for the last", at(8, 0), kBeforeLessons, at(9, 25, 30), kLesson,
         RingKind::Begin},
        {"a jump from a lesson over the break into the next lesson", at(9, 5), kLesson, at(9, 25, 20), kLesson,
         RingKind::Begin},
        {"the same lesson a second later", at(9, 25, 20), kLesson, at(9, 25, 21), kLesson, RingKind::None},
        {"a jump within the same lesson", at(9, 0), kLesson, at(9, 10), kLesson, RingKind::None},
        {"a jump far past the boundaries rings nothing", at(8, 0), kBeforeLessons, at(9, 40), kLesson, RingKind::None},
        {"a step back across a boundary rings nothing", at(9, 15, 5), kBreak, at(9, 14, 55), kLesson, RingKind::None},
        {"a step back of ten minutes into the lesson", at(9, 30), kLesson, at(9, 20), kBreak, RingKind::None},
        {"a step back to just after a boundary crossed before", at(9, 16), kBreak, at(9, 15, 10), kBreak, RingKind::None},
        {"a step back over a whole lesson", at(11, 0), kLesson, at(9, 15, 10), kBreak, RingKind::None},
        {"a step to the evening rings no end of lessons", at(10, 30), kLesson, at(23, 59, 55), kAfterLessons,
         RingKind::None},
        {"waking after the day", at(7, 0), kBeforeLessons, at(12, 0), kAfterLessons, RingKind::None},
        {"midnight enters the day before its lessons", -1, kAfterLessons, at(0, 0), kBeforeLessons, RingKind::None},
        {"a previous tick from yesterday", -60, kBeforeLessons, at(8, 30), kLesson, RingKind::Begin},
        {"no tick before (first after start-up)", std::nullopt, kBeforeLessons, at(8, 30, 20), kLesson, RingKind::Begin},
    };
    const ClockTable t = tableFor(kWed, kSchoolDay);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TickInput in = inputAt(t, c.now);
        in.previousTickSecs = c.previous;
        in.announcedState = c.announced;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.ring, c.ring);
        EXPECT_EQ(out.announcedState, c.state);  // rung or adopted, the state is announced
    }
}

TEST(BellClockTransitions, DayWithoutLessonsComparesWithLastAnnounced)
{
    // Tuesday is empty; Wednesday has lessons.
    const ClockTable t = tableFor(kWed, kSchoolDay);
    // Tuesday's ticks find no state and leave "after lessons" announced. Wednesday's midnight then
    // enters "before lessons" silently, and 8:30 rings as on any school day.
    runTicks(t, kAfterLessons, 0,
             {
                 {2, at(10, 0), kNoState, RingKind::None},
                 {2, at(23, 59, 59), kNoState, RingKind::None},
                 {3, at(0, 0), kBeforeLessons, RingKind::None},
                 {3, at(8, 30), kLesson, RingKind::Begin},
             });
}

// The adoption asked for on an empty Tuesday must survive until Wednesday's first state. It
// swallows the bell of that one tick, so 8:30 is silent and 9:15 rings.
TEST(BellClockTransitions, SchemeLoadOnDayWithoutLessonsWaitsForAState)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    runTicks(t, kNoState, 1,
             {
                 {2, at(10, 0), kNoState, RingKind::None},
                 {3, at(8, 30), kLesson, RingKind::None},  // adopted, not rung
                 {3, at(9, 15), kBreak, RingKind::Break},
             });
}

TEST(BellClockTransitions, SleepThroughBellsAdoptsTheStateFoundSilently)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    // At 10:15 the break that began at 10:10 is five minutes old, too late to ring, but it is
    // still announced. So 10:16 stays quiet too, and 10:20 rings as a normal change from break to
    // lesson.
    runTicks(t, kBeforeLessons, 0,
             {
                 {3, at(8, 0), kBeforeLessons, RingKind::None},
                 {3, at(10, 15), kBreak, RingKind::None},
                 {3, at(10, 16), kBreak, RingKind::None},
                 {3, at(10, 20), kLesson, RingKind::Begin},
             });
}

// A column that cannot be computed is reported, never crashes, and changes nothing.
TEST(BellClockFaultyScheme, ReportedAndLeftAlone)
{
    // A valid row next to the bad one, so that the fault can come only from the value under test.
    const Row lesson2 = {"9:25", "10:10", ""};
    struct Case {
        const char *what;
        DayRows rows;
    };
    // Each case spoils one cell. The whole column is checked, needed or not: the last case has a
    // bad break after the last lesson, which no bell depends on. A start needs an end, so an empty
    // end is a fault, while an absent break is allowed.
    const std::vector<Case> cases = {
        {"hour without minute", {{"8:", "9:15", "10"}, lesson2}},
        {"hour out of range", {{"25:00", "9:15", "10"}, lesson2}},
        {"24:00", {{"24:00", "9:15", "10"}, lesson2}},
        {"minute out of range", {{"8:60", "9:15", "10"}, lesson2}},
        {"three-digit hour", {{"008:30", "9:15", "10"}, lesson2}},
        {"seconds", {{"8:30:00", "9:15", "10"}, lesson2}},
        {"letters", {{"abc", "9:15", "10"}, lesson2}},
        {"sign", {{"-1:30", "9:15", "10"}, lesson2}},
        {"inner space", {{"8: 30", "9:15", "10"}, lesson2}},
        {"leading space", {{" 8:30", "9:15", "10"}, lesson2}},
        {"non-ASCII digits", {{"٨:30", "9:15", "10"}, lesson2}},
        {"no colon", {{"830", "9:15", "10"}, lesson2}},
        {"bad end", {{"8:30", "9:", "10"}, lesson2}},
        {"start without end", {{"8:30", "", "10"}, lesson2}},
        {"bad end of the last lesson", {{"8:30", "9:15", "10"}, {"9:25", "x", ""}}},
        {"break with letters", {{"8:30", "9:15", "abc"}, lesson2}},
        {"negative break", {{"8:30", "9:15", "-5"}, lesson2}},
        {"fractional break", {{"8:30", "9:15", "5.5"}, lesson2}},
        {"signed break", {{"8:30", "9:15", "+5"}, lesson2}},
        {"break too long to count", {{"8:30", "9:15", "99999999999999999999"}, lesson2}},
        {"bad break after the last lesson", {{"8:30", "9:15", "10"}, {"9:25", "10:10", "1 0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClockTable t = tableFor(kWed, c.rows);
        // The bad value is also fine for every moment of the day, not only where it is used.
        for (int now : {at(0, 0), at(8, 30), at(9, 20), at(23, 0)}) {
            TickInput in = inputAt(t, now);
            in.announcedState = kBreak;
            // The values set here and around it are unlikely to come out of a fresh result by
            // accident, so the checks below notice if a faulty column resets the bookkeeping.
            in.adoptSilently = true;
            in.bellSoon = true;
            in.playInOrder = true;
            const TickOutcome out = computeTick(in);
            EXPECT_TRUE(out.faulty);
            // A fault shares "no state" with an empty day; the faulty flag and the text are what
            // tell the two apart.
            EXPECT_EQ(out.state, kNoState);
            EXPECT_EQ(out.text, kHead + kFaulty);
            EXPECT_EQ(out.ring, RingKind::None);
            EXPECT_EQ(out.music, MusicRequest::None);
            EXPECT_FALSE(out.nextScheme);
            EXPECT_FALSE(out.showStrip);
            // The bookkeeping passes through as it came, so once the column can be computed again,
            // the next tick compares with the state from before the fault.
            EXPECT_EQ(out.announcedState, kBreak);
            EXPECT_EQ(out.adoptSilently, 1);
            EXPECT_TRUE(out.bellSoon);
            // -1 stands for no bell to wait for, since 0 and above are seconds.
            EXPECT_EQ(out.secondsToNextBell, -1);
            EXPECT_EQ(out.nextRing, RingKind::None);
        }
    }
}

// A bad cell must silence its own weekday only: Wednesday lies between the two spoilt days and
// still finds its lesson at 8:30.
TEST(BellClockFaultyScheme, OnlyTodaysColumnIsChecked)
{
    ClockTable t = tableFor(kWed, kSchoolDay);
    t(1, 3 * 2 - 2) = QStringLiteral("8:");  // Tuesday
    t(2, 3 * 4) = QStringLiteral("abc");     // Thursday
    const TickOutcome wed = computeTick(inputAt(t, at(8, 30)));
    EXPECT_FALSE(wed.faulty);
    EXPECT_EQ(wed.state, kLesson);

    // The same table and time, asked for Tuesday, reports the fault. This proves that the bad cell
    // was really in the table while Wednesday passed.
    TickInput tue = inputAt(t, at(8, 30));
    tue.weekday = 2;
    EXPECT_TRUE(computeTick(tue).faulty);
}

TEST(BellClockFaultyScheme, AcceptedSpellings)
{
    // Leading zeros are fine in times and breaks, and a break of 0 is valid. A cell holding just a
    // space counts as empty, unlike the space before "8:30" in the faulty cases.
    const DayRows rows = {
        {"08:00", "08:45", "0"},
        {"8:45", "9:30", "05"},
        {"9:35", "23:59", " "},  // a lone space is an absent break
        {" ", "", " "},          // and a lone space an absent start
    };
    const ClockTable t = tableFor(kWed, rows);
    // 23:59 is the end of the third lesson, so "after lessons" also proves that the fourth row,
    // with its lone spaces, was not taken for a lesson.
    const TickOutcome out = computeTick(inputAt(t, at(23, 59)));
    EXPECT_FALSE(out.faulty);
    EXPECT_EQ(out.state, kAfterLessons);
}

// Bad input of this kind must be reported before any cell is read: there is no table to read from,
// or the weekday leads outside the week's columns, as weekday 0 would to column -2.
TEST(BellClockFaultyScheme, NoTableOrWeekdayOutOfRange)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    TickInput noTable = inputAt(t, at(8, 30));
    noTable.table = nullptr;
    EXPECT_TRUE(computeTick(noTable).faulty);
    for (int weekday : {0, 8, -1}) {
        TickInput in = inputAt(t, at(8, 30));
        in.weekday = weekday;
        EXPECT_TRUE(computeTick(in).faulty) << weekday;
    }
}

// A scheme from the server may hold what the editor never writes. What can be computed is: a
// hole between lessons, a row with an end or break but no start (not a lesson), a one-digit
// minute. The rows around a hole ring, and a break names the next lesson after the hole.
TEST(BellClockComputableSchemes, HolesStartlessRowsAndShortMinutes)
{
    // Lessons are numbered by row, not by counting those that take place, so the one after the
    // hole is lesson 3.
    const DayRows hole = {
        {"8:30", "9:15", "10"},
        {"", "", ""},
        {"9:25", "10:10", ""},
    };
    const DayRows firstRowEmpty = {
        {"", "", ""},
        {"9:25", "10:10", ""},
    };
    // The last row has an end and a break but no start. It is skipped, so lesson 2 is the day's
    // last and 10:10 ends the day.
    const DayRows startless = {
        {"8:30", "9:15", "10"},
        {"9:25", "10:10", ""},
        {"", "10:10", "5"},
    };
    // A single minute digit is the units: "8:5" is 8:05, not 8:50, and "9:4" is 9:04. The text
    // still prints them as stored.
    const DayRows shortMinutes = {
        {"8:5", "8:50", "5"},
        {"8:55", "9:4", ""},
    };
    struct Case {
        const char *what;
        const DayRows *day;
        int now;
        ClockState state;
        QString text;
    };
    const std::vector<Case> cases = {
        {"lesson before a hole", &hole, at(9, 0), kLesson, "Идет 1 урок до 9:15. До конца 16 мин."},
        {"break names the lesson after the hole", &hole, at(9, 15), kBreak, "Перемена. 3 урок через 11 мин. в 9:25"},
        {"lesson after the hole", &hole, at(9, 30), kLesson, "Идет 3 урок до 10:10. До конца 41 мин."},
        {"end of the day after the hole", &hole, at(10, 10), kAfterLessons, kAfter},
        {"first row empty: before the first lesson", &firstRowEmpty, at(9, 10), kBeforeLessons,
         "Уроки начнутся через 16 мин. в 9:25"},
        {"first row empty: the lesson", &firstRowEmpty, at(9, 30), kLesson, "Идет 2 урок до 10:10. До конца 41 мин."},
        {"a row without a start is no lesson", &startless, at(10, 10), kAfterLessons, kAfter},
        {"one-digit minute", &shortMinutes, at(8, 5), kLesson, "Идет 1 урок до 8:50. До конца 46 мин."},
        {"one-digit minute of an end", &shortMinutes, at(9, 3), kLesson, "Идет 2 урок до 9:4. До конца 2 мин."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary table lives until the end of this statement, which covers the computeTick
        // call; keeping the input for a later call would leave its table pointer dangling.
        const TickOutcome out = computeTick(inputAt(tableFor(kWed, *c.day), c.now));
        EXPECT_FALSE(out.faulty);
        EXPECT_EQ(out.state, c.state);
        EXPECT_EQ(out.text, kHead + c.text);
    }

    // The rings of the day with a hole, tick by tick.
    runTicks(tableFor(kWed, hole), kBeforeLessons, false,
             {
                 {kWed, at(8, 30), kLesson, RingKind::Begin},
                 {kWed, at(9, 15), kBreak, RingKind::Break},
                 {kWed, at(9, 25), kLesson, RingKind::Begin},
                 {kWed, at(10, 10), kAfterLessons, RingKind::End},
             });
}

// The boundary the state found began at: the identity of the bell that entered it.
TEST(BellClockComputableSchemes, StateSinceIsTheBoundaryEntered)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    // Pairs of the moment asked about and the boundary expected. The value stays the same for as
    // long as the state lasts: at 9:00:17 it is still 8:30, so it can stand for the bell itself
    // and not for the tick.
    const std::vector<std::pair<int, int>> cases = {
        {at(7, 0), -1},           // before lessons: no bell entered it
        {at(8, 30), at(8, 30)},   // lesson 1 began
        {at(9, 0, 17), at(8, 30)},
        {at(9, 20), at(9, 15)},   // the break began at the end of lesson 1
        {at(10, 25), at(10, 20)},
        {at(12, 0), at(11, 5)},   // the day ended with lesson 3
    };
    for (const auto &[now, since] : cases)
        EXPECT_EQ(computeTick(inputAt(t, now)).stateSinceSecs, since) << now;
}

// A break written after the last lesson of the day has no lesson to announce: the lesson ends
// the day instead.
TEST(BellClockLastLesson, BreakWithoutNextLessonEndsTheDay)
{
    // Ten lessons from 8:00 to 17:45, each with a break of 15 minutes. The tenth break has no
    // lesson after it, the case under test.
    DayRows tenLessons;
    for (int i = 0; i < 10; ++i)
        tenLessons.push_back({QStringLiteral("%1:00").arg(8 + i), QStringLiteral("%1:45").arg(8 + i),
                              QStringLiteral("15")});
    const DayRows breakBeforeEmptyRow = {
        {"8:30", "9:15", "10"},
        {"9:25", "10:10", "10"},
    };
    struct Case {
        const char *what;
        const DayRows *day;
        // The end of the day's last lesson; the test looks five minutes before it, at it and 30 s
        // after it.
        int lastEnd;
        QString lessonText;
    };
    const std::vector<Case> cases = {
        {"break after lesson 10", &tenLessons, at(17, 45),
         "Идет 10 урок до 17:45. До конца 6 мин."},
        {"break before an empty row", &breakBeforeEmptyRow, at(10, 10),
         "Идет 2 урок до 10:10. До конца 6 мин."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClockTable t = tableFor(kWed, *c.day);

        TickInput during = inputAt(t, c.lastEnd - 5 * 60);
        during.announcedState = kLesson;
        const TickOutcome lesson = computeTick(during);
        EXPECT_EQ(lesson.text, kHead + c.lessonText);
        EXPECT_EQ(lesson.secondsToNextBell, 5 * 60);
        // The prediction must already know that this end closes the day. Announcing a break here
        // would make the sound side load the wrong file.
        EXPECT_EQ(lesson.nextRing, RingKind::End);

        // Two separate late ticks, not a sequence: each still has the lesson announced, and 30 s
        // after the end is within the minute in which a bell may ring.
        for (int now : {c.lastEnd, c.lastEnd + 30}) {
            TickInput after = inputAt(t, now);
            after.announcedState = kLesson;
            const TickOutcome out = computeTick(after);
            EXPECT_EQ(out.state, kAfterLessons);
            EXPECT_EQ(out.text, kHead + kAfter);
            EXPECT_EQ(out.ring, RingKind::End);
        }
    }
}

TEST(BellClockMidnight, BreakPastMidnightLastsUntilTheDayChanges)
{
    // The break from 23:40 lasts 30 minutes and so ends at 0:10 of the next day. Its next lesson
    // has an earlier clock time than the break itself.
    const DayRows lateDay = {
        {"22:00", "23:40", "30"},
        {"0:10", "0:55", ""},
    };
    const ClockTable t = tableFor(kWed, lateDay);
    TickInput in = inputAt(t, at(23, 40));
    in.announcedState = kLesson;
    EXPECT_EQ(computeTick(in).ring, RingKind::Break);
    in = inputAt(t, at(23, 50));
    in.announcedState = kBreak;
    // At 23:50 the break has 20 minutes left, counted across midnight, which the countdown prints
    // as 21.
    const TickOutcome out = computeTick(in);
    EXPECT_EQ(out.state, kBreak);
    EXPECT_EQ(out.text, kHead + "Перемена. 2 урок через 21 мин. в 0:10");
    EXPECT_EQ(out.secondsToNextBell, -1);  // the break ends tomorrow
}

// Two lessons joined by a break of 0 minutes: the second one begins without a bell.
TEST(BellClockMidnight, ZeroBreakJoinsLessonsWithoutABell)
{
    // The first lesson ends at the very second the second one starts, so the clock goes from
    // lesson to lesson and finds no change to ring for.
    const DayRows joined = {
        {"8:00", "8:45", "0"},
        {"8:45", "9:30", ""},
    };
    const ClockTable t = tableFor(kWed, joined);
    runTicks(t, kBeforeLessons, 0,
             {
                 {kWed, at(8, 0), kLesson, RingKind::Begin},
                 {kWed, at(8, 45), kLesson, RingKind::None},
                 {kWed, at(9, 30), kAfterLessons, RingKind::End},
             });
}

// The next boundary that rings, so that the sound side can load its file early.
TEST(BellClockNextBell, SecondsAndKind)
{
    const DayRows joined = {
        {"8:00", "8:45", "0"},
        {"8:45", "9:30", ""},
    };
    // An empty day, which must predict no bell at all.
    const DayRows none;
    struct Case {
        const char *what;
        const DayRows *day;
        int now;
        // The announced state and the pending adoption matter to the prediction, because they
        // decide whether the next boundary rings or is only adopted.
        ClockState star;
        bool startProg;
        int seconds;
        RingKind ring;
    };
    // The prediction looks past boundaries that stay silent. In the break before the gap, 8:46
    // predicts the lesson at 9:00, 14 minutes on, and not the break's end at 8:50. With an
    // adoption pending in the gap, the lesson at 9:00 will be taken silently, so the next bell is
    // the end at 9:45, 50 minutes on. A tick that rings predicts the bell after its own. After the
    // last lesson there is none, as the next day is not looked at.
    const std::vector<Case> cases = {
        {"midnight", &kSchoolDay, at(0, 0), kAfterLessons, 0, at(8, 30), RingKind::Begin},
        {"just before lesson 1", &kSchoolDay, at(8, 29, 59), kBeforeLessons, 0, 1,
         RingKind::Begin},
        {"the tick that rings lesson 1", &kSchoolDay, at(8, 30), kBeforeLessons, 0, 45 * 60,
         RingKind::Break},
        {"in a break", &kSchoolDay, at(9, 20), kBreak, 0, 5 * 60, RingKind::Begin},
        {"in the last lesson", &kSchoolDay, at(10, 30), kLesson, 0, 35 * 60, RingKind::End},
        {"after lessons", &kSchoolDay, at(11, 5), kLesson, 0, -1, RingKind::None},
        {"adopting now, the next one rings", &kSchoolDay, at(8, 0), kNoState, 1, 30 * 60,
         RingKind::Begin},
        {"in a gap", &kGapDay, at(8, 55), kBreak, 0, 5 * 60, RingKind::Begin},
        {"in a break before a gap", &kGapDay, at(8, 46), kBreak, 0, 14 * 60, RingKind::Begin},
        {"pending load in a gap: next state is adopted", &kGapDay, at(8, 55), kBreak, 1,
         50 * 60, RingKind::End},
        {"zero break is no bell", &joined, at(8, 10), kLesson, 0, 80 * 60, RingKind::End},
        {"day without lessons", &none, at(10, 0), kAfterLessons, 0, -1, RingKind::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClockTable t = tableFor(kWed, *c.day);
        TickInput in = inputAt(t, c.now);
        in.announcedState = c.star;
        in.adoptSilently = c.startProg;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.secondsToNextBell, c.seconds);
        EXPECT_EQ(out.nextRing, c.ring);
    }
}

// The prediction agrees with what the ticks actually do, second by second, over a whole day.
TEST(BellClockNextBell, AgreesWithTheTicks)
{
    // The gap day, because its break ends without a bell and a prediction could easily go wrong
    // there.
    const ClockTable t = tableFor(kWed, kGapDay);
    ClockState star = kAfterLessons;
    // Starts like a fresh scheme load, so midnight is adopted silently and the predictions start
    // with the first tick.
    bool startProg = true;
    int predictedAt = -1;
    RingKind predictedRing = RingKind::None;
    int rings = 0;
    for (int now = 0; now < 24 * 3600; ++now) {
        TickInput in = inputAt(t, now);
        in.announcedState = star;
        in.adoptSilently = startProg;
        const TickOutcome out = computeTick(in);
        if (out.ring != RingKind::None) {
            ++rings;
            // Compared with what the tick one second earlier predicted, so the prediction has to
            // be right up to the last second.
            EXPECT_EQ(now, predictedAt);
            EXPECT_EQ(out.ring, predictedRing);
        } else {
            // The other direction: a second for which a bell was predicted must not pass in
            // silence.
            EXPECT_NE(now, predictedAt);
        }
        // Turns the seconds left into a moment of the day: 1 s left at 7:59:59 gives 8:00:00. It
        // stays -1 without a prediction, which no tick of the loop can equal.
        predictedAt = out.secondsToNextBell < 0 ? -1 : now + out.secondsToNextBell;
        predictedRing = out.nextRing;
        star = out.announcedState;
        startProg = out.adoptSilently;
    }
    // Both checks in the loop would also hold on a day that neither predicts nor rings, so the
    // number of bells is checked as well.
    EXPECT_EQ(rings, 4);  // lesson 1, break, lesson 2, end
}

TEST(BellClockHelpers, WeekdayName)
{
    // A day outside 1 to 7 gives an empty name, not a neighbouring day.
    const std::vector<std::pair<int, QString>> cases = {
        {1, "Понедельник"}, {2, "Вторник"}, {3, "Среда"},      {4, "Четверг"},
        {5, "Пятница"},     {6, "Суббота"}, {7, "Воскресенье"}, {0, ""},
        {8, ""},            {-1, ""},
    };
    for (const auto &[day, name] : cases)
        EXPECT_EQ(weekdayName(day), name) << day;
}

TEST(BellClockHelpers, ParseClockTime)
{
    // One or two ASCII digits, a colon, one or two ASCII digits, and nothing else, not even a
    // space at the end. Hours go to 23 and minutes to 59, so 24:00 is no time. Anything else gives
    // no value, which differs from 0, the result for "0:00".
    const std::vector<std::pair<QString, std::optional<int>>> cases = {
        {"0:00", 0},
        {"8:30", at(8, 30)},
        {"08:30", at(8, 30)},
        {"23:59", at(23, 59)},
        {"9:05", at(9, 5)},
        {"24:00", std::nullopt},
        {"8:60", std::nullopt},
        {"8:", std::nullopt},
        {":30", std::nullopt},
        {"8:5", at(8, 5)},
        {"08:7", at(8, 7)},
        {"8:300", std::nullopt},
        {"123:00", std::nullopt},
        {"8.30", std::nullopt},
        {"8:30 ", std::nullopt},
        {"-8:30", std::nullopt},
        {"+8:30", std::nullopt},
        {"8:-3", std::nullopt},
        {"٨:٣٠", std::nullopt},
        {"", std::nullopt},
        {":", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parseClockTime(text), expected) << text.toStdString();
}

// The journal's list of a day's boundaries is what the ticks of that day ring: walk each day with
// a tick every 20 s, as a running program would, and compare.
TEST(BellClockDayBoundaries, AreWhatTheTicksRing)
{
    // The only lesson has a break after it; the end must be listed as the end of the day, not as a
    // break.
    const DayRows breakEndsTheDay = {{"8:00", "8:45", "10"}};
    const DayRows hole = {{"8:00", "8:45", "15"}, {"", "", ""}, {"9:00", "9:45", ""}};
    // Cannot be computed, so both the list and the ticks must come out empty.
    const DayRows faulty = {{"8:00", "8:45", "x"}};
    const struct {
        const char *what;
        const DayRows *rows;
        bool lessonZero;
    } cases[] = {
        {"school day", &kSchoolDay, false}, {"school day, lesson 0", &kSchoolDay, true},
        {"long day", &kLongDay, false},     {"gap between break and lesson", &kGapDay, false},
        {"break ends the day", &breakEndsTheDay, false}, {"hole", &hole, false},
        {"faulty", &faulty, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ClockTable t = tableFor(kWed, *c.rows);
        QList<DayBoundary> rung;
        TickInput in = inputAt(t, 0);
        in.lessonZero = c.lessonZero;
        // All boundaries fall on whole minutes and 20 s divides a minute, so a tick meets each
        // boundary exactly, and no two ticks are far enough apart to miss the minute in which a
        // bell rings.
        for (int now = 0; now < 24 * 3600; now += 20) {
            in.nowSecs = now;
            const TickOutcome out = computeTick(in);
            if (out.ring != RingKind::None) {
                // The lesson the text names: "Идет N урок" or "Перемена. N урок".
                const QString state = out.text.section(QStringLiteral("\r\n"), 1);
                // In both texts the number is the second word: "Перемена. 2 урок" splits into
                // "Перемена.", "2" and "урок". A break is therefore listed with the lesson that
                // follows it, which is lesson 3 on the day with a hole.
                const QStringList words = state.split(u' ');
                // The text after lessons names no lesson, so the end of the day is listed with 0.
                const int lesson = out.ring == RingKind::End ? 0 : words.value(1).toInt();
                // The time recorded is the boundary's own, not the tick's, so the comparison does
                // not depend on the step of the loop.
                rung.append({out.stateSinceSecs, out.ring, lesson});
            }
            // Feeds the tick's result into the next one, as a running program must; otherwise the
            // same boundary could ring at several ticks.
            in.previousTickSecs = now;
            in.announcedState = out.announcedState;
            in.adoptSilently = out.adoptSilently;
        }
        EXPECT_EQ(dayBoundaries(t, kWed, c.lessonZero), rung);
        // Two empty lists would also be equal, so every day except the faulty one must have rung
        // at least once.
        EXPECT_EQ(rung.isEmpty(), c.rows == &faulty);
    }
    // One entry written out by hand, since the comparison above only shows that the list and the
    // ticks agree with each other.
    EXPECT_EQ(dayBoundaries(tableFor(kWed, kSchoolDay), kWed, false).first(), (DayBoundary{at(8, 30), RingKind::Begin, 1}));
}

} // namespace
