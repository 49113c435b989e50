// The district's view on kolokord-server: the clients' reports, their checks and bounds, the
// status page that lists them, the in-memory store of a server without a state database and its
// file, and on a server with one the computers' ids and secrets and the earlier file's import.
#include "client_reports.h"
#include "pc_registry.h"
#include "state_database.h"
#include "support/content_server_process.h"
#include "support/scripted_tcp_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace kks;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

std::optional<QString> some(const char *text)
{
    return QString::fromUtf8(text);
}

// A report's checks: what a client may send, and what is refused with a reason.
TEST(ClientReportChecks, AcceptsAReportAndRefusesWhatIsMissingLongOrNotText)
{
    const std::optional<QString> none;
    const QString longName(kk::kReportNameMax + 1, u'x');
    const struct {
        const char *what;
        std::optional<QString> name, version, sync, missed;
        bool accepted;
    } cases[] = {
        {"a report", some("Кабинет 12"), some("1.4.0"), some("yes"), some("0"), true},
        {"clock unknown, misses", some("PC"), some("1.4.0"), some("unknown"), some("3"), true},
        {"a name of markup is text", some("<b>x</b>"), some("1"), some("no"), some("0"), true},
        {"no name", none, some("1"), some("yes"), some("0"), false},
        {"blank name", some("   "), some("1"), some("yes"), some("0"), false},
        {"name too long", longName, some("1"), some("yes"), some("0"), false},
        {"NUL in the name", QString::fromUtf8("a\0b", 3), some("1"), some("yes"), some("0"), false},
        {"line break in the version", some("PC"), some("1\n2"), some("yes"), some("0"), false},
        {"sync of another word", some("PC"), some("1"), some("maybe"), some("0"), false},
        {"negative misses", some("PC"), some("1"), some("yes"), some("-1"), false},
        {"misses beyond the bound", some("PC"), some("1"), some("yes"), some("1001"), false},
        {"misses not a number", some("PC"), some("1"), some("yes"), some("2x"), false},
    };
    for (const auto &c : cases) {
        QString why;
        const auto report = kk::parseStatusReport(c.name, c.version, c.sync, c.missed, &why);
        EXPECT_EQ(report.has_value(), c.accepted) << c.what << ": " << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.accepted) << c.what;
    }
}

ClientReport report(const QString &name, const QDateTime &seen, int missed = 0,
                    kk::ClockSync sync = kk::ClockSync::Synchronised)
{
    ClientReport r;
    r.name = name;
    r.version = QStringLiteral("1.4.0");
    r.sync = sync;
    r.missedToday = missed;
    r.address = QStringLiteral("10.0.0.7");
    r.seen = seen;
    return r;
}

// At most `max` computers: the one not heard from longest makes room, a known one is replaced.
TEST(ClientReportsStore, KeepsTheNewestUpToTheBoundAndReadsItsFileBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDateTime t0(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
    ClientReports reports(dir.path(), 3);
    reports.record(report("A", t0));
    reports.record(report("B", t0.addSecs(60)));
    reports.record(report("C", t0.addSecs(120)));
    reports.record(report("A", t0.addSecs(180), 2));  // known: replaced, nothing dropped
    reports.record(report("D", t0.addSecs(240)));     // full: B, heard from longest ago, goes
    std::vector<QString> names;
    for (const ClientReport &r : reports.all())
        names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<QString>{"D", "A", "C"}));
    ASSERT_TRUE(reports.save());

    // A damaged line in the file costs only itself.
    QFile file(dir.filePath(QLatin1String(ClientReports::kFileName)));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("garbage\tline\n\x01\x02\n");
    file.close();
    ClientReports again(dir.path(), 3);
    again.load();
    const std::vector<ClientReport> read = again.all();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1], report("A", t0.addSecs(180), 2));
}

// The file a server of an earlier version left in the state folder reads as it did then: its
// clock words and its encoded texts are the file's format, whatever the program calls them.
TEST(ClientReportsStore, ReadsTheFileAnEarlierServerWrote)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QLatin1String(ClientReports::kFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("2026-12-16T08:00:00.000Z\tyes\t0\tkab-12\t1.0.6\t10.0.0.7\n"
               "2026-12-16T08:01:00.000Z\tno\t3\t%D0%9A%D0%B0%D0%B1%D0%B8%D0%BD%D0%B5%D1%82%205\t1.0.6\t10.0.0.8\n"
               "2026-12-16T08:02:00.000Z\tunknown\t1000\ta%26b%3Dc\t1.4\t10.0.0.9\n");
    file.close();
    ClientReports reports(dir.path(), 10);
    reports.load();
    const QDateTime t0(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
    const ClientReport expected[] = {
        {{"a&b=c", "1.4", kk::ClockSync::Unknown, 1000}, "10.0.0.9", t0.addSecs(120)},
        {{"Кабинет 5", "1.0.6", kk::ClockSync::NotSynchronised, 3}, "10.0.0.8", t0.addSecs(60)},
        {{"kab-12", "1.0.6", kk::ClockSync::Synchronised, 0}, "10.0.0.7", t0},
    };
    const std::vector<ClientReport> read = reports.all();
    ASSERT_EQ(read.size(), std::size(expected));
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], expected[i]) << expected[i].name.toStdString();
}

// What the file holds reads back the same after the store writes it again: a time that comes
// to a year the file cannot write is not taken, and an address is not cut inside a character.
TEST(ClientReportsStore, WhatItReadsItWritesBackTheSame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QLatin1String(ClientReports::kFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0001-01-01T00:30:00+01:00\tyes\t0\tyear-zero\t1\t10.0.0.1\n"
               "2026-12-16T08:00:00.000Z\tyes\t0\tlong-address\t1\t" + QByteArray(63, 'x') + "%F0%9F%98%80\n");
    file.close();
    ClientReports reports(dir.path(), 10);
    reports.load();
    const std::vector<ClientReport> read = reports.all();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, QStringLiteral("long-address"));
    EXPECT_EQ(read[0].address, QString(63, u'x'));
    reports.record(read[0]);
    ASSERT_TRUE(reports.save());
    ClientReports again(dir.path(), 10);
    again.load();
    EXPECT_EQ(again.all(), read);
}

// What is written to stderr while it lives, read back for the checks.
class StderrCapture
{
public:
    StderrCapture() : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        std::fclose(m_file);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QString text() const
    {
        std::fflush(stderr);
        QByteArray bytes(1 << 16, '\0');
        const ssize_t n = ::pread(::fileno(m_file), bytes.data(), static_cast<size_t>(bytes.size()), 0);
        bytes.truncate(std::max<ssize_t>(n, 0));
        return QString::fromLocal8Bit(bytes);
    }

private:
    std::FILE *m_file;
    int m_saved = -1;
};

// A state folder that cannot be written (here its parent is a regular file, which stops root as
// well as anyone; a full disk fails the same way): the write is tried once an interval, not once
// a report, it is said once until a write succeeds, and a folder that works again is written.
TEST(ClientReportsStore, AWriteThatFailsIsTriedOnceAnIntervalAndSaidOncePerFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    const QString state = blocker + QStringLiteral("/state");
    const auto writable = [&](bool yes) {
        QFile::remove(blocker);
        QDir(blocker).removeRecursively();
        if (yes)
            return QDir().mkpath(state);
        QFile file(blocker);
        return file.open(QIODevice::WriteOnly);
    };
    const QDateTime t0(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
    const struct {
        const char *what;
        int second;       // of the reports, after t0
        int reports;      // how many, all at that second
        bool writable;
        int failedSaves;  // after them
        int said;         // failures said on stderr by then
    } steps[] = {
        {"a burst on a folder that cannot be written", 0, 500, false, 1, 1},
        {"within the interval of the failed try", 9, 50, false, 1, 1},
        {"the interval is over: tried again, not said again", 10, 50, false, 2, 1},
        {"the folder works again: written", 20, 1, true, 2, 1},
        {"it fails again: said again", 30, 1, false, 3, 2},
    };
    StderrCapture err;
    ClientReports reports(state, 1000);
    int name = 0;
    for (const auto &step : steps) {
        ASSERT_TRUE(writable(step.writable)) << step.what;
        for (int i = 0; i < step.reports; ++i)
            reports.record(report(QStringLiteral("PC %1").arg(name++), t0.addSecs(step.second)));
        EXPECT_EQ(reports.failedSaves(), step.failedSaves) << step.what;
        EXPECT_EQ(err.text().count(QStringLiteral("cannot write")), step.said) << step.what << "\n"
                                                                                << err.text().toStdString();
        if (step.writable) {
            EXPECT_TRUE(err.text().contains(QStringLiteral("written again"))) << step.what;
            ClientReports written(state, 1000);
            written.load();
            EXPECT_EQ(written.all().size(), static_cast<size_t>(name)) << step.what;
        }
    }
    EXPECT_FALSE(reports.save());
    EXPECT_EQ(reports.failedSaves(), 4);
    EXPECT_EQ(err.text().count(QStringLiteral("cannot write")), 2);
}

// A disk that fills while the file is written (a bound on file size stands for it; it stops root
// too): the write fails, is said, and the file written before is left whole, even when the new
// one was short enough to be written only at the end.
TEST(ClientReportsStore, AWriteCutShortLeavesTheFileWrittenBeforeWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDateTime t0(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
    ClientReports reports(dir.path(), 100);
    reports.record(report(QStringLiteral("PC 0"), t0));
    ASSERT_TRUE(reports.save());

    StderrCapture err;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 1; i <= 60; ++i)  // about 3 KB: more than the bound, less than a write buffer
        reports.record(report(QStringLiteral("PC %1").arg(i), t0));
    const bool writtenUnderTheBound = reports.save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(writtenUnderTheBound);
    EXPECT_EQ(reports.failedSaves(), 1);
    EXPECT_EQ(err.text().count(QStringLiteral("cannot write")), 1) << err.text().toStdString();
    ClientReports before(dir.path(), 100);
    before.load();
    ASSERT_EQ(before.all().size(), 1u);
    EXPECT_EQ(before.all()[0], report(QStringLiteral("PC 0"), t0));
    EXPECT_TRUE(reports.save());  // the bound lifted: written
}

// Something else in place of the file (a FIFO, which a plain open waits on for ever, or a link
// to one) is not read, the store starts empty at once, and the first write puts a regular file
// in its place.
TEST(ClientReportsStore, AFifoInPlaceOfTheFileIsNotReadAndIsReplacedByTheFirstWrite)
{
    const struct {
        const char *what;
        bool throughALink;
    } cases[] = {{"a FIFO", false}, {"a link to a FIFO", true}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QLatin1String(ClientReports::kFileName));
        const QString fifo = c.throughALink ? dir.filePath(QStringLiteral("fifo")) : file;
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << c.what;
        if (c.throughALink) {
            ASSERT_TRUE(QFile::link(fifo, file)) << c.what;
        }

        auto reports = std::make_shared<ClientReports>(dir.path(), 10);
        std::promise<void> loaded;
        std::future<void> done = loaded.get_future();
        std::thread loader([reports, &loaded] {
            reports->load();
            loaded.set_value();
        });
        // A bound, not a wait: a load that blocks is let go by a writer opening the FIFO.
        const bool prompt = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!prompt)
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
        loader.join();
        ASSERT_TRUE(prompt) << c.what << ": load() waited on the FIFO";
        EXPECT_TRUE(reports->all().empty()) << c.what;

        const QDateTime t0(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC);
        reports->record(report(QStringLiteral("Кабинет 5"), t0));
        ASSERT_TRUE(reports->save()) << c.what;
        EXPECT_TRUE(QFileInfo(QFileInfo(file).canonicalFilePath()).isFile()) << c.what;
        ClientReports again(dir.path(), 10);
        again.load();
        ASSERT_EQ(again.all().size(), 1u) << c.what;
        EXPECT_EQ(again.all()[0], report(QStringLiteral("Кабинет 5"), t0)) << c.what;
    }
}

// The page: every computer, its markup shown as text, the lost ones marked, and yesterday's
// misses not counted as today's.
TEST(ClientReportsStore, ThePageEscapesNamesAndMarksComputersNotSeenForADay)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ClientReports reports(QString(), 100);
    reports.record(report("<script>alert(1)</script>", now.addSecs(-60), 0, kk::ClockSync::NotSynchronised));
    reports.record(report("Кабинет 5", now.addSecs(-120), 2));
    reports.record(report("Старый", now.addDays(-3), 4, kk::ClockSync::Unknown));
    const QString page = QString::fromStdString(reports.statusPage(now));
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(page.contains(QStringLiteral("Всего: 3. Не на связи больше суток: 1.")));
    EXPECT_EQ(page.count(QStringLiteral("<tr class=\"lost\">")), 1);
    EXPECT_TRUE(page.contains(QStringLiteral("Старый</td><td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("(не на связи)</td><td>неизвестно</td><td>—</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>сверены</td><td><b>2</b></td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td><b>не сверены</b></td><td>0</td>")));
}

// One GET on a fresh connection; the reply's status code, and its body in `body`.
int get(quint16 port, const std::string &target, bool withAuthorization, std::string *body = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        if (withAuthorization)
            request += "Authorization: Basic " + QByteArray("kolokord:p@ss").toBase64().toStdString() + "\r\n";
        request += "\r\n";
        if (kk::testing::sendAll(fd, request)) {
            pollfd p{fd, POLLIN, 0};
            char buffer[65536];
            while (::poll(&p, 1, 10000) > 0) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                reply.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    ::close(fd);
    if (body) {
        const size_t end = reply.find("\r\n\r\n");
        *body = end == std::string::npos ? std::string() : reply.substr(end + 4);
    }
    return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string reportTarget(const QString &name, const char *missed = "0")
{
    return "/report?name=" + QUrl::toPercentEncoding(name).toStdString() + "&version=1.4.0&sync=yes&missed=" + missed;
}

// A district's thousand computers report; the page lists each once; hostile reports are refused
// or shown as text; the reports outlive a restart of the server.
TEST(StatusPageOfTheServer, AThousandClientsAreListedAndHostileReportsDoNoHarm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString content = dir.filePath(QStringLiteral("content"));
    const QString state = dir.filePath(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/zvonok")) && QDir().mkpath(state));
    const QString config = QStringLiteral("state = %1\nmax_reports = 1500").arg(state);
    {
        kk::testing::ContentServerProcess server(content, "kolokord", "p@ss", config);
        ASSERT_TRUE(server.start());
        std::atomic<int> next{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i; (i = next++) < 1000;) {
                    if (get(server.httpPort, reportTarget(QStringLiteral("Школа %1, ПК").arg(i)), true) != 200)
                        ++failed;
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(failed.load(), 0);

        EXPECT_EQ(get(server.httpPort, reportTarget(QStringLiteral("чужой")), false), 401);
        EXPECT_EQ(get(server.httpPort, "/status", false), 401);
        EXPECT_EQ(get(server.httpPort, reportTarget(QStringLiteral("<img src=x onerror=alert(1)>")), true), 200);
        EXPECT_EQ(get(server.httpPort, "/report?name=a%00b&version=1&sync=yes&missed=0", true), 400);
        EXPECT_EQ(get(server.httpPort, reportTarget(QString(10000, u'x')), true) == 200, false);
        EXPECT_EQ(get(server.httpPort, reportTarget(QStringLiteral("PC"), "99999"), true), 400);

        std::string page;
        ASSERT_EQ(get(server.httpPort, "/status", true, &page), 200);
        const QString text = QString::fromStdString(page);
        EXPECT_TRUE(text.contains(QStringLiteral("Всего: 1001.")));
        for (int i = 0; i < 1000; i += 111)
            EXPECT_TRUE(text.contains(QStringLiteral("<td>Школа %1, ПК</td>").arg(i))) << i;
        EXPECT_TRUE(text.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")));
        EXPECT_FALSE(text.contains(QStringLiteral("<img")));
        EXPECT_FALSE(text.contains(QStringLiteral("чужой")));
        // The content is still served beside the reports.
        EXPECT_EQ(get(server.httpPort, "/zvonok/none.ini", true), 404);
    }
    // Ended by SIGTERM: the reports are in the state database, closed whole (no journal left), and
    // no other file is written.
    EXPECT_EQ(QDir(state).entryList(QDir::Files, QDir::Name), (QStringList{QLatin1String(StateDatabase::kFileName)}));
    kk::testing::ContentServerProcess restarted(content, "kolokord", "p@ss", config);
    ASSERT_TRUE(restarted.start());
    std::string page;
    ASSERT_EQ(get(restarted.httpPort, "/status", true, &page), 200);
    EXPECT_TRUE(QString::fromStdString(page).contains(QStringLiteral("Всего: 1001.")));
}

// A state folder that is not there stops the server at start with a reason.
TEST(StatusPageOfTheServer, AMissingStateFolderIsRefusedAtStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kk::testing::ContentServerProcess server(dir.path(), "kolokord", "p@ss",
                                        QStringLiteral("state = %1/absent").arg(dir.path()));
    EXPECT_FALSE(server.start());
}

// The earlier reports file is read as the user the server serves as, after the ports are bound: a
// FIFO in its place holds no start back, is left alone, and the server answers and obeys TERM.
TEST(StatusPageOfTheServer, AFifoInPlaceOfTheStateFileHoldsNoStartBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("content/zvonok"))) && QDir().mkpath(state));
    const QString file = state + u'/' + QLatin1String(ClientReports::kFileName);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    {
        kk::testing::ContentServerProcess server(dir.filePath(QStringLiteral("content")), "kolokord", "p@ss",
                                                 QStringLiteral("state = %1").arg(state));
        const bool started = server.start();
        if (!started)  // a server stuck in its start is let go, so that the test ends
            ::close(::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK));
        ASSERT_TRUE(started) << server.log().toStdString();
        EXPECT_EQ(get(server.httpPort, reportTarget(QStringLiteral("Кабинет 5")), true), 200);
        std::string page;
        ASSERT_EQ(get(server.httpPort, "/status", true, &page), 200);
        EXPECT_TRUE(QString::fromStdString(page).contains(QStringLiteral("<td>Кабинет 5</td>")));
        server.stop();
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.exitCode(), 0);
        EXPECT_TRUE(server.log().contains("is not a regular file")) << server.log().toStdString();
    }
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// On the real server: a computer's id keeps its first secret (another is refused with 403 and
// changes nothing), two computers of one name are two rows, an older client is still listed, and
// the earlier reports file is imported at the first start only.
TEST(StatusPageOfTheServer, AnIdKeepsItsSecretAndTheEarlierFileIsImportedOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString content = dir.filePath(QStringLiteral("content"));
    const QString state = dir.filePath(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/zvonok")) && QDir().mkpath(state));
    const QString file = state + u'/' + QLatin1String(ClientReports::kFileName);
    {
        QFile tsv(file);
        ASSERT_TRUE(tsv.open(QIODevice::WriteOnly));
        tsv.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1()
                  + "\tyes\t0\tfrom-the-file\t1.0.6\t10.0.0.7\n");
    }
    const std::string id = "&pc=" + std::string(32, 'a');
    const std::string right = "&key=" + std::string(32, '1');
    const std::string wrong = "&key=" + std::string(32, '2');
    const QString config = QStringLiteral("state = %1").arg(state);
    for (int start = 0; start < 2; ++start) {
        kk::testing::ContentServerProcess server(content, "kolokord", "p@ss", config);
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        const struct {
            const char *what;
            std::string target;
            int status;
        } steps[] = {
            {"first seen", reportTarget(QStringLiteral("Кабинет 5")) + id + right + "&misses=08:30-file", 200},
            {"a wrong secret", reportTarget(QStringLiteral("Подмена")) + id + wrong, 403},
            {"half an identity", reportTarget(QStringLiteral("Подмена")) + id, 400},
            {"another id of the same name", reportTarget(QStringLiteral("Кабинет 5")) + "&pc=" + std::string(32, 'b') + wrong, 200},
            {"an older client", reportTarget(QStringLiteral("Старый")), 200},
        };
        for (const auto &step : steps)
            EXPECT_EQ(get(server.httpPort, step.target, true), step.status) << step.what;
        std::string page;
        ASSERT_EQ(get(server.httpPort, "/status", true, &page), 200);
        const QString text = QString::fromStdString(page);
        EXPECT_TRUE(text.contains(QStringLiteral("Всего: 4."))) << start << page;
        EXPECT_EQ(text.count(QStringLiteral("<td>Кабинет 5</td>")), 2) << start;
        EXPECT_FALSE(text.contains(QStringLiteral("Подмена"))) << start;
        EXPECT_EQ(text.count(QStringLiteral("<td>from-the-file</td>")), 1) << start;
        EXPECT_FALSE(QFile::exists(file)) << start;
        EXPECT_TRUE(QFile::exists(file + QLatin1String(PcRegistry::kImportedSuffix))) << start;
    }
}

// Started as root with "run_as", the server reads its state file as that user: a file only root
// may read is not read (a link the user planted would otherwise reach any file of root's).
TEST(StatusPageOfTheServer, TheStateFileIsReadAsTheUserTheServerRunsAs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to be started as root";
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString state = dir.filePath(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("content/zvonok"))) && QDir().mkpath(state));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ExeGroup | QFile::ExeOther));
    ASSERT_EQ(::chown(QFile::encodeName(state).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    QFile file(state + u'/' + QLatin1String(ClientReports::kFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1()
               + "\tyes\t0\troot-only\t1.0\t10.0.0.7\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    kk::testing::ContentServerProcess server(dir.filePath(QStringLiteral("content")), "kolokord", "p@ss",
                                             QStringLiteral("state = %1\nrun_as = nobody").arg(state));
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    std::string page;
    ASSERT_EQ(get(server.httpPort, "/status", true, &page), 200);
    EXPECT_TRUE(QString::fromStdString(page).contains(QStringLiteral("Всего: 0."))) << page;
    EXPECT_TRUE(server.log().contains("cannot read")) << server.log().toStdString();
}

} // namespace
