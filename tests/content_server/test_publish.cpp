// Publishing bell files from the control room without a network: the week form made into the
// bytes the client's editor writes, refusals in the clients' reader's words, the list and the
// files kept consistent by rename and delete, the content revision and the audit entries.

#include "audit_log.h"
#include "publish.h"
#include "state_database.h"

#include "core/text_file.h"
#include "schemes/scheme_editing.h"
#include "schemes/scheme_file.h"
#include "schemes/scheme_list_file.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kks;

namespace {

// Every entry the tests audit carries this time, since it travels in the Publisher and is not read
// from the clock; a fixed UTC value lets the stored time be compared exactly.
const QDateTime kNoon = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

using Form = QMap<QString, QString>;

// The lambda keeps its own copy of the form, so the box reader outlives a temporary such as
// weekForm(). A key the form lacks comes back as an empty string, which is how the empty days
// reach schemeFromForm.
FormBox boxesOf(const Form &form)
{
    return [form](const QString &key) { return form.value(key); };
}

// Monday 8:30 with five lessons of 45 minutes and breaks 10, 20, 10, 10; Saturday 9:00 with
// three of 40 and breaks 5, 15; the other days empty.
Form weekForm()
{
    Form form{{QStringLiteral("h1"), QStringLiteral("8")}, {QStringLiteral("m1"), QStringLiteral("30")},
              {QStringLiteral("h6"), QStringLiteral("9")}, {QStringLiteral("m6"), QStringLiteral("00")}};
    const QStringList mondayBreaks{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("10"), QStringLiteral("10")};
    // Row 5 gets a length but no break: the day's last lesson is followed by nothing, and the test
    // below checks that its break stays blank.
    for (int row = 1; row <= 5; ++row) {
        form[formKey('l', 1, row)] = QStringLiteral("45");
        if (row <= 4)
            form[formKey('b', 1, row)] = mondayBreaks.at(row - 1);
    }
    for (int row = 1; row <= 3; ++row)
        form[formKey('l', 6, row)] = QStringLiteral("40");
    form[formKey('b', 6, 1)] = QStringLiteral("5");
    form[formKey('b', 6, 2)] = QStringLiteral("15");
    return form;
}

// A file that cannot be opened gives a marker instead of empty bytes, so an absent file does not
// compare equal to an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Members are destroyed in reverse order of declaration: school, audit and db go before dir, so
// the temporary folder is removed after the objects working inside it. Keep dir first.
class Publishing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so the tests may use db,
        // audit and school without checking them.
        ASSERT_TRUE(dir.isValid());
        QString error;
        db = StateDatabase::open(dir.filePath(QStringLiteral("state.sqlite")), &error);
        ASSERT_TRUE(db) << error.toStdString();
        content = dir.filePath(QStringLiteral("content"));
        ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/zvonok")));
        audit = std::make_unique<AuditLog>(*db);
        school = std::make_unique<SchoolContent>(content, *audit);
    }

    // Takes a path relative to the content folder, the same form in which the audit entries name a
    // file, such as zvonok/spisok.ini.
    QString file(const QString &relative) const { return content + u'/' + relative; }
    QByteArray bytes(const QString &relative) const { return fileBytes(file(relative)); }
    bool exists(const QString &relative) const { return QFile::exists(file(relative)); }

    QTemporaryDir dir;
    QString content;
    std::unique_ptr<StateDatabase> db;
    std::unique_ptr<AuditLog> audit;
    std::unique_ptr<SchoolContent> school;
    const Publisher anna{QStringLiteral("anna"), 12, QStringLiteral("10.0.0.5"), kNoon};
};

} // namespace

TEST_F(Publishing, TheWeekFormIsWrittenByteForByteAsTheClientsEditorSavesIt)
{
    // A scheme is added before it is saved: adding gives it a place in the list and a file, and
    // saveScheme then replaces that file's contents.
    ASSERT_TRUE(school->addScheme(anna, QStringLiteral("Основное")).done);
    const Published saved = school->saveScheme(anna, QStringLiteral("Основное"), schemeFromForm(boxesOf(weekForm())));
    ASSERT_TRUE(saved.done) << saved.message.toStdString();
    const QByteArray server = bytes(QStringLiteral("zvonok/Основное.ini"));

    // The client's editor: the same boxes chosen on its pages, worked out and saved by its writer.
    kk::SchemeFields fields;
    // Every field starts as the editor's blank item, and normaliseForSave runs once all seven days
    // are stored, just before the file is written.
    fields.fill(kk::kBlankItem);
    const Form form = weekForm();
    for (int day = 1; day <= 7; ++day) {
        kk::DayPage page = kk::blankPage();
        for (int row = 1; row <= kk::kLessonRows; ++row) {
            if (row == 1) {
                // Here a missing key becomes the blank item, while boxesOf gives the server an
                // empty string for it. The byte comparison therefore also shows that both
                // spellings of an unchosen box end up the same in the file.
                page(1, kk::ColStartHour) = form.value(formKey('h', day), kk::kBlankItem);
                page(1, kk::ColStartMinute) = form.value(formKey('m', day), kk::kBlankItem);
            }
            page(row, kk::ColLength) = form.value(formKey('l', day, row), kk::kBlankItem);
            page(row, kk::ColBreak) = form.value(formKey('b', day, row), kk::kBlankItem);
            // Recomputing inside the loop means the start and the rows chosen so far are worked
            // out again with each new row, as they would be while someone fills the page from top
            // to bottom.
            kk::recomputePage(page);  // the editor works the page out after every choice
        }
        kk::storePage(fields, day, page);
    }
    kk::normaliseForSave(fields);
    const QString clientPath = dir.filePath(QStringLiteral("client.ini"));
    kk::writeSchemeFile(clientPath, fields);
    EXPECT_EQ(server, fileBytes(clientPath));

    // What the clients ring: the derived times, the last lesson without a break, CR LF lines.
    const kk::ClockTable clock = kk::readClockTable(kk::decode1251(server));
    // Columns 1, 2 and 3 are Monday's start, end and break. From 8:30, 45 minutes end at 9:15 and
    // a break of 10 gives 9:25; that lesson ends at 10:10 and a break of 20 gives 10:30. Lessons
    // four and five start at 11:25 and 12:20, so the last ends at 13:05.
    EXPECT_EQ(clock(1, 1), QStringLiteral("8:30"));
    EXPECT_EQ(clock(1, 2), QStringLiteral("9:15"));
    EXPECT_EQ(clock(2, 1), QStringLiteral("9:25"));
    EXPECT_EQ(clock(3, 1), QStringLiteral("10:30"));
    EXPECT_EQ(clock(5, 2), QStringLiteral("13:05"));
    // The break is trimmed first because a blank field may hold a space. The next check is on a
    // sixth lesson that does not exist, whose start must be exactly empty.
    EXPECT_EQ(clock(5, 3).trimmed(), QString());
    EXPECT_EQ(clock(6, 1), QString());
    // Each day takes three columns, so day 6 starts at 3 * 6 - 2 = 16. Saturday runs 9:00 to 9:40,
    // break 5, 9:45 to 10:25, break 15, which puts the third start at 10:40.
    EXPECT_EQ(clock(3, 3 * 6 - 2), QStringLiteral("10:40"));
    // The first lesson's fields in file order: start 8:30, end 9:15, length 45, break 10, then a
    // field holding one space. Colons separate the fields as well as hours from minutes.
    EXPECT_TRUE(server.startsWith("8:30:9:15:45:10: :"));
    // Ten line ends although the longest day has five lessons: rows without a lesson are written
    // too.
    EXPECT_EQ(server.count("\r\n"), 10);

    // The form the page shows for the file, sent back unchanged, publishes the same bytes.
    Form shown;
    const kk::SchemeFields read = *school->scheme(QStringLiteral("Основное"));
    for (int day = 1; day <= 7; ++day) {
        const kk::DayPage page = kk::pageOfDay(read, day, kk::blankPage());
        // Just the boxes a person can choose are copied back. The end times are left out, so
        // schemeFromForm has to derive them again for the bytes to match.
        shown[formKey('h', day)] = page(1, kk::ColStartHour);
        shown[formKey('m', day)] = page(1, kk::ColStartMinute);
        for (int row = 1; row <= kk::kLessonRows; ++row) {
            shown[formKey('l', day, row)] = page(row, kk::ColLength);
            shown[formKey('b', day, row)] = page(row, kk::ColBreak);
        }
    }
    EXPECT_EQ(schemeFileBytes(schemeFromForm(boxesOf(shown))), server);
}

TEST_F(Publishing, AFormTheClientsWouldCallBrokenIsRefusedInTheReadersWordsAndTheFileStays)
{
    ASSERT_TRUE(school->addScheme(anna, QStringLiteral("Основное")).done);
    ASSERT_TRUE(school->saveScheme(anna, QStringLiteral("Основное"), schemeFromForm(boxesOf(weekForm()))).done);
    // The file and the revision as they stand after one good save; each refusal below must leave
    // both untouched.
    const QByteArray before = bytes(QStringLiteral("zvonok/Основное.ini"));
    const quint64 revision = school->revision();

    struct Case
    {
        QString key;
        QString value;
        const char *words;
    };
    // Each row spoils one box. The length of 17 passes as a number, but 9:25 plus 17 minutes is
    // 9:42, and with no such minute to show the end is reported as «9:». The value «5:» carries
    // the file's own field separator, and for it just the start of the message is checked.
    const Case cases[] = {
        {QStringLiteral("h1"), QStringLiteral("8x"), "понедельник, строка 1: начало «8x:30» — не время"},
        {formKey('b', 6, 1), QStringLiteral("1O"), "суббота, строка 1: перемена «1O» — не число минут"},
        // A length no box offers leaves the lesson's end without a minute the editor could show.
        {formKey('l', 1, 2), QStringLiteral("17"), "понедельник, строка 2: конец «9:» — не время"},
        // The reader takes this, but the client's editor offers no such hour.
        {QStringLiteral("h1"), QStringLiteral("08"), "понедельник, урок 1: значения «08» нет среди значений редактора схем"},
        {formKey('b', 1, 1), QStringLiteral("5:"), "Схема «Основное» не опубликована: "},
    };
    for (const Case &c : cases) {
        // The form is built anew for each case, so the spoiled box is the sole difference from a
        // week that was accepted above.
        Form form = weekForm();
        form[c.key] = c.value;
        const Published outcome = school->saveScheme(anna, QStringLiteral("Основное"), schemeFromForm(boxesOf(form)));
        EXPECT_FALSE(outcome.done) << c.key.toStdString();
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.words))) << outcome.message.toStdString();
        EXPECT_EQ(bytes(QStringLiteral("zvonok/Основное.ini")), before);
    }
    EXPECT_EQ(school->revision(), revision);
}

TEST_F(Publishing, NamesFollowTheClientsRulesAndARefusedNameWritesNothing)
{
    // Nine schemes leave one place free, so the refusals below come from the names and not from a
    // full list, and the tenth can still be added afterwards.
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE(school->addScheme(anna, QStringLiteral("Схема %1").arg(i)).done);
    const QByteArray list = bytes(QStringLiteral("zvonok/spisok.ini"));
    // Path characters, the parent folder, an empty name, two reserved names, a name already in the
    // list, and letters outside Windows-1251, the encoding the list is read in. A scheme called
    // spisok would take the path of the list file itself.
    const QString refusedNames[] = {QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("c:d"),
                                    QStringLiteral(".."), QString(), QStringLiteral("spisok"),
                                    QStringLiteral("kalendar"), QStringLiteral("Схема 3"), QStringLiteral("日本")};
    for (const QString &name : refusedNames) {
        const Published outcome = school->addScheme(anna, name);
        EXPECT_FALSE(outcome.done) << name.toStdString();
        EXPECT_FALSE(outcome.message.isEmpty());
        // Renaming must refuse the same names as adding, otherwise a forbidden name could be
        // reached in two steps.
        EXPECT_FALSE(school->renameScheme(anna, QStringLiteral("Схема 1"), name).done) << name.toStdString();
    }
    EXPECT_EQ(bytes(QStringLiteral("zvonok/spisok.ini")), list);
    EXPECT_EQ(QDir(content + QStringLiteral("/zvonok")).entryList(QDir::Files).size(), 11);  // 9 schemes, list, revision

    // The tenth scheme still fits, so the refusal that follows marks the exact bound; the message
    // must name it and no file may be left for the refused scheme.
    ASSERT_TRUE(school->addScheme(anna, QStringLiteral("Десятая")).done);
    const Published eleventh = school->addScheme(anna, QStringLiteral("Одиннадцатая"));
    EXPECT_FALSE(eleventh.done);
    EXPECT_TRUE(eleventh.message.contains(QStringLiteral("10 схем")));
    EXPECT_FALSE(exists(QStringLiteral("zvonok/Одиннадцатая.ini")));
}

TEST_F(Publishing, RenameMoveAndDeleteKeepTheListAndTheFilesInStep)
{
    ASSERT_TRUE(school->addScheme(anna, QStringLiteral("Основное")).done);
    ASSERT_TRUE(school->addScheme(anna, QStringLiteral("Короткое")).done);
    ASSERT_TRUE(school->saveScheme(anna, QStringLiteral("Основное"), schemeFromForm(boxesOf(weekForm()))).done);
    const QByteArray scheme = bytes(QStringLiteral("zvonok/Основное.ini"));

    ASSERT_TRUE(school->renameScheme(anna, QStringLiteral("Основное"), QStringLiteral("Обычное")).done);
    // The renamed scheme keeps its place in the list instead of moving to the end, and its file
    // carries the same bytes under the new name.
    EXPECT_EQ(school->list().names, (QStringList{QStringLiteral("Обычное"), QStringLiteral("Короткое")}));
    EXPECT_EQ(bytes(QStringLiteral("zvonok/Обычное.ini")), scheme);
    EXPECT_FALSE(exists(QStringLiteral("zvonok/Основное.ini")));

    // An offset of -1 moves the scheme one place towards the start of the list.
    ASSERT_TRUE(school->moveScheme(anna, QStringLiteral("Короткое"), -1).done);
    EXPECT_EQ(school->list().names, (QStringList{QStringLiteral("Короткое"), QStringLiteral("Обычное")}));

    // A new file that cannot be written (a folder in its place) leaves everything as it was.
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("zvonok/Занято.ini"))));
    const QByteArray list = bytes(QStringLiteral("zvonok/spisok.ini"));
    const quint64 revision = school->revision();
    // The new name is allowed and not in the list, so it is the write that fails here. The old
    // file, the list and the revision must all survive, or clients would see a list and files that
    // disagree.
    const Published blocked = school->renameScheme(anna, QStringLiteral("Обычное"), QStringLiteral("Занято"));
    EXPECT_FALSE(blocked.done);
    EXPECT_TRUE(blocked.message.startsWith(QStringLiteral("Изменение не опубликовано"))) << blocked.message.toStdString();
    EXPECT_EQ(bytes(QStringLiteral("zvonok/spisok.ini")), list);
    EXPECT_EQ(bytes(QStringLiteral("zvonok/Обычное.ini")), scheme);
    EXPECT_EQ(school->revision(), revision);

    ASSERT_TRUE(school->deleteScheme(anna, QStringLiteral("Обычное")).done);
    EXPECT_EQ(school->list().names, QStringList{QStringLiteral("Короткое")});
    EXPECT_FALSE(exists(QStringLiteral("zvonok/Обычное.ini")));
    // After the add, rename, move and delete, the list must still pass the check the client code
    // applies to it.
    EXPECT_TRUE(kk::schemeListFault(kk::decode1251(bytes(QStringLiteral("zvonok/spisok.ini")))).isEmpty());
    // A second delete finds no such name in the list and is reported as refused, not as done.
    EXPECT_FALSE(school->deleteScheme(anna, QStringLiteral("Обычное")).done);
}

TEST_F(Publishing, EveryChangeBumpsTheRevisionAndIsAuditedAndNothingElseDoes)
{
    EXPECT_EQ(school->revision(), 0u);
    ASSERT_TRUE(school->addScheme(anna, QStringLiteral("Основное")).done);
    // Adding a scheme writes two files but counts as one change, so the revision goes from 0 to 1.
    EXPECT_EQ(bytes(QStringLiteral("zvonok/revision")), QByteArray("1\r\n"));
    // The new scheme's file and the list: two entries, the file absent before.
    std::vector<AuditEntry> entries = audit->latest(10, 12);
    // The revision file changes as well, yet it gets no entry of its own: two entries, not three.
    ASSERT_EQ(entries.size(), 2u);
    // Entries come newest first, so the scheme's file was recorded before the list that names it.
    EXPECT_EQ(entries.at(0).file, QStringLiteral("zvonok/spisok.ini"));
    EXPECT_EQ(entries.at(1).file, QStringLiteral("zvonok/Основное.ini"));
    EXPECT_EQ(entries.at(1).digestBefore, QString());
    EXPECT_EQ(entries.at(1).digestAfter, fileDigest(bytes(QStringLiteral("zvonok/Основное.ini"))));
    for (const AuditEntry &e : entries) {
        EXPECT_EQ(e.actor, QStringLiteral("anna"));
        EXPECT_EQ(e.address, QStringLiteral("10.0.0.5"));
        EXPECT_EQ(e.at, kNoon);
        EXPECT_EQ(e.action, QString::fromLatin1(audit::kFileChanged));
    }

    kk::DayTexts texts;
    texts.afterLessons = QStringLiteral("Уроки окончены, до завтра.");
    ASSERT_TRUE(school->setTexts(anna, texts).done);
    EXPECT_EQ(school->list().texts, texts);
    EXPECT_EQ(school->revision(), 2u);

    // Nothing changed, or a change refused: no new revision and no entry.
    const std::size_t audited = audit->latest(100, 12).size();
    // The single scheme is already first, so this move has nothing to do. It still reports done,
    // as does setting the same texts again: done means the request holds, not that something was
    // published.
    EXPECT_TRUE(school->moveScheme(anna, QStringLiteral("Основное"), -1).done);
    EXPECT_TRUE(school->setTexts(anna, texts).done);
    kk::DayTexts twoLines = texts;
    twoLines.beforeLessons = QStringLiteral("до\r\n---");
    EXPECT_FALSE(school->setTexts(anna, twoLines).done);
    EXPECT_EQ(school->revision(), 2u);
    EXPECT_EQ(audit->latest(100, 12).size(), audited);

    // The delete records the file's removal.
    ASSERT_TRUE(school->deleteScheme(anna, QStringLiteral("Основное")).done);
    // The newest entry of a delete is the scheme's file, the reverse of adding, where the list
    // came last. An empty digest after the change stands for a file that is gone, as an empty
    // digest before it stood for one not yet there.
    EXPECT_EQ(audit->latest(1, 12).at(0).file, QStringLiteral("zvonok/Основное.ini"));
    EXPECT_EQ(audit->latest(1, 12).at(0).digestAfter, QString());
    // Add, texts and delete make three; the unchanged and refused requests in between used up no
    // number.
    EXPECT_EQ(bytes(QStringLiteral("zvonok/revision")), QByteArray("3\r\n"));
}
