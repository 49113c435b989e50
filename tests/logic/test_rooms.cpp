// Free rooms: the room list file, room texts joined by "/" or a backslash, and the rooms
// column's width.

#include "core/plural.h"
#include "timetable/free_rooms.h"
#include "timetable/menu_page.h"

#include <gtest/gtest.h>

using namespace kk;

namespace {
// A day with one class per room text given, `lessons` rows of the same rooms.
Timetable dayOfRooms(const std::vector<std::vector<QString>> &roomsPerLesson)
{
    Timetable day;
    day.lessonCount = int(roomsPerLesson.size());
    // The class count comes from the first lesson alone, so all inner lists must have the same
    // length. An empty outer list gives zero classes and never reaches front().
    day.classCount = roomsPerLesson.empty() ? 0 : int(roomsPerLesson.front().size());
    for (int j = 0; j < day.classCount; ++j)
        day.classNames.append(QString::number(j + 5) + "А");
    for (const auto &rooms : roomsPerLesson) {
        std::vector<TimetableCell> row;
        for (const QString &room : rooms)
            row.push_back(TimetableCell{"Урок", room, "Т", ",Т,"});
        day.lessons.push_back(row);
    }
    return day;
}
} // namespace

TEST(ReadRoomList, NamesEndInSlash)
{
    struct Case {
        QString text;
        QStringList names;
    };
    // A name counts once a "/" closes it. A lone "/" closes an empty name and so gives one empty
    // entry, while the line break after the last slash gives none.
    const Case cases[] = {
        {"101/102/103/", {"101", "102", "103"}},
        {"101/102/103", {"101", "102"}},  // the last name without "/" is lost
        {"101", {}},
        {"", {}},
        {"/", {""}},
        {"Спортзал/Актовый зал/\r\n", {"Спортзал", "Актовый зал"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readRoomList(c.text), c.names) << c.text.toStdString();
}

TEST(FreeRooms, PerLesson)
{
    struct Case {
        const char *name;
        std::vector<std::vector<QString>> day;
        QStringList rooms;
        QStringList free;
    };
    const Case cases[] = {
        {"used rooms are taken out", {{"101", "103"}}, {"101", "102", "103"}, {"102"}},
        {"slash joins rooms", {{"201/305"}}, {"201", "305", "310"}, {"310"}},
        {"backslash joins two rooms", {{"201\\305"}}, {"201", "305", "310"}, {"310"}},
        {"only the first backslash joins", {{"201\\305\\310"}}, {"201", "305", "310"}, {"305, 310"}},
        {"no partial matches", {{"112"}}, {"12", "112", "1"}, {"12, 1"}},
        {"everything used", {{"1", "2"}}, {"1", "2"}, {""}},
        {"lessons apart", {{"1", "2"}, {"2", "3"}, {"4", "4"}}, {"1", "2", "3", "4"}, {"3, 4", "1, 4", "1, 2, 3"}},
        {"file order kept", {{"5"}}, {"30", "10", "20"}, {"30, 10, 20"}},
        {"no rooms", {{"1"}}, {}, {""}},
        {"an empty name is free unless a room text has an empty piece", {{"101"}}, {"", "102"}, {", 102"}},
        {"an empty piece takes the empty name", {{"101//102"}}, {"", "102", "103"}, {"103"}},
        {"an empty room text takes the empty name", {{""}}, {"", "1"}, {"1"}},
        {"a backslash at either end", {{"\\7", "8\\"}}, {"", "7", "8", "9"}, {"9"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(freeRoomsPerLesson(dayOfRooms(c.day), c.rooms), c.free) << c.name;
    // No lessons give an empty list, which differs from a list holding one empty text.
    EXPECT_EQ(freeRoomsPerLesson(Timetable{}, {"1"}), QStringList{});
    const Timetable seven = dayOfRooms(std::vector<std::vector<QString>>(7, {"1"}));
    EXPECT_EQ(freeRoomsPerLesson(seven, {"1", "2"}), QStringList(7, "2"));
}

TEST(FreeRooms, BusyOutsideTheDayIsNever)
{
    const Timetable day = dayOfRooms({{"1"}});
    // Lessons count from 1, so in a day of one lesson both 0 and 2 lie outside and count as not
    // busy.
    EXPECT_TRUE(roomBusy(day, "1", 1));
    EXPECT_FALSE(roomBusy(day, "1", 0));
    EXPECT_FALSE(roomBusy(day, "1", 2));
}

TEST(FreeRooms, ColumnWidth)
{
    // The widths fit 5 per character of the longest text plus 10, with 70 as the least: 30
    // characters give 160, 13 give 75, and an empty list still gives 70.
    EXPECT_EQ(freeRoomsColumnWidth({QString(30, 'x'), "1"}), 160);
    EXPECT_EQ(freeRoomsColumnWidth({QString(12, 'x')}), 70);
    EXPECT_EQ(freeRoomsColumnWidth({QString(13, 'x')}), 75);
    EXPECT_EQ(freeRoomsColumnWidth({}), 70);
}

TEST(MenuPage, MissingMenuPhrase)
{
    // The phrase is found anywhere in the page, but only with its capital letter. An empty page
    // does not count as one with a missing menu.
    EXPECT_TRUE(menuMissing("<html><p>На всех экранах смартфонов</p></html>"));
    EXPECT_TRUE(menuMissing("Обед. На всех экранах смартфонов. Ужин"));
    EXPECT_FALSE(menuMissing("<html>Борщ</html>"));
    EXPECT_FALSE(menuMissing(""));
    EXPECT_FALSE(menuMissing("на всех экранах смартфонов"));
}

// A count said to a teacher takes the noun's form Russian gives that number («%1 названий» once
// read «21 названий»).
TEST(CountOf, TheNounAgreesWithItsNumber)
{
    // The last digit picks the form, except that 11 to 14 take the same form as 5: 21 goes with 1,
    // but 111 and 112 go with 11 and 12.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 названий"},    {1, "1 название"},    {2, "2 названия"},    {4, "4 названия"},
        {5, "5 названий"},    {11, "11 названий"},  {12, "12 названий"},  {14, "14 названий"},
        {21, "21 название"},  {22, "22 названия"},  {25, "25 названий"},  {101, "101 название"},
        {111, "111 названий"}, {112, "112 названий"}, {1002, "1002 названия"},
    };
    for (const auto &[n, expected] : cases) {
        EXPECT_EQ(kk::countOf(n, QStringLiteral("название"), QStringLiteral("названия"), QStringLiteral("названий")),
                  QString::fromUtf8(expected));
    }
}
