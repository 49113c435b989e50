// The timetable file reader: the published example, free periods, one or two teachers, missing
// separators, counts that disagree with the text, and counts no grid could hold.

#include "timetable/grid_geometry.h"
#include "timetable/timetable.h"
#include "timetable/timetable_copy.h"

#include <gtest/gtest.h>

using namespace kk;

namespace {
using Outcome = TimetableReading::Outcome;

// Texts separated by "||": the magic, a field that is skipped, the lesson count, the class count,
// the class names, then the rows. Each name and each cell field ends with "$", and each row ends
// with "|". A cell is three fields: subject, room, teachers. The second row's " $ $ $" is
// therefore one free period.
const QString kExample = QStringLiteral(
    "rasp||x||2||2||5А$5Б$||Математика$12$Иванова И.И.$Русский язык$14$Петрова А.А., Сидорова В.В.$|"
    "Физкультура$Спортзал$Орлов П.П.$ $ $ $|");

// The first three texts stand in the order of the file; the key is not in the file but is derived
// by the reader from the teachers field.
TimetableCell cell(const QString &subject, const QString &room, const QString &teachers, const QString &key)
{
    return TimetableCell{subject, room, teachers, key};
}
} // namespace

TEST(ReadTimetable, TheExampleDay)
{
    const TimetableReading r = readTimetable(kExample);
    // A reading that fails has an empty grid, so the test must stop here before it asks for cells.
    ASSERT_EQ(r.outcome, Outcome::Read);
    const Timetable &day = r.timetable;
    EXPECT_EQ(day.lessonCount, 2);
    EXPECT_EQ(day.classCount, 2);
    EXPECT_EQ(day.classNames, QStringList({"5А", "5Б"}));
    // cell() takes the lesson, then the class, both counted from 1. The key is the teachers field
    // with a comma on either side and no space after the inner comma.
    EXPECT_EQ(day.cell(1, 1), cell("Математика", "12", "Иванова И.И.", ",Иванова И.И.,"));
    EXPECT_EQ(day.cell(1, 2), cell("Русский язык", "14", "Петрова А.А., Сидорова В.В.",
                                   ",Петрова А.А.,Сидорова В.В.,"));
    EXPECT_EQ(day.cell(2, 1), cell("Физкультура", "Спортзал", "Орлов П.П.", ",Орлов П.П.,"));
    // A free period keeps its subject and room as written, here single spaces, but its teachers
    // and key are both emptied.
    EXPECT_EQ(day.cell(2, 2), cell(" ", " ", "", ""));
    EXPECT_TRUE(day.cell(2, 2).isFree());
    // The list is sorted and not in file order: Петрова stands before Орлов in the file and after
    // him here.
    EXPECT_EQ(day.teachers, QStringList({"Иванова И.И.", "Орлов П.П.", "Петрова А.А.", "Сидорова В.В."}));
}

TEST(ReadTimetable, Outcomes)
{
    struct Case {
        const char *name;
        QString text;
        Outcome outcome;
        int lessons, classes;
    };
    // Without the exact magic at the start there is no timetable; with it, a bad count means
    // damage. 2000000000 still fits an int, so only the limits refuse it, while the twenty nines
    // do not fit at all. Zero counts are a valid empty day. Single bars and line breaks inside
    // field 1 do not end it, as only "||" does.
    const Case cases[] = {
        {"empty body", "", Outcome::NoTimetable, 0, 0},
        {"single line feed", "\n", Outcome::NoTimetable, 0, 0},
        {"html page", "<html>404</html>", Outcome::NoTimetable, 0, 0},
        {"magic in other case", "RASP||x||1||1||", Outcome::NoTimetable, 0, 0},
        {"magic alone", "rasp||", Outcome::Damaged, 0, 0},
        {"empty day", "rasp||x||0||0||||", Outcome::Read, 0, 0},
        {"lesson count not a number", "rasp||x||два||1||5А$||", Outcome::Damaged, 0, 0},
        {"class count missing separator", "rasp||x||1||1", Outcome::Damaged, 0, 0},
        {"negative count", "rasp||x||-1||1||5А$||", Outcome::Damaged, 0, 0},
        {"huge lesson count", "rasp||x||2000000000||1||5А$||", Outcome::Damaged, 0, 0},
        {"huge class count", "rasp||x||1||2000000000||5А$||", Outcome::Damaged, 0, 0},
        {"count over int", "rasp||x||1||99999999999999999999||", Outcome::Damaged, 0, 0},
        {"largest allowed", QStringLiteral("rasp||x||%1||%2||||").arg(kMaxTimetableLessons).arg(kMaxTimetableClasses),
         Outcome::Read, kMaxTimetableLessons, kMaxTimetableClasses},
        {"one over the lessons", QStringLiteral("rasp||x||%1||1||||").arg(kMaxTimetableLessons + 1), Outcome::Damaged,
         0, 0},
        {"one over the classes", QStringLiteral("rasp||x||1||%1||||").arg(kMaxTimetableClasses + 1), Outcome::Damaged,
         0, 0},
        {"field 1 with line breaks and bars", "rasp||a|b\r\nc||1||1||5А$||М$1$И$|", Outcome::Read, 1, 1},
    };
    for (const Case &c : cases) {
        const TimetableReading r = readTimetable(c.text);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        // An error text is there exactly when the file is damaged; a missing timetable carries
        // none.
        EXPECT_EQ(r.error.isEmpty(), c.outcome != Outcome::Damaged) << c.name;
        // A refused file leaves both counts at 0, even when one was good: "1||2000000000" must not
        // leave one lesson behind.
        EXPECT_EQ(r.timetable.lessonCount, c.lessons) << c.name;
        EXPECT_EQ(r.timetable.classCount, c.classes) << c.name;
        // The grid has the size the counts give, not the size of the text: the largest allowed
        // case has no names or rows written and still gets every row and column.
        EXPECT_EQ(int(r.timetable.lessons.size()), c.lessons) << c.name;
        EXPECT_EQ(int(r.timetable.classNames.size()), c.classes) << c.name;
        for (const auto &row : r.timetable.lessons)
            EXPECT_EQ(int(row.size()), c.classes) << c.name;
    }
}

TEST(ReadTimetable, TeachersField)
{
    struct Case {
        const char *name;
        QString field;
        QString key;
        QStringList teachers;
    };
    // Only the first comma splits the field, so a key holds at most two names. An empty name still
    // leaves its place in the key, as in ",,Сидорова,", but is not put in the list of teachers.
    const Case cases[] = {
        {"one teacher", "Орлов П.П.", ",Орлов П.П.,", {"Орлов П.П."}},
        {"comma and space", "Петрова А.А., Сидорова В.В.", ",Петрова А.А.,Сидорова В.В.,",
         {"Петрова А.А.", "Сидорова В.В."}},
        // The character after the comma is always dropped, even a letter.
        {"bare comma", "Петрова А.А.,Сидорова В.В.", ",Петрова А.А.,идорова В.В.,", {"Петрова А.А.", "идорова В.В."}},
        {"comma at the end", "Петрова А.А.,", ",Петрова А.А.,,", {"Петрова А.А."}},
        {"comma and one character", "Петрова А.А., ", ",Петрова А.А.,,", {"Петрова А.А."}},
        {"only a second teacher", ", Сидорова", ",,Сидорова,", {"Сидорова"}},
        {"second comma stays in the second name", "А, Б, В", ",А,Б, В,", {"not checked"}},
        {"empty field", "", ",,", {}},
    };
    for (const Case &c : cases) {
        // The field under test is the third of the only cell, so all that the list of teachers
        // holds comes from it.
        const TimetableReading r = readTimetable("rasp||x||1||1||5А$||Химия$21$" + c.field + "$|");
        ASSERT_EQ(r.outcome, Outcome::Read) << c.name;
        const TimetableCell &got = r.timetable.cell(1, 1);
        EXPECT_EQ(got.teachers, c.field) << c.name;
        EXPECT_EQ(got.teacherKey, c.key) << c.name;
        // "not checked" is a marker and not a name: that case fixes the key alone and leaves the
        // list open.
        if (c.teachers != QStringList{"not checked"}) {
            EXPECT_EQ(r.timetable.teachers, c.teachers) << c.name;
        }
    }
}

TEST(ReadTimetable, FreePeriods)
{
    // Empty or a single space is free; two spaces are a subject.
    const TimetableReading r = readTimetable("rasp||x||1||4||a$b$c$d$||$101$Орлов$ $102$Орлов$  $103$Петров$Химия$ $ $|");
    ASSERT_EQ(r.outcome, Outcome::Read);
    const Timetable &day = r.timetable;
    // The room and the subject stay, but Орлов is dropped from the cell, its key and the list
    // below.
    EXPECT_EQ(day.cell(1, 1), cell("", "101", "", ""));
    EXPECT_EQ(day.cell(1, 2), cell(" ", "102", "", ""));
    EXPECT_EQ(day.cell(1, 3), cell("  ", "103", "Петров", ",Петров,"));
    // In a real lesson a single space counts as a teacher's name: it gets a key and a place in the
    // list.
    EXPECT_EQ(day.cell(1, 4), cell("Химия", " ", " ", ", ,"));
    EXPECT_EQ(day.teachers, QStringList({" ", "Петров"}));
}

TEST(ReadTimetable, CountsThatDisagreeWithTheText)
{
    // More lessons and classes than written: the missing cells and names are empty.
    {
        // Row 1 has two of its three cells, row 2 has one, and row 3 is not there at all.
        const TimetableReading r = readTimetable("rasp||x||3||3||5А$5Б$||М$1$И$Ф$2$П$|Х$3$С$|");
        ASSERT_EQ(r.outcome, Outcome::Read);
        const Timetable &day = r.timetable;
        EXPECT_EQ(day.classNames, QStringList({"5А", "5Б", ""}));
        EXPECT_EQ(day.cell(1, 2), cell("Ф", "2", "П", ",П,"));
        // A missing cell has an empty key, unlike a written lesson with an empty teachers field,
        // whose key is ",,".
        EXPECT_EQ(day.cell(1, 3), TimetableCell{});
        EXPECT_EQ(day.cell(2, 1), cell("Х", "3", "С", ",С,"));
        EXPECT_EQ(day.cell(2, 2), TimetableCell{});
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(day.cell(3, j), TimetableCell{});
    }
    // Fewer: the rest of the text is not read.
    {
        // The counts keep one name and one cell. П and С stand beyond them and so must not reach
        // the list of teachers either.
        const TimetableReading r = readTimetable("rasp||x||1||1||5А$5Б$||М$1$И$Ф$2$П$|Х$3$С$|tail $|");
        ASSERT_EQ(r.outcome, Outcome::Read);
        EXPECT_EQ(r.timetable.classNames, QStringList({"5А"}));
        EXPECT_EQ(r.timetable.cell(1, 1), cell("М", "1", "И", ",И,"));
        EXPECT_EQ(r.timetable.teachers, QStringList({"И"}));
    }
}

TEST(ReadTimetable, MissingSeparators)
{
    struct Case {
        const char *name;
        QString text;
        QStringList names;
        std::vector<TimetableCell> lastRow;
    };
    // These files are read, not refused, and the loss stays local. In the last case the cell takes
    // 5А, М and 1 as its three fields, and И is left over.
    const Case cases[] = {
        // A last class name without "$" is empty.
        {"last name without $", "rasp||x||1||2||5А$5Б||М$1$И$Ф$2$П$|", {"5А", ""},
         {cell("М", "1", "И", ",И,"), cell("Ф", "2", "П", ",П,")}},
        // A last row without "|" is read as empty.
        {"last row without |", "rasp||x||1||1||5А$||М$1$И$", {"5А"}, {TimetableCell{}}},
        // A teachers field without "$": empty teachers, still a lesson.
        {"teachers without $", "rasp||x||1||1||5А$||М$1$И|", {"5А"}, {cell("М", "1", "", ",,")}},
        // No "||" after the names: the names block is empty and the rows are read from the names.
        {"names without ||", "rasp||x||1||1||5А$М$1$И$|", {""}, {cell("5А", "М", "1", ",1,")}},
    };
    for (const Case &c : cases) {
        const TimetableReading r = readTimetable(c.text);
        ASSERT_EQ(r.outcome, Outcome::Read) << c.name;
        EXPECT_EQ(r.timetable.classNames, c.names) << c.name;
        EXPECT_EQ(r.timetable.lessons.back(), c.lastRow) << c.name;
    }
}

TEST(ReadTimetable, TeacherList)
{
    // Each name once, sorted by code units (Latin before Cyrillic, capitals before small
    // letters), names differing in case kept apart, a free period's field never read.
    const TimetableReading r = readTimetable(
        "rasp||x||2||2||a$b$||М$1$орлов, Ёжиков$Ф$2$Орлов, Smith$|Х$3$Орлов$ $ $Иванов$|");
    ASSERT_EQ(r.outcome, Outcome::Read);
    // Орлов is written twice and listed once. Ё (U+0401) sorts before О (U+041E), and small о
    // (U+043E) comes last. Иванов belongs to a free period and is absent.
    EXPECT_EQ(r.timetable.teachers, QStringList({"Smith", "Ёжиков", "Орлов", "орлов"}));
}

TEST(TaughtBy, WholeNamesOnly)
{
    const TimetableReading r =
        readTimetable("rasp||x||1||3||a$b$c$||М$1$Орлова$Ф$2$Петров, Орлов$Х$3$Иванов$|");
    ASSERT_EQ(r.outcome, Outcome::Read);
    const Timetable &day = r.timetable;
    // The commas around a name decide this: ",Орлова," does not contain ",Орлов,".
    EXPECT_FALSE(taughtBy(day.cell(1, 1), "Орлов"));  // a part of another name
    EXPECT_TRUE(taughtBy(day.cell(1, 1), "Орлова"));
    // The key is ",Петров,Орлов,", where the middle comma closes one name and opens the next.
    EXPECT_TRUE(taughtBy(day.cell(1, 2), "Орлов"));   // second teacher
    EXPECT_TRUE(taughtBy(day.cell(1, 2), "Петров"));
    EXPECT_FALSE(taughtBy(day.cell(1, 3), "Орлов"));
}

TEST(TimetableHtml, Tables)
{
    struct Case {
        const char *name;
        QString file;
        QString html;
    };
    const QString open = "<table border=\"1\" style=\"border-collapse: collapse;\">";
    // The corner cell is there even on an empty day. A cell shows subject and room with a line
    // break between them, and the teachers are not shown. A free period keeps its cell, so the
    // columns stay in line.
    const Case cases[] = {
        {"empty day", "rasp||x||0||0||||", open + "<tr><td><b>№</b><br></td></tr></table>"},
        {"one class one lesson", "rasp||x||1||1||5А$||Математика$12$Иванова$|",
         open + "<tr><td><b>№</b><br></td><td><b>5А</b><br></td></tr>"
                "<tr><td><b>1</b><br></td><td>Математика<br>12</td></tr></table>"},
        {"free period of spaces", "rasp||x||1||1||5А$|| $ $ $|",
         open + "<tr><td><b>№</b><br></td><td><b>5А</b><br></td></tr><tr><td><b>1</b><br></td><td> <br> </td></tr></table>"},
        {"markup in the texts is shown as text", "rasp||x||1||1||<i>5&</i>$||A<b>$\"1\"$И$|",
         open + "<tr><td><b>№</b><br></td><td><b>&lt;i&gt;5&amp;&lt;/i&gt;</b><br></td></tr>"
                "<tr><td><b>1</b><br></td><td>A&lt;b&gt;<br>&quot;1&quot;</td></tr></table>"},
        {"two by two", "rasp||x||2||2||a$b$||1$2$x$3$4$x$|5$6$x$7$8$x$|",
         open + "<tr><td><b>№</b><br></td><td><b>a</b><br></td><td><b>b</b><br></td></tr>"
                "<tr><td><b>1</b><br></td><td>1<br>2</td><td>3<br>4</td></tr>"
                "<tr><td><b>2</b><br></td><td>5<br>6</td><td>7<br>8</td></tr></table>"},
    };
    for (const Case &c : cases) {
        const TimetableReading r = readTimetable(c.file);
        ASSERT_EQ(r.outcome, Outcome::Read) << c.name;
        // The whole text is compared, so a change of any tag, attribute or space in the output
        // must be made here too.
        EXPECT_EQ(timetableHtml(r.timetable), c.html) << c.name;
    }
}

TEST(GridGeometry, CellsOverlapByOnePixel)
{
    struct Case {
        int width, row, column;
        QRect rect;
    };
    // Each cell starts on the last pixel of the one before, so neighbours share a border line.
    // Column 0 is 25 wide, so column 1 starts at 5 + 25 - 1 = 29, and column 3 at width 55 starts
    // at 29 + 2 * 54 = 137. The heading row is 18 high and the others 36, so row 3 starts at 22 +
    // 2 * 35 = 92.
    const Case cases[] = {
        {55, 0, 0, QRect(5, 5, 25, 18)},   {55, 0, 1, QRect(29, 5, 55, 18)},  {55, 0, 2, QRect(83, 5, 55, 18)},
        {55, 1, 0, QRect(5, 22, 25, 36)},  {55, 2, 0, QRect(5, 57, 25, 36)},  {55, 1, 1, QRect(29, 22, 55, 36)},
        {55, 2, 3, QRect(137, 57, 55, 36)}, {60, 0, 2, QRect(88, 5, 60, 18)}, {100, 3, 2, QRect(128, 92, 100, 36)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GridGeometry{c.width}.cell(c.row, c.column), c.rect) << c.width << " " << c.row << " " << c.column;
    // The window's width counts full column widths, without the shared pixel: 17 * 55 + 45 = 980.
    EXPECT_EQ(GridGeometry{55}.windowWidth(17), 980);
    EXPECT_EQ(GridGeometry{60}.windowWidth(17), 1065);
    EXPECT_EQ(GridGeometry{55}.windowWidth(0), 45);
    EXPECT_EQ(GridGeometry::windowHeight(0), 33 + 85);
    EXPECT_EQ(GridGeometry::windowHeight(6), 33 + 6 * 36 + 85);
}
