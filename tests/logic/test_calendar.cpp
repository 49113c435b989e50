// The calendar of dated days: its lines, the rule that picks a date's entry, and what a date rings.
#include "schemes/calendar.h"
#include "schemes/school_calendar.h"
#include "core/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kk {
namespace {

QDate d(const char *ddmmyyyy)
{
    return QDate::fromString(QString::fromLatin1(ddmmyyyy), QStringLiteral("dd.MM.yyyy"));
}

CalendarEntry noBells(const char *first, const char *last, const QString &note = {})
{
    CalendarEntry e;
    e.first = d(first);
    e.last = d(last);
    e.kind = CalendarKind::NoBells;
    e.note = note;
    return e;
}

CalendarEntry asWeekday(const char *date, int weekday)
{
    CalendarEntry e;
    e.first = e.last = d(date);
    e.kind = CalendarKind::AsWeekday;
    e.weekday = weekday;
    return e;
}

CalendarEntry scheme(const char *first, const char *last, const QString &name)
{
    CalendarEntry e;
    e.first = d(first);
    e.last = d(last);
    e.kind = CalendarKind::Scheme;
    e.scheme = name;
    return e;
}

struct LineCase
{
    const char *name;
    QString line;
    std::optional<CalendarEntry> expected;  // nothing: the line is skipped as a problem
};

std::vector<LineCase> lineCases()
{
    return {
        {"SingleDateNoBells", "23.02.2027; нет звонков", noBells("23.02.2027", "23.02.2027")},
        {"RangeWithNote", "28.12.2026-11.01.2027; нет звонков; Зимние каникулы",
         noBells("28.12.2026", "11.01.2027", "Зимние каникулы")},
        {"SpacesAroundTheDashAndOddCase", " 28.12.2026 - 11.01.2027 ;  Нет   Звонков ;Каникулы ",
         noBells("28.12.2026", "11.01.2027", "Каникулы")},
        {"AStrayCarriageReturnInANote", "01.09.2027; нет звонков; Линейка\rи уроки", noBells("01.09.2027", "01.09.2027", "Линейка и уроки")},
        {"NoteMayHoldSemicolons", "01.09.2027; нет звонков; Линейка; потом домой",
         noBells("01.09.2027", "01.09.2027", "Линейка; потом домой")},
        {"ShortDateDigits", "1.9.2027; как пн", asWeekday("01.09.2027", 1)},
        {"AsWeekdayInOneField", "27.02.2027; как понедельник", asWeekday("27.02.2027", 1)},
        {"AsWeekdayInTheNextField", "27.02.2027; как; Среда", asWeekday("27.02.2027", 3)},
        {"AsWeekdayWithPreposition", "27.02.2027; как в пятницу", asWeekday("27.02.2027", 5)},
        {"NamedScheme", "05.03.2027; схема; Сокращённые уроки",
         scheme("05.03.2027", "05.03.2027", "Сокращённые уроки")},
        {"NoKind", "05.03.2027", std::nullopt},
        {"UnknownKind", "05.03.2027; выходной", std::nullopt},
        {"SchemeWithoutName", "05.03.2027; схема;  ", std::nullopt},
        {"UnknownWeekday", "05.03.2027; как праздник", std::nullopt},
        {"WeekdayTwice", "05.03.2027; как понедельник; вторник", std::nullopt},
        {"ImpossibleDate", "30.02.2027; нет звонков", std::nullopt},
        {"RangeBackwards", "11.01.2027-28.12.2026; нет звонков", std::nullopt},
        {"IsoDate", "2027-03-05; нет звонков", std::nullopt},
        {"TwoDigitYear", "05.03.27; нет звонков", std::nullopt},
    };
}

class CalendarLine : public testing::TestWithParam<LineCase> {};

TEST_P(CalendarLine, ReadsOrSkips)
{
    const LineCase &c = GetParam();
    const CalendarFile file = parseCalendar(QStringLiteral("# заголовок\r\n\r\n") + c.line + QStringLiteral("\r\n"));
    if (!c.expected) {
        EXPECT_TRUE(file.entries.isEmpty());
        ASSERT_EQ(file.problems.size(), 1);
        EXPECT_EQ(file.problems[0].line, 3);  // counted with the comment and the blank line
        EXPECT_EQ(file.problems[0].text, c.line.trimmed());
        return;
    }
    EXPECT_TRUE(file.problems.isEmpty());
    ASSERT_EQ(file.entries.size(), 1);
    EXPECT_EQ(file.entries[0], *c.expected);
    // What the writer makes of an entry reads back as the same entry.
    const CalendarFile again = parseCalendar(formatCalendar(file.entries));
    EXPECT_TRUE(again.problems.isEmpty());
    EXPECT_EQ(again.entries, file.entries);
}

INSTANTIATE_TEST_SUITE_P(Lines, CalendarLine, testing::ValuesIn(lineCases()),
                         [](const testing::TestParamInfo<LineCase> &p) { return std::string(p.param.name); });

// A broken line costs only itself: the lines around it are read.
TEST(CalendarFileTest, ABrokenLineIsSkippedAndTheRestRead)
{
    const CalendarFile file = parseCalendar(QStringLiteral("23.02.2027; нет звонков\nчепуха\r\n08.03.2027; нет звонков\n"));
    EXPECT_EQ(file.entries.size(), 2);
    ASSERT_EQ(file.problems.size(), 1);
    EXPECT_EQ(file.problems[0], (CalendarProblem{2, QStringLiteral("чепуха")}));
    EXPECT_EQ(calendarProblemsMessage(kCalendarFileName, file),
              QStringLiteral("В календаре kalendar.ini строка 2 не прочитана и пропущена: «чепуха»"));
}

// However many lines are broken, and however long, a file is one bounded sentence: the count and
// the first three, each cut. A calendar of 100,000 broken lines (an HTML page, garbage) once sent a
// message a line and held the program past its watchdog.
TEST(CalendarFileTest, ManyBrokenLinesAreOneBoundedSentence)
{
    const QString longLine = QStringLiteral("<h1><font color=red>ЗВОНКИ ОТКЛЮЧЕНЫ") + QString(3000, u'!');
    const CalendarFile file = parseCalendar(longLine + QStringLiteral("\r\n23.02.2027; нет звонков\r\n")
                                            + QStringLiteral("x\r\n").repeated(100000));
    EXPECT_EQ(file.entries.size(), 1);
    ASSERT_EQ(file.problemCount, 100001);
    EXPECT_EQ(file.problems.size(), kCalendarProblemsKept);  // a note of each would cost more than the file
    const QString said = calendarProblemsMessage(kCalendarFileName, file);
    EXPECT_EQ(said, QStringLiteral("В календаре kalendar.ini не прочитаны и пропущены строки (всего 100001), первые: "
                                   "строка 1 «%1…»; строка 3 «x»; строка 4 «x»; …")
                        .arg(longLine.left(60)));
    EXPECT_EQ(calendarProblemsMessage(kCalendarFileName, CalendarFile{}), QString());
}

// The file is Windows-1251 with CR LF; a line break typed into a note cannot split an entry; the
// district's entries, read from the server's copy, are never written into the school's file.
TEST(CalendarFileTest, WritesTheSchoolsOwnEntriesIn1251)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = calendarPath(dir.path());
    CalendarEntry district = noBells("01.01.2027", "08.01.2027", QStringLiteral("Праздники"));
    district.district = true;
    const CalendarEntry own = noBells("15.03.2027", "15.03.2027", QStringLiteral("День\r\nздоровья"));
    writeCalendarFile(path, {district, own});

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("\r\n"), 2);  // the heading and the one own entry
    EXPECT_TRUE(bytes.contains(encode1251(QStringLiteral("15.03.2027; нет звонков; День здоровья\r\n"))));
    EXPECT_FALSE(bytes.contains("01.01.2027"));

    const CalendarFile read = readCalendarFile(path, true);
    ASSERT_EQ(read.entries.size(), 1);
    EXPECT_TRUE(read.entries[0].district);
    EXPECT_EQ(read.entries[0].note, QStringLiteral("День здоровья"));
    EXPECT_TRUE(readCalendarFile(dir.filePath(QStringLiteral("absent.ini"))).entries.isEmpty());
}

// A long file is read whole up to the reader's bound, and past it the message says where it was
// cut: an entry at the end of a 1.5 MB file was once dropped without a word.
TEST(CalendarFileTest, ALongFileIsReadOrSaidToBeCut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = calendarPath(dir.path());
    const QByteArray comment = QByteArray("# ") + QByteArray(98, '-') + "\r\n";  // 102 bytes
    const QByteArray last = encode1251(QStringLiteral("23.02.2027; нет звонков\r\n"));
    struct Case { const char *name; qint64 commentLines; bool cut; };
    const Case cases[] = {
        {"one and a half megabytes", 15'000, false},
        {"past the bound", kMaxCalendarBytes / comment.size() + 10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(encode1251(QStringLiteral("08.03.2027; нет звонков\r\n")));
        file.write(comment.repeated(c.commentLines));
        file.write(last);
        file.close();

        const CalendarFile read = readCalendarFile(path);
        EXPECT_EQ(read.cut, c.cut);
        EXPECT_EQ(read.entries.size(), c.cut ? 1 : 2);
        const QString said = calendarProblemsMessage(kCalendarFileName, read);
        if (!c.cut) {
            EXPECT_EQ(said, QString());
            continue;
        }
        const qint64 wholeLines = 1 + (kMaxCalendarBytes - 25) / comment.size();
        EXPECT_EQ(read.linesRead, wholeLines);
        EXPECT_EQ(said, QStringLiteral("Календарь kalendar.ini больше 8 МБ: прочитаны строки 1–%1, остальные не прочитаны")
                            .arg(wholeLines));
    }
}

// Which entry decides a date: the narrowest that covers it; of equal ones the one read last (the
// school's after the district's).
TEST(CalendarRuleTest, TheNarrowestEntryThenTheLastWins)
{
    CalendarEntry districtDay = noBells("15.03.2027", "15.03.2027", QStringLiteral("Районный день"));
    districtDay.district = true;
    CalendarEntry districtRange = noBells("10.03.2027", "20.03.2027", QStringLiteral("Карантин"));
    districtRange.district = true;
    const QList<CalendarEntry> entries = {
        districtRange,
        districtDay,
        asWeekday("12.03.2027", 1),                               // the school's day in the range
        noBells("15.03.2027", "15.03.2027", QStringLiteral("Свой праздник")),  // same span, later
        noBells("18.03.2027", "19.03.2027", QStringLiteral("Двухдневка")),
        scheme("19.03.2027", "19.03.2027", QStringLiteral("Сокращённые")),  // one day of the two-day entry
        noBells("25.03.2027", "25.03.2027", QStringLiteral("Один")),
        noBells("24.03.2027", "26.03.2027", QStringLiteral("Три")),  // wider, read later: loses
    };
    const struct {
        const char *date;
        int index;  // into entries; -1: the weekday
    } cases[] = {
        {"09.03.2027", -1}, {"10.03.2027", 0}, {"20.03.2027", 0}, {"21.03.2027", -1},
        {"12.03.2027", 2},  {"15.03.2027", 3}, {"18.03.2027", 4}, {"19.03.2027", 5},
        {"25.03.2027", 6},  {"24.03.2027", 7}, {"26.03.2027", 7},
    };
    for (const auto &c : cases) {
        const CalendarEntry *found = deciding(entries, d(c.date));
        if (c.index < 0)
            EXPECT_EQ(found, nullptr) << c.date;
        else
            EXPECT_EQ(found, &entries[c.index]) << c.date;
    }
}

// What a date rings and why, as the bell day and the day preview see it.
TEST(CalendarPlanTest, WhatEachDateRings)
{
    const QString main = QStringLiteral("Основное расписание");
    const QString shortDay = QStringLiteral("Сокращённые уроки");
    const QStringList schemes = {main, shortDay};
    const QList<CalendarEntry> entries = {
        noBells("28.12.2026", "11.01.2027", QStringLiteral("Каникулы")),
        noBells("23.02.2027", "23.02.2027"),
        asWeekday("27.02.2027", 1),
        scheme("05.03.2027", "05.03.2027", shortDay),
        scheme("06.03.2027", "06.03.2027", QStringLiteral("Нет такой")),
    };
    const struct {
        const char *date;
        DayPlan::Kind kind;
        QString scheme;
        int weekday;
        QString why;
        bool problem;
    } cases[] = {
        // A range's edges and the days just outside it.
        {"27.12.2026", DayPlan::Kind::Weekday, main, 7, "по схеме «Основное расписание»", false},
        {"28.12.2026", DayPlan::Kind::NoBells, {}, 1, "нет звонков (Каникулы)", false},
        {"11.01.2027", DayPlan::Kind::NoBells, {}, 1, "нет звонков (Каникулы)", false},
        {"12.01.2027", DayPlan::Kind::Weekday, main, 2, "по схеме «Основное расписание»", false},
        // A holiday without a note gets the default text.
        {"23.02.2027", DayPlan::Kind::NoBells, {}, 2, "нет звонков", false},
        // A Saturday worked on Monday's timetable.
        {"27.02.2027", DayPlan::Kind::AsWeekday, main, 1, "как понедельник, по схеме «Основное расписание»", false},
        // A shortened day: the named scheme, the date's own weekday.
        {"05.03.2027", DayPlan::Kind::Scheme, shortDay, 5, "по схеме «Сокращённые уроки»", false},
        // A scheme the list lacks: the weekday rings, and the user is told.
        {"06.03.2027", DayPlan::Kind::Weekday, main, 6, "по схеме «Основное расписание»", true},
    };
    for (const auto &c : cases) {
        const DayPlan plan = planDay(entries, d(c.date), main, schemes);
        EXPECT_EQ(plan.kind, c.kind) << c.date;
        EXPECT_EQ(plan.scheme, c.scheme) << c.date;
        if (plan.rings()) {
            EXPECT_EQ(plan.weekday, c.weekday) << c.date;
        }
        EXPECT_EQ(plan.rings(), c.kind != DayPlan::Kind::NoBells) << c.date;
        EXPECT_EQ(describePlan(plan), c.why) << c.date;
        EXPECT_EQ(!plan.problem.isEmpty(), c.problem) << c.date << " " << plan.problem.toStdString();
    }
    EXPECT_EQ(planDay(entries, d("06.03.2027"), main, schemes).problem,
              QStringLiteral("Схемы «Нет такой», назначенной календарем на 06.03.2027, нет в списке: звонки идут по схеме «Основное расписание»"));
    EXPECT_EQ(describePlan(planDay({}, d("01.03.2027"), QString(), {})), QStringLiteral("нет звонков (список схем пуст)"));
}

void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encode1251(text));
}

// The school's calendar beside the district's: how they combine, what is said about broken lines,
// and changes that reach the file before they count.
TEST(SchoolCalendarTest, CombinesTheDistrictsAndTheSchoolsOwnEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("local"));
    const QString district = dir.filePath(QStringLiteral("server"));
    writeText(calendarPath(district), QStringLiteral("28.12.2026-11.01.2027; нет звонков; Каникулы\r\nчто-то\r\n"
                                                     "23.02.2027; нет звонков; Праздник\r\n"));
    writeText(calendarPath(own), QStringLiteral("10.01.2027; как понедельник\r\n23.02.2027; схема; Короткий\r\n"));
    SchoolCalendar calendar(own, district);
    QSignalSpy said(&calendar, &SchoolCalendar::userMessage);

    calendar.load();  // local mode: the school's file alone
    EXPECT_EQ(calendar.entries().size(), 2);
    EXPECT_EQ(said.count(), 0);

    calendar.setDistrictShown(true);
    calendar.load();
    ASSERT_EQ(calendar.entries().size(), 4);
    EXPECT_TRUE(calendar.entries()[0].district);
    EXPECT_FALSE(calendar.entries()[3].district);
    ASSERT_EQ(said.count(), 1);  // the broken line, once, with its number and whose file it is
    EXPECT_EQ(said[0][0].toString(), QStringLiteral("В календаре kalendar.ini с сервера строка 2 не прочитана и пропущена: «что-то»"));
    calendar.load();  // read again (the settings window closed): the same broken line is not said again
    EXPECT_EQ(said.count(), 1);

    const QStringList schemes = {QStringLiteral("Основное"), QStringLiteral("Короткий")};
    // A school's day inside the district's holidays rings; the same day as the district's: the school's wins.
    EXPECT_EQ(planDay(calendar.entries(), d("10.01.2027"), schemes[0], schemes).kind, DayPlan::Kind::AsWeekday);
    EXPECT_EQ(planDay(calendar.entries(), d("09.01.2027"), schemes[0], schemes).note, QStringLiteral("Каникулы"));
    EXPECT_EQ(planDay(calendar.entries(), d("23.02.2027"), schemes[0], schemes).scheme, QStringLiteral("Короткий"));

    // Changes: the district's entries are not the school's to delete; the school's go to its file.
    QString error;
    EXPECT_FALSE(calendar.remove(0, &error));
    EXPECT_EQ(error, QStringLiteral("Эту запись задает сервер: изменить ее можно только на сервере"));
    ASSERT_TRUE(calendar.remove(2, &error)) << error.toStdString();
    ASSERT_TRUE(calendar.add(noBells("01.03.2027", "01.03.2027", QStringLiteral("Субботник")), &error));
    const CalendarFile written = readCalendarFile(calendarPath(own));
    ASSERT_EQ(written.entries.size(), 2);
    EXPECT_EQ(written.entries[0].kind, CalendarKind::Scheme);
    EXPECT_EQ(written.entries[1].note, QStringLiteral("Субботник"));
    EXPECT_FALSE(readCalendarFile(calendarPath(district)).entries.isEmpty());  // never written
}

TEST(SchoolCalendarTest, ARefusedChangeLeavesTheFileAndTheEntriesAsTheyWere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("local"));
    writeText(calendarPath(own), QStringLiteral("23.02.2027; нет звонков\r\n"));
    SchoolCalendar calendar(own, dir.filePath(QStringLiteral("server")));
    calendar.load();
    const struct {
        const char *what;
        CalendarEntry entry;
        QString error;
    } cases[] = {
        {"range backwards", noBells("02.03.2027", "01.03.2027"), QStringLiteral("Конец промежутка раньше его начала")},
        {"no scheme named", scheme("01.03.2027", "01.03.2027", QStringLiteral(" ")), QStringLiteral("Выберите схему для этого дня")},
        {"a note the file cannot hold", noBells("01.03.2027", "01.03.2027", QStringLiteral("Праздник 🎉")),
         QStringLiteral("В заметке есть знаки, которых нет в кодировке файла календаря")},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(calendar.add(c.entry, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    // The folder became a file: the write fails and says why.
    QDir(own).removeRecursively();
    writeText(dir.filePath(QStringLiteral("blocker")), QString());
    SchoolCalendar blocked(dir.filePath(QStringLiteral("blocker/local")), QString());
    QString error;
    EXPECT_FALSE(blocked.add(noBells("01.03.2027", "01.03.2027"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(blocked.entries().isEmpty());
}

// A calendar file broken everywhere is said once, and the entry it could read still counts.
TEST(SchoolCalendarTest, AFileBrokenEverywhereIsSaidOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("local"));
    writeText(calendarPath(own), QStringLiteral("23.02.2027; нет звонков\r\n") + QStringLiteral("x\r\n").repeated(100000));
    SchoolCalendar calendar(own, dir.filePath(QStringLiteral("server")));
    QSignalSpy said(&calendar, &SchoolCalendar::userMessage);
    calendar.load();
    EXPECT_EQ(calendar.entries().size(), 1);
    ASSERT_EQ(said.count(), 1);
    EXPECT_TRUE(said[0][0].toString().contains(QStringLiteral("(всего 100000)")));
}

} // namespace
} // namespace kk
