// The bell day with a manual clock and a sound port that records what it is asked: rings at their
// second, silent adoption, the coming bell armed ahead with the file that then rings, play in
// order, the break music and the settings it follows.

#include "bells/bell_day.h"
#include "core/text_file.h"
#include "schemes/calendar.h"
#include "schemes/day_planner.h"
#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"
#include "server/server_link.h"
#include "support/bell_day_rig.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kk;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using kk::testing::kMonday;
using kk::testing::mondayTable;
using kk::testing::msAt;

class BellDayTest : public ::testing::Test
{
protected:
    void tickAt(QTime time) { rig.tickAt(time); }

    kk::testing::BellDayRig rig;
    QTemporaryDir &dir = rig.dir;
    ManualClock &clock = rig.clock;
    ProgramFolder &folder = rig.folder;
    Settings &settings = rig.settings;
    FakeSoundPort &sound = rig.sound;
    BellDay &day = rig.day;
};

} // namespace

// The bell rings on the tick that reaches its second, not one second before; the first tick after
// the scheme was loaded rings nothing whatever it finds.
TEST_F(BellDayTest, RingsAtTheBoundaryOnlyAndAdoptsTheFirstStateSilently)
{
    QSignalSpy rings(&day.ringer(), &BellRinger::ringRequested);
    const struct {
        QTime at;
        int rings;
    } steps[] = {
        {QTime(9, 14, 58), 0},  // adopted: a lesson is on
        {QTime(9, 14, 59), 0},
        {QTime(9, 15, 0), 1},   // the break
        {QTime(9, 15, 1), 1},
        {QTime(9, 24, 59), 1},
        {QTime(9, 25, 0), 2},   // lesson 2
        {QTime(10, 10, 0), 3},  // the day is over
        {QTime(10, 10, 1), 3},
    };
    for (const auto &step : steps) {
        tickAt(step.at);
        EXPECT_EQ(rings.size(), step.rings) << step.at.toString().toStdString();
    }
    EXPECT_EQ(rings.at(0).at(0).value<RingKind>(), RingKind::Break);
    EXPECT_EQ(rings.at(1).at(0).value<RingKind>(), RingKind::Begin);
    EXPECT_EQ(rings.at(2).at(0).value<RingKind>(), RingKind::End);

    // Each ring names its boundary, so that the sound side never rings one boundary twice; the
    // lesson bell and the end of the day silence the break music at that moment.
    const auto rung = sound.commands(QStringLiteral("ring"));
    ASSERT_EQ(rung.size(), 3);
    EXPECT_EQ(rung.at(0).atMs, msAt(QTime(9, 15)));
    EXPECT_FALSE(rung.at(0).stopsMusic);
    EXPECT_EQ(rung.at(1).atMs, msAt(QTime(9, 25)));
    EXPECT_TRUE(rung.at(1).stopsMusic);
    EXPECT_EQ(rung.at(2).atMs, msAt(QTime(10, 10)));
    EXPECT_TRUE(rung.at(2).stopsMusic);
    EXPECT_EQ(rung.at(0).volume, 100);
}

TEST_F(BellDayTest, TheTextsItShows)
{
    QSignalSpy views(&day, &BellDay::viewChanged);
    auto lastView = [&views] { return views.last().at(0).value<DayView>(); };
    tickAt(QTime(9, 2, 30));
    const QString lesson = QStringLiteral("Основное\r\nИдет 1 урок до 9:15. До конца 13 мин.");
    EXPECT_EQ(day.statusText(), lesson);
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(lastView().plate, lesson);
    EXPECT_TRUE(lastView().plateAvailable);

    tickAt(QTime(10, 20));
    EXPECT_EQ(day.statusText(), QStringLiteral("Основное\r\nУроки закончились."));

    // A day without lessons: the text says so, and the plate keeps the last real state.
    clock.set(QDateTime(kMonday.addDays(1), QTime(9, 0)));
    day.tick();
    EXPECT_EQ(day.statusText(), QStringLiteral("Основное\r\nСписок звонков пуст"));
    EXPECT_EQ(lastView().plate, QStringLiteral("Основное\r\nУроки закончились."));

    day.showText(QStringLiteral("Список звонков пуст"));
    EXPECT_EQ(lastView().status, QStringLiteral("Список звонков пуст"));
}

// What the strip and the plate show as the list and the link report: the arrows go with the
// schemes, the plate with any text of the program's own, and the bells with the link's stop.
TEST_F(BellDayTest, TheViewFollowsTheListAndTheLink)
{
    day.stop();
    SchemeList schemes(folder);
    ServerLink link(schemes, folder);
    day.follow(schemes);
    link.drive(day);
    const QString lesson = QStringLiteral("Основное\r\nИдет 1 урок до 9:15. До конца 13 мин.");
    struct Step
    {
        const char *what;
        std::function<void()> act;
        bool running, arrows, plateAvailable;
        QString status;
    };
    const Step steps[] = {
        {"a list with schemes, then a tick", [&] { Q_EMIT link.listLoaded(2); tickAt(QTime(9, 2, 30)); },
         true, true, true, lesson},
        {"a text of the link, the schemes kept", [&] { Q_EMIT link.statusText(ServerLink::kWaiting, false); },
         true, true, false, ServerLink::kWaiting},
        {"the next tick", [&] { tickAt(QTime(9, 2, 30)); }, true, true, true, lesson},
        {"the link stops the bells, the schemes gone",
         [&] { Q_EMIT link.bellsStopped(); Q_EMIT link.statusText(ServerLink::kNoListOnServer, true); },
         false, false, false, ServerLink::kNoListOnServer},
        {"a list without schemes", [&] { Q_EMIT link.listLoaded(0); }, false, false, false, ServerLink::kNoListOnServer},
        {"schemes again, then the list emptied", [&] { Q_EMIT link.listLoaded(1); Q_EMIT schemes.emptied(); },
         false, false, false, QStringLiteral("Список звонков пуст")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(day.isRunning(), step.running);
        EXPECT_EQ(day.view().arrows, step.arrows);
        EXPECT_EQ(day.view().plateAvailable, step.plateAvailable);
        EXPECT_EQ(day.view().status, step.status);
    }
    EXPECT_EQ(day.view().plate, lesson);  // the last real state stays for the plate
}

// The coming bell is chosen, decoded and armed 30 seconds ahead, for its exact moment; a random
// choice is made once, and the file armed is the file rung.
TEST_F(BellDayTest, ArmsTheComingBellAheadAndRingsTheSameFile)
{
    tickAt(QTime(9, 14, 29));
    EXPECT_TRUE(sound.commands(QStringLiteral("arm")).isEmpty());
    tickAt(QTime(9, 14, 30));
    const auto armed = sound.commands(QStringLiteral("arm"));
    ASSERT_EQ(armed.size(), 1);
    EXPECT_EQ(armed.first().atMs, msAt(QTime(9, 15)));
    EXPECT_TRUE(armed.first().path.startsWith("/voices/"));
    ASSERT_EQ(sound.commands(QStringLiteral("prepare")).size(), 1);
    EXPECT_EQ(sound.commands(QStringLiteral("prepare")).first().path, armed.first().path);

    for (int s = 31; s < 60; ++s)
        tickAt(QTime(9, 14, s));  // armed once, not every second
    EXPECT_EQ(sound.commands(QStringLiteral("arm")).size(), 1);

    tickAt(QTime(9, 15, 0));
    const auto rung = sound.commands(QStringLiteral("ring"));
    ASSERT_EQ(rung.size(), 1);
    EXPECT_EQ(rung.first().path, armed.first().path);
    EXPECT_EQ(rung.first().atMs, armed.first().atMs);
}

// The engine rang the armed bell at its moment while the GUI thread was held up, and the chosen
// sound was changed before the tick reached that boundary: the boundary is reported rung with the
// file that rang, not with the new choice, and nothing rings it a second time.
TEST_F(BellDayTest, ABoundaryRungByTheArmedBellNamesTheFileThatRang)
{
    settings.setSoundRandom(RingKind::Break, false);
    settings.setSoundChosenIndex(RingKind::Break, 0);
    QList<BoundaryReached> reached;
    QObject::connect(&day.boundaries(), &BoundaryWatch::reached, [&](const BoundaryReached &b) { reached.append(b); });
    QSignalSpy rings(&day.ringer(), &BellRinger::ringRequested);
    tickAt(QTime(9, 14, 40));
    const auto armed = sound.commands(QStringLiteral("arm"));
    ASSERT_EQ(armed.size(), 1);
    EXPECT_TRUE(armed.first().path.endsWith("/one.mp3"));

    ASSERT_TRUE(sound.ringArmed(msAt(QTime(9, 15))));
    settings.setSoundChosenIndex(RingKind::Break, 1);
    tickAt(QTime(9, 15, 0));
    ASSERT_EQ(reached.size(), 1);
    EXPECT_EQ(reached.first().atMs, msAt(QTime(9, 15)));
    EXPECT_EQ(reached.first().file, armed.first().path);
    EXPECT_FALSE(reached.first().notRung.has_value());
    EXPECT_EQ(rings.size(), 1);
    EXPECT_TRUE(sound.commands(QStringLiteral("ring")).isEmpty()) << "rung again by the tick";

    // A step back across it: reached once, rung once.
    tickAt(QTime(9, 14, 58));
    tickAt(QTime(9, 15, 0));
    EXPECT_EQ(reached.size(), 1);
    EXPECT_EQ(rings.size(), 1);
    EXPECT_TRUE(sound.commands(QStringLiteral("ring")).isEmpty());
}

// The GUI thread was held up across the armed bell's boundary and the next one: the boundary the
// armed bell rang is reported rung with its file, not as passed unrung by a step of the clock.
TEST_F(BellDayTest, ABoundaryTheArmedBellRangWhileTheTickWasHeldUpIsReportedRung)
{
    QList<BoundaryReached> reached;
    QObject::connect(&day.boundaries(), &BoundaryWatch::reached, [&](const BoundaryReached &b) { reached.append(b); });
    tickAt(QTime(9, 14, 40));
    const auto bell = sound.ringArmed(msAt(QTime(9, 15)));
    ASSERT_TRUE(bell.has_value());
    tickAt(QTime(9, 25, 0));
    ASSERT_EQ(reached.size(), 2);
    for (const BoundaryReached &b : reached) {
        SCOPED_TRACE(b.secs);
        EXPECT_FALSE(b.notRung.has_value());
        EXPECT_FALSE(b.file.isEmpty());
    }
    const auto armedOne = std::find_if(reached.begin(), reached.end(),
                                       [](const BoundaryReached &b) { return b.atMs == msAt(QTime(9, 15)); });
    ASSERT_NE(armedOne, reached.end());
    EXPECT_EQ(armedOne->file, bell->path);
    EXPECT_EQ(armedOne->due, RingKind::Break);
}

TEST_F(BellDayTest, BellModeArmsTheFixedBell)
{
    settings.setVoiceMode(false);
    tickAt(QTime(9, 24, 40));
    const auto armed = sound.commands(QStringLiteral("arm"));
    ASSERT_EQ(armed.size(), 1);
    EXPECT_EQ(armed.first().path, QByteArray("/school/sound/2/begin.mp3"));
    EXPECT_TRUE(armed.first().stopsMusic);
}

// A change of the sound settings after the bell was armed must not let the old choice ring.
TEST_F(BellDayTest, ASoundSettingChangedAfterArmingArmsAgain)
{
    tickAt(QTime(9, 14, 40));
    sound.clear();
    settings.setAnnouncementVolume(40);
    EXPECT_EQ(sound.names(), QStringList{QStringLiteral("disarm")});
    tickAt(QTime(9, 14, 41));
    ASSERT_EQ(sound.commands(QStringLiteral("arm")).size(), 1);
    EXPECT_EQ(sound.commands(QStringLiteral("arm")).first().volume, 40);

    settings.setAnnouncementsOn(false);
    tickAt(QTime(9, 14, 42));
    tickAt(QTime(9, 15, 0));
    EXPECT_TRUE(sound.commands(QStringLiteral("ring")).isEmpty());
    EXPECT_EQ(sound.names().last(), QStringLiteral("disarm"));
}

TEST_F(BellDayTest, ALoadedSchemeIsAdoptedSilentlyAndDisarmsTheOldBell)
{
    tickAt(QTime(9, 14, 40));
    QSignalSpy rings(&day.ringer(), &BellRinger::ringRequested);
    day.loadScheme(QStringLiteral("Второе"), mondayTable(), 2, 2);
    EXPECT_EQ(sound.names().last(), QStringLiteral("disarm"));
    tickAt(QTime(9, 20));  // a break on the new scheme: adopted, not rung
    EXPECT_EQ(rings.size(), 0);
    EXPECT_TRUE(day.statusText().startsWith(QStringLiteral("Второе\r\n")));
    tickAt(QTime(9, 25));
    EXPECT_EQ(rings.size(), 1);

    // A scheme whose file is missing keeps the times in use and adopts nothing: the name changes.
    // (With no times read since the start, see NoSchemeFileYetRingsNothingAndSaysSo.)
    day.loadScheme(QStringLiteral("Пропавшее"), std::nullopt, 1, 2);
    tickAt(QTime(10, 10));
    EXPECT_EQ(rings.size(), 2);
    EXPECT_TRUE(day.statusText().startsWith(QStringLiteral("Пропавшее\r\n")));
}

TEST_F(BellDayTest, NoSchemeFileYetRingsNothingAndSaysSo)
{
    BellDay fresh{rig.school, settings, sound, folder};
    fresh.ticker().stop();
    QSignalSpy rings(&fresh.ringer(), &BellRinger::ringRequested);
    fresh.loadScheme(QStringLiteral("Пропавшее"), std::nullopt, 1, 1);
    fresh.restart();
    for (const QTime t : {QTime(9, 14, 59), QTime(9, 15, 0), QTime(9, 15, 1)}) {
        clock.set(QDateTime(kMonday, t));
        fresh.tick();
    }
    EXPECT_EQ(rings.size(), 0);
    EXPECT_EQ(fresh.statusText(), QStringLiteral("Пропавшее\r\nНе найден файл схемы звонков"));

    // The file comes back (a reload): the day runs from the next boundary.
    fresh.loadScheme(QStringLiteral("Пропавшее"), mondayTable(), 1, 1);
    for (const QTime t : {QTime(9, 20, 0), QTime(9, 24, 59), QTime(9, 25, 0)}) {
        clock.set(QDateTime(kMonday, t));
        fresh.tick();
    }
    EXPECT_EQ(rings.size(), 1);
    EXPECT_TRUE(fresh.statusText().startsWith(QStringLiteral("Пропавшее\r\n")));
}

TEST_F(BellDayTest, PlayInOrderAsksForTheNextSchemeWhenTheLessonsEnd)
{
    QSignalSpy next(&day, &BellDay::nextSchemeWanted);
    tickAt(QTime(10, 9, 59));
    tickAt(QTime(10, 10, 0));
    EXPECT_EQ(next.size(), 0);

    settings.setPlayInOrder(true);
    day.loadScheme(QStringLiteral("Основное"), mondayTable(), 1, 2);
    tickAt(QTime(10, 9, 59));
    tickAt(QTime(10, 10, 0));
    tickAt(QTime(10, 10, 1));
    EXPECT_EQ(next.size(), 1);
}

TEST_F(BellDayTest, BreakMusicStartsInTheBreakAndStopsAtTheBell)
{
    settings.setBreakMusicOn(true);
    EXPECT_TRUE(rig.music.isIdle());
    tickAt(QTime(9, 14, 59));
    tickAt(QTime(9, 15, 0));
    EXPECT_FALSE(rig.music.isIdle());  // the first file comes seven seconds into the break
    tickAt(QTime(9, 25, 0));
    EXPECT_TRUE(rig.music.isIdle());

    settings.setBreakMusicOn(false);
    tickAt(QTime(9, 15, 0));
    EXPECT_TRUE(rig.music.isIdle());
}

TEST_F(BellDayTest, AStoppedDayDisarmsAndTheSecondGoesOn)
{
    tickAt(QTime(9, 14, 40));
    day.stop();
    EXPECT_FALSE(day.isRunning());
    EXPECT_EQ(sound.names().last(), QStringLiteral("disarm"));

    QSignalSpy seconds(&day, &BellDay::second);
    QSignalSpy ticks(&day, &BellDay::ticked);
    day.ticker().start();
    ASSERT_TRUE(seconds.wait(2500));
    EXPECT_EQ(ticks.size(), 0);
}

// A time-sync correction that steps the clock back a few seconds across a bell: the state follows
// the clock, but the bell already rung is not rung again when time crosses it a second time.
TEST_F(BellDayTest, ABellIsNeverRungTwiceAfterAStepBack)
{
    QSignalSpy rings(&day.ringer(), &BellRinger::ringRequested);
    tickAt(QTime(9, 14, 59));
    tickAt(QTime(9, 15, 0));
    tickAt(QTime(9, 15, 2));
    tickAt(QTime(9, 14, 58));  // stepped back into the lesson
    EXPECT_TRUE(day.statusText().contains(QStringLiteral("Идет 1 урок")));
    tickAt(QTime(9, 14, 59));
    tickAt(QTime(9, 15, 0));
    EXPECT_EQ(rings.size(), 1);
    EXPECT_EQ(sound.commands(QStringLiteral("ring")).size(), 1);
    EXPECT_EQ(sound.commands(QStringLiteral("arm")).size(), 1);
    tickAt(QTime(9, 25, 0));  // the next real boundary rings
    EXPECT_EQ(rings.size(), 2);
}

namespace {

// Puts lesson `row` of weekday `day` into `fields`: "8:30", "9:15", a break in minutes or "".
void putLesson(SchemeFields &fields, int row, int day, const QString &start, const QString &end, const QString &pause)
{
    const QStringList s = start.split(u':');
    const QStringList e = end.split(u':');
    fields(row, schemeField(day, ColStartHour)) = s[0];
    fields(row, schemeField(day, ColStartMinute)) = s[1];
    fields(row, schemeField(day, ColEndHour)) = e[0];
    fields(row, schemeField(day, ColEndMinute)) = e[1];
    fields(row, schemeField(day, ColBreak)) = pause.isEmpty() ? QStringLiteral(" ") : pause;
}

} // namespace

// Each date rings by the calendar: a dated day beats its weekday, a narrower entry beats a range,
// a day without bells rings, arms and plays nothing and says why, and crossing midnight into or
// out of such a day rings no boundary of the other day. The clock runs over four weeks of dates.
TEST_F(BellDayTest, EachDateRingsByTheCalendar)
{
    // The schemes of a program folder of the test's own. "Основное": Monday 8:30-9:15, a break of
    // 10, 9:25-10:10; Tuesday to Friday one lesson 8:00-8:45. "Сокращённые уроки": every day
    // 8:30-9:00, a break of 5, 9:05-9:30.
    const ProgramFolder program(dir.filePath(QStringLiteral("program")));
    const QString local = program.schemeFolder(SchemeSource::Local);
    ASSERT_TRUE(QDir().mkpath(local));
    SchemeFields main;
    main.fill(QStringLiteral(" "));
    putLesson(main, 1, 1, QStringLiteral("8:30"), QStringLiteral("9:15"), QStringLiteral("10"));
    putLesson(main, 2, 1, QStringLiteral("9:25"), QStringLiteral("10:10"), {});
    for (int weekday = 2; weekday <= 5; ++weekday)
        putLesson(main, 1, weekday, QStringLiteral("8:00"), QStringLiteral("8:45"), {});
    SchemeFields shortened;
    shortened.fill(QStringLiteral(" "));
    for (int weekday = 1; weekday <= 7; ++weekday) {
        putLesson(shortened, 1, weekday, QStringLiteral("8:30"), QStringLiteral("9:00"), QStringLiteral("5"));
        putLesson(shortened, 2, weekday, QStringLiteral("9:05"), QStringLiteral("9:30"), {});
    }
    writeSchemeFile(schemeFilePath(local, QStringLiteral("Основное")), main);
    writeSchemeFile(schemeFilePath(local, QStringLiteral("Сокращённые уроки")), shortened);
    writeFileAtomic(schemeListPath(local),
                    encode1251(QStringLiteral("После\r\nПосле\r\n---\r\nДо\r\nДо\r\n---\r\nОсновное\r\nСокращённые уроки\r\n")));
    writeFileAtomic(calendarPath(local), encode1251(QStringLiteral("16.12.2026; нет звонков\r\n"
                                                                   "22.12.2026-28.12.2026; нет звонков; Каникулы\r\n"
                                                                   "23.12.2026; как понедельник\r\n"
                                                                   "04.01.2027; схема; Сокращённые уроки\r\n"
                                                                   "11.01.2027; схема; Нет такой\r\n")));

    day.stop();
    SchemeList schemes(program);
    ServerLink link(schemes, program);
    SchoolCalendar calendar(local, program.schemeFolder(SchemeSource::Server));
    DayPlanner planner(calendar, schemes);
    day.follow(schemes);
    link.drive(day);
    day.follow(planner);
    QSignalSpy said(&planner, &DayPlanner::userMessage);
    QList<BoundaryReached> reached;
    QObject::connect(&day.boundaries(), &BoundaryWatch::reached, [&](const BoundaryReached &b) { reached.append(b); });
    schemes.load();
    calendar.load();
    day.resume();

    const QString holiday = QStringLiteral("Основное\r\nСегодня звонков нет");
    const QString vacation = QStringLiteral("Основное\r\nКаникулы");
    struct Step
    {
        const char *what;
        QDate date;
        QTime at;
        QString status;  // the strip's text holds this
        QTime rings;     // the boundary rung at this tick, if any
        int told;        // messages so far
    };
    const QDate mon(2026, 12, 14);
    const Step steps[] = {
        {"a plain Monday", mon, QTime(9, 14, 59), QStringLiteral("Основное\r\nИдет 1 урок"), {}, 0},
        {"its break", mon, QTime(9, 15), QStringLiteral("Перемена"), QTime(9, 15), 0},
        {"a holiday on Wednesday, before its weekday's lesson", mon.addDays(2), QTime(7, 59, 45), holiday, {}, 0},
        {"its weekday's lesson", mon.addDays(2), QTime(8, 0), holiday, {}, 0},
        {"midnight out of the holiday", mon.addDays(3), QTime(0, 0), QStringLiteral("Основное\r\n"), {}, 0},
        {"the Thursday rings", mon.addDays(3), QTime(8, 0), QStringLiteral("Идет 1 урок"), QTime(8, 0), 0},
        {"the Monday before the range", mon.addDays(7), QTime(10, 9, 59), QStringLiteral("Идет 2 урок"), {}, 0},
        {"its last bell", mon.addDays(7), QTime(10, 10), QStringLiteral("Основное\r\nПосле"), QTime(10, 10), 0},
        {"before midnight", mon.addDays(7), QTime(23, 59, 59), QStringLiteral("Основное\r\nПосле"), {}, 0},
        {"midnight into the range", mon.addDays(8), QTime(0, 0), vacation, {}, 0},
        {"the range's first day at its weekday's lesson", mon.addDays(8), QTime(8, 0), vacation, {}, 0},
        {"a narrower entry in the range: Wednesday as Monday", mon.addDays(9), QTime(0, 0), QStringLiteral("Основное\r\n"), {}, 0},
        {"Wednesday's own lesson does not ring", mon.addDays(9), QTime(8, 0), QStringLiteral("Основное\r\n"), {}, 0},
        {"Monday's lesson rings", mon.addDays(9), QTime(8, 30), QStringLiteral("Идет 1 урок"), QTime(8, 30), 0},
        {"back in the range", mon.addDays(10), QTime(0, 0), vacation, {}, 0},
        {"the range's last day, a Monday", mon.addDays(14), QTime(9, 15), vacation, {}, 0},
        {"midnight out of the range", mon.addDays(15), QTime(0, 0), QStringLiteral("Основное\r\n"), {}, 0},
        {"the Tuesday after it rings", mon.addDays(15), QTime(8, 0), QStringLiteral("Идет 1 урок"), QTime(8, 0), 0},
        {"a shortened day", mon.addDays(21), QTime(8, 59, 59), QStringLiteral("Сокращённые уроки\r\nИдет 1 урок"), {}, 0},
        {"its break", mon.addDays(21), QTime(9, 0), QStringLiteral("Сокращённые уроки\r\n"), QTime(9, 0), 0},
        {"the active scheme's break is not rung", mon.addDays(21), QTime(9, 15), QStringLiteral("Сокращённые уроки\r\n"), {}, 0},
        {"a scheme the list lacks: said", mon.addDays(28), QTime(9, 14, 59), QStringLiteral("Основное\r\nИдет 1 урок"), {}, 1},
        {"the active scheme rings, said once", mon.addDays(28), QTime(9, 15), QStringLiteral("Основное\r\n"), QTime(9, 15), 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype rungBefore = sound.commands(QStringLiteral("ring")).size();
        const qsizetype armedBefore = sound.commands(QStringLiteral("arm")).size();
        clock.set(QDateTime(step.date, step.at));
        day.tick();
        EXPECT_EQ(day.dayPlanDate(), step.date);
        EXPECT_TRUE(day.statusText().contains(step.status)) << day.statusText().toStdString();
        const auto rung = sound.commands(QStringLiteral("ring"));
        if (step.rings.isValid()) {
            ASSERT_EQ(rung.size(), rungBefore + 1);
            EXPECT_EQ(rung.last().atMs, QDateTime(step.date, step.rings).toMSecsSinceEpoch());
        } else {
            EXPECT_EQ(rung.size(), rungBefore);
        }
        if (!day.dayPlan().rings()) {
            EXPECT_EQ(sound.commands(QStringLiteral("arm")).size(), armedBefore);  // nothing armed ahead either
            EXPECT_FALSE(day.bellSoon());
        }
        EXPECT_EQ(said.size(), step.told);
    }
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0][0].toString().contains(QStringLiteral("«Нет такой»")));

    // What the journal hears: each boundary reached once, by the plan's table and column; those of
    // a day without bells as silenced by the calendar.
    const auto reachedOn = [&](QDate date) {
        QStringList out;
        for (const BoundaryReached &b : std::as_const(reached)) {
            if (b.date == date)
                out << clockText(b.secs) + (b.notRung == RingOutcome::NoBells ? QStringLiteral(" no bells") : b.notRung ? QStringLiteral(" not rung") : QString());
        }
        return out;
    };
    EXPECT_EQ(reachedOn(mon), QStringList{QStringLiteral("9:15")});
    EXPECT_EQ(reachedOn(mon.addDays(2)), QStringList{QStringLiteral("8:00 no bells")});
    EXPECT_EQ(reachedOn(mon.addDays(8)), QStringList{QStringLiteral("8:00 no bells")});
    EXPECT_EQ(reachedOn(mon.addDays(9)), QStringList{QStringLiteral("8:30")});
    // The shortened day's own boundaries; its 9:05 lies in the test's jump from 9:00 to 9:15.
    EXPECT_EQ(reachedOn(mon.addDays(21)), (QStringList{QStringLiteral("9:00"), QStringLiteral("9:05 not rung")}));

    // A day without bells entered during the day: the bell already armed for its boundary on the
    // sound side is withdrawn at once, not left to ring at its second.
    const QDate later = mon.addDays(35);
    clock.set(QDateTime(later, QTime(9, 14, 40)));
    day.tick();
    ASSERT_FALSE(sound.commands(QStringLiteral("arm")).isEmpty());
    EXPECT_EQ(sound.commands(QStringLiteral("arm")).last().atMs, QDateTime(later, QTime(9, 15)).toMSecsSinceEpoch());
    const qsizetype rung = sound.commands(QStringLiteral("ring")).size();
    QString error;
    CalendarEntry event;
    event.first = event.last = later;
    event.note = QStringLiteral("Субботник");
    ASSERT_TRUE(calendar.add(event, &error)) << error.toStdString();
    EXPECT_EQ(sound.names().last(), QStringLiteral("disarm"));
    clock.set(QDateTime(later, QTime(9, 15)));
    day.tick();
    EXPECT_EQ(sound.commands(QStringLiteral("ring")).size(), rung);
    EXPECT_EQ(day.statusText(), QStringLiteral("Основное\r\nСубботник"));
}

// The school's offset moves every boundary: the ring, its arming and the countdown all follow the
// shifted time (positive: the bells ring later than the computer's clock says).
TEST_F(BellDayTest, TheOffsetShiftsEveryBoundary)
{
    const struct {
        int offset;
        QTime silentUntil;  // the last tick that must not ring
        QTime ringsAt;      // the tick that rings the break
        QTime countdownAt;  // a tick half a minute before the shifted bell
    } cases[] = {
        {0, QTime(9, 14, 59), QTime(9, 15, 0), QTime(9, 14, 30)},
        {30, QTime(9, 15, 29), QTime(9, 15, 30), QTime(9, 15, 0)},
        {-45, QTime(9, 14, 14), QTime(9, 14, 15), QTime(9, 13, 45)},
        {120, QTime(9, 16, 59), QTime(9, 17, 0), QTime(9, 16, 30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        settings.setRingOffset(c.offset);
        day.loadScheme(QStringLiteral("Основное"), mondayTable(), 1, 2);
        sound.clear();
        tickAt(c.countdownAt.addSecs(-60));
        tickAt(c.countdownAt);
        EXPECT_EQ(day.statusText(), QStringLiteral("Основное\r\nИдет 1 урок до 9:15. До конца 31 с."));
        tickAt(c.silentUntil);
        EXPECT_TRUE(sound.commands(QStringLiteral("ring")).isEmpty());
        const auto armed = sound.commands(QStringLiteral("arm"));
        ASSERT_EQ(armed.size(), 1);
        EXPECT_EQ(armed.first().atMs, msAt(QTime(9, 15)) + c.offset * 1000);
        tickAt(c.ringsAt);
        const auto rung = sound.commands(QStringLiteral("ring"));
        ASSERT_EQ(rung.size(), 1);
        EXPECT_EQ(rung.first().atMs, msAt(QTime(9, 15)) + c.offset * 1000);
        EXPECT_TRUE(day.statusText().contains(QStringLiteral("Перемена")));
        // Back to the lesson for the next case, silently.
        tickAt(QTime(9, 0));
    }
    // Outside its bounds an offset is kept at the nearest one.
    settings.setRingOffset(500);
    EXPECT_EQ(settings.values().ringOffsetSecs, 120);
    settings.setRingOffset(-500);
    EXPECT_EQ(settings.values().ringOffsetSecs, -120);
}
