// The scheme list on real files: loading, the active scheme and its clock table, the arrows,
// adding, deleting and moving, and files that cannot be read or written.

#include "core/text_file.h"
#include "schemes/scheme_editing.h"
#include "schemes/scheme_list.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kk;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A scheme whose Monday lesson 1 starts at `start`, so that each scheme's table tells itself apart.
QString schemeStartingAt(const QString &start)
{
    const QStringList hm = start.split(':');
    return hm[0] + ':' + hm[1] + QStringLiteral(":9:15:45: :") + QStringLiteral(" :").repeated(36) + "\r\n";
}

class SchemeListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("local"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("server"));
        QObject::connect(&list, &SchemeList::activated,
                         [this](const QString &name, const std::optional<ClockTable> &table, int position, int count) {
                             activations << QStringLiteral("%1 %2/%3 %4")
                                                .arg(name)
                                                .arg(position)
                                                .arg(count)
                                                .arg(table ? (*table)(1, 1) : QStringLiteral("no file"));
                         });
    }

    QString local(const QString &name) const { return dir.path() + "/local/" + name; }
    void write(const QString &path, const QString &text) { writeFileAtomic(path, encode1251(text)); }
    void writeList(const QStringList &names)
    {
        write(local("spisok.ini"), "Конец\r\nКонец 2\r\n---\r\nНачало\r\nНачало 2\r\n---\r\n" + names.join("\r\n") + "\r\n");
    }
    QString listBytes() const
    {
        QFile f(local("spisok.ini"));
        return f.open(QIODevice::ReadOnly) ? decode1251(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    ProgramFolder folder{dir.path()};
    SchemeList list{folder};
    QStringList activations;
};

} // namespace

TEST_F(SchemeListTest, LoadMakesTheFirstSchemeActiveAndHandsOnItsTable)
{
    writeList({"Основное", "Сокращённое", "../../etc/passwd", "spisok"});
    write(local("Основное.ini"), schemeStartingAt("8:30"));
    write(local("Сокращённое.ini"), schemeStartingAt("8:00"));
    list.load();
    EXPECT_EQ(list.names(), (QStringList{"Основное", "Сокращённое"}));  // names that are no file names are left out
    EXPECT_EQ(list.dayTexts().afterLessons, QStringLiteral("Конец"));
    EXPECT_EQ(list.dayTexts().beforeLessons, QStringLiteral("Начало"));
    EXPECT_EQ(activations, QStringList{"Основное 1/2 8:30"});
    EXPECT_EQ(list.activeName(), QStringLiteral("Основное"));

    // A reload keeps a scheme asked for by name, when it is still listed.
    list.setReselectName("Сокращённое");
    list.load();
    EXPECT_EQ(activations.last(), QStringLiteral("Сокращённое 2/2 8:00"));
    list.setReselectName("Пропавшее");
    list.load();
    EXPECT_EQ(activations.last(), QStringLiteral("Основное 1/2 8:30"));
}

TEST_F(SchemeListTest, AnEmptyOrMissingListEmptiesTheDay)
{
    QSignalSpy emptied(&list, &SchemeList::emptied);
    list.load();  // no list file
    EXPECT_EQ(emptied.size(), 1);
    writeList({});
    list.load();
    EXPECT_EQ(emptied.size(), 2);
    EXPECT_EQ(list.activePosition(), 0);
    EXPECT_TRUE(activations.isEmpty());
}

TEST_F(SchemeListTest, ArrowsWrapAroundAndAMissingFileSaysSo)
{
    writeList({"A", "B", "C"});
    write(local("A.ini"), schemeStartingAt("8:30"));
    write(local("C.ini"), schemeStartingAt("7:00"));
    list.load();
    list.activatePrevious();
    list.activatePrevious();
    list.activateNext();
    list.activateNext();
    EXPECT_EQ(activations, (QStringList{"A 1/3 8:30", "C 3/3 7:00", "B 2/3 no file", "C 3/3 7:00", "A 1/3 8:30"}));
}

TEST_F(SchemeListTest, ASchemeFileNamedInWindows1251BytesIsFoundAndAMissingOneIsNamed)
{
    writeList({"Основное", "Пропавшее"});
    // As copied from a Windows machine: the file's name is the scheme name in Windows-1251 bytes.
    const QByteArray path1251 = QFile::encodeName(dir.path() + "/local/") + encode1251("Основное") + ".ini";
    // By its bytes: QFile would spell the name in UTF-8.
    FILE *copied = std::fopen(path1251.constData(), "wb");
    ASSERT_NE(copied, nullptr);
    const QByteArray text = encode1251(schemeStartingAt("7:45"));
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), copied);
    std::fclose(copied);
    ASSERT_FALSE(QFile::exists(local("Основное.ini")));

    QSignalSpy missing(&list, &SchemeList::userMessage);
    list.load();
    list.activateNext();
    EXPECT_EQ(activations, (QStringList{"Основное 1/2 7:45", "Пропавшее 2/2 no file"}));
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing.first().at(0).toString(), QStringLiteral("Не найден файл схемы звонков «%1»").arg(local("Пропавшее.ini")));
}

// «Сохранить» writes the listed scheme's file, normalised; a name the list does not hold, or a
// list that cannot be edited, writes nothing; a file that cannot be written is told and the old
// one stays whole.
TEST_F(SchemeListTest, SavingFieldsWritesOnlyAListedEditableScheme)
{
    writeList({"A", "D"});
    write(local("A.ini"), schemeStartingAt("7:45"));
    ASSERT_TRUE(QDir().mkpath(local("D.ini")));  // a folder where the file should be
    list.load();
    SchemeFields fields;
    fields.fill(kBlankItem);
    ASSERT_TRUE(list.readFields("A", fields));
    fields(1, 1) = QStringLiteral("8");  // the editor moved lesson 1 an hour later
    auto firstHour = [this] {
        SchemeFields stored;
        stored.fill(QStringLiteral("unread"));
        list.readFields("A", stored);
        return stored(1, 1);
    };
    ASSERT_EQ(firstHour(), QStringLiteral("7"));

    EXPECT_EQ(list.saveFields("B", fields).change, SchemeList::Change::Nothing);
    EXPECT_FALSE(QFile::exists(local("B.ini")));
    list.useFolder(dir.path() + "/local", false);
    EXPECT_EQ(list.saveFields("A", fields).change, SchemeList::Change::Nothing);
    EXPECT_EQ(firstHour(), QStringLiteral("7"));

    list.useFolder(dir.path() + "/local", true);
    const SchemeList::Outcome refused = list.saveFields("D", fields);
    EXPECT_EQ(refused.change, SchemeList::Change::Failed);
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("Схема не сохранена. ")));

    EXPECT_EQ(list.saveFields("A", fields).change, SchemeList::Change::Done);
    EXPECT_EQ(firstHour(), QStringLiteral("8"));
}

TEST_F(SchemeListTest, AddingWritesTheListAndABlankScheme)
{
    writeList({"A"});
    write(local("A.ini"), schemeStartingAt("8:30"));
    list.load();
    QSignalSpy changed(&list, &SchemeList::listChanged);

    EXPECT_EQ(list.add("B").change, SchemeList::Change::Done);
    EXPECT_EQ(list.names(), (QStringList{"A", "B"}));
    EXPECT_EQ(listBytes(), QStringLiteral("Конец\r\nКонец 2\r\n---\r\nНачало\r\nНачало 2\r\n---\r\nA\r\nB\r\n"));
    QFile blank(local("B.ini"));
    ASSERT_TRUE(blank.open(QIODevice::ReadOnly));
    EXPECT_EQ(blank.readAll(), QByteArray(" :").repeated(42).append("\r\n").repeated(10));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(list.activePosition(), 1);  // adding does not change the scheme that runs

    struct Case
    {
        QString name;
        SchemeList::Change change;
        QString message;
    };
    const std::vector<Case> refused = {
        {"", SchemeList::Change::Nothing, ""},
        {"A", SchemeList::Change::Duplicate, "Такая схема уже существует"},
        {"a/b", SchemeList::Change::BadName, ""},
        {"c:d", SchemeList::Change::BadName, ""},
        {"..", SchemeList::Change::BadName, ""},
        {"back\\slash", SchemeList::Change::BadName, ""},
        {"spisok", SchemeList::Change::BadName, ""},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name.toStdString());
        const SchemeList::Outcome out = list.add(c.name);
        EXPECT_EQ(out.change, c.change);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(out.message, c.message);
        }
        if (c.change == SchemeList::Change::BadName) {
            EXPECT_TRUE(out.message.contains(c.name));
        }
    }
    EXPECT_EQ(list.add("a").change, SchemeList::Change::Done);  // names compare exactly
    EXPECT_EQ(QDir(dir.path() + "/local").entryList(QDir::Files).size(), 4);  // spisok, A, B, a
}

TEST_F(SchemeListTest, TheEleventhSchemeIsRefused)
{
    writeList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    list.load();
    for (const QString &name : {QStringLiteral("11"), QString()}) {
        const SchemeList::Outcome out = list.add(name);
        EXPECT_EQ(out.change, SchemeList::Change::Full);
        EXPECT_EQ(out.message, QStringLiteral("Количество схем должно быть не более 10"));
    }
    EXPECT_EQ(list.count(), 10);
}

TEST_F(SchemeListTest, DeletingRemovesTheFileAndRunsTheFirstScheme)
{
    writeList({"A", "B", "C"});
    for (const char *n : {"A", "B", "C"})
        write(local(QString::fromLatin1(n) + ".ini"), schemeStartingAt("8:30"));
    list.load();
    list.activateNext();
    list.activateNext();  // C runs
    activations.clear();

    EXPECT_EQ(list.remove(1).change, SchemeList::Change::Done);
    EXPECT_FALSE(QFile::exists(local("B.ini")));
    EXPECT_EQ(list.names(), (QStringList{"A", "C"}));
    EXPECT_TRUE(listBytes().endsWith("---\r\nA\r\nC\r\n"));
    EXPECT_EQ(activations, QStringList{"A 1/2 8:30"});

    QSignalSpy emptied(&list, &SchemeList::emptied);
    list.remove(0);
    list.remove(0);
    EXPECT_EQ(emptied.size(), 1);
    EXPECT_TRUE(listBytes().endsWith("---\r\n"));
    EXPECT_EQ(list.remove(0).change, SchemeList::Change::Nothing);
}

TEST_F(SchemeListTest, MovingKeepsTheActiveScheme)
{
    writeList({"A", "B", "C"});
    list.load();
    EXPECT_EQ(list.move(0, +1).change, SchemeList::Change::Done);
    EXPECT_EQ(list.names(), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(list.activeName(), QStringLiteral("A"));
    EXPECT_TRUE(listBytes().endsWith("---\r\nB\r\nA\r\nC\r\n"));
    EXPECT_EQ(list.move(0, -1).change, SchemeList::Change::Nothing);  // not past either end
    EXPECT_EQ(list.move(2, +1).change, SchemeList::Change::Nothing);
    EXPECT_EQ(list.move(1, -1).change, SchemeList::Change::Done);
    EXPECT_EQ(list.activeName(), QStringLiteral("A"));
    EXPECT_EQ(list.activePosition(), 1);
}

// A list file that cannot be written leaves the list as it was, and the new scheme's file goes too.
TEST_F(SchemeListTest, AListThatCannotBeWrittenChangesNothing)
{
    writeList({"A", "B"});
    list.load();
    const QString before = listBytes();
    ASSERT_TRUE(QFile::remove(local("spisok.ini")));
    ASSERT_TRUE(QDir().mkdir(local("spisok.ini")));  // a folder where the file should be

    const SchemeList::Outcome added = list.add("C");
    EXPECT_EQ(added.change, SchemeList::Change::Failed);
    EXPECT_FALSE(added.message.isEmpty());
    EXPECT_FALSE(QFile::exists(local("C.ini")));
    EXPECT_EQ(list.remove(0).change, SchemeList::Change::Failed);
    EXPECT_EQ(list.move(0, 1).change, SchemeList::Change::Failed);
    EXPECT_EQ(list.names(), (QStringList{"A", "B"}));
}

// The list, the bell clock and the editor all read an unreadable scheme file within one load: the
// fault is told once. The next load tells it again.
TEST_F(SchemeListTest, AFileThatCannotBeReadIsToldOnceALoad)
{
    writeList({"Основное"});
    ASSERT_TRUE(QDir().mkpath(local("Основное.ini")));  // a folder where the file should be
    QSignalSpy told(&list, &SchemeList::userMessage);
    list.load();
    SchemeFields fields;
    fields.fill(QStringLiteral("kept"));
    EXPECT_FALSE(list.readFields("Основное", fields));
    EXPECT_FALSE(list.readFields("Основное", fields));
    list.activate(1);
    EXPECT_EQ(fields(1, 1), "kept");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.at(0).at(0).toString().contains("Основное.ini"));
    list.load();
    EXPECT_EQ(told.size(), 2);
}
