// The scheme editor's arithmetic on a weekday page, the bell table's HTML bytes, and a page that
// goes through a save and the clock reader and comes out as the lessons the bell clock runs.
#include "bells/bell_clock.h"
#include "schemes/bell_table_html.h"
#include "schemes/scheme_editing.h"

#include <gtest/gtest.h>

#include <vector>

// GoogleTest finds this by the argument's type, so it has to stand in the global namespace, where
// QString lives, and not in kk.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kk {
namespace {

// A page from rows written as six words, "_" for the blank item; rows not given are blank.
DayPage page(const std::vector<const char *> &rows)
{
    DayPage p = blankPage();
    for (size_t r = 0; r < rows.size(); ++r) {
        // The split is at every single space, so a doubled space would add an empty word and move
        // the rest of the row one column on. Vector rows and words count from 0, page rows and
        // columns from 1.
        const QStringList words = QString::fromLatin1(rows[r]).split(u' ');
        for (int c = 0; c < words.size(); ++c)
            p(static_cast<int>(r) + 1, c + 1) = words[c] == QLatin1String("_") ? kBlankItem : words[c];
    }
    return p;
}

QString rowText(const DayPage &p, int row)
{
    // The reverse of page(): blanks turn back into "_", so a failed comparison reads like the rows
    // written in the cases.
    QStringList words;
    for (int c = 1; c <= kFieldsPerDay; ++c)
        words << (p(row, c) == kBlankItem ? QStringLiteral("_") : p(row, c));
    return words.join(u' ');
}

void expectPage(const DayPage &actual, const DayPage &expected)
{
    for (int row = 1; row <= kLessonRows; ++row)
        EXPECT_EQ(rowText(actual, row), rowText(expected, row)) << "lesson " << row;
}

// Ten lessons of 45 minutes with breaks of 10, so each starts 55 minutes after the one before:
// 8:30 to 9:15, then 9:25. Hours have no leading zero, minutes do, just as the boxes' items are
// written.
const std::vector<const char *> kFullDay = {
    "8 30 9 15 45 10",   "9 25 10 10 45 10",  "10 20 11 05 45 10", "11 15 12 00 45 10", "12 10 12 55 45 10",
    "13 05 13 50 45 10", "14 00 14 45 45 10", "14 55 15 40 45 10", "15 50 16 35 45 10", "16 45 17 30 45 10",
};

TEST(SchemeEditing, ItemsOfTheBoxes)
{
    // The blank item comes first, so 24 hours make 25 items and hour 0 is at index 1.
    EXPECT_EQ(gridItems(ColStartHour).size(), 25);
    EXPECT_EQ(gridItems(ColEndHour).first(), kBlankItem);
    EXPECT_EQ(gridItems(ColEndHour).at(1), QStringLiteral("0"));
    EXPECT_EQ(gridItems(ColEndHour).last(), QStringLiteral("23"));
    EXPECT_EQ(gridItems(ColStartMinute).join(u','), QStringLiteral(" ,00,05,10,15,20,25,30,35,40,45,50,55"));
    EXPECT_EQ(gridItems(ColLength).join(u','), QStringLiteral(" ,15,20,25,30,35,40,45,50,55"));
    EXPECT_EQ(gridItems(ColBreak).join(u','), QStringLiteral(" ,5,10,15,20,25,30,35,40,45,50,55"));
}

struct RecomputeCase
{
    const char *what;
    std::vector<const char *> before;
    // Rows left out here are blank, so a short list also checks that the rest of the day was
    // cleared.
    std::vector<const char *> after;
};

TEST(SchemeEditing, RecomputationDerivesEveryTimeFromTheFirstStartLengthsAndBreaks)
{
    // Each of these pages is the full day with one box blanked. The times below it stay filled in,
    // so the recomputation has stale values to clear.
    std::vector<const char *> lengthFourBlank = kFullDay;
    lengthFourBlank[3] = "11 15 12 00 _ 10";
    std::vector<const char *> firstStartBlank = kFullDay;
    firstStartBlank[0] = "_ 30 9 15 45 10";
    std::vector<const char *> afterFirstStartBlank = kFullDay;
    afterFirstStartBlank[0] = "_ _ _ _ _ _";
    std::vector<const char *> breakTwoBlank = kFullDay;
    breakTwoBlank[1] = "9 25 10 10 45 _";

    // An end is start plus length, and the next start is that end plus the break: 8:00 with 40 and
    // 5 gives 8:40 and 8:45, then 35 and 20 give 9:20 and 9:40. For 23:30 plus 45 the sum is
    // 24:15; the hour box ends at 23 and stays blank, while the minute box takes 15.
    const std::vector<RecomputeCase> cases = {
        {"start 8:30, lengths 45, breaks 10",
         {"8 30 _ _ 45 10", "_ _ _ _ 45 10", "_ _ _ _ 45 10", "_ _ _ _ 45 10", "_ _ _ _ 45 10", "_ _ _ _ 45 10",
          "_ _ _ _ 45 10", "_ _ _ _ 45 10", "_ _ _ _ 45 10", "_ _ _ _ 45 10"},
         kFullDay},
        {"a blank length keeps that lesson's start only and blanks the rest of the day",
         lengthFourBlank,
         {kFullDay[0], kFullDay[1], kFullDay[2], "11 15 _ _ _ _"}},
        {"without lesson 1's start hour the next lesson with a start is the first", firstStartBlank,
         afterFirstStartBlank},
        {"a blank break ends the day there, lengths below included", breakTwoBlank,
         {kFullDay[0], "9 25 10 10 45 _"}},
        {"a start without minutes has no end, length or break", {"8 _ 9 15 45 10", "_ _ _ _ 45 10"}, {"8 _ _ _ _ _"}},
        {"lessons before the first start are blank", {"_ _ _ _ 45 10", "_ _ _ _ 30 5", "9 00 _ _ 40 _"},
         {"_ _ _ _ _ _", "_ _ _ _ _ _", "9 00 9 40 40 _"}},
        {"different lengths and breaks", {"8 00 _ _ 40 5", "_ _ _ _ 35 20", "_ _ _ _ 55 _"},
         {"8 00 8 40 40 5", "8 45 9 20 35 20", "9 40 10 35 55 _"}},
        {"an end from 24:00 on has no hour item: that box keeps what it showed",
         {"23 30 _ _ 45 _"}, {"23 30 _ 15 45 _"}},
        {"a blank page stays blank", {}, {}},
    };
    for (const RecomputeCase &c : cases) {
        SCOPED_TRACE(c.what);
        DayPage p = page(c.before);
        recomputePage(p);
        expectPage(p, page(c.after));
        // A second pass finds nothing left to change.
        DayPage again = p;
        recomputePage(again);
        expectPage(again, p);
    }
}

TEST(SchemeEditing, APageShowsOnlyItemsItsBoxesHave)
{
    SchemeFields fields;
    fields.fill(kBlankItem);
    const int tuesday = 2;
    // A weekday has six fields in a row of the table, so Tuesday's are fields 7 to 12.
    fields(1, schemeField(tuesday, ColStartHour)) = QStringLiteral("8");
    fields(1, schemeField(tuesday, ColStartMinute)) = QStringLiteral("07");   // not a step of 5
    fields(1, schemeField(tuesday, ColLength)) = QStringLiteral("45");
    fields(10, schemeField(tuesday, ColBreak)) = QString();                   // as every save writes it
    // This is what the boxes showed before. A stored value that is no item of its box leaves the
    // old one standing: "07" keeps 30, and the empty break of lesson 10 keeps 10.
    DayPage before = blankPage();
    before(1, ColStartMinute) = QStringLiteral("30");
    before(10, ColBreak) = QStringLiteral("10");

    const DayPage shown = pageOfDay(fields, tuesday, before);
    EXPECT_EQ(shown(1, ColStartHour), QStringLiteral("8"));
    EXPECT_EQ(shown(1, ColStartMinute), QStringLiteral("30"));
    EXPECT_EQ(shown(1, ColLength), QStringLiteral("45"));
    EXPECT_EQ(shown(10, ColBreak), QStringLiteral("10"));
    EXPECT_EQ(shown(2, ColStartHour), kBlankItem);
}

TEST(SchemeEditing, CopyDayAndStorePageTouchOnlyTheirWeekday)
{
    SchemeFields fields;
    fields.fill(kBlankItem);
    storePage(fields, 1, page(kFullDay));
    copyDay(fields, 1, 3);
    for (int day = 1; day <= 7; ++day) {
        // Every day is read over a new blank page, so nothing can carry over from the day checked
        // before it.
        const DayPage p = pageOfDay(fields, day, blankPage());
        expectPage(p, day == 1 || day == 3 ? page(kFullDay) : blankPage());
    }
}

TEST(SchemeEditing, LessonNumbers)
{
    EXPECT_EQ(lessonNumberText(1, false), QStringLiteral("1"));
    EXPECT_EQ(lessonNumberText(10, false), QStringLiteral("10"));
    // The flag makes the numbering start at 0, so lesson 10 is shown as 9.
    EXPECT_EQ(lessonNumberText(1, true), QStringLiteral("0"));
    EXPECT_EQ(lessonNumberText(10, true), QStringLiteral("9"));
}

const QString kHead = QStringLiteral("<table border=\"1\" style=\"border-collapse: collapse;\"><tr><td>№</td>"
                                     "<td>Начало</td><td>Окончание</td><td>Длительность</td><td>Перемена</td></tr>");

QString blankRow(int n)
{
    return QStringLiteral("<tr><td>%1</td><td> </td><td> </td><td> </td><td> </td></tr>").arg(n);
}

TEST(BellTableHtml, TheBytesOfTheTable)
{
    // The table has ten lesson rows even when the page is blank, and a blank cell holds one space
    // instead of being empty.
    QString empty = kHead;
    for (int n = 1; n <= 10; ++n)
        empty += blankRow(n);
    empty += QStringLiteral("</table>");
    EXPECT_EQ(bellTableHtml(blankPage()), empty);
    // "№" is three bytes and each Cyrillic letter two in the UTF-8 the clipboard carries.
    EXPECT_EQ(kHead.toUtf8().size(), kHead.size() + 2 + 6 + 9 + 12 + 8);

    // Lesson 2 has a start hour without minutes, so its cell is the hour, the colon and the blank
    // item. Its end has neither part and becomes a single space without a colon.
    DayPage p = page({"8 30 9 15 45 10", "8 _ _ _ _ _"});
    // An empty text must come out like the blank item, so row 10 is still expected to equal
    // blankRow(10).
    p(10, ColBreak) = QString();  // the break of lesson 10 as a save leaves it
    QString expected = kHead
        + QStringLiteral("<tr><td>1</td><td>8:30</td><td>9:15</td><td>45</td><td>10</td></tr>"
                         "<tr><td>2</td><td>8: </td><td> </td><td> </td><td> </td></tr>");
    for (int n = 3; n <= 10; ++n)
        expected += blankRow(n);
    expected += QStringLiteral("</table>");
    EXPECT_EQ(bellTableHtml(p), expected);
    EXPECT_FALSE(bellTableHtml(p).contains(u'\n'));
}

// What the editor computes is what the bell clock rings: a page derived, stored, saved, read back
// by the clock reader and ticked.
TEST(SchemeEditing, ADerivedSavedPageRingsAsShown)
{
    // Lesson 1 runs 8:30 to 9:15, lesson 2 9:25 to 10:10 and lesson 3 10:25 to 11:05. The blank
    // break of lesson 3 ends the day, so the length given for lesson 4 must not make the clock
    // ring a fourth lesson.
    DayPage monday = page({"8 30 _ _ 45 10", "_ _ _ _ 45 15", "_ _ _ _ 40 _", "_ _ _ _ 45 10"});
    recomputePage(monday);
    SchemeFields fields;
    fields.fill(kBlankItem);
    storePage(fields, 1, monday);
    // The order is that of a real save: the page goes into the table first, then the table is
    // normalised, then written as text. Here the text goes straight to the clock reader without a
    // file.
    normaliseForSave(fields);
    const ClockTable table = readClockTable(formatSchemeFields(fields));

    // The countdown in the middle of a text is the clock's own business; the lessons and times
    // around it are the page's.
    struct Moment
    {
        // Seconds since midnight.
        int secs;
        const char *begins;
        const char *ends;
    };
    // Both ends of a lesson are checked to the second: at 8:30:00 lesson 1 is already running, at
    // 10:09:59 lesson 2 still is, and at 10:10:00 the break has begun.
    const std::vector<Moment> moments = {
        {8 * 3600 + 29 * 60, "Уроки начнутся через", " в 8:30"},
        {8 * 3600 + 30 * 60, "Идет 1 урок до 9:15", ""},
        {9 * 3600 + 15 * 60, "Перемена. 2 урок через", " в 9:25"},
        {10 * 3600 + 9 * 60 + 59, "Идет 2 урок до 10:10", ""},
        {10 * 3600 + 10 * 60, "Перемена. 3 урок через", " в 10:25"},
        {11 * 3600, "Идет 3 урок до 11:05", ""},
        {11 * 3600 + 5 * 60, "Уроки закончились.", ""},
    };
    for (const Moment &m : moments) {
        TickInput in;
        // The input holds only a pointer, so the table has to outlive the call.
        in.table = &table;
        in.weekday = 1;
        in.nowSecs = m.secs;
        in.adoptSilently = true;
        in.schemeName = QStringLiteral("Схема");
        in.afterLessonsText = QStringLiteral("Уроки закончились.");
        in.beforeLessonsText = QStringLiteral("Уроки еще не начались. Ожидайте.");
        const TickOutcome out = computeTick(in);
        EXPECT_FALSE(out.faulty);
        EXPECT_TRUE(out.text.startsWith(QStringLiteral("Схема\r\n") + QString::fromUtf8(m.begins)))
            << m.secs << ": " << out.text.toStdString();
        // Where no ending is given the empty text matches whatever the clock says, so those
        // moments check the beginning alone.
        EXPECT_TRUE(out.text.endsWith(QString::fromUtf8(m.ends))) << m.secs << ": " << out.text.toStdString();
    }
    // Tuesday has no lessons at all: the saved page is entirely blank.
    EXPECT_EQ(table(1, 4), QString());
}

} // namespace
} // namespace kk
