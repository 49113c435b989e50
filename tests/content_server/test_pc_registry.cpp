// The district's computers in the state database without a network: the secret rule, the import
// of the earlier server's reports file, the bound on each computer's history, and the control
// room's page of them (escaped, marked when silent, one query at 2,000 computers).

#include "control_room.h"
#include "control_room_pcs.h"
#include "password_hash.h"
#include "pc_registry.h"
#include "state_database.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

using namespace kks;

namespace {

const QDateTime kNoon = QDateTime(QDate(2026, 12, 16), QTime(12, 0)).toUTC();  // the server's local noon

ClientReport report(const QString &name, const QString &id = {}, const QString &secret = {},
                    const QDateTime &seen = kNoon, const QString &address = QStringLiteral("10.0.0.7"))
{
    ClientReport r;
    r.name = name;
    r.version = QStringLiteral("1.1.0");
    r.sync = kk::ClockSync::Synchronised;
    r.identity = {id, secret};
    r.address = address;
    r.seen = seen;
    return r;
}

class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        db = StateDatabase::open(dir.filePath(QStringLiteral("state.sqlite")), &error);
        ASSERT_TRUE(db) << error.toStdString();
        // Thousands of reports a test: each need not wait for the disk.
        ASSERT_TRUE(StateDatabase::Locked(*db).exec("PRAGMA synchronous = OFF"));
    }

    std::vector<QString> names() const
    {
        std::vector<QString> out;
        for (const PcRow &r : PcRegistry(*db).all())
            out.push_back(r.name);
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<StateDatabase> db;
};

const QString kIdA(32, u'a');
const QString kIdB(32, u'b');
const QString kSecret1(32, u'1');
const QString kSecret2(32, u'2');

} // namespace

// An id keeps the secret it was first seen with: a report with another changes nothing, two
// computers of one name are two rows, an older client is a row of its name and address, and a
// forgotten id is taken anew with any secret.
TEST_F(Registry, AnIdKeepsTheSecretItWasFirstSeenWith)
{
    PcRegistry pcs(*db);
    const struct {
        const char *what;
        ClientReport report;
        PcRegistry::Outcome outcome;
        std::vector<QString> names;  // the rows after it, latest first
    } steps[] = {
        {"first seen", report("Кабинет 5", kIdA, kSecret1, kNoon), PcRegistry::Outcome::Stored, {"Кабинет 5"}},
        {"the right secret", report("Кабинет 6", kIdA, kSecret1, kNoon.addSecs(60)), PcRegistry::Outcome::Stored,
         {"Кабинет 6"}},
        {"a wrong secret is refused and changes nothing", report("Чужой", kIdA, kSecret2, kNoon.addSecs(120)),
         PcRegistry::Outcome::WrongSecret, {"Кабинет 6"}},
        {"another id of the same name is another row", report("Кабинет 6", kIdB, kSecret2, kNoon.addSecs(180)),
         PcRegistry::Outcome::Stored, {"Кабинет 6", "Кабинет 6"}},
        {"an older client without an id", report("Старый", {}, {}, kNoon.addSecs(240)), PcRegistry::Outcome::Stored,
         {"Старый", "Кабинет 6", "Кабинет 6"}},
        {"the older client again: the same row", report("Старый", {}, {}, kNoon.addSecs(300)),
         PcRegistry::Outcome::Stored, {"Старый", "Кабинет 6", "Кабинет 6"}},
        {"the older client's name from another address: another row",
         report("Старый", {}, {}, kNoon.addSecs(360), QStringLiteral("10.0.0.8")), PcRegistry::Outcome::Stored,
         {"Старый", "Старый", "Кабинет 6", "Кабинет 6"}},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(pcs.record(s.report), s.outcome) << s.what;
        EXPECT_EQ(names(), s.names) << s.what;
    }
    const std::vector<PcRow> rows = pcs.all();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].older);
    EXPECT_FALSE(rows[3].older);
    EXPECT_EQ(rows[3].seen, kNoon.addSecs(60)) << "the refused report left the row's time alone";

    // Forgotten, the id is seen anew: now with the secret that was refused before.
    EXPECT_EQ(pcs.forget(rows[3].row), QStringLiteral("Кабинет 6"));
    EXPECT_EQ(pcs.forget(rows[3].row), std::nullopt);
    EXPECT_EQ(pcs.historySize(rows[3].row), 0) << "its history goes with it";
    EXPECT_EQ(pcs.record(report("Новый", kIdA, kSecret2, kNoon.addSecs(400))), PcRegistry::Outcome::Stored);
    EXPECT_EQ(pcs.record(report("Новый", kIdA, kSecret1, kNoon.addSecs(460))), PcRegistry::Outcome::WrongSecret);
    EXPECT_EQ(names().front(), QStringLiteral("Новый"));

    // Only a digest of the secret is kept.
    StateDatabase::Locked locked(*db);
    Statement secrets(locked.connection(), "SELECT count(*) FROM pcs WHERE secret_digest LIKE ?");
    secrets.bind(QStringLiteral("%") + kSecret2 + u'%');
    ASSERT_TRUE(secrets.next());
    EXPECT_EQ(secrets.number(0), 0);
}

// The reports file an earlier server kept is read into the database once, then renamed and never
// read again; a computer the database holds is not doubled by it.
TEST_F(Registry, TheEarlierReportsFileIsImportedOnceAndRenamed)
{
    const QString file = dir.filePath(QLatin1String(ClientReports::kFileName));
    QFile tsv(file);
    ASSERT_TRUE(tsv.open(QIODevice::WriteOnly));
    tsv.write("2026-12-16T08:00:00.000Z\tyes\t0\tkab-12\t1.0.6\t10.0.0.7\n"
              "2026-12-16T08:01:00.000Z\tno\t3\t%D0%9A%D0%B0%D0%B1%D0%B8%D0%BD%D0%B5%D1%82%205\t1.0.6\t10.0.0.8\n"
              "garbage\tline\n");
    tsv.close();
    PcRegistry pcs(*db);
    EXPECT_EQ(pcs.importReportsFile(dir.path()), 2);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(file + QLatin1String(PcRegistry::kImportedSuffix)));
    const std::vector<PcRow> rows = pcs.all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Кабинет 5"));
    EXPECT_EQ(rows[0].missedToday, 3);
    EXPECT_EQ(rows[0].sync, kk::ClockSync::NotSynchronised);
    EXPECT_EQ(rows[0].seen, QDateTime(QDate(2026, 12, 16), QTime(8, 1), Qt::UTC));
    EXPECT_TRUE(rows[0].older);

    // The next start: nothing to import, the renamed file is left as it is.
    EXPECT_EQ(pcs.importReportsFile(dir.path()), 0);
    EXPECT_EQ(pcs.all().size(), 2u);
    EXPECT_TRUE(QFile::exists(file + QLatin1String(PcRegistry::kImportedSuffix)));
}

// A computer's history is bounded in rows and in days, pruned at each report.
TEST_F(Registry, EachComputersHistoryIsBoundedInRowsAndDays)
{
    PcRegistry pcs(*db);
    for (int i = 0; i < PcRegistry::kHistoryRows + 40; ++i)
        ASSERT_EQ(pcs.record(report("PC", kIdA, kSecret1, kNoon.addSecs(i * 60))), PcRegistry::Outcome::Stored);
    ASSERT_EQ(pcs.record(report("Другой", kIdB, kSecret1, kNoon)), PcRegistry::Outcome::Stored);
    const std::int64_t row = pcs.all().front().row;  // heard from last
    EXPECT_EQ(pcs.historySize(row), PcRegistry::kHistoryRows);
    EXPECT_EQ(pcs.historySize(pcs.all().back().row), 1) << "another computer's history is its own";
    // A report more than the days kept after the last: the older ones go.
    const QDateTime later = kNoon.addSecs((PcRegistry::kHistoryRows + 40) * 60).addDays(PcRegistry::kHistoryDays + 1);
    ASSERT_EQ(pcs.record(report("PC", kIdA, kSecret1, later)), PcRegistry::Outcome::Stored);
    EXPECT_EQ(pcs.historySize(row), 1);
}

// Of more computers than the bound, the one not heard from longest makes room.
TEST_F(Registry, TheComputerNotHeardFromLongestMakesRoom)
{
    PcRegistry pcs(*db, 2);
    pcs.record(report("A", {}, {}, kNoon));
    pcs.record(report("B", {}, {}, kNoon.addSecs(60)));
    pcs.record(report("A", {}, {}, kNoon.addSecs(120)));
    pcs.record(report("C", {}, {}, kNoon.addSecs(180)));
    EXPECT_EQ(names(), (std::vector<QString>{"C", "A"}));
}

// When a computer counts as silent: no report today, or none for half an hour during the day.
TEST(PcsPage, SilenceIsNoReportTodayOrHalfAnHourDuringTheDay)
{
    const QDateTime evening = QDateTime(QDate(2026, 12, 16), QTime(20, 0)).toUTC();
    const struct {
        const char *what;
        QDateTime seen, now;
        bool silent;
    } cases[] = {
        {"ten minutes ago", kNoon.addSecs(-600), kNoon, false},
        {"thirty minutes ago", kNoon.addSecs(-kSilentMinutes * 60), kNoon, false},
        {"forty minutes ago at noon", kNoon.addSecs(-2400), kNoon, true},
        {"two hours ago in the evening", evening.addSecs(-7200), evening, false},
        {"yesterday", kNoon.addDays(-1), kNoon, true},
        {"yesterday, seen in the evening", evening.addDays(-1), evening, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!silence(c.seen, c.now).isEmpty(), c.silent) << c.what;
}

namespace {

// The control room over the registry's database, signed in as a district administrator.
class PcsRoom : public Registry
{
protected:
    void SetUp() override
    {
        Registry::SetUp();
        ASSERT_TRUE(startSodium());
        room = std::make_unique<ControlRoom>(*db, [this] { return now; });
        ASSERT_EQ(room->store().saveAccount(QStringLiteral("anna"), std::nullopt, "hash", now), AdminStore::Saved::Added);
        const std::optional<NewSession> session =
            room->store().startSession(*room->store().account(QStringLiteral("anna")), QStringLiteral("10.0.0.5"), now);
        ASSERT_TRUE(session);
        cookie = std::string(kSessionCookie) + "=" + session->token.toStdString();
        csrf = session->csrf.toStdString();
    }

    httplib::Response get(const std::string &path)
    {
        httplib::Request req;
        req.method = "GET";
        req.path = path;
        req.remote_addr = "10.0.0.5";
        req.headers.emplace("Cookie", cookie);
        httplib::Response res;
        room->get(req, res);
        return res;
    }

    httplib::Response forget(std::int64_t row, const std::string &token)
    {
        httplib::Request req;
        req.method = "POST";
        req.path = "/admin/pcs/forget";
        req.remote_addr = "10.0.0.5";
        req.headers.emplace("Cookie", cookie);
        req.params.emplace("csrf", token);
        req.params.emplace("pc", std::to_string(row));
        httplib::Response res;
        room->post(req, res);
        return res;
    }

    QDateTime now = kNoon;
    std::unique_ptr<ControlRoom> room;
    std::string cookie;
    std::string csrf;
};

int countStatements(unsigned, void *counter, void *, void *)
{
    ++*static_cast<int *>(counter);
    return 0;
}

} // namespace

// The page lists every computer with its misses, escapes what a client sent, marks the silent
// ones and refreshes itself; 2,000 computers take a bounded number of queries, none per row.
TEST_F(PcsRoom, ThePageShowsEveryComputerEscapedWithOneQueryForAll)
{
    PcRegistry pcs(*db);
    ClientReport hostile = report("<script>alert(1)</script>", kIdA, kSecret1, kNoon.addSecs(-60));
    hostile.missedToday = 2;
    hostile.misses = {{8 * 3600 + 30 * 60, QLatin1String(kk::kReasonFile)}, {9 * 3600, QStringLiteral("unknownword")}};
    hostile.version = QStringLiteral("1\"><b>");
    ASSERT_EQ(pcs.record(hostile), PcRegistry::Outcome::Stored);
    ASSERT_EQ(pcs.record(report("Молчит", kIdB, kSecret1, kNoon.addSecs(-3600))), PcRegistry::Outcome::Stored);
    for (int i = 0; i < 1998; ++i)
        ASSERT_EQ(pcs.record(report(QStringLiteral("ПК %1").arg(i), {}, {}, kNoon.addSecs(-120))), PcRegistry::Outcome::Stored);

    int statements = 0;
    {
        StateDatabase::Locked locked(*db);
        sqlite3_trace_v2(locked.connection(), SQLITE_TRACE_STMT, countStatements, &statements);
    }
    const httplib::Response res = get("/admin/pcs");
    {
        StateDatabase::Locked locked(*db);
        sqlite3_trace_v2(locked.connection(), 0, nullptr, nullptr);
    }
    ASSERT_EQ(res.status, 200);
    EXPECT_LE(statements, 5) << "a query per computer";
    const QString page = QString::fromStdString(res.body);
    EXPECT_EQ(page.count(QStringLiteral("<tr")), 2001);
    EXPECT_TRUE(page.contains(QStringLiteral("Всего: 2000.")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>1&quot;&gt;&lt;b&gt;</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<li>08:30 — файл звонка не читается</li><li>09:00 — другая причина</li>")));
    EXPECT_EQ(page.count(QStringLiteral("<tr class=\"silent\">")), 1);
    EXPECT_TRUE(page.contains(QStringLiteral("<meta http-equiv=\"refresh\" content=\"60\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"scroll\">")));
    EXPECT_EQ(page.count(QStringLiteral("без своего номера")), 1998);
}

// Forgetting a computer takes the form's CSRF token and is written to the audit log.
TEST_F(PcsRoom, ForgettingAComputerNeedsTheFormsTokenAndIsLogged)
{
    PcRegistry pcs(*db);
    ASSERT_EQ(pcs.record(report("Кабинет <5>", kIdA, kSecret1)), PcRegistry::Outcome::Stored);
    const std::int64_t row = pcs.all().front().row;

    EXPECT_EQ(forget(row, "wrong").status, 403);
    EXPECT_EQ(pcs.all().size(), 1u);
    const httplib::Response res = forget(row, csrf);
    EXPECT_EQ(res.status, 303);
    EXPECT_EQ(res.get_header_value("Location"), "/admin/pcs");
    EXPECT_TRUE(pcs.all().empty());

    const std::vector<AuditEntry> log = room->audit().latest(10, std::nullopt);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().actor, QStringLiteral("anna"));
    EXPECT_EQ(auditActionText(log.front().action), QStringLiteral("забыт компьютер «Кабинет <5>»"));
    const QString main = QString::fromStdString(get("/admin").body);
    EXPECT_TRUE(main.contains(QStringLiteral("забыт компьютер «Кабинет &lt;5&gt;»"))) << main.toStdString();
    EXPECT_TRUE(main.contains(QStringLiteral("href=\"/admin/pcs\"")));
}
