// Bell scheme files: the two readers, the save normalisation, the exact bytes of the writers
// and the file operations.
#include "schemes/scheme_file.h"
#include "core/system_error.h"
#include "core/text_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

// The quotes let a failed comparison tell an empty field from a blank one, a difference many cases
// here depend on.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kk {
namespace {

QString rep(const QString &piece, int times)
{
    return piece.repeated(times);
}

// A full line has 42 fields, six for each of seven weekdays. Each field is closed by its own
// colon, the last one too. The line end is left out, so the cases can choose it.
const QString kBlankLine = rep(QStringLiteral(" :"), 42);
const QString kMondayLine = QStringLiteral("8:30:9:15:45:10:") + rep(QStringLiteral(" :"), 36);

template <int R, int C>
void expectTablesEqual(const Table<R, C> &actual, const Table<R, C> &expected)
{
    // Rows and columns count from 1. Every cell is compared on its own, so a failure names each
    // wrong cell and not just the first.
    for (int row = 1; row <= R; ++row) {
        for (int col = 1; col <= C; ++col)
            EXPECT_EQ(actual(row, col), expected(row, col)) << "row " << row << ", column " << col;
    }
}

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case> &p)
{
    // The name becomes part of the test's name, so within one list it must be unique and hold only
    // letters, digits or underscores.
    return p.param.name;
}

QByteArray readRaw(const QString &path)
{
    QFile file(path);
    // An ASSERT cannot be used in a function that returns a value. After a failed open the result
    // is empty and the caller's comparison fails as well. The file is opened without text mode, so
    // line ends arrive unchanged.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// ---------------------------------------------------------------------------------------------
// Clock reader: rows and groups the text does not reach are empty, never the entries of a scheme
// read before.

struct ClockCell
{
    int row;
    // Entries run from 1 to 21, three for each weekday: start, end and break.
    int entry;
    QString value;
};

struct ClockCase
{
    const char *name;
    QString text;
    std::vector<ClockCell> changed;  // every other entry must be empty
};

std::vector<ClockCell> emptyEntries(int row, int from, int to)
{
    // The expected table starts out empty, so these cells add no change to it; they state which
    // entries a case is about.
    std::vector<ClockCell> cells;
    for (int entry = from; entry <= to; ++entry)
        cells.push_back({row, entry, QString()});
    return cells;
}

std::vector<ClockCell> operator+(std::vector<ClockCell> a, const std::vector<ClockCell> &b)
{
    // The first list is taken by value and extended, so the caller's own list stays as it was.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<ClockCase> clockCases()
{
    // Six fields give three entries: the start 8:00, the end 8:45 and the break 5. The length 45
    // is read past and not kept.
    const QString group = QStringLiteral("8:00:8:45:45:5:");
    std::vector<ClockCell> sevenGroups;
    // The groups begin at entries 1, 4, 7 and so on up to 19, one for each weekday.
    for (int entry = 1; entry <= 21; entry += 3)
        sevenGroups.insert(sevenGroups.end(), {{1, entry, "8:00"}, {1, entry + 1, "8:45"}, {1, entry + 2, "5"}});
    std::vector<ClockCell> allEmpty;
    for (int row = 1; row <= 10; ++row)
        allEmpty = allEmpty + emptyEntries(row, 1, 21);

    // A field counts only when a colon closes it: "8:30" yields the hour 8 and no minute, hence
    // "8:". A blank or empty hour drops its minute, while an hour without a minute keeps its
    // colon. A break of one space reads as empty, but two spaces or "010" stay as written. A line
    // without a closed field still uses up its row, so the next line fills row 2.
    return {
        {"ShortFileFillsOnlyItsRows", kMondayLine + "\r\n",
         std::vector<ClockCell>{{1, 1, "8:30"}, {1, 2, "9:15"}, {1, 3, "10"}} + emptyEntries(1, 4, 21)},
        {"BlankAndEmptyBreakReadAlike", QStringLiteral("8:30:9:15:45: :\r\n9:25:10:10:45::\r\n"),
         {{1, 1, "8:30"}, {1, 2, "9:15"}, {1, 3, ""}, {2, 1, "9:25"}, {2, 2, "10:10"}, {2, 3, ""}}},
        {"BreakKeptAsWritten", QStringLiteral("8:30:9:15:45:  :\r\n8:30:9:15:45:010:\r\n"),
         {{1, 1, "8:30"}, {1, 2, "9:15"}, {1, 3, "  "}, {2, 1, "8:30"}, {2, 2, "9:15"}, {2, 3, "010"}}},
        {"HourWithoutMinuteEndsInColon", QStringLiteral("8: :9::45:5:"),
         {{1, 1, "8:"}, {1, 2, "9:"}, {1, 3, "5"}}},
        {"BlankHourDropsItsMinute", QStringLiteral(" :30::15:45:5:"),
         {{1, 1, ""}, {1, 2, ""}, {1, 3, "5"}}},
        {"LineEndingInsideAGroup", QStringLiteral("8:30:9:"),
         {{1, 1, "8:30"}, {1, 2, "9:"}, {1, 3, ""}}},
        {"UnclosedLastFieldIsIgnored", QStringLiteral("8:30:9"),
         {{1, 1, "8:30"}, {1, 2, ""}, {1, 3, ""}}},
        {"UnclosedMinuteIsIgnored", QStringLiteral("8:30"),
         {{1, 1, "8:"}, {1, 2, ""}, {1, 3, ""}}},
        {"UnclosedTextAloneLeavesTheRowEmpty", QStringLiteral("830\r\n8:30:9:15:45:10:\r\n"),
         {{2, 1, "8:30"}, {2, 2, "9:15"}, {2, 3, "10"}}},
        {"SecondWeekdayFillsEntries4To6", rep(" :", 6) + "8:00:8:45:45:5:",
         {{1, 1, ""}, {1, 2, ""}, {1, 3, ""}, {1, 4, "8:00"}, {1, 5, "8:45"}, {1, 6, "5"}}},
        {"SevenGroupsAtMost", rep(group, 7) + "9:00:9:45:45:5:1:2:", sevenGroups},
        {"BareLineFeeds", QStringLiteral("8:30:9:15:45:10:\n9:25:10:10:45::\n"),
         {{1, 1, "8:30"}, {1, 2, "9:15"}, {1, 3, "10"}, {2, 1, "9:25"}, {2, 2, "10:10"}, {2, 3, ""}}},
        {"EmptyLineLeavesItsRowEmpty", QStringLiteral("\r\n9:25:10:10:45::\r\n"),
         {{2, 1, "9:25"}, {2, 2, "10:10"}, {2, 3, ""}}},
        {"LinesAfterTheTenthIgnored", rep(kBlankLine + "\r\n", 10) + kMondayLine + "\r\n", allEmpty},
        {"EmptyTextGivesAnEmptyTable", QString(), {}},
    };
}

class ClockReader : public ::testing::TestWithParam<ClockCase>
{
};

TEST_P(ClockReader, StoresWhatTheTextHolds)
{
    const ClockCase &c = GetParam();
    // A new table is empty throughout, so an entry that the case does not list must come out
    // empty.
    ClockTable expected;
    for (const ClockCell &cell : c.changed)
        expected(cell.row, cell.entry) = cell.value;

    expectTablesEqual(readClockTable(c.text), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockReader, ::testing::ValuesIn(clockCases()), caseName<ClockCase>);

// ---------------------------------------------------------------------------------------------
// Editor reader: a fresh table each time; fields not listed must read as "".

struct FieldCell
{
    int row;
    // Fields run from 1 to 42, six for each weekday, with the break as every sixth.
    int field;
    QString value;
};

struct FieldCase
{
    const char *name;
    QString text;
    std::vector<FieldCell> set;
};

std::vector<FieldCase> fieldCases()
{
    // The break of lesson 10 is an empty text, while all other fields hold one space. The reader
    // must keep the two apart.
    std::vector<FieldCell> savedBlank;  // a new scheme saved at once
    for (int row = 1; row <= 10; ++row) {
        for (int field = 1; field <= 42; ++field)
            savedBlank.push_back({row, field, (row == 10 && field % 6 == 0) ? "" : " "});
    }
    std::vector<FieldCell> sevens;
    for (int field = 1; field <= 42; ++field)
        sevens.push_back({1, field, "7"});
    std::vector<FieldCell> firstFields;
    for (int row = 1; row <= 10; ++row)
        firstFields.push_back({row, 1, "1"});

    // Unlike the clock reader, this one changes nothing: one space, two spaces, "030" and an empty
    // field all come back as they stand. The rule for colons is the same, so "8:30" yields only
    // the 8. A line's fields end at the 42nd and the rows at the tenth, whatever follows.
    return {
        {"FieldsKeptExactly", QStringLiteral(" :8:  :030::\r\n"),
         {{1, 1, " "}, {1, 2, "8"}, {1, 3, "  "}, {1, 4, "030"}}},
        {"EmptyBreakOfLesson10KeptEmpty", rep(kBlankLine + "\r\n", 9) + rep(" : : : : ::", 7) + "\r\n", savedBlank},
        {"TextAfterThe42ndColonIgnored", rep("7:", 42) + "9:9:", sevens},
        {"UnclosedLastFieldIgnored", QStringLiteral("8:30"), {{1, 1, "8"}}},
        {"MissingFieldsReadEmpty", QStringLiteral("8:30:"), {{1, 1, "8"}, {1, 2, "30"}}},
        {"BareLineFeeds", QStringLiteral("1:\n2:\n"), {{1, 1, "1"}, {2, 1, "2"}}},
        {"LinesAfterTheTenthIgnored", rep("1:\r\n", 10) + "2:2:\r\n", firstFields},
    };
}

class FieldReader : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(FieldReader, KeepsFieldsAsWritten)
{
    const FieldCase &c = GetParam();
    // Cells not listed stay empty here, so a field the text lacks must read as empty and not as a
    // blank.
    SchemeFields expected;
    for (const FieldCell &cell : c.set)
        expected(cell.row, cell.field) = cell.value;

    expectTablesEqual(readSchemeFields(c.text), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldReader, ::testing::ValuesIn(fieldCases()), caseName<FieldCase>);

// ---------------------------------------------------------------------------------------------
// Save normalisation. Tables are built from weekday pages; every cell not given is " ".

using Lesson = std::array<QString, 6>;

struct Page
{
    // Weekdays run from 1 to 7, with Monday as 1.
    int day;
    std::vector<Lesson> lessons;  // from lesson 1 on
};

SchemeFields pages(const std::vector<Page> &days)
{
    SchemeFields table;
    // The ground is one space, the editor's blank item, and not the empty text that a new table
    // holds.
    table.fill(QStringLiteral(" "));
    for (const Page &page : days) {
        for (int i = 0; i < int(page.lessons.size()); ++i) {
            // Lessons and their texts count from 0 in the arrays and from 1 in the table. The six
            // texts follow the column order: start hour and minute, end hour and minute, length,
            // break.
            for (int column = 1; column <= 6; ++column)
                table(i + 1, schemeField(page.day, column)) = page.lessons[size_t(i)][size_t(column - 1)];
        }
    }
    return table;
}

// The saved form always has lesson 10 without a break.
SchemeFields saved(const std::vector<Page> &days)
{
    SchemeFields table = pages(days);
    // This runs after the pages are filled in, so a break given for lesson 10 is dropped as well.
    // That lets a case use the same full day for both its sides.
    for (int day = 1; day <= 7; ++day)
        table(10, schemeField(day, ColBreak)) = QString();
    return table;
}

Lesson withBreak(Lesson lesson, const QString &value)
{
    // The lesson is a copy, so the shared constants below keep their breaks.
    lesson[5] = value;
    return lesson;
}

// The three lessons follow one another: 8:30 to 9:15, a break of 10, then 9:25, and likewise on to
// 10:20.
const Lesson kFirst{"8", "30", "9", "15", "45", "10"};
const Lesson kSecond{"9", "25", "10", "10", "45", "10"};
const Lesson kThird{"10", "20", "11", "05", "45", "10"};

struct NormaliseCase
{
    const char *name;
    SchemeFields before;
    SchemeFields after;
};

std::vector<NormaliseCase> lessonAfterTheLastCases()
{
    // Ten identical lessons overlap in time, and yet they are expected back unchanged but for the
    // last break. The normalisation looks at which fields are blank, not at whether the times fit
    // together.
    const std::vector<Lesson> fullDay(10, Lesson{"8", "00", "8", "45", "45", "5"});
    // The last lesson of a day has no break after it, so its break turns into a space. A lesson
    // after the first without a full start and end is cleared, and then the lesson before it is
    // the last: with the end hour of lesson 2 empty, lesson 1 loses its break of 10.
    return {
        {"LastLessonLosesItsBreak", pages({{1, {kFirst, kSecond}}}),
         saved({{1, {kFirst, withBreak(kSecond, " ")}}})},
        {"LessonWithStartOnlyIsCleared", pages({{1, {kFirst, kSecond, {"10", "20", " ", " ", " ", " "}}}}),
         saved({{1, {kFirst, withBreak(kSecond, " ")}}})},
        {"EmptyEndHourCountsAsBlank", pages({{1, {kFirst, {"9", "25", "", "10", "45", "10"}}}}),
         saved({{1, {withBreak(kFirst, " ")}}})},
        {"EachDayOnItsOwn", pages({{1, {kFirst}}, {7, {kFirst, kSecond, kThird}}}),
         saved({{1, {withBreak(kFirst, " ")}}, {7, {kFirst, kSecond, withBreak(kThird, " ")}}})},
        {"FullDayKeepsBreaksUpToLesson9", pages({{3, fullDay}}), saved({{3, fullDay}})},
    };
}

std::vector<NormaliseCase> firstLessonCases()
{
    // Lesson 1 needs all four parts of its start and end. If one is blank or empty the whole day
    // is cleared, even when lesson 2 is complete, but the other days stay as they are.
    return {
        {"NoStartHourClearsTheDay", pages({{2, {{" ", "30", "9", "15", "45", "10"}, kSecond}}}), saved({})},
        {"NoStartMinuteClearsTheDay", pages({{2, {{"8", " ", "9", "15", "45", "10"}, kSecond}}}), saved({})},
        {"NoEndMinuteClearsTheDay", pages({{2, {{"8", "30", "9", " ", "45", "10"}, kSecond}}}), saved({})},
        {"NoEndHourClearsTheDay", pages({{2, {{"8", "30", " ", "15", "45", "10"}, kSecond}}}), saved({})},
        {"EmptyStartHourClearsTheDay", pages({{2, {{"", "30", "9", "15", "45", "10"}, kSecond}}}), saved({})},
        {"OnlyThatDayIsCleared", pages({{1, {{" ", "30", "9", "15", "45", "10"}}}, {3, {withBreak(kFirst, " ")}}}),
         saved({{3, {withBreak(kFirst, " ")}}})},
        {"SingleLessonWithoutBreakStays", pages({{5, {withBreak(kFirst, " ")}}}),
         saved({{5, {withBreak(kFirst, " ")}}})},
    };
}

std::vector<NormaliseCase> lesson10Cases()
{
    SchemeFields breaks = pages({});
    // Odd weekdays get a break of 5 and even ones a blank, and both must end up as the empty text.
    for (int day = 1; day <= 7; ++day)
        breaks(10, schemeField(day, ColBreak)) = day % 2 ? QStringLiteral("5") : QStringLiteral(" ");
    return {
        {"BlankScheme", pages({}), saved({})},
        {"AnyBreakOfLesson10", breaks, saved({})},
    };
}

class Normalise : public ::testing::TestWithParam<NormaliseCase>
{
};

TEST_P(Normalise, GivesTheSavedForm)
{
    // The normalisation works in place and the parameter is const, so the test needs its own copy.
    SchemeFields table = GetParam().before;
    normaliseForSave(table);
    expectTablesEqual(table, GetParam().after);
}

// One test body serves three lists; the first argument keeps their names apart in the results.
INSTANTIATE_TEST_SUITE_P(LessonAfterTheLast, Normalise, ::testing::ValuesIn(lessonAfterTheLastCases()),
                         caseName<NormaliseCase>);
INSTANTIATE_TEST_SUITE_P(FirstLesson, Normalise, ::testing::ValuesIn(firstLessonCases()), caseName<NormaliseCase>);
INSTANTIATE_TEST_SUITE_P(Lesson10, Normalise, ::testing::ValuesIn(lesson10Cases()), caseName<NormaliseCase>);

// ---------------------------------------------------------------------------------------------
// Bytes of the writers.

const QByteArray kBlankLineBytes = QByteArray(" :").repeated(42) + "\r\n";

TEST(SchemeText, NewSchemeIsTenBlankLines)
{
    const QByteArray bytes = encode1251(newSchemeText());
    // A line is 42 fields of two bytes each plus two for its end, so 86, and ten lines make 860.
    EXPECT_EQ(bytes.size(), 860);
    EXPECT_EQ(bytes, kBlankLineBytes.repeated(10));
}

TEST(SchemeText, NewSchemeSavedAtOnceHasEmptyBreaksInLine10)
{
    SchemeFields table = readSchemeFields(newSchemeText());
    normaliseForSave(table);
    EXPECT_EQ(encode1251(formatSchemeFields(table)),
              kBlankLineBytes.repeated(9)
                  + " : : : : :: : : : : :: : : : : :: : : : : :: : : : : :: : : : : :: : : : : ::\r\n");
}

// The saved single Monday lesson from 8:30 to 9:15: line 1 holds 8, 30, 9, 15, 45 and a blank
// break, the last lesson of the day.
const QByteArray kSingleLessonBytes =
    "8:30:9:15:45: : : : : : : : : : : : : : : : : : : : : : : : : : : : : : : : : : : : : :\r\n"
    + kBlankLineBytes.repeated(8)
    + " : : : : :: : : : : :: : : : : :: : : : : :: : : : : :: : : : : :: : : : : ::\r\n";

SchemeFields singleMondayLesson()
{
    // The file tests use this table too, and its bytes on disk are kSingleLessonBytes.
    SchemeFields table = pages({{1, {kFirst}}});  // the break of 10 has no lesson after it
    normaliseForSave(table);
    return table;
}

TEST(SchemeText, SingleMondayLessonBytes)
{
    EXPECT_EQ(encode1251(formatSchemeFields(singleMondayLesson())), kSingleLessonBytes);
}

TEST(SchemeText, FormattedTableReadsBackUnchanged)
{
    const SchemeFields table = singleMondayLesson();
    // The table comes back whole because the text keeps both kinds of nothing: a blank field is a
    // space before its colon, an empty one just the colon.
    expectTablesEqual(readSchemeFields(formatSchemeFields(table)), table);
}

TEST(SchemeText, PathJoinsFolderNameAndExtension)
{
    // The folder is given without a slash at its end; the function puts in the slash and the
    // extension.
    EXPECT_EQ(schemeFilePath("/opt/kk/server", "Понедельник"), QStringLiteral("/opt/kk/server/Понедельник.ini"));
}

// ---------------------------------------------------------------------------------------------
// Files.

class SchemeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(m_dir.isValid());
        // Only "local" is made. The tests of failed writes need "server" to be missing.
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("local"));
        // The path is only named here, and no file exists until a test writes one.
        path = schemeFilePath(m_dir.path() + "/local", QStringLiteral("Основное расписание"));
    }

    QString folder() const { return m_dir.path() + "/local"; }
    static QString fileName() { return QStringLiteral("Основное расписание.ini"); }

    // The folder and all it holds are removed when the fixture is destroyed after each test.
    QTemporaryDir m_dir;
    QString path;
};

TEST_F(SchemeFiles, SavedSchemeRoundTripsUnderACyrillicName)
{
    const SchemeFields table = singleMondayLesson();
    writeSchemeFile(path, table);

    // The folder must hold this one file, so a garbled name or a leftover temporary would show up
    // here.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{fileName()});
    EXPECT_EQ(readRaw(path), kSingleLessonBytes);

    SchemeFields fields;
    ASSERT_TRUE(loadSchemeFields(path, fields));
    expectTablesEqual(fields, table);

    ClockTable clock;
    // The old text in every entry would betray any cell that the load did not replace.
    clock.fill("old");
    ASSERT_TRUE(loadClockFile(path, clock));
    // The saved break of the only lesson is a space, which the clock reads as empty, so entry 3
    // needs no line here.
    ClockTable expected;  // the whole file is read: every entry is replaced
    expected(1, 1) = "8:30";
    expected(1, 2) = "9:15";
    expectTablesEqual(clock, expected);
}

TEST_F(SchemeFiles, NewSchemeOverwritesAnExistingFile)
{
    writeSchemeFile(path, singleMondayLesson());
    createNewSchemeFile(path);
    // The comparison covers the whole file, so nothing of the earlier scheme may be left in it.
    EXPECT_EQ(readRaw(path), kBlankLineBytes.repeated(10));
}

TEST_F(SchemeFiles, DownloadedSchemeIsStoredAsItCameWithOneLineEnd)
{
    // The second line comes without an end and gets exactly one. The text is not normalised: the
    // break of 5 stays although no lesson follows it.
    writeDownloadedScheme(path, QStringLiteral("8:30:9:15:45::\r\n9:00:9:45:45:5:"));
    EXPECT_EQ(readRaw(path), QByteArray("8:30:9:15:45::\r\n9:00:9:45:45:5:\r\n"));

    ClockTable clock;
    clock.fill("old");
    ASSERT_TRUE(loadClockFile(path, clock));
    EXPECT_EQ(clock(1, 1), "8:30");
    EXPECT_EQ(clock(2, 3), "5");
    EXPECT_EQ(clock(3, 1), "");  // a short file has nothing in the rows it does not reach
}

TEST_F(SchemeFiles, ShortFileEmptiesTheEditorRowsItLacks)
{
    writeDownloadedScheme(path, kMondayLine);
    SchemeFields fields;
    // This filler occurs nowhere in the text, so finding it after the load would mean a cell was
    // passed over.
    fields.fill("x");
    ASSERT_TRUE(loadSchemeFields(path, fields));
    EXPECT_EQ(fields(1, 1), "8");
    // Field 42 is the last one in the line and holds a space there. Rows 2 to 10 have no line at
    // all and so become empty, not blank.
    EXPECT_EQ(fields(1, 42), " ");
    EXPECT_EQ(fields(2, 1), "");
    EXPECT_EQ(fields(10, 42), "");
}

TEST_F(SchemeFiles, MissingFileLeavesTheTablesAlone)
{
    ClockTable clock;
    clock.fill("old");
    SchemeFields fields;
    fields.fill("old");
    // A missing file is an expected state and is reported by false, without an exception. The
    // tables keep their contents, so a caller can go on with what it had.
    EXPECT_FALSE(loadClockFile(path, clock));
    EXPECT_FALSE(loadSchemeFields(path, fields));
    EXPECT_EQ(clock(1, 1), "old");
    EXPECT_EQ(fields(10, 42), "old");
}

TEST_F(SchemeFiles, UnreadableFileThrowsAndLeavesTheTablesAlone)
{
    // A folder under the file's name exists but cannot be read as a file. This fails for root too,
    // whom permission bits would not stop.
    ASSERT_TRUE(QDir(folder()).mkdir(fileName()));  // a folder, not a file
    ClockTable clock;
    clock.fill("old");
    SchemeFields fields;
    fields.fill("old");
    EXPECT_THROW(loadClockFile(path, clock), FileError);
    EXPECT_THROW(loadSchemeFields(path, fields), FileError);
    EXPECT_EQ(clock(1, 1), "old");
    EXPECT_EQ(fields(1, 1), "old");
}

TEST_F(SchemeFiles, WriteIntoAMissingFolderThrows)
{
    // This folder is never created, so each of the three writers has to fail and must not make it
    // on the way.
    const QString lost = schemeFilePath(m_dir.path() + "/server", "Основное расписание");
    EXPECT_THROW(writeSchemeFile(lost, singleMondayLesson()), FileError);
    EXPECT_THROW(createNewSchemeFile(lost), FileError);
    EXPECT_THROW(writeDownloadedScheme(lost, kMondayLine), FileError);
    EXPECT_FALSE(QFile::exists(lost));
}

// Lets the process write no file beyond a few bytes, as a full disk would; works as root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored the write fails with EFBIG instead. It has to be ignored before the limit goes
        // down.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. Raising a lowered hard limit again needs privileges, and
        // the destructor could then not restore it.
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal gets its old handler back, so no write can meet
        // the low limit with the default action in place.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A constructor cannot hold an ASSERT, so the tests ask here whether the limit took effect.
    // Without it the write would succeed and prove nothing.
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

TEST_F(SchemeFiles, FailedWriteLeavesTheOldFileWhole)
{
    // The old file is written before the limit applies and has 860 bytes.
    createNewSchemeFile(path);
    std::optional<FileError> error;
    bool limited = false;
    {
        // The scheme is far longer than 64 bytes, so its write has to break off. The limit covers
        // every file the process writes, so the block only gathers results, and the checks wait
        // until it has ended.
        FileSizeLimit limit(64);
        limited = limit.active();
        try {
            writeSchemeFile(path, singleMondayLesson());
        } catch (const FileError &e) {
            // The exception object is gone when the handler ends, so a copy is kept for the
            // checks.
            error = e;
        }
    }
    ASSERT_TRUE(limited);
    EXPECT_TRUE(error.has_value());
    EXPECT_EQ(readRaw(path), kBlankLineBytes.repeated(10));
    // Hidden files are listed as well, since a temporary file may have a name that starts with a
    // dot.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{fileName()});  // no temporary left
}

// What a failed read or write says is read by a teacher: Russian, the system's English words only
// in the trace, whatever the failure. Latin letters may appear in the file's own name alone.
TEST_F(SchemeFiles, AFailedReadOrWriteSaysWhyInRussian)
{
    // The text is taken by value, because the file's path is cut out of it before the search. Only
    // letters below 0x80 count, so digits, punctuation and Cyrillic pass.
    const auto latinOutsidePath = [](QString said, const QString &file) {
        said.remove(QDir::toNativeSeparators(file));
        said.remove(file);
        return std::any_of(said.begin(), said.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
    };
    const QString fifo = m_dir.path() + "/pipe.ini";
    // An ordinary open for reading would wait for a writer, and none ever comes here, so the load
    // has to turn the FIFO down without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The name is a Latin letter, so the message passes only if the path is removed before the
    // search.
    const QString lost = schemeFilePath(m_dir.path() + "/server", "a");
    const struct
    {
        const char *what;
        // The file that the message may name; its path is what gets cut out before the search.
        QString path;
        std::function<void()> run;
        const char *reason;
    } cases[] = {
        {"a write into a missing folder", lost, [&] { writeSchemeFile(lost, singleMondayLesson()); },
         "нет такого файла или папки"},
        {"a write that fills the disk", path,
         [&] {
             FileSizeLimit limit(64);
             // A failed ASSERT leaves only the lambda. The text then stays empty and the check of
             // the reason fails too.
             ASSERT_TRUE(limit.active());
             writeSchemeFile(path, singleMondayLesson());
         },
         "файл слишком большой"},
        {"a FIFO read", fifo, [&] { ClockTable t; loadClockFile(fifo, t); }, "это не обычный файл"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // This stays empty when nothing is thrown, so a call that wrongly succeeds fails the check
        // of the reason below.
        QString said;
        try {
            c.run();
        } catch (const FileError &e) {
            said = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.reason))) << qPrintable(said);
        EXPECT_FALSE(latinOutsidePath(said, c.path)) << qPrintable(said);
    }
    // Every reason the program foresees, and one it does not.
    for (const int error : {ENOENT, EACCES, EPERM, ENOSPC, EDQUOT, EROFS, EISDIR, ENOTDIR, EIO, ENAMETOOLONG, EMFILE,
                            EBUSY, EEXIST, ELOOP, EFBIG, ENOMEM, ENXIO, EAGAIN, EINVAL, EHOSTDOWN}) {
        // No path belongs to a bare reason, so not one Latin letter is let through. A code without
        // wording of its own must still give a text that is neither empty nor the system's
        // English.
        const QString text = systemErrorText(error);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(latinOutsidePath(text, QString())) << error << " " << qPrintable(text);
    }
}

} // namespace
} // namespace kk
