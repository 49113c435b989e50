// The bell clock's tick: states, status texts, countdown, bookkeeping, rings and the next bell.
#include "bells/bell_clock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Readable failure messages for texts.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace kk;

namespace {

// One lesson row of a day: start, end and break as they stand in the clock table.
struct Row {
    QString start;
    QString end;
    QString brk;
};
using DayRows = std::vector<Row>;

constexpr int kWed = 3;

// A clock table holding the given rows (from row 1 on) in one weekday's column.
ClockTable tableFor(int weekday, const DayRows &rows)
{
    ClockTable t;
    int i = 1;
    for (const Row &r : rows) {
        t(i, 3 * weekday - 2) = r.start;
        t(i, 3 * weekday - 1) = r.end;
        t(i, 3 * weekday) = r.brk;
        ++i;
    }
    return t;
}

constexpr int at(int h, int m, int s = 0)
{
    return h * 3600 + m * 60 + s;
}

const QString kName = QStringLiteral("Основная");
const QString kHead = kName + QStringLiteral("\r\n");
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

TickInput inputAt(const ClockTable &t, int now)
{
    TickInput in;
    in.zvon = &t;
    in.weekday = kWed;
    in.nowSecs = now;
    in.name = kName;
    in.zakonch1 = kAfter;
    in.zakonch3 = kBefore;
    return in;
}

TEST(BellClockState, StateAndStatusTextAcrossTheDay)
{
    const DayRows zeroPadded = {{"08:05", "08:50", ""}};
    struct Case {
        const char *what;
        const DayRows *day;
        int now;
        int nul_ur;
        int status;
        QString text;
    };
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
        in.nul_ur = c.nul_ur;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.status, c.status);
        EXPECT_FALSE(out.faulty);
        EXPECT_EQ(out.text, kHead + c.text);
        EXPECT_EQ(out.showCheck, c.status != kNoState);
    }
}

TEST(BellClockState, EmptyColumnIsNoStateOnEveryWeekday)
{
    // Only Monday has lessons; every other day of the week has none.
    const ClockTable t = tableFor(1, kSchoolDay);
    for (int weekday = 2; weekday <= 7; ++weekday) {
        SCOPED_TRACE(weekday);
        TickInput in = inputAt(t, at(9, 0));
        in.weekday = weekday;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.status, kNoState);
        EXPECT_FALSE(out.faulty);
        EXPECT_EQ(out.text, kHead + kEmpty);
    }
}

// The countdown, its unit and stop_obnov_spis, for the same remaining time in each state that
// counts down. stop_obnov_spis is handed in with the opposite value so that a missing write shows.
TEST(BellClockCountdown, UnitsAndRefreshGuard)
{
    struct Case {
        int remaining;
        const char *countdown;
        int stop;
    };
    const std::vector<Case> cases = {
        {1, "2 с.", 1},     {40, "41 с.", 1},   {59, "60 с.", 1},
        {60, "2 мин.", 1},  {119, "2 мин.", 1}, {120, "3 мин.", 0},
        {121, "3 мин.", 0}, {750, "13 мин.", 0}, {1170, "20 мин.", 0},
    };
    struct Target {
        int status;
        int boundary;
        QString before;  // text before the countdown
        QString after;   // text after it
    };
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
            in.star_status = target.status;
            in.stop_obnov_spis = 1 - c.stop;
            const TickOutcome out = computeTick(in);
            ASSERT_EQ(out.status, target.status);
            EXPECT_EQ(out.text, kHead + target.before + c.countdown + target.after);
            EXPECT_EQ(out.stop_obnov_spis, c.stop);
        }
    }
}

TEST(BellClockCountdown, AfterLessonsLeavesRefreshGuardAlone)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    for (int stop : {0, 1}) {
        TickInput in = inputAt(t, at(12, 0));
        in.star_status = kAfterLessons;
        in.stop_obnov_spis = stop;
        EXPECT_EQ(computeTick(in).stop_obnov_spis, stop);
    }
}

// What one tick does to the bookkeeping, the sound and the music, depending on the state found
// and on the state announced before it.
TEST(BellClockTransitions, RingsMusicAndBookkeeping)
{
    struct Case {
        const char *what;
        int now;
        int star;
        bool playInOrder;
        int stopBefore;
        int status;
        RingKind ring;
        int starAfter;
        int stopAfter;
        bool nextScheme;
        MusicRequest music;
    };
    const std::vector<Case> cases = {
        {"before lessons into lesson", at(8, 30), kBeforeLessons, false, 0, kLesson,
         RingKind::Begin, kLesson, 0, false, MusicRequest::Stop},
        {"lesson into break", at(9, 15), kLesson, false, 1, kBreak, RingKind::Peremena, kBreak,
         0, false, MusicRequest::StartIfIdle},
        {"break into lesson", at(9, 25), kBreak, true, 1, kLesson, RingKind::Begin, kLesson, 0,
         false, MusicRequest::Stop},
        {"lesson into after lessons", at(11, 5), kLesson, false, 1, kAfterLessons,
         RingKind::End, kAfterLessons, 0, false, MusicRequest::Stop},
        {"after lessons, playing in order", at(11, 5), kLesson, true, 1, kAfterLessons,
         RingKind::End, kAfterLessons, 0, true, MusicRequest::Stop},
        {"slept through the day", at(20, 0), kBeforeLessons, true, 0, kAfterLessons,
         RingKind::End, kAfterLessons, 0, true, MusicRequest::Stop},
        {"from no announcement yet", at(8, 40), kNoState, false, 0, kLesson, RingKind::Begin,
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
        in.star_status = c.star;
        in.playInOrder = c.playInOrder;
        in.stop_obnov_spis = c.stopBefore;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.ring, c.ring);
        EXPECT_EQ(out.star_status, c.starAfter);
        EXPECT_EQ(out.start_prog, 0);
        EXPECT_EQ(out.stop_obnov_spis, c.stopAfter);
        EXPECT_EQ(out.nextScheme, c.nextScheme);
        EXPECT_EQ(out.music, c.music);
        EXPECT_TRUE(out.showCheck);
    }
}

// The first tick after a scheme load takes the state it finds as announced and rings nothing,
// not even when lessons end with "play in order" on.
TEST(BellClockTransitions, SchemeLoadIsAdoptedSilently)
{
    struct Case {
        int now;
        int status;
        QString text;
    };
    const std::vector<Case> cases = {
        {at(0, 0), kBeforeLessons, kBefore},
        {at(8, 30), kLesson, "Идет 1 урок до 9:15. До конца 46 мин."},
        {at(9, 15), kBreak, "Перемена. 2 урок через 11 мин. в 9:25"},
        {at(11, 5), kAfterLessons, kAfter},
    };
    const ClockTable t = tableFor(kWed, kSchoolDay);
    for (const Case &c : cases) {
        for (int star = kNoState; star <= kAfterLessons; ++star) {
            SCOPED_TRACE(testing::Message() << "state " << c.status << " after " << star);
            TickInput in = inputAt(t, c.now);
            in.start_prog = 1;
            in.star_status = star;
            in.playInOrder = true;
            in.stop_obnov_spis = 1;
            const TickOutcome out = computeTick(in);
            EXPECT_EQ(out.status, c.status);
            EXPECT_EQ(out.ring, RingKind::None);
            EXPECT_FALSE(out.nextScheme);
            EXPECT_EQ(out.star_status, c.status);
            EXPECT_EQ(out.start_prog, 0);
            EXPECT_EQ(out.text, kHead + c.text);
            if (c.status == kAfterLessons) {
                EXPECT_EQ(out.stop_obnov_spis, 1);  // only a transition clears it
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
    const DayRows none;
    const std::vector<Case> cases = {
        {"day without lessons", &none, at(10, 0)},
        {"gap between a break and the next lesson", &kGapDay, at(8, 55)},
    };
    for (const Case &c : cases) {
        const ClockTable t = tableFor(kWed, *c.day);
        for (int star = kNoState; star <= kAfterLessons; ++star) {
            for (int startProg : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << c.what << ", star " << star << ", start_prog " << startProg);
                TickInput in = inputAt(t, c.now);
                in.star_status = star;
                in.start_prog = startProg;
                in.stop_obnov_spis = 1;
                in.playInOrder = true;
                const TickOutcome out = computeTick(in);
                EXPECT_EQ(out.status, kNoState);
                EXPECT_EQ(out.text, kHead + kEmpty);
                EXPECT_EQ(out.star_status, star);
                EXPECT_EQ(out.start_prog, startProg);
                EXPECT_EQ(out.stop_obnov_spis, 1);
                EXPECT_EQ(out.ring, RingKind::None);
                EXPECT_EQ(out.music, MusicRequest::None);
                EXPECT_FALSE(out.nextScheme);
                EXPECT_FALSE(out.showCheck);
            }
        }
    }
}

// Ticks fed back into each other the way the status window stores the outcome.
struct Tick {
    int weekday;
    int now;
    int status;
    RingKind ring;
};

void runTicks(const ClockTable &t, int star, int startProg, const std::vector<Tick> &ticks)
{
    for (const Tick &tick : ticks) {
        SCOPED_TRACE(testing::Message() << "day " << tick.weekday << " at " << tick.now);
        TickInput in = inputAt(t, tick.now);
        in.weekday = tick.weekday;
        in.star_status = star;
        in.start_prog = startProg;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.status, tick.status);
        EXPECT_EQ(out.ring, tick.ring);
        star = out.star_status;
        startProg = out.start_prog;
    }
}

TEST(BellClockTransitions, DayWithoutLessonsComparesWithLastAnnounced)
{
    // Tuesday is empty; Wednesday has lessons.
    const ClockTable t = tableFor(kWed, kSchoolDay);
    runTicks(t, kAfterLessons, 0,
             {
                 {2, at(10, 0), kNoState, RingKind::None},
                 {2, at(23, 59, 59), kNoState, RingKind::None},
                 {3, at(0, 0), kBeforeLessons, RingKind::None},
                 {3, at(8, 30), kLesson, RingKind::Begin},
             });
}

TEST(BellClockTransitions, SchemeLoadOnDayWithoutLessonsWaitsForAState)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    runTicks(t, kNoState, 1,
             {
                 {2, at(10, 0), kNoState, RingKind::None},
                 {3, at(8, 30), kLesson, RingKind::None},  // adopted, not rung
                 {3, at(9, 15), kBreak, RingKind::Peremena},
             });
}

TEST(BellClockTransitions, SleepThroughBellsRingsOnceForTheStateFound)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    runTicks(t, kBeforeLessons, 0,
             {
                 {3, at(8, 0), kBeforeLessons, RingKind::None},
                 {3, at(10, 15), kBreak, RingKind::Peremena},
                 {3, at(10, 16), kBreak, RingKind::None},
                 {3, at(10, 20), kLesson, RingKind::Begin},
             });
}

// A column that cannot be computed is reported, never crashes, and changes nothing.
TEST(BellClockFaultyScheme, ReportedAndLeftAlone)
{
    const Row lesson2 = {"9:25", "10:10", ""};
    struct Case {
        const char *what;
        DayRows rows;
    };
    const std::vector<Case> cases = {
        {"hour without minute", {{"8:", "9:15", "10"}, lesson2}},
        {"hour out of range", {{"25:00", "9:15", "10"}, lesson2}},
        {"24:00", {{"24:00", "9:15", "10"}, lesson2}},
        {"minute out of range", {{"8:60", "9:15", "10"}, lesson2}},
        {"one-digit minute", {{"8:5", "9:15", "10"}, lesson2}},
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
        {"lesson 1 empty, lesson 2 not", {{"", "", ""}, lesson2}},
        {"hole between lessons", {{"8:30", "9:15", "10"}, lesson2, {"", "", ""}, {"11:00", "11:45", ""}}},
        {"end without start", {{"8:30", "9:15", "10"}, {"", "10:10", ""}}},
        {"break without start", {{"8:30", "9:15", ""}, {"", "", "10"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClockTable t = tableFor(kWed, c.rows);
        // The bad value is also fine for every moment of the day, not only where it is used.
        for (int now : {at(0, 0), at(8, 30), at(9, 20), at(23, 0)}) {
            TickInput in = inputAt(t, now);
            in.star_status = kBreak;
            in.start_prog = 1;
            in.stop_obnov_spis = 1;
            in.playInOrder = true;
            const TickOutcome out = computeTick(in);
            EXPECT_TRUE(out.faulty);
            EXPECT_EQ(out.status, kNoState);
            EXPECT_EQ(out.text, kHead + kFaulty);
            EXPECT_EQ(out.ring, RingKind::None);
            EXPECT_EQ(out.music, MusicRequest::None);
            EXPECT_FALSE(out.nextScheme);
            EXPECT_FALSE(out.showCheck);
            EXPECT_EQ(out.star_status, kBreak);
            EXPECT_EQ(out.start_prog, 1);
            EXPECT_EQ(out.stop_obnov_spis, 1);
            EXPECT_EQ(out.secondsToNextBell, -1);
            EXPECT_EQ(out.nextRing, RingKind::None);
        }
    }
}

TEST(BellClockFaultyScheme, OnlyTodaysColumnIsChecked)
{
    ClockTable t = tableFor(kWed, kSchoolDay);
    t(1, 3 * 2 - 2) = QStringLiteral("8:");  // Tuesday
    t(2, 3 * 4) = QStringLiteral("abc");     // Thursday
    const TickOutcome wed = computeTick(inputAt(t, at(8, 30)));
    EXPECT_FALSE(wed.faulty);
    EXPECT_EQ(wed.status, kLesson);

    TickInput tue = inputAt(t, at(8, 30));
    tue.weekday = 2;
    EXPECT_TRUE(computeTick(tue).faulty);
}

TEST(BellClockFaultyScheme, AcceptedSpellings)
{
    const DayRows rows = {
        {"08:00", "08:45", "0"},
        {"8:45", "9:30", "05"},
        {"9:35", "23:59", " "},  // a lone space is an absent break
        {" ", "", " "},          // and a lone space an absent start
    };
    const ClockTable t = tableFor(kWed, rows);
    const TickOutcome out = computeTick(inputAt(t, at(23, 59)));
    EXPECT_FALSE(out.faulty);
    EXPECT_EQ(out.status, kAfterLessons);
}

TEST(BellClockFaultyScheme, NoTableOrWeekdayOutOfRange)
{
    const ClockTable t = tableFor(kWed, kSchoolDay);
    TickInput noTable = inputAt(t, at(8, 30));
    noTable.zvon = nullptr;
    EXPECT_TRUE(computeTick(noTable).faulty);
    for (int weekday : {0, 8, -1}) {
        TickInput in = inputAt(t, at(8, 30));
        in.weekday = weekday;
        EXPECT_TRUE(computeTick(in).faulty) << weekday;
    }
}

// A break written after the last lesson of the day has no lesson to announce: the lesson ends
// the day instead.
TEST(BellClockLastLesson, BreakWithoutNextLessonEndsTheDay)
{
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
        during.star_status = kLesson;
        const TickOutcome lesson = computeTick(during);
        EXPECT_EQ(lesson.text, kHead + c.lessonText);
        EXPECT_EQ(lesson.secondsToNextBell, 5 * 60);
        EXPECT_EQ(lesson.nextRing, RingKind::End);

        for (int now : {c.lastEnd, c.lastEnd + 5 * 60}) {
            TickInput after = inputAt(t, now);
            after.star_status = kLesson;
            const TickOutcome out = computeTick(after);
            EXPECT_EQ(out.status, kAfterLessons);
            EXPECT_EQ(out.text, kHead + kAfter);
            EXPECT_EQ(out.ring, RingKind::End);
        }
    }
}

TEST(BellClockMidnight, BreakPastMidnightLastsUntilTheDayChanges)
{
    const DayRows lateDay = {
        {"22:00", "23:40", "30"},
        {"0:10", "0:55", ""},
    };
    const ClockTable t = tableFor(kWed, lateDay);
    TickInput in = inputAt(t, at(23, 50));
    in.star_status = kLesson;
    const TickOutcome out = computeTick(in);
    EXPECT_EQ(out.status, kBreak);
    EXPECT_EQ(out.ring, RingKind::Peremena);
    EXPECT_EQ(out.text, kHead + "Перемена. 2 урок через 21 мин. в 0:10");
    EXPECT_EQ(out.secondsToNextBell, -1);  // the break ends tomorrow
}

// Two lessons joined by a break of 0 minutes: the second one begins without a bell.
TEST(BellClockMidnight, ZeroBreakJoinsLessonsWithoutABell)
{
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
    const DayRows none;
    struct Case {
        const char *what;
        const DayRows *day;
        int now;
        int star;
        int startProg;
        int seconds;
        RingKind ring;
    };
    const std::vector<Case> cases = {
        {"midnight", &kSchoolDay, at(0, 0), kAfterLessons, 0, at(8, 30), RingKind::Begin},
        {"just before lesson 1", &kSchoolDay, at(8, 29, 59), kBeforeLessons, 0, 1,
         RingKind::Begin},
        {"the tick that rings lesson 1", &kSchoolDay, at(8, 30), kBeforeLessons, 0, 45 * 60,
         RingKind::Peremena},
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
        in.star_status = c.star;
        in.start_prog = c.startProg;
        const TickOutcome out = computeTick(in);
        EXPECT_EQ(out.secondsToNextBell, c.seconds);
        EXPECT_EQ(out.nextRing, c.ring);
    }
}

// The prediction agrees with what the ticks actually do, second by second, over a whole day.
TEST(BellClockNextBell, AgreesWithTheTicks)
{
    const ClockTable t = tableFor(kWed, kGapDay);
    int star = kAfterLessons;
    int startProg = 1;
    int predictedAt = -1;
    RingKind predictedRing = RingKind::None;
    int rings = 0;
    for (int now = 0; now < 24 * 3600; ++now) {
        TickInput in = inputAt(t, now);
        in.star_status = star;
        in.start_prog = startProg;
        const TickOutcome out = computeTick(in);
        if (out.ring != RingKind::None) {
            ++rings;
            EXPECT_EQ(now, predictedAt);
            EXPECT_EQ(out.ring, predictedRing);
        } else {
            EXPECT_NE(now, predictedAt);
        }
        predictedAt = out.secondsToNextBell < 0 ? -1 : now + out.secondsToNextBell;
        predictedRing = out.nextRing;
        star = out.star_status;
        startProg = out.start_prog;
    }
    EXPECT_EQ(rings, 4);  // lesson 1, break, lesson 2, end
}

TEST(BellClockHelpers, DenNed)
{
    const std::vector<std::pair<int, QString>> cases = {
        {1, "Понедельник"}, {2, "Вторник"}, {3, "Среда"},      {4, "Четверг"},
        {5, "Пятница"},     {6, "Суббота"}, {7, "Воскресенье"}, {0, ""},
        {8, ""},            {-1, ""},
    };
    for (const auto &[day, name] : cases)
        EXPECT_EQ(DenNed(day), name) << day;
}

TEST(BellClockHelpers, ParseClockTime)
{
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
        {"8:5", std::nullopt},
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

} // namespace
