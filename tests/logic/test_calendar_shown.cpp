// How the calendar is shown to a person: its entries in the order of their dates, and a date said
// with its own weekday and, when it rings another's, whose.
#include "schemes/calendar.h"

#include <gtest/gtest.h>

#include <vector>

namespace kk {
namespace {

QDate d(const char *ddmmyyyy)
{
    return QDate::fromString(QString::fromLatin1(ddmmyyyy), QStringLiteral("dd.MM.yyyy"));
}

CalendarEntry entry(const char *first, const char *last, const char *note, bool district = false)
{
    CalendarEntry e;
    e.first = d(first);
    e.last = d(last);
    e.note = QString::fromUtf8(note);
    e.district = district;
    return e;
}

// The notes of the entries in the order shown.
std::vector<std::string> shownNotes(const QList<CalendarEntry> &entries)
{
    std::vector<std::string> notes;
    for (qsizetype i : inDateOrder(entries))
        notes.push_back(entries[i].note.toStdString());
    return notes;
}

TEST(CalendarShownTest, EntriesAreListedByTheirDates)
{
    const struct {
        const char *name;
        QList<CalendarEntry> entries;  // as read: the district's, then the school's in the order added
        std::vector<std::string> shown;
    } cases[] = {
        {"empty", {}, {}},
        {"added late, shown first",
         {entry("23.02.2027", "23.02.2027", "b"), entry("27.02.2027", "27.02.2027", "c"), entry("04.11.2026", "04.11.2026", "a")},
         {"a", "b", "c"}},
        // A string sort of "dd.MM.yyyy" would put 05.01 before 28.12.
        {"across the new year", {entry("05.01.2027", "05.01.2027", "b"), entry("28.12.2026", "28.12.2026", "a")}, {"a", "b"}},
        // A range sorts by its first day, whatever lies inside it.
        {"a range by its first day",
         {entry("30.12.2026", "30.12.2026", "inside"), entry("28.12.2026", "11.01.2027", "range"),
          entry("27.12.2026", "27.12.2026", "before")},
         {"before", "range", "inside"}},
        // Of the same first day, the one that ends first.
        {"the same first day", {entry("28.12.2026", "11.01.2027", "range"), entry("28.12.2026", "28.12.2026", "day")}, {"day", "range"}},
        // The same days: as read, the district's before the school's (the school's one rings).
        {"the same days",
         {entry("14.12.2026", "18.12.2026", "district", true), entry("14.12.2026", "18.12.2026", "school")},
         {"district", "school"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shownNotes(c.entries), c.shown) << c.name;
}

// The rule reads the entries in their own order: showing them by date changes nothing it decides.
TEST(CalendarShownTest, TheOrderShownLeavesTheEntriesAsRead)
{
    const QList<CalendarEntry> entries = {entry("14.12.2026", "14.12.2026", "district", true), entry("14.12.2026", "14.12.2026", "school")};
    const QList<CalendarEntry> before = entries;
    EXPECT_EQ(inDateOrder(entries), (QList<qsizetype>{0, 1}));
    EXPECT_EQ(entries, before);
    EXPECT_EQ(deciding(entries, d("14.12.2026"))->note, QStringLiteral("school"));
}

TEST(CalendarShownTest, ADayIsSaidWithItsOwnWeekday)
{
    const QString main = QStringLiteral("Основное");
    const QString shortDay = QStringLiteral("Сокращенные уроки");
    CalendarEntry holidays = entry("28.12.2026", "11.01.2027", "Каникулы");
    CalendarEntry holiday = entry("23.02.2027", "23.02.2027", "");
    CalendarEntry saturday = entry("19.12.2026", "19.12.2026", "");
    saturday.kind = CalendarKind::AsWeekday;
    saturday.weekday = 1;
    CalendarEntry monday = saturday;
    monday.first = monday.last = d("21.12.2026");
    CalendarEntry shortened = entry("05.03.2027", "05.03.2027", "");
    shortened.kind = CalendarKind::Scheme;
    shortened.scheme = shortDay;
    const QList<CalendarEntry> entries = {holidays, holiday, saturday, monday, shortened};
    const struct {
        const char *date;
        QString said;
    } cases[] = {
        {"16.12.2026", QStringLiteral("среда 16.12.2026: по схеме «Основное»")},
        // A Saturday worked as a Monday must not look like a Monday.
        {"19.12.2026", QStringLiteral("суббота 19.12.2026: как понедельник, по схеме «Основное»")},
        // A Monday "as a Monday" is a plain Monday.
        {"21.12.2026", QStringLiteral("понедельник 21.12.2026: по схеме «Основное»")},
        {"05.03.2027", QStringLiteral("пятница 05.03.2027: по схеме «Сокращенные уроки»")},
        {"30.12.2026", QStringLiteral("среда 30.12.2026: нет звонков (Каникулы)")},
        {"23.02.2027", QStringLiteral("вторник 23.02.2027: нет звонков")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describeDay(planDay(entries, d(c.date), main, {main, shortDay})).toStdString(), c.said.toStdString()) << c.date;
    EXPECT_EQ(describeDay(planDay({}, d("01.03.2027"), QString(), {})).toStdString(),
              std::string("понедельник 01.03.2027: нет звонков (список схем пуст)"));
}

} // namespace
} // namespace kk
