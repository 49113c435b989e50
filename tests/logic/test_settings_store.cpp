// The settings store against real SQLite files: the generated template, missing, corrupt
// and locked files, and the exact text that reads and writes give back.
#include "core/settings_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>

using namespace kk;

namespace {

// KK_PROGRAM_TEMPLATE must be a string literal macro, because it is joined to the file name at
// compile time. The tests copy this file or open it to read; none writes to it.
const QString kTemplate = QStringLiteral(KK_PROGRAM_TEMPLATE "/data.000");
const QString kTable = QStringLiteral("Setting");

// A connection of the test's own, beside the store's, to set up files and look into them.
class RawDb
{
public:
    // Qt keeps connections in a process-wide registry by name, and adding a name again replaces
    // the earlier connection. The counter gives each object a name of its own (raw_1, raw_2 and so
    // on), so several can be open at once.
    explicit RawDb(const QString &path)
        : m_name(QStringLiteral("raw_%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // SQLite creates a file that does not exist yet, which makeTinyDb relies on.
        db.open();
    }
    ~RawDb()
    {
        {
            // The handle lives in an inner block because removeDatabase must run when no
            // QSqlDatabase copy is left; otherwise Qt warns that the connection is still in use.
            // The false argument looks the connection up without opening it again.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A failing statement is recorded as a test failure here with its SQL and also returned, so a
    // caller can stop the test with ASSERT_TRUE when the rest depends on it.
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        const bool ok = q.exec(sql);
        if (!ok)
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // The column name is pasted into the SQL since identifiers cannot be bound, so it must be a
    // plain column name. The value and the row are bound.
    void set(const QString &column, int id, const std::optional<QString> &value)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.prepare(QStringLiteral("UPDATE Setting SET %1 = :v WHERE id = :id").arg(column));
        // A default QVariant is bound as SQL NULL, which keeps nullopt apart from a stored empty
        // string.
        q.bindValue(QStringLiteral(":v"), value ? QVariant(*value) : QVariant());
        q.bindValue(QStringLiteral(":id"), id);
        if (!q.exec())
            ADD_FAILURE() << q.lastError().text().toStdString();
    }
    // Every cell with NULL marked, so that any change of any row shows.
    QStringList dump()
    {
        QStringList rows;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // SQLite's quote() gives NULL for a null cell and '' for an empty text, which a plain read
        // would blur together. Text comes back in single quotes, so a row looks like
        // 1|NULL|'100'|'0'|'22'. Ordering by id makes two dumps comparable line by line.
        q.exec(QStringLiteral("SELECT id, quote(set_1), quote(set_2), quote(set_3), quote(set_4) "
                              "FROM Setting ORDER BY id"));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 5; ++i)
                cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

private:
    // Shared by every RawDb in the test program, and never reset, so a name is not used twice.
    static inline int s_count = 0;
    QString m_name;
};

// The same table as the template, every cell NULL.
void makeTinyDb(const QString &path)
{
    // The connection closes when the function returns, so the caller gets a finished file that
    // nothing holds open.
    RawDb db(path);
    db.exec(QStringLiteral("CREATE TABLE Setting(id INTEGER PRIMARY KEY, set_1 TEXT, set_2 TEXT, "
                           "set_3 TEXT, set_4 TEXT)"));
    // Only the id is given, which leaves set_1 to set_4 NULL in rows 1 to 9.
    for (int id = 1; id <= 9; ++id)
        db.exec(QStringLiteral("INSERT INTO Setting(id) VALUES (%1)").arg(id));
}

// A file that cannot be opened gives an empty array, so a file that has vanished fails a
// comparison with its earlier bytes.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Each test gets a fresh object and with it a temporary folder of its own, deleted at the end, so
// no database carries over from one test to the next.
class SettingsStoreTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString bcs() const { return path(QStringLiteral("data.bcs")); }
    // QFile::copy refuses to overwrite, so this works once per folder. The fatal assertion needs a
    // function returning void, and it leaves this helper, not the calling test.
    void copyTemplate() { ASSERT_TRUE(QFile::copy(kTemplate, path(QStringLiteral("data.000")))); }

    QTemporaryDir dir;
};

// ---------------------------------------------------------------- preparing the file

struct DefaultCell
{
    SettingCell cell;
    const char *text;    // text mode
    const char *number;  // number mode; nullptr where the program never reads it as a number
};

// The state a fresh installation starts in. Every cell the load turns into an integer must
// read as one in number mode, or the load would meet a value it cannot use.
const DefaultCell kDefaults[] = {
    {cell::ServerAddress, "", nullptr},
    {cell::ServerPort, "", nullptr},
    {cell::AnnouncementsOn, "1", nullptr},
    {cell::VoiceMode, "1", nullptr},
    {cell::SchemeSource, "1", nullptr},
    {cell::WhiteText, "1", nullptr},
    {cell::SidePanelShown, "0", nullptr},
    {cell::AnnouncementVolume, "100", "100"},
    {cell::MusicVolume, "50", "50"},
    {cell::BeginRandom, "1", nullptr},
    {cell::BeginChosen, "0", "0"},
    {cell::BreakRandom, "1", nullptr},
    {cell::BreakChosen, "0", "0"},
    {cell::EndRandom, "1", nullptr},
    {cell::EndChosen, "0", "0"},
    {cell::StripShown, "1", nullptr},
    {cell::BreakMusicOn, "0", nullptr},
    {cell::LessonZero, "0", nullptr},
    {cell::BreakInsteadOfEnd, "0", nullptr},
    {cell::Autostart, "0", nullptr},
    {cell::PlayInOrder, "0", nullptr},
    {cell::ColumnWidth, "55", "55"},
    {cell::GridClasses, "17", "17"},
    {cell::GridLessons, "6", "6"},
    {cell::GridResetDate, "", nullptr},
    {cell::Placement, "11", "11"},
};

// Preparing a folder that has only data.000 must produce data.bcs, whose cells then read as
// kDefaults lists them. The write at the end tells the two files apart.
TEST_F(SettingsStoreTest, FreshFolderStartsFromACopyOfTheTemplate)
{
    copyTemplate();
    // Taken before prepare, so a change to the template by the preparation itself would show as
    // well as one by the later write.
    const QByteArray pristine = readBytes(path(QStringLiteral("data.000")));
    SettingsStore store;
    store.prepare(dir.path());

    ASSERT_TRUE(QFile::exists(bcs()));
    EXPECT_EQ(store.databasePath(), QDir(dir.path()).absoluteFilePath(QStringLiteral("data.bcs")));
    for (const DefaultCell &d : kDefaults) {
        SCOPED_TRACE(std::string(d.cell.column) + "," + std::to_string(d.cell.id));
        // Qt treats a null and an empty QString as equal, so the cells expected as "" pass with
        // either.
        EXPECT_EQ(store.read(d.cell, CellMode::Text), QString::fromUtf8(d.text));
        if (d.number) {
            EXPECT_EQ(store.read(d.cell, CellMode::Number), QString::fromUtf8(d.number));
        }
    }

    // Writes go to the copy; the template stays pristine.
    store.write(cell::AnnouncementsOn, QStringLiteral("0"));
    EXPECT_EQ(store.read(cell::AnnouncementsOn, CellMode::Text), QStringLiteral("0"));
    EXPECT_EQ(readBytes(path(QStringLiteral("data.000"))), pristine);
}

// Opens the installed template directly instead of a copy. The store's writes change existing rows
// only, so a setting whose row is absent here could not be saved.
TEST_F(SettingsStoreTest, TemplateHoldsExactlyRowsOneToNine)
{
    RawDb raw(kTemplate);
    const QStringList rows = raw.dump();
    // Fatal, because the loop indexes the list up to 8.
    ASSERT_EQ(rows.size(), 9);
    // Rows come sorted by id, so index 0 must start with "1|". The bar is part of the check:
    // without it, row 10 would also pass as row 1.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(rows[i].startsWith(QString::number(i + 1) + QLatin1Char('|'))) << rows[i].toStdString();
}

// Both files are present and differ in the cells read: the template has "1" and "100" where this
// database has "own" and NULL. A copy made by mistake would therefore change both the bytes and
// the values.
TEST_F(SettingsStoreTest, ExistingDataBcsIsNeverReplaced)
{
    copyTemplate();
    makeTinyDb(bcs());
    // The temporary connection is closed at the end of this statement, before the bytes are read
    // for comparison.
    RawDb(bcs()).set(QStringLiteral("set_1"), 5, QStringLiteral("own"));
    const QByteArray before = readBytes(bcs());

    SettingsStore store;
    store.prepare(dir.path());
    store.prepare(dir.path());  // a second preparation must not copy either

    EXPECT_EQ(readBytes(bcs()), before);
    EXPECT_EQ(store.read(cell::AnnouncementsOn, CellMode::Text), QStringLiteral("own"));
    EXPECT_EQ(store.read(cell::AnnouncementVolume, CellMode::Number), QStringLiteral("0"));  // NULL here
}

// SQLite would normally create a missing database when it is opened for writing. The store must
// not let that happen, since an empty data.bcs would then count as an existing file and keep the
// template from being copied.
TEST_F(SettingsStoreTest, MissingFileReadsEmptyAndWritesFailWithoutCreatingIt)
{
    SettingsStore store;
    store.prepare(dir.path());  // neither data.bcs nor data.000

    EXPECT_EQ(store.read(cell::VoiceMode, CellMode::Text), QString());
    EXPECT_EQ(store.read(cell::ColumnWidth, CellMode::Number), QStringLiteral("0"));
    EXPECT_THROW(store.write(cell::VoiceMode, QStringLiteral("1")), SettingsError);
    EXPECT_FALSE(QFile::exists(bcs())) << "an empty database was created in place of the template";

    // The connection is not stuck in its failure: once the file is there, it is used.
    ASSERT_TRUE(QFile::copy(kTemplate, bcs()));
    // The same store object now reads the template's 55, so the earlier failed attempts left
    // nothing behind that blocks a later open.
    EXPECT_EQ(store.read(cell::ColumnWidth, CellMode::Number), QStringLiteral("55"));
    EXPECT_NO_THROW(store.write(cell::ColumnWidth, QStringLiteral("70")));
    EXPECT_EQ(store.read(cell::ColumnWidth, CellMode::Number), QStringLiteral("70"));
}

// With no folder set the store behaves as it does for a missing file: reads fall back to an empty
// text or "0", and only a write throws.
TEST_F(SettingsStoreTest, StoreThatWasNeverPreparedReadsEmptyAndThrowsOnWrite)
{
    SettingsStore store;
    EXPECT_EQ(store.read(cell::VoiceMode, CellMode::Text), QString());
    EXPECT_EQ(store.read(cell::VoiceMode, CellMode::Number), QStringLiteral("0"));
    EXPECT_THROW(store.write(cell::VoiceMode, QStringLiteral("1")), SettingsError);
}

TEST_F(SettingsStoreTest, CorruptFileReadsEmptyAndWritesFailLeavingItAlone)
{
    QByteArray garbage;
    // The low byte of i * 37 + 11 gives a fixed pattern starting 11, 48, 85. It does not begin
    // with the "SQLite format 3" header, so SQLite rejects the file as a database.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 37 + 11) & 0xff));
    {
        // The block closes the file, and so flushes it, before the store opens it.
        QFile f(bcs());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    copyTemplate();  // must not replace the corrupt file either

    SettingsStore store;
    store.prepare(dir.path());
    EXPECT_EQ(store.read(cell::WhiteText, CellMode::Text), QString());
    EXPECT_EQ(store.read(cell::MusicVolume, CellMode::Number), QStringLiteral("0"));
    // EXPECT_THROW would check the type alone. The message is checked too, and the failure line is
    // reached only if the write returns normally.
    try {
        store.write(cell::WhiteText, QStringLiteral("1"));
        ADD_FAILURE() << "write into a corrupt file reported success";
    } catch (const SettingsError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Не удалось сохранить настройку: ")))
            << e.what();
    }
    EXPECT_EQ(readBytes(bcs()), garbage);
}

// A second connection holds the lock while the store reads and writes. Reads must give a usable
// value either way, and the write must give up soon and work again once the lock is gone.
TEST_F(SettingsStoreTest, LockedFileDelaysBrieflyThenFailsAndRecovers)
{
    copyTemplate();
    SettingsStore store;
    store.prepare(dir.path());
    ASSERT_EQ(store.read(cell::VoiceMode, CellMode::Text), QStringLiteral("1"));  // connection open

    RawDb other(bcs());
    // An exclusive transaction shuts out other writers, and readers too unless the database uses
    // write-ahead logging. That is why the reads below accept both the stored value and the
    // fallback.
    ASSERT_TRUE(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));

    const QString read = store.read(cell::VoiceMode, CellMode::Text);
    EXPECT_TRUE(read.isEmpty() || read == QStringLiteral("1")) << read.toStdString();
    const QString width = store.read(cell::ColumnWidth, CellMode::Number);
    EXPECT_TRUE(width == QStringLiteral("0") || width == QStringLiteral("55")) << width.toStdString();

    // Started after the two reads, so the limit of 2000 ms applies to the write alone.
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(store.write(cell::VoiceMode, QStringLiteral("0")), SettingsError);
    EXPECT_LT(timer.elapsed(), 2000) << "the GUI thread waited too long for a locked database";

    ASSERT_TRUE(other.exec(QStringLiteral("ROLLBACK")));
    // The same store and connection are used again, so a lock must not leave the store in a failed
    // state.
    EXPECT_NO_THROW(store.write(cell::VoiceMode, QStringLiteral("0")));
    EXPECT_EQ(store.read(cell::VoiceMode, CellMode::Text), QStringLiteral("0"));
}

// ---------------------------------------------------------------- reading and writing

TEST_F(SettingsStoreTest, WriteToMissingRowChangesNothing)
{
    copyTemplate();
    SettingsStore store;
    store.prepare(dir.path());
    ASSERT_EQ(store.read(cell::VoiceMode, CellMode::Text), QStringLiteral("1"));
    RawDb raw(bcs());
    // The dump reads all rows and drops its query, so this connection holds no lock while the
    // store writes.
    const QStringList before = raw.dump();

    // Rows 42 and 0 lie outside 1 to 9. An UPDATE that matches no row succeeds in SQL, so the
    // write neither throws nor inserts a row, unlike a write with a malformed row number, which
    // throws.
    EXPECT_NO_THROW(store.write(kTable, QStringLiteral("set_1"), QStringLiteral("42"), QStringLiteral("x")));
    EXPECT_NO_THROW(store.write(kTable, QStringLiteral("set_2"), QStringLiteral("0"), QStringLiteral("x")));
    EXPECT_EQ(store.read(kTable, QStringLiteral("set_1"), QStringLiteral("42"), CellMode::Text), QString());
    EXPECT_EQ(store.read(kTable, QStringLiteral("set_1"), QStringLiteral("42"), CellMode::Number), QStringLiteral("0"));
    EXPECT_EQ(raw.dump(), before);
}

// One stored cell and what the two read modes must return for it.
struct StoredRead
{
    std::optional<QString> stored;  // nullopt: SQL NULL
    QString text;
    QString number;
};

// Reads hand back the cell exactly, so a flag is on only for the exact text "1"; number mode
// normalises.
TEST_F(SettingsStoreTest, ReadsGiveTheExactTextAndNumbersNormalised)
{
    // In number mode spaces around the digits are ignored, leading and trailing zeros go, and the
    // decimal mark becomes a comma, so "2.50" gives "2,5". Text that is no number, an empty text
    // and NULL all give "0".
    const StoredRead cases[] = {
        {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("yes"), QStringLiteral("yes"), QStringLiteral("0")},
        {QStringLiteral(" 1"), QStringLiteral(" 1"), QStringLiteral("1")},
        {QStringLiteral("1 "), QStringLiteral("1 "), QStringLiteral("1")},
        {QString(QLatin1String("")), QString(), QStringLiteral("0")},
        {std::nullopt, QString(), QStringLiteral("0")},
        {QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("0")},
        {QStringLiteral("07"), QStringLiteral("07"), QStringLiteral("7")},
        {QStringLiteral("2.50"), QStringLiteral("2.50"), QStringLiteral("2,5")},
        {QStringLiteral("-3"), QStringLiteral("-3"), QStringLiteral("-3")},
        {QStringLiteral("21"), QStringLiteral("21"), QStringLiteral("21")},
    };
    copyTemplate();
    SettingsStore store;
    store.prepare(dir.path());
    for (const StoredRead &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->toStdString() : std::string("NULL"));
        {
            // The change is made through another connection, closed again at the end of the block.
            // The store must see it on its next read, so it cannot answer from values read
            // earlier.
            RawDb raw(bcs());
            raw.set(QStringLiteral("set_3"), 4, c.stored);
        }
        const QString text = store.read(kTable, QStringLiteral("set_3"), QStringLiteral("4"), CellMode::Text);
        EXPECT_EQ(text, c.text);
        // The flag rule on its own: " 1" and "1 " are the number 1 but do not count as the text
        // "1".
        EXPECT_EQ(text == QStringLiteral("1"), c.text == QStringLiteral("1"));
        EXPECT_EQ(store.read(kTable, QStringLiteral("set_3"), QStringLiteral("4"), CellMode::Number), c.number);
    }
}

// A row number that does not parse as a whole is an error, unlike a well-formed number with no
// row: reads fall back, but the write throws.
TEST_F(SettingsStoreTest, RowNumberThatIsNotAnIntegerReadsEmptyAndIsNotWritten)
{
    copyTemplate();
    SettingsStore store;
    store.prepare(dir.path());
    // Row 1 holds values in every column, so reading it by mistake would show.
    for (const char *col : {"set_1", "set_2", "set_3", "set_4"})
        store.write(kTable, QString::fromLatin1(col), QStringLiteral("1"), QStringLiteral("5"));
    const QStringList before = RawDb(bcs()).dump();

    // "1.5" and "1x" would reach row 1 if parsing stopped at the first odd character, "1 OR 1=1"
    // would match every row if pasted into the SQL, and the last number is too large for 64 bits.
    for (const QString &id : {QStringLiteral("abc"), QString(), QStringLiteral("1.5"), QStringLiteral("1x"),
                              QStringLiteral("1 OR 1=1"), QStringLiteral("99999999999999999999")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(store.read(kTable, QStringLiteral("set_2"), id, CellMode::Text), QString());
        EXPECT_EQ(store.read(kTable, QStringLiteral("set_2"), id, CellMode::Number), QStringLiteral("0"));
        EXPECT_THROW(store.write(kTable, QStringLiteral("set_2"), id, QStringLiteral("9")), SettingsError);
    }
    EXPECT_EQ(RawDb(bcs()).dump(), before);
}

// Table and column names cannot be bound as parameters, so the store has to accept known names
// only. For any other name reads give the fallback and writes throw.
TEST_F(SettingsStoreTest, NamesOutsideTheFixedSetAreRefused)
{
    struct Names
    {
        QString table;
        QString column;
    };
    // "id" is a real column but holds no setting, and sqlite_master is a table every SQLite file
    // has. Refusing these shows that existing in the database is not enough. The longer names
    // carry SQL of their own.
    const Names cases[] = {
        {kTable, QStringLiteral("set_5")},
        {kTable, QStringLiteral("id")},
        {kTable, QString()},
        {QStringLiteral("sqlite_master"), QStringLiteral("set_1")},
        {QStringLiteral("Setting; DROP TABLE Setting"), QStringLiteral("set_1")},
        {kTable, QStringLiteral("set_1 = 'x' --")},
        {kTable, QStringLiteral("set_1, set_2")},
    };
    copyTemplate();
    SettingsStore store;
    store.prepare(dir.path());
    // Shows that the store can read this file, so the empty results below come from the names and
    // not from a failed open.
    ASSERT_EQ(store.read(cell::VoiceMode, CellMode::Text), QStringLiteral("1"));
    const QStringList before = RawDb(bcs()).dump();

    for (const Names &n : cases) {
        SCOPED_TRACE((n.table + QLatin1Char('.') + n.column).toStdString());
        // Row 6 exists, which leaves the name as the only reason to refuse.
        EXPECT_EQ(store.read(n.table, n.column, QStringLiteral("6"), CellMode::Text), QString());
        EXPECT_EQ(store.read(n.table, n.column, QStringLiteral("6"), CellMode::Number), QStringLiteral("0"));
        EXPECT_THROW(store.write(n.table, n.column, QStringLiteral("6"), QStringLiteral("x")), SettingsError);
    }
    EXPECT_EQ(RawDb(bcs()).dump(), before);
}

// Values go in as bound parameters: quotes, semicolons and placeholder look-alikes come back
// unchanged, also through a second connection, so the write is committed to the file.
TEST_F(SettingsStoreTest, ValuesRoundTripUnchanged)
{
    // ":id" and "%1" would be altered if a value passed through placeholder or QString::arg
    // substitution. The quotes would end an SQL literal early if pasted in.
    const QString values[] = {
        QStringLiteral("it's"),
        QStringLiteral("a\"b"),
        QStringLiteral("x'); DROP TABLE Setting; --"),
        QStringLiteral(":id :dan ? %1"),
        QStringLiteral("Привет, школа"),
        QStringLiteral("  spaced  "),
        QStringLiteral("14.12.2026"),
        QString(QLatin1String("")),
    };
    copyTemplate();
    SettingsStore store;
    store.prepare(dir.path());
    for (const QString &v : values) {
        SCOPED_TRACE(v.toStdString());
        store.write(cell::ServerAddress, v);
        EXPECT_EQ(store.read(cell::ServerAddress, CellMode::Text), v);
        SettingsStore second;
        second.prepare(dir.path());
        EXPECT_EQ(second.read(cell::ServerAddress, CellMode::Text), v);
    }
    // All nine rows are still there after the value containing DROP TABLE, so it was stored as
    // text and not run.
    EXPECT_EQ(RawDb(bcs()).dump().size(), 9);
}

// The same cell is "55" in the template's copy and NULL, read as "0", in the other folder. The
// second prepare must therefore let go of the first file's connection.
TEST_F(SettingsStoreTest, PreparingAnotherFolderSwitchesFiles)
{
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    copyTemplate();
    makeTinyDb(QDir(other.path()).filePath(QStringLiteral("data.bcs")));

    SettingsStore store;
    store.prepare(dir.path());
    EXPECT_EQ(store.read(cell::ColumnWidth, CellMode::Number), QStringLiteral("55"));
    store.prepare(other.path());
    EXPECT_EQ(store.read(cell::ColumnWidth, CellMode::Number), QStringLiteral("0"));
}

// The file is reached through a URI; characters that mean something in a URI must still
// name the folder they are part of.
TEST_F(SettingsStoreTest, FolderNameWithUriCharacters)
{
    // In a URI "#" starts the fragment, "?" the query, "&" separates parameters and "%41" decodes
    // to "A". Each must be escaped for the folder to be found.
    const QString name = QStringLiteral("школа 1 #2 ?x=%41&y");
    ASSERT_TRUE(QDir(dir.path()).mkdir(name));
    const QString folder = QDir(dir.path()).filePath(name);
    ASSERT_TRUE(QFile::copy(kTemplate, QDir(folder).filePath(QStringLiteral("data.000"))));

    SettingsStore store;
    store.prepare(folder);
    EXPECT_EQ(store.read(cell::Placement, CellMode::Number), QStringLiteral("11"));
    store.write(cell::Placement, QStringLiteral("22"));
    // Checked through a connection opened by plain path, so the write must have landed in the
    // intended folder. Placement is the last cell of row 1.
    EXPECT_EQ(RawDb(QDir(folder).filePath(QStringLiteral("data.bcs"))).dump().first(),
              QStringLiteral("1|NULL|'100'|'0'|'22'"));
    // A path cut short at "#" or "?" would have left a stray file in the parent folder, which
    // holds only the subfolder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// ---------------------------------------------------------------- settingNumber

TEST(SettingNumber, NormalisesUnderTheRussianNumberFormat)
{
    struct Case
    {
        QString in;
        QString out;
    };
    // Both "." and "," are taken as the decimal mark, and the result always uses ",". An exponent
    // is expanded, so "1e3" gives "1000", and large values are written out in full. Grouped
    // digits, trailing letters, "inf" and "nan" give "0", and "-0" loses its sign.
    const Case cases[] = {
        {QStringLiteral("07"), QStringLiteral("7")},
        {QStringLiteral("2.50"), QStringLiteral("2,5")},
        {QStringLiteral("2,50"), QStringLiteral("2,5")},
        {QStringLiteral("0.1"), QStringLiteral("0,1")},
        {QStringLiteral("11"), QStringLiteral("11")},
        {QStringLiteral("abc"), QStringLiteral("0")},
        {QString(), QStringLiteral("0")},
        {QStringLiteral("-3"), QStringLiteral("-3")},
        {QStringLiteral("-0"), QStringLiteral("0")},
        {QStringLiteral("1000000"), QStringLiteral("1000000")},
        {QStringLiteral("123456789012"), QStringLiteral("123456789012")},
        {QStringLiteral("1 000"), QStringLiteral("0")},
        {QStringLiteral("1.000.000"), QStringLiteral("0")},
        {QStringLiteral("1e3"), QStringLiteral("1000")},
        {QStringLiteral("inf"), QStringLiteral("0")},
        {QStringLiteral("nan"), QStringLiteral("0")},
        {QStringLiteral("12abc"), QStringLiteral("0")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingNumber(c.in), c.out) << "input \"" << c.in.toStdString() << "\"";
}

} // namespace
