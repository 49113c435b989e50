// The scheme list file "spisok.ini": reading, writing, its bytes, and which names may name files.
#include "schemes/scheme_list_file.h"
#include "core/text_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to stay in the
// global namespace, where QString is declared. Without it a failed comparison would not show the
// text in quotes.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kk {

// Prints the four texts in field order and then the names, so a failed comparison shows which part
// differs. A field added to SchemeListFile has to be added here too, or two lists that differ only
// in it would print alike.
void PrintTo(const SchemeListFile &list, std::ostream *os)
{
    *os << '{' << list.texts.afterLessons.toStdString() << " | " << list.texts.afterLessonsKept.toStdString() << " | "
        << list.texts.beforeLessons.toStdString() << " | " << list.texts.beforeLessonsKept.toStdString() << " | "
        << list.names.join(", ").toStdString() << '}';
}

namespace {

const QString kAfter = kDefaultAfterLessons;
const QString kBefore = kDefaultBeforeLessons;

// Opens without the Text flag, so CR LF pairs arrive unchanged on every platform. The check is
// EXPECT because ASSERT macros need a void function; after a failed open the result is empty and
// the caller's comparison fails as well.
QByteArray readRaw(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

struct ParseCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char *name;
    QString text;
    SchemeListFile expected;
};

// A file whose first six lines hold these texts, and the list read from it with `names`.
const QString kHead = QStringLiteral("Конец\r\nКонец 2\r\n---\r\nНачало\r\nНачало 2\r\n---\r\n");

SchemeListFile headWith(const QStringList &names)
{
    return {{"Конец", "Конец 2", "Начало", "Начало 2"}, names};
}

std::vector<ParseCase> parseCases()
{
    return {
        {"FullHeadAndNames", kHead + "Основное\r\nСокращенное\r\nСуббота\r\n",
         headWith({"Основное", "Сокращенное", "Суббота"})},
        {"EmptyFileGivesDefaults", QString(), {{kAfter, kAfter, kBefore, kBefore}, {}}},
        {"FewerThanSixLines", QStringLiteral("Конец\r\n"), {{"Конец", kAfter, kBefore, kBefore}, {}}},
        {"EmptyTextsGetDefaults", QStringLiteral("\r\nКонец 2\r\n---\r\n\r\n\r\n---\r\nA\r\n"),
         {{kAfter, "Конец 2", kBefore, kBefore}, {"A"}}},
        {"SeparatorLinesIgnoredWhateverTheyHold", QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n"),
         {{"a", "b", "d", "e"}, {"g"}}},
        {"EmptyLinesAmongNamesLeaveNoGap", kHead + "A\r\n\r\nB\r\n\r\n", headWith({"A", "B"})},
        {"EmptyLineMakesNoRoomForLine17", kHead + "1\r\n2\r\n3\r\n\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n",
         headWith({"1", "2", "3", "5", "6", "7", "8", "9", "10"})},
        {"LinesAfter16Ignored", kHead + "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n",
         headWith({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})},
        {"NamesTakenAsWritten", kHead + " A \r\nа\r\n", headWith({" A ", "а"})},
        {"BareLineFeeds", QStringLiteral("x\ny\n---\nz\nw\n---\nA\nB"), {{"x", "y", "z", "w"}, {"A", "B"}}},
    };
}

class ParseSchemeList : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseSchemeList, ReadsTextsAndNames)
{
    EXPECT_EQ(parseSchemeList(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseSchemeList, ::testing::ValuesIn(parseCases()),
                         [](const ::testing::TestParamInfo<ParseCase> &p) { return std::string(p.param.name); });

TEST(FormatSchemeList, WritesSixPlusNLinesEachEndingInCrLf)
{
    const SchemeListFile list{{"Конец", "Конец 2", "Начало", "Начало 2"}, {"Основное", "Суббота"}};
    EXPECT_EQ(formatSchemeList(list),
              QStringLiteral("Конец\r\nКонец 2\r\n---\r\nНачало\r\nНачало 2\r\n---\r\nОсновное\r\nСуббота\r\n"));
}

TEST(FormatSchemeList, EmptyTextsWrittenAsDefaults)
{
    // The defaults are spelled out instead of taken from kAfter and kBefore, so a change to the
    // constants shows up here.
    EXPECT_EQ(formatSchemeList(SchemeListFile{{"", "", "", ""}, {}}),
              QStringLiteral("Уроки закончились.\r\nУроки закончились.\r\n---\r\n"
                             "Уроки еще не начались. Ожидайте.\r\nУроки еще не начались. Ожидайте.\r\n---\r\n"));
}

// ---------------------------------------------------------------------------------------------

class SchemeListFiles : public ::testing::Test
{
protected:
    // Creates the folder but no list file, so each test starts with a path where nothing exists
    // yet.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("local"));
        path = schemeListPath(m_dir.path() + "/local");
    }

    // GoogleTest builds a new fixture for each test, so each gets its own folder, which is deleted
    // with the fixture.
    QTemporaryDir m_dir;
    QString path;
};

TEST_F(SchemeListFiles, PathIsSpisokIniInTheSchemeFolder)
{
    EXPECT_EQ(path, m_dir.path() + "/local/spisok.ini");
}

TEST_F(SchemeListFiles, EmptyTextsComeBackAsDefaultsAndAreWrittenInWindows1251)
{
    {
        // The inner block closes the file, and so flushes it, before readSchemeListFile opens the
        // same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\r\n\r\n---\r\n\r\n\r\n---\r\n" "\xCE\xF1\xED\xEE\xE2\xED\xEE\xE5\r\n");  // "Основное"
    }
    SchemeListFile list;
    ASSERT_TRUE(readSchemeListFile(path, list));
    EXPECT_EQ(list, (SchemeListFile{{kAfter, kAfter, kBefore, kBefore}, {QStringLiteral("Основное")}}));

    writeSchemeListFile(path, list);
    // A \x escape takes in every hex digit that follows it, so text placed right after one must
    // not begin with 0-9 or a-f unless the literal is split there.
    const QByteArray uroki = "\xD3\xF0\xEE\xEA\xE8";  // "Уроки" in Windows-1251
    const QByteArray expected = uroki + " \xE7\xE0\xEA\xEE\xED\xF7\xE8\xEB\xE8\xF1\xFC.\r\n"  // закончились
        + uroki + " \xE7\xE0\xEA\xEE\xED\xF7\xE8\xEB\xE8\xF1\xFC.\r\n"
        + "---\r\n"
        + uroki + " \xE5\xF9\xE5 \xED\xE5 \xED\xE0\xF7\xE0\xEB\xE8\xF1\xFC. \xCE\xE6\xE8\xE4\xE0\xE9\xF2\xE5.\r\n"
        + uroki + " \xE5\xF9\xE5 \xED\xE5 \xED\xE0\xF7\xE0\xEB\xE8\xF1\xFC. \xCE\xE6\xE8\xE4\xE0\xE9\xF2\xE5.\r\n"
        + "---\r\n"
        + "\xCE\xF1\xED\xEE\xE2\xED\xEE\xE5\r\n";
    // Compares raw bytes, since reading back through readSchemeListFile could hide an encoding
    // mistake made the same way in both directions.
    EXPECT_EQ(readRaw(path), expected);
}

TEST_F(SchemeListFiles, WrittenListReadsBack)
{
    // All four texts differ, so two fields swapped on the way out or in would be noticed.
    const SchemeListFile list{{"Всё, уроки окончены", "Конец 2", "Скоро начнём", "Начало 2"}, {"Основное", "Сокращённое", "Суббота"}};
    writeSchemeListFile(path, list);
    SchemeListFile back;
    ASSERT_TRUE(readSchemeListFile(path, back));
    EXPECT_EQ(back, list);
}

TEST_F(SchemeListFiles, MissingFileLeavesTheListAlone)
{
    // Filled with values that are not defaults, so that either clearing the list or resetting it
    // to defaults would fail the comparison.
    SchemeListFile list{{"a", "b", "c", "d"}, {"e"}};
    EXPECT_FALSE(readSchemeListFile(path, list));
    EXPECT_EQ(list, (SchemeListFile{{"a", "b", "c", "d"}, {"e"}}));
}

TEST_F(SchemeListFiles, UnreadableFileThrows)
{
    // Something does exist at the path, so this is an error and not the plain false of a missing
    // file. A folder also fails to open for a superuser, whom permission bits would not stop.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("local/spisok.ini"));  // a folder, not a file
    SchemeListFile list;
    EXPECT_THROW(readSchemeListFile(path, list), FileError);
}

TEST_F(SchemeListFiles, WriteIntoAMissingFolderThrows)
{
    // SetUp makes only "local", so the parent folder is absent, and the writer is expected to
    // throw rather than create it.
    const QString lost = schemeListPath(m_dir.path() + "/server");
    EXPECT_THROW(writeSchemeListFile(lost, SchemeListFile{}), FileError);
    EXPECT_FALSE(QFile::exists(lost));
}

// ---------------------------------------------------------------------------------------------

struct NameCase
{
    QString name;
    bool plain;
    // Stricter than plain: no row is usable without being plain, but a plain name can still be
    // refused.
    bool usable;
};

class SchemeNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(SchemeNames, PlainAndUsable)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name.toStdString();
    EXPECT_EQ(isUsableSchemeName(c.name), c.usable) << c.name.toStdString();
}

// Reserved names compare exactly, so "Spisok" passes where "spisok" does not. "spisok.ini" passes
// too, because a scheme's file adds its own ".ini" to the name. Names made only of dots are
// refused, yet "...a" is fine. QString(QChar(0)) is a string of one character, so it tests the
// control character rule and not the empty name.
INSTANTIATE_TEST_SUITE_P(Table, SchemeNames, ::testing::Values(
    NameCase{"Основное", true, true},
    NameCase{"5 Б. смена 2", true, true},
    NameCase{"...a", true, true},
    NameCase{" ", true, true},
    NameCase{"spisok", true, false},
    NameCase{"Spisok", true, true},
    NameCase{"spisok.ini", true, true},
    NameCase{"kalendar", true, false},  // its file would be the calendar's
    NameCase{"Kalendar", true, true},
    NameCase{"Schéma ☺", true, false},  // the Windows-1251 list could not hold it
    NameCase{"", false, false},
    NameCase{".", false, false},
    NameCase{"..", false, false},
    NameCase{"....", false, false},
    NameCase{"../etc", false, false},
    NameCase{"a/b", false, false},
    NameCase{"a\\b", false, false},
    NameCase{"C:", false, false},
    NameCase{"a:b", false, false},
    NameCase{QStringLiteral("a\nb"), false, false},
    NameCase{QStringLiteral("a\rb"), false, false},
    NameCase{QStringLiteral("a\tb"), false, false},
    NameCase{QString(QChar(0)), false, false},
    NameCase{QStringLiteral("a") + QChar(0x7F), false, false},
    NameCase{QStringLiteral("a") + QChar(0x85), false, false}));

} // namespace
} // namespace kk
