// A settings file that cannot be used must never turn the bells off: every kind of damage is put
// aside unchanged, the settings start from the template's values, and the user is told.

#include "core/settings.h"
#include "core/settings_file.h"
#include "core/settings_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kk;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QDateTime kNow(QDate(2026, 12, 15), QTime(7, 30, 5));
const QString kAside = QStringLiteral("data.bcs.damaged-20261215-073005");

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A valid SQLite file whose Setting table is not the program's.
void writeForeignDatabase(const QString &path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Setting(name TEXT, value TEXT)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Setting VALUES ('a', 'b')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
}

// Loads the settings the way the program does after preparing the file.
SettingValues loadAfterPreparing(const QString &folder, const SettingsFilePreparation &prepared)
{
    SettingsStore store;
    store.prepare(folder);
    if (!prepared.usable)
        store.useMemory();
    Settings settings(store);
    settings.load(kNow.date());
    return settings.values();
}

struct DamageCase
{
    const char *name;
    std::function<void(const QString &folder)> damage;  // makes folder/data.bcs bad
    bool templateMissing;
};

class SettingsFileTest : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P(SettingsFileTest, DamagedFileIsPutAsideAndTheTemplateValuesRing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("data.bcs"));
    if (!GetParam().templateMissing) {
        ASSERT_TRUE(writeSettingsTemplate(dir.filePath(QStringLiteral("data.000")), nullptr));
    }
    GetParam().damage(dir.path());
    const bool hadFile = QFileInfo::exists(file);
    const QByteArray damagedBytes = readBytes(file);

    const SettingsFilePreparation prepared = prepareSettingsFile(dir.path(), kNow);
    EXPECT_TRUE(prepared.usable);
    EXPECT_FALSE(prepared.message.isEmpty());
    EXPECT_EQ(checkSettingsFile(file), SettingsFileState::Usable);
    if (hadFile) {
        // Kept, byte for byte, under a name that says what it is.
        EXPECT_TRUE(prepared.message.contains(kAside));
        EXPECT_EQ(readBytes(dir.filePath(kAside)), damagedBytes);
    }

    const SettingValues values = loadAfterPreparing(dir.path(), prepared);
    EXPECT_TRUE(values.announcementsOn);
    EXPECT_TRUE(values.stripShown);
    EXPECT_EQ(values.announcementVolume, SettingValues{}.announcementVolume);
    EXPECT_EQ(values.source, SchemeSource::Local);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SettingsFileTest,
    ::testing::Values(
        DamageCase{"random_bytes",
                   [](const QString &f) {
                       QByteArray noise;
                       for (int i = 0; i < 4096; ++i)
                           noise.append(char((i * 7919 + 13) % 251));
                       writeBytes(f + "/data.bcs", noise);
                   },
                   false},
        DamageCase{"empty", [](const QString &f) { writeBytes(f + "/data.bcs", QByteArray()); }, false},
        DamageCase{"truncated",
                   [](const QString &f) {
                       ASSERT_TRUE(writeSettingsTemplate(f + "/full.db", nullptr));
                       writeBytes(f + "/data.bcs", readBytes(f + "/full.db").left(1500));
                   },
                   false},
        DamageCase{"another_setting_table", [](const QString &f) { writeForeignDatabase(f + "/data.bcs"); }, false},
        DamageCase{"a_directory", [](const QString &f) { ASSERT_TRUE(QDir(f).mkdir("data.bcs")); }, false},
        DamageCase{"first_start_without_template", [](const QString &) {}, true},
        DamageCase{"damaged_and_template_missing", [](const QString &f) { writeBytes(f + "/data.bcs", "junk"); }, true}),
    [](const ::testing::TestParamInfo<DamageCase> &p) { return std::string(p.param.name); });

namespace {
// A settings file as the program leaves it, its announcement volume stored as `volume`.
void writeSettingsWithVolume(const QString &folder, int volume)
{
    ASSERT_TRUE(writeSettingsTemplate(folder + QStringLiteral("/data.bcs"), nullptr));
    SettingsStore store;
    store.prepare(folder);
    Settings settings(store);
    settings.load(kNow.date());
    settings.setAnnouncementVolume(volume);
}
} // namespace

TEST(SettingsFile, AUsableFileIsLeftAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.bcs"));
    writeSettingsWithVolume(dir.path(), 37);
    const SettingsFilePreparation prepared = prepareSettingsFile(dir.path(), kNow);
    EXPECT_TRUE(prepared.usable);
    EXPECT_TRUE(prepared.message.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.bcs")});
    EXPECT_EQ(loadAfterPreparing(dir.path(), prepared).announcementVolume, 37);
}

// A save killed while SQLite writes its pages leaves a hot journal beside the file. Made for real:
// the sqlite3 shell changes the volume inside a transaction big enough to spill to the file, and is
// killed before it commits. The next start rolls the journal back: the last committed settings,
// no word of damage, nothing set aside.
TEST(SettingsFile, ASaveCutOffByAKillOpensWithTheLastCommittedSettings)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.bcs"));
    writeSettingsWithVolume(dir.path(), 37);

    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {file});
    ASSERT_TRUE(shell.waitForStarted(10000));
    shell.write("PRAGMA cache_size = 2;\n"
                "BEGIN;\n"
                "UPDATE Setting SET set_2 = '99' WHERE id = 1;\n"
                "CREATE TABLE filler(x);\n"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)\n"
                "  INSERT INTO filler SELECT randomblob(1000) FROM n;\n"
                "SELECT 'ready';\n");
    QByteArray said;
    while (!said.contains("ready") && shell.waitForReadyRead(10000))
        said += shell.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready")) << shell.readAllStandardError().toStdString();
    shell.kill();  // SIGKILL, before the commit
    ASSERT_TRUE(shell.waitForFinished(10000));

    // The fixture is what a kill leaves: a journal SQLite must roll back before anyone may read.
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral("-journal")));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readonly"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT set_2 FROM Setting WHERE id = 1")));
        EXPECT_EQ(q.lastError().nativeErrorCode().toInt() & 0xff, 8);  // SQLITE_READONLY
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("readonly"));

    const SettingsFilePreparation prepared = prepareSettingsFile(dir.path(), kNow);
    EXPECT_TRUE(prepared.usable);
    EXPECT_EQ(prepared.message, QString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.bcs")});
    EXPECT_EQ(loadAfterPreparing(dir.path(), prepared).announcementVolume, 37);
}

TEST(SettingsFile, AFolderThatCannotBeWrittenStillGivesTheTemplateValues)
{
    // Nothing can be created in /proc/self, not even by root.
    const QString folder = QStringLiteral("/proc/self");
    const SettingsFilePreparation prepared = prepareSettingsFile(folder, kNow);
    EXPECT_FALSE(prepared.usable);
    EXPECT_TRUE(prepared.message.contains(QStringLiteral("изменения не сохраняются")));
    const SettingValues values = loadAfterPreparing(folder, prepared);
    EXPECT_TRUE(values.announcementsOn);
    EXPECT_TRUE(values.stripShown);
}

} // namespace
