// The control room's state and rules without a network: the database's migrations, the sign-in's
// rate limit, sessions and their expiry, the CSRF check, the password hashes, the audit log, and
// the sign-in as the server answers it, all at times the test sets.

#include "admin_store.h"
#include "audit_log.h"
#include "control_room.h"
#include "login_limit.h"
#include "password_hash.h"
#include "state_database.h"

#include <QTemporaryDir>

#include <httplib.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

using namespace kks;
using namespace std::chrono_literals;

namespace {

// In UTC, so that adding seconds crosses no change to summer time. The tests' times are offsets
// from this moment.
const QDateTime kNoon = QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);

// A value of one SQL query on the file, read by SQLite's own client library.
QString queryFile(const QString &path, const char *sql)
{
    // Closed at the end even if opening failed, because SQLite usually returns a handle in that
    // case too.
    sqlite3 *db = nullptr;
    QString value;
    // Without the CREATE flag a missing file is an error, not a new empty database. Write access
    // is needed because one test sets user_version through this function.
    if (sqlite3_open_v2(path.toLocal8Bit().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        // Must come before the close, which SQLite refuses while a statement is open. A null
        // statement, left by a failed prepare, is allowed here.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

// Gives each test a path in a folder of its own. No file is there until the test opens a database
// or writes one.
class StateFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath(QStringLiteral("state.sqlite")); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(StateFile, AFreshDatabaseGetsTheWholeSchemaInWalModeReadableByItsOwnerOnly)
{
    QString error;
    std::unique_ptr<StateDatabase> db = StateDatabase::open(path(), &error);
    ASSERT_TRUE(db) << error.toStdString();
    // The version is the number of migration steps applied, so a fresh database has taken all of
    // them.
    EXPECT_EQ(db->version(), static_cast<int>(StateDatabase::schema().size()));
    AdminStore store(*db);
    EXPECT_EQ(store.saveAccount(QStringLiteral("anna"), std::nullopt, "hash", kNoon), AdminStore::Saved::Added);
    EXPECT_TRUE(AuditLog(*db).record({0, kNoon, QStringLiteral("anna"), 3, QString::fromLatin1(audit::kSignIn), {}, {}, {}, {}}));
    // Closes the connection so that the file is examined as it is left on disk. The store was
    // built on this database and is not used afterwards.
    db.reset();
    // Write-ahead mode is recorded in the file itself, which is why a separate connection can see
    // it.
    EXPECT_EQ(queryFile(path(), "PRAGMA journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(queryFile(path(), "SELECT count(*) FROM audit_log"), QStringLiteral("1"));
    struct stat info{};
    ASSERT_EQ(::stat(path().toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StateFile, AnOlderDatabaseIsMigratedStepByStepAndKeepsItsRows)
{
    // Passed to open() in place of the program's own schema. The step at index 0 leads to version
    // 1, the next to version 2, so a longer list must begin with the steps the file has already
    // taken.
    const std::vector<std::string> one{"CREATE TABLE a (x TEXT);"};
    const std::vector<std::string> two{one[0], "CREATE TABLE b (y TEXT); INSERT INTO b SELECT x FROM a;"};
    QString error;
    {
        std::unique_ptr<StateDatabase> db = StateDatabase::open(path(), &error, one);
        ASSERT_TRUE(db) << error.toStdString();
        EXPECT_EQ(db->version(), 1);
        // Holds the connection for the direct insert. It is declared after db and so is released
        // before the database closes at the end of the block.
        StateDatabase::Locked locked(*db);
        ASSERT_TRUE(Statement(locked.connection(), "INSERT INTO a VALUES (?)").bind(QStringLiteral("kept")).run());
    }
    std::unique_ptr<StateDatabase> db = StateDatabase::open(path(), &error, two);
    ASSERT_TRUE(db) << error.toStdString();
    EXPECT_EQ(db->version(), 2);
    db.reset();
    // The first step was not run again (a second table "a" would have failed), the second saw its row.
    EXPECT_EQ(queryFile(path(), "SELECT y FROM b"), QStringLiteral("kept"));
    // One row: the migration neither lost nor repeated it.
    EXPECT_EQ(queryFile(path(), "SELECT count(*) FROM a"), QStringLiteral("1"));
}

TEST_F(StateFile, AFailedMigrationLeavesTheDatabaseAtItsVersionAndNothingOfTheStep)
{
    const std::vector<std::string> one{"CREATE TABLE a (x TEXT);"};
    QString error;
    // The returned pointer is dropped at once, which closes the file at version 1.
    ASSERT_TRUE(StateDatabase::open(path(), &error, one));
    // The step's first statement succeeds and its second fails, as there is no table "missing".
    // Unless the whole step is undone, the table "half" would stay behind and make a later run of
    // the step fail.
    const std::vector<std::string> broken{one[0], "CREATE TABLE half (y TEXT); INSERT INTO missing VALUES (1);"};
    EXPECT_FALSE(StateDatabase::open(path(), &error, broken));
    // The error names the version the failed step would have led to.
    EXPECT_TRUE(error.contains(QStringLiteral("version 2"))) << error.toStdString();
    EXPECT_EQ(queryFile(path(), "PRAGMA user_version"), QStringLiteral("1"));
    EXPECT_EQ(queryFile(path(), "SELECT count(*) FROM sqlite_master WHERE name = 'half'"), QStringLiteral("0"));
}

TEST_F(StateFile, ADatabaseNewerThanTheProgramIsRefusedAndLeftAlone)
{
    QString error;
    ASSERT_TRUE(StateDatabase::open(path(), &error));
    // One past the newest version known, the smallest number that has to be refused.
    const int newer = static_cast<int>(StateDatabase::schema().size()) + 1;
    queryFile(path(), ("PRAGMA user_version = " + std::to_string(newer)).c_str());
    EXPECT_FALSE(StateDatabase::open(path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("newer"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::number(newer))) << error.toStdString();
    // The refusal must not set the version back, or the newer program would run its migrations
    // again.
    EXPECT_EQ(queryFile(path(), "PRAGMA user_version"), QString::number(newer));
}

TEST_F(StateFile, AFileThatIsNoDatabaseIsRefused)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A full page of bytes without SQLite's file header. SQLite notices this only when it first
    // reads the file, so opening the handle alone would not reveal it.
    file.write(QByteArray(4096, 'x'));
    file.close();
    QString error;
    EXPECT_FALSE(StateDatabase::open(path(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LoginLockout, FiveFailuresCloseTogetherRefuseForFifteenMinutesAfterTheLast)
{
    // A time before kNoon; ago(60s) is 11:59:00.
    const auto ago = [](std::chrono::seconds s) { return kNoon.addSecs(-s.count()); };
    struct Case
    {
        const char *name;
        std::vector<QDateTime> failures;
        // The time still to wait, or nothing if the attempt is allowed.
        std::optional<std::chrono::seconds> refused;
    };
    // Five failures lock when they lie within 15 minutes, and the lock lasts 15 minutes from the
    // last of them. With the last one 60 s ago, 14 min remain. From 20 to 4 minutes ago is a span
    // of 16, too wide; from 16 to 1 is exactly 15 and counts. A last failure exactly 15 minutes
    // ago leaves nothing to wait, one second less leaves 1 s. Failures an hour ahead are taken as
    // now, so the wait is 15 minutes and not 75.
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"four", {ago(60s), ago(50s), ago(40s), ago(30s)}, std::nullopt},
        {"five within a minute", {ago(120s), ago(110s), ago(100s), ago(90s), ago(60s)}, 14min},
        {"five in an unsorted list", {ago(60s), ago(120s), ago(90s), ago(110s), ago(100s)}, 14min},
        {"five spread over sixteen minutes", {ago(20min), ago(15min), ago(10min), ago(6min), ago(4min)}, std::nullopt},
        {"five spread over exactly the window", {ago(16min), ago(12min), ago(8min), ago(4min), ago(1min)}, 14min},
        {"the last fifteen minutes ago", {ago(19min), ago(18min), ago(17min), ago(16min), ago(15min)}, std::nullopt},
        {"the last a second short of it", {ago(19min), ago(18min), ago(17min), ago(16min), ago(15min - 1s)}, 1s},
        {"a later run of five decides", {ago(30min), ago(29min), ago(28min), ago(27min), ago(26min), ago(3min),
                                          ago(2min), ago(2min), ago(1min), ago(1min)}, 14min},
        {"four old and one new do not run together", {ago(40min), ago(39min), ago(38min), ago(37min), ago(1min)},
         std::nullopt},
        {"failures ahead of a clock set back count as now", {kNoon.addSecs(3600), kNoon.addSecs(3600),
                                                             kNoon.addSecs(3600), kNoon.addSecs(3600),
                                                             kNoon.addSecs(3600)}, 15min},
    };
    for (const Case &c : cases) {
        // Adds the case's name to a failure message, since the check below is the same line for
        // every case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loginLockout(c.failures, kNoon), c.refused);
    }
}

TEST(LoginLockout, TheWaitIsToldInWholeMinutesRoundedUp)
{
    // Rounded up so that the person is not told to come back too early: 61 s is 2 minutes, and a
    // single second is 1, not 0.
    const std::pair<std::chrono::seconds, int> cases[] = {{1s, 1}, {59s, 1}, {60s, 1}, {61s, 2}, {14min, 14}, {15min, 15}};
    for (const auto &[wait, minutes] : cases)
        EXPECT_EQ(minutesToWait(wait), minutes) << wait.count();
}

TEST(Csrf, OnlyTheSessionsExactTokenPasses)
{
    const QString token = randomToken();
    ASSERT_EQ(token.size(), 64);
    std::string oneOff = token.toStdString();
    // Always a different character: a final 0 becomes 1, anything else becomes 0.
    oneOff.back() = oneOff.back() == '0' ? '1' : '0';
    // The wrong tokens differ by one character, are one too short or one too long, or are empty.
    // The upper-case form is wrong only if the token contains a letter; a token of digits alone
    // equals it, so that expectation is computed.
    const std::pair<std::string, bool> cases[] = {
        {token.toStdString(), true},
        {oneOff, false},
        {token.left(63).toStdString(), false},
        {token.toStdString() + "0", false},
        {"", false},
        {token.toUpper().toStdString(), token == token.toUpper()},
    };
    for (const auto &[given, matches] : cases)
        EXPECT_EQ(csrfMatches(token, given), matches) << given;
    // Two empty strings are equal but must not match, or a form without a token would pass
    // wherever no session token exists.
    EXPECT_FALSE(csrfMatches(QString(), std::string()));
    EXPECT_NE(randomToken(), token);
}

TEST(Passwords, AreStoredAsArgon2idHashesThatOnlyTheRightPasswordOpens)
{
    // libsodium has to be initialized before its functions are used.
    ASSERT_TRUE(startSodium());
    const QString password = QStringLiteral("пароль-для-теста");
    const std::string hash = hashPassword(password);
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find(password.toStdString()), std::string::npos);
    EXPECT_TRUE(verifyPassword(hash, password));
    // The right password without its last letter.
    EXPECT_FALSE(verifyPassword(hash, QStringLiteral("пароль-для-тест")));
    EXPECT_FALSE(verifyPassword(hash, QString()));
    // A stored value that is no hash counts as a wrong password and does not raise an error.
    EXPECT_FALSE(verifyPassword("not a hash", password));
    EXPECT_NE(hashPassword(password), hash);  // a salt of its own each time
}

TEST(Passwords, ShortOnesAreRefusedInRussian)
{
    // The minimum of ten counts characters: ten Cyrillic letters pass although they take 20 bytes.
    // The maximum counts bytes; the last case uses x, one byte each, to go over it by exactly one.
    const std::pair<QString, bool> cases[] = {
        {QString(), false},
        {QStringLiteral("123456789"), false},
        {QStringLiteral("1234567890"), true},
        {QStringLiteral("пароль9ни"), false},       // nine letters: counted as letters, not bytes
        {QStringLiteral("парольдлин"), true},
        {QString(kMaxPasswordBytes + 1, QLatin1Char('x')), false},
    };
    for (const auto &[password, good] : cases) {
        const QString problem = passwordProblem(password);
        EXPECT_EQ(problem.isEmpty(), good) << password.toStdString();
        // The wording is checked for short passwords only; one that is too long has a problem too,
        // but of another kind.
        if (password.size() < kMinPasswordLength) {
            EXPECT_TRUE(problem.contains(QStringLiteral("слишком короткий"))) << problem.toStdString();
        }
    }
}

TEST(AdminNames, PlainNamesOnly)
{
    // Spaces and tabs are refused, Cyrillic letters are allowed, and a name of exactly
    // kAdminNameMax characters is the longest that passes.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("anna"), true},       {QStringLiteral("Иванова.А"), true}, {QString(), false},
        {QStringLiteral("anna smith"), false}, {QStringLiteral("a\tb"), false},   {QString(kAdminNameMax + 1, u'a'), false},
        {QString(kAdminNameMax, u'a'), true},
    };
    for (const auto &[name, good] : cases)
        EXPECT_EQ(adminNameProblem(name).isEmpty(), good) << name.toStdString();
}

TEST_F(StateFile, ASessionLastsEightHoursAndIsKeptOnlyAsADigestOfItsToken)
{
    QString error;
    std::unique_ptr<StateDatabase> db = StateDatabase::open(path(), &error);
    ASSERT_TRUE(db);
    AdminStore store(*db);
    // The hash can be any text here, because this test checks no password.
    ASSERT_EQ(store.saveAccount(QStringLiteral("anna"), 4, "hash", kNoon), AdminStore::Saved::Added);
    const std::optional<NewSession> made = store.startSession(*store.account(QStringLiteral("anna")), "10.0.0.5", kNoon);
    ASSERT_TRUE(made);
    // 8 * 3600 = 28800 seconds after the sign-in.
    EXPECT_EQ(made->expires, kNoon.addSecs(8 * 3600));
    EXPECT_NE(made->token, made->csrf);

    // The last second in which the session is still valid.
    const std::optional<AdminSession> live = store.session(made->token, kNoon.addSecs(8 * 3600 - 1));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->account.name, QStringLiteral("anna"));
    EXPECT_EQ(live->account.school, 4);
    EXPECT_EQ(live->csrf, made->csrf);
    // A token wrong at its end and an empty one both find nothing.
    EXPECT_FALSE(store.session(made->token.left(63) + QLatin1Char('x'), kNoon));
    EXPECT_FALSE(store.session(QString(), kNoon));

    db.reset();
    // Counts the rows that break the rule, so 0 is the good answer. The token is itself 64
    // characters long and would pass the length test, which is why the next query looks for it
    // directly.
    EXPECT_EQ(queryFile(path(), "SELECT count(*) FROM sessions WHERE token_digest = csrf OR length(token_digest) != 64"),
              QStringLiteral("0"));
    const QString tokenRows = queryFile(
        path(), ("SELECT count(*) FROM sessions WHERE token_digest = '" + made->token.toStdString() + "'").c_str());
    EXPECT_EQ(tokenRows, QStringLiteral("0"));
    // Opened again, as after a restart of the server: sessions are kept in the file, not in
    // memory.
    db = StateDatabase::open(path(), &error);
    AdminStore again(*db);
    // At exactly eight hours the session is already over.
    EXPECT_FALSE(again.session(made->token, kNoon.addSecs(8 * 3600)));
    // Once found expired it is gone, even for a clock set back.
    EXPECT_FALSE(again.session(made->token, kNoon));
}

TEST_F(StateFile, SigningOutOrANewPasswordEndsSessions)
{
    QString error;
    std::unique_ptr<StateDatabase> db = StateDatabase::open(path(), &error);
    ASSERT_TRUE(db);
    AdminStore store(*db);
    store.saveAccount(QStringLiteral("anna"), std::nullopt, "hash", kNoon);
    store.saveAccount(QStringLiteral("boris"), std::nullopt, "hash", kNoon);
    // Two sessions of one account and one of another, to tell apart ending one session, ending all
    // of an account's, and touching someone else's.
    const NewSession first = *store.startSession(*store.account(QStringLiteral("anna")), "a", kNoon);
    const NewSession second = *store.startSession(*store.account(QStringLiteral("anna")), "b", kNoon);
    const NewSession other = *store.startSession(*store.account(QStringLiteral("boris")), "c", kNoon);
    store.endSession(first.token);
    EXPECT_FALSE(store.session(first.token, kNoon));
    EXPECT_TRUE(store.session(second.token, kNoon));
    // Saving an existing name replaces its password and school and ends the sessions opened with
    // the old password. The session of boris must survive that.
    EXPECT_EQ(store.saveAccount(QStringLiteral("anna"), 2, "new hash", kNoon), AdminStore::Saved::Replaced);
    EXPECT_FALSE(store.session(second.token, kNoon));
    EXPECT_TRUE(store.session(other.token, kNoon));
    EXPECT_EQ(store.account(QStringLiteral("anna"))->passwordHash, "new hash");
    EXPECT_EQ(store.account(QStringLiteral("anna"))->school, 2);
}

TEST_F(StateFile, TheAuditLogKeepsDigestsAndShowsASchoolOnlyItsOwnEntries)
{
    QString error;
    std::unique_ptr<StateDatabase> db = StateDatabase::open(path(), &error);
    ASSERT_TRUE(db);
    AuditLog log(*db);
    // No content before and some after: a file that was created.
    ASSERT_TRUE(log.recordFileChange(QStringLiteral("anna"), 1, QStringLiteral("zvonok/Основное.ini"), std::nullopt,
                                     QByteArray("abc"), QStringLiteral("10.0.0.5"), kNoon));
    // The reverse, content before and none after: a file that was deleted.
    ASSERT_TRUE(log.recordFileChange(QStringLiteral("boris"), 2, QStringLiteral("zvonok/spisok.ini"), QByteArray("abc"),
                                     std::nullopt, QStringLiteral("10.0.0.6"), kNoon.addSecs(1)));
    // An entry without a school belongs to the district.
    ASSERT_TRUE(log.record({0, kNoon.addSecs(2), QStringLiteral("district"), std::nullopt,
                            QString::fromLatin1(audit::kSignIn), {}, {}, {}, {}}));

    const std::vector<AuditEntry> all = log.latest(100, std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].actor, QStringLiteral("district"));  // newest first
    EXPECT_EQ(all[2].file, QStringLiteral("zvonok/Основное.ini"));
    EXPECT_EQ(all[2].digestBefore, QString());
    // The SHA-256 digest of the three bytes "abc". The log stores this and not the content.
    EXPECT_EQ(all[2].digestAfter, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(all[1].digestBefore, all[2].digestAfter);
    // A file that does not exist has an empty digest, not the digest of empty content.
    EXPECT_EQ(all[1].digestAfter, QString());
    EXPECT_EQ(all[2].at, kNoon);

    // School 2 sees the entry of boris alone: neither school 1's nor the district's.
    const std::vector<AuditEntry> school = log.latest(100, 2);
    ASSERT_EQ(school.size(), 1u);
    EXPECT_EQ(school[0].actor, QStringLiteral("boris"));
    // The first argument limits the number of entries, here to two of the three.
    EXPECT_EQ(log.latest(2, std::nullopt).size(), 2u);
    EXPECT_TRUE(log.latest(100, 7).empty());
}

namespace {

// The control room over a fresh database at a time the test moves.
class SignIn : public StateFile
{
protected:
    // Replaces the base SetUp, so it has to call it for the check of the folder.
    void SetUp() override
    {
        StateFile::SetUp();
        ASSERT_TRUE(startSodium());
        QString error;
        db = StateDatabase::open(path(), &error);
        ASSERT_TRUE(db) << error.toStdString();
        // The control room asks this function for the time, and it reads the member at each call,
        // so a test moves the clock just by assigning to now.
        room = std::make_unique<ControlRoom>(*db, [this] { return now; });
        // A real hash this time, since the sign-in verifies the password against it.
        ASSERT_EQ(room->store().saveAccount(QStringLiteral("anna"), std::nullopt, hashPassword(kRight), now),
                  AdminStore::Saved::Added);
    }

    // Calls the handler directly, without a server. The address is set by hand, so a test can pose
    // as several clients, and the parameters are given already decoded, as httplib would pass them
    // on.
    httplib::Response attempt(const QString &name, const QString &password, const std::string &address = "10.0.0.5")
    {
        httplib::Request req;
        req.method = "POST";
        req.path = "/admin/login";
        req.remote_addr = address;
        req.params.emplace("name", name.toStdString());
        req.params.emplace("password", password.toStdString());
        httplib::Response res;
        room->signIn(req, res);
        return res;
    }

    static inline const QString kRight = QStringLiteral("верный-пароль");
    QDateTime now = kNoon;
    // Declared before room, so it is destroyed after it: the control room works on this database
    // to the end.
    std::unique_ptr<StateDatabase> db;
    std::unique_ptr<ControlRoom> room;
};

} // namespace

TEST_F(SignIn, FiveWrongPasswordsLockTheNameForFifteenMinutesEvenFromOtherAddresses)
{
    // The address changes with each attempt, so no address comes near the limit and only the name
    // can lock. The failures are 10 s apart, all within the 15-minute window.
    for (int i = 0; i < kLoginFailuresAllowed; ++i) {
        now = now.addSecs(10);
        EXPECT_EQ(attempt(QStringLiteral("anna"), QStringLiteral("wrong-password"), "10.0.0." + std::to_string(i)).status,
                  403);
    }
    const QDateTime last = now;
    httplib::Response refused = attempt(QStringLiteral("anna"), kRight, "10.0.1.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("Слишком много попыток входа. Попробуйте через 15 мин."), std::string::npos);
    // No time has passed since the fifth failure, so the whole lock remains: 15 * 60 = 900
    // seconds.
    EXPECT_EQ(refused.get_header_value("Retry-After"), "900");

    // 841 of the 900 seconds have gone; the remaining 59 are shown as 1 minute.
    now = last.addSecs(14 * 60 + 1);
    refused = attempt(QStringLiteral("anna"), kRight, "10.0.1.1");
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("Попробуйте через 1 мин."), std::string::npos);
    // A refused attempt is not counted: the lock ends fifteen minutes after the fifth failure.
    now = last.addSecs(15 * 60);
    const httplib::Response in = attempt(QStringLiteral("anna"), kRight, "10.0.1.1");
    EXPECT_EQ(in.status, 303);
    EXPECT_EQ(in.get_header_value("Location"), "/admin");
}

TEST_F(SignIn, FiveFailuresFromOneAddressLockThatAddressForEveryName)
{
    // Five different names from the one default address, so each name has a single failure and
    // only the address locks.
    for (int i = 0; i < kLoginFailuresAllowed; ++i)
        EXPECT_EQ(attempt(QStringLiteral("guess%1").arg(i), QStringLiteral("whatever-password")).status, 403);
    EXPECT_EQ(attempt(QStringLiteral("anna"), kRight).status, 429);
    // The same name gets in from elsewhere, since no failure was counted against it.
    EXPECT_EQ(attempt(QStringLiteral("anna"), kRight, "10.0.0.9").status, 303);
    const std::vector<AuditEntry> log = room->audit().latest(100, std::nullopt);
    // Five failures and one success.
    ASSERT_EQ(log.size(), 6u);  // the refused attempt is not written
    EXPECT_EQ(log[0].action, QString::fromLatin1(audit::kSignIn));
    EXPECT_EQ(log[0].address, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(log[1].action, QString::fromLatin1(audit::kSignInFailed));
    EXPECT_EQ(log[1].actor, QStringLiteral("guess4"));
}

// Sign-ins side by side: each counts as a failure from the moment it is admitted, before its
// password is checked, so a sixth cannot slip in while five are still being checked.
TEST_F(SignIn, AnAttemptCountsFromTheMomentItIsAdmittedUntilItSucceeds)
{
    AdminStore &store = room->store();
    std::vector<AdminStore::Attempt> running;
    for (int i = 0; i < kLoginFailuresAllowed; ++i) {
        // Each admitted attempt is kept, because signedIn() needs it later to take that attempt
        // back.
        running.push_back(store.beginAttempt(QStringLiteral("10.0.0.5"), QStringLiteral("anna"), now));
        EXPECT_FALSE(running.back().refusedFor) << i;
    }
    // A new address with the locked name, then the locked address with a new name: each limit has
    // to refuse on its own. The clock stands still, so both waits are the full 15 minutes.
    EXPECT_EQ(store.beginAttempt(QStringLiteral("10.0.0.6"), QStringLiteral("anna"), now).refusedFor, 15min);
    EXPECT_EQ(store.beginAttempt(QStringLiteral("10.0.0.5"), QStringLiteral("boris"), now).refusedFor, 15min);
    // One of them was the right password: the name's failures are forgotten (these were all of
    // the address's too), the refused attempts were never counted.
    store.signedIn(running.front(), QStringLiteral("anna"));
    EXPECT_TRUE(store.failuresOfName(QStringLiteral("anna"), now).empty());
    EXPECT_EQ(store.failuresOfAddress(QStringLiteral("10.0.0.5"), now).size(), 0u);
    // With the failures forgotten the name is open again at the same moment.
    EXPECT_FALSE(store.beginAttempt(QStringLiteral("10.0.0.6"), QStringLiteral("anna"), now).refusedFor);
}

TEST_F(SignIn, ASessionOpensThePageUntilItExpiresAndAPostNeedsItsToken)
{
    const httplib::Response in = attempt(QStringLiteral("anna"), kRight);
    ASSERT_EQ(in.status, 303);
    const std::string cookie = in.get_header_value("Set-Cookie");
    // Set-Cookie begins with name=value like a Cookie header, so the same parser can read it.
    const std::string token = cookieValue(cookie, kSessionCookie);
    ASSERT_EQ(token.size(), 64u);

    const auto get = [&](const std::string &cookieHeader) {
        httplib::Request req;
        req.method = "GET";
        req.path = "/admin";
        req.headers.emplace("Cookie", cookieHeader);
        httplib::Response res;
        room->get(req, res);
        return res.body;
    };
    const auto post = [&](const std::string &csrf) {
        httplib::Request req;
        req.method = "POST";
        req.path = "/admin/logout";
        req.headers.emplace("Cookie", "other=1; " + std::string(kSessionCookie) + "=" + token);
        // An empty argument leaves the field out altogether, which is a different case from a
        // wrong token.
        if (!csrf.empty())
            req.params.emplace("csrf", csrf);
        httplib::Response res;
        room->post(req, res);
        return res;
    };
    const std::string page = get("theme=dark; " + std::string(kSessionCookie) + "=" + token);
    EXPECT_NE(page.find("администратор района"), std::string::npos);
    const std::size_t at = page.find("name=\"csrf\" value=\"");
    ASSERT_NE(at, std::string::npos);
    // The searched text name="csrf" value=" is 19 characters long, and the token is the 64 that
    // follow.
    const std::string csrf = page.substr(at + 19, 64);

    EXPECT_EQ(post("").status, 403);
    EXPECT_EQ(post(std::string(64, '0')).status, 403);
    // One second before the end. The refused posts did not close the session.
    now = now.addSecs(8 * 3600 - 1);
    EXPECT_NE(get(std::string(kSessionCookie) + "=" + token).find("Выйти"), std::string::npos);
    // Exactly eight hours after the sign-in. The page was opened a second ago, so using a session
    // does not extend it.
    now = now.addSecs(1);
    EXPECT_NE(get(std::string(kSessionCookie) + "=" + token).find("Вход в управление Колокордом"), std::string::npos);
    EXPECT_EQ(post(csrf).status, 403);  // the session ran out: its token opens nothing
}

TEST(Cookies, TheSessionsValueIsFoundAmongOthers)
{
    // The name must match as a whole: neither a longer name that begins with it nor one that ends
    // with it counts. A name without an equals sign gives an empty value, the same as no cookie.
    const std::tuple<std::string, std::string> cases[] = {
        {"kolokord_admin=abc", "abc"},
        {"a=1; kolokord_admin=abc; b=2", "abc"},
        {"kolokord_admin_old=zzz; kolokord_admin=abc", "abc"},
        {"xkolokord_admin=abc", ""},
        {"", ""},
        {"kolokord_admin", ""},
    };
    for (const auto &[header, value] : cases)
        EXPECT_EQ(cookieValue(header, kSessionCookie), value) << header;
}
