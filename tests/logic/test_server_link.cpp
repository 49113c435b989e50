// The server link's supervision, driven by a scripted handshake connection and timers on a
// manual time, with the real content server behind the HTTP side; and the real TCP connection
// against the real server.

#include "core/text_file.h"
#include "schemes/calendar.h"
#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"
#include "server/server_link.h"
#include "support/content_server_process.h"
#include "support/scripted_tcp_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <deque>
#include <thread>

using namespace kk;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Time that moves only when the test says; the timers fire in order as it passes them.
class ManualTime
{
public:
    class Timer final : public LinkTimer
    {
    public:
        explicit Timer(ManualTime &time) : m_time(time) { time.m_timers.push_back(this); }
        ~Timer() override { std::erase(m_time.m_timers, this); }
        void start(int intervalMs) override
        {
            m_interval = intervalMs;
            m_active = true;
            m_due = m_time.m_now + intervalMs;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }
        int interval() const override { return m_interval; }

    private:
        friend class ManualTime;
        ManualTime &m_time;
        bool m_active = false;
        int m_interval = 0;
        qint64 m_due = 0;
    };

    void advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        for (;;) {
            Timer *next = nullptr;
            for (Timer *t : m_timers) {
                if (t->m_active && t->m_due <= end && (!next || t->m_due < next->m_due))
                    next = t;
            }
            if (!next)
                break;
            m_now = next->m_due;
            next->m_due += next->m_interval;
            next->fire();
            if (afterFire)
                afterFire();
        }
        m_now = end;
    }

    // Runs after each timer's work: the downloads it started are awaited.
    std::function<void()> afterFire;

private:
    qint64 m_now = 0;
    std::vector<Timer *> m_timers;
};

// The handshake side of a server, as the test scripts it.
class ScriptedConnection final : public HandshakeConnection
{
public:
    struct State
    {
        bool refuse = false;
        bool failWrites = false;
        bool open = false;
        QByteArray incoming;
        QStringList opens;   // "host:port/timeout"
        int writes = 0;
        QByteArray written;
        // Runs after the link has heard of the connection: the downloads it started are awaited.
        std::function<void()> settle;
    };
    explicit ScriptedConnection(State &state) : s(state) {}

    bool open(const QString &host, quint16 port, int timeoutMs) override
    {
        s.opens << QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(timeoutMs);
        s.open = !s.refuse;
        return s.open;
    }
    bool isOpen() override { return s.open; }
    bool write(const QByteArray &bytes) override
    {
        if (s.failWrites)
            return false;
        ++s.writes;
        s.written += bytes;
        return true;
    }
    std::optional<QByteArray> takeReceived(qint64 maxBytes) override
    {
        if (!s.open || s.incoming.size() > maxBytes)
            return std::nullopt;
        return std::exchange(s.incoming, {});
    }
    void close() override
    {
        s.open = false;
        s.incoming.clear();
    }
    // Bytes arrive, or the server ends the connection: the link hears of it as the socket says.
    void arrive(const QByteArray &bytes)
    {
        s.incoming += bytes;
        notifyActivity();
        if (s.settle)
            s.settle();
    }
    void end()
    {
        s.open = false;
        notifyActivity();
        if (s.settle)
            s.settle();
    }

private:
    State &s;
};

QString schemeText(const QString &start)
{
    return start + QStringLiteral(":9:15:45: :") + QStringLiteral(" :").repeated(36) + "\r\n";
}

class ServerLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *sub : {"program/local", "program/server", "content/zvonok", "content/raspisanie", "content/menu"})
            ASSERT_TRUE(QDir().mkpath(dir.path() + "/" + sub));
        publishList({"Основное", "Короткий"});
        publish("Основное", schemeText("8:30"));
        publish("Короткий", schemeText("9:00"));
        server = std::make_unique<kk::testing::ContentServerProcess>(dir.path() + "/content", "kolokord", "s3cret");
        ASSERT_TRUE(server->start());

        makeLink();
        QObject::connect(&schemes, &SchemeList::activated,
                         [this](const QString &name, const std::optional<ClockTable> &table, int, int) {
                             active = name + " " + (table ? (*table)(1, 1) : QStringLiteral("no file"));
                         });
    }

    void makeLink()
    {
        conn = {};
        auto connection = std::make_unique<ScriptedConnection>(conn);
        wire = connection.get();
        link = std::make_unique<ServerLink>(schemes, folder, std::move(connection), std::make_unique<ManualTime::Timer>(time),
                                            std::make_unique<ManualTime::Timer>(time));
        conn.settle = [this] { awaitDownload(); };
        time.afterFire = [this] { awaitDownload(); };
        link->setBellSoon([this] { return bellSoon; });
        link->setClock(clock);
        link->setServer(ServerAddress{"127.0.0.1", 7001});
        QObject::connect(link.get(), &ServerLink::statusText, [this](const QString &text, bool gone) {
            statuses << text + (gone ? " [gone]" : "");
        });
        QObject::connect(link.get(), &ServerLink::listLoaded, [this](int count) { loads << count; });
        QObject::connect(link.get(), &ServerLink::bellsStopped, [this] { ++stops; });
        QObject::connect(link.get(), &ServerLink::userMessage, [this](const QString &text, MessageKind) { messages << text; });
    }
    // The list and its schemes come from the content thread: the test goes on once they are in.
    // Bounded, for a link that never ends a download to fail rather than hang.
    void awaitDownload()
    {
        QElapsedTimer waited;
        waited.start();
        while (link && link->isDownloading() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(link && link->isDownloading());
    }
    // The program ends (a power cut) and starts again on the same folder: nothing is in memory.
    void restart()
    {
        link.reset();
        schemes.clear();
        schemes.useFolder(folder.schemeFolder(SchemeSource::Local), true);
        active.clear();
        statuses.clear();
        messages.clear();
        loads.clear();
        stops = 0;
        makeLink();
    }
    QDateTime storedListTime() const
    {
        return QFileInfo(dir.path() + "/program/server/spisok.ini").lastModified();
    }
    static QString copyMessage(const QString &when)
    {
        return "Сервер не отвечает: звонки идут по копии расписания от " + when;
    }

    void publish(const QString &name, const QString &text)
    {
        QFile f(dir.path() + "/content/zvonok/" + name + ".ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encode1251(text));
    }
    void publishList(const QStringList &names)
    {
        publish("spisok", "Конец\r\n\r\n---\r\nНачало\r\n\r\n---\r\n" + names.join("\r\n") + "\r\n");
    }
    QByteArray reply(quint16 httpPort = 0) const
    {
        return "conec$" + QByteArray::number(httpPort ? httpPort : server->httpPort) + "$a$b$c$d$e$f$kolokord$s3cret$z$";
    }
    QString stored(const QString &name) const
    {
        QFile f(dir.path() + "/program/server/" + name + ".ini");
        return f.open(QIODevice::ReadOnly) ? decode1251(f.readAll()) : QStringLiteral("(none)");
    }
    // Server mode, connected, the reply answered: two schemes downloaded.
    void connectAndLoad()
    {
        link->applySource(SchemeSource::Server);
        wire->arrive(reply());
        ASSERT_EQ(schemes.count(), 2);
    }

    QTemporaryDir dir;
    std::unique_ptr<kk::testing::ContentServerProcess> server;
    ProgramFolder folder{dir.path() + "/program"};
    SchemeList schemes{folder};
    ManualTime time;
    ScriptedConnection::State conn;
    ScriptedConnection *wire = nullptr;
    ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(7, 40, 12))};
    std::unique_ptr<ServerLink> link;
    bool bellSoon = false;
    QStringList statuses;
    QStringList messages;
    QList<int> loads;
    int stops = 0;
    QString active;
};

} // namespace

TEST_F(ServerLinkTest, AGoodExchangeDownloadsTheListAndEverySchemeThenDisconnects)
{
    link->applySource(SchemeSource::Server);
    EXPECT_EQ(conn.opens, QStringList{"127.0.0.1:7001/400"});
    EXPECT_EQ(conn.written, QByteArray("ftmtsMlsy\r\n"));
    EXPECT_TRUE(link->isAwaitingReply());
    EXPECT_EQ(link->refreshInterval(), ServerLink::kRefreshMs);
    EXPECT_TRUE(statuses.isEmpty());

    // Time with nothing arrived changes nothing.
    time.advance(ServerLink::kReplyWaitMs - 1);
    EXPECT_TRUE(loads.isEmpty());
    EXPECT_TRUE(conn.open);

    wire->arrive(reply());
    EXPECT_EQ(loads, QList<int>{2});
    EXPECT_EQ(schemes.names(), (QStringList{"Основное", "Короткий"}));
    EXPECT_EQ(active, "Основное 8:30");
    // Stored as sent plus one CR LF, in Windows-1251; the list marked with the time of the download.
    EXPECT_EQ(stored("spisok"), "Конец\r\n\r\n---\r\nНачало\r\n\r\n---\r\nОсновное\r\nКороткий\r\n\r\n");
    EXPECT_EQ(stored("Короткий"), schemeText("9:00") + "\r\n");
    EXPECT_EQ(storedListTime(), clock.now());
    EXPECT_FALSE(conn.open);
    EXPECT_FALSE(link->isAwaitingReply());
    EXPECT_TRUE(link->isRefreshArmed());
    EXPECT_EQ(link->refreshInterval(), ServerLink::kRefreshMs);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(link->content().httpPort(), QString::number(server->httpPort));
}

TEST_F(ServerLinkTest, TheRefreshKeepsTheActiveSchemeAndPicksUpChanges)
{
    connectAndLoad();
    schemes.activate(2);
    publish("Короткий", schemeText("9:05"));
    time.advance(ServerLink::kRefreshMs);
    EXPECT_EQ(conn.opens.size(), 2);
    wire->arrive(reply());
    EXPECT_EQ(active, "Короткий 9:05");
    EXPECT_EQ(schemes.activePosition(), 2);

    // A scheme the server no longer lists gives way to the first.
    publishList({"Основное"});
    time.advance(ServerLink::kRefreshMs);
    wire->arrive(reply());
    EXPECT_EQ(active, "Основное 8:30");
}

// A port no server listens on is no server data either: nothing is tried every ten seconds.
TEST_F(ServerLinkTest, WithoutAddressOrPortTheUserIsToldAndNothingIsTried)
{
    const std::pair<const char *, const char *> given[] = {
        {"", "7001"}, {"127.0.0.1", ""}, {"127.0.0.1", "70000"}, {"127.0.0.1", "-1"}, {"127.0.0.1", "seven"},
    };
    for (const auto &[host, port] : given) {
        SCOPED_TRACE(std::string(host) + " " + port);
        statuses.clear();
        link->setServer(ServerAddress::parse(QString::fromLatin1(host), QString::fromLatin1(port)));
        link->applySource(SchemeSource::Server);
        EXPECT_EQ(statuses, QStringList{ServerLink::kNoServerData});
        EXPECT_FALSE(link->isRefreshArmed());
        EXPECT_FALSE(link->isAwaitingReply());
    }
    EXPECT_TRUE(conn.opens.isEmpty());
}

// Nothing downloaded yet: the strip says so, nothing rings, and no copy is spoken of.
TEST_F(ServerLinkTest, AFailedConnectionIsRetriedEveryTenSeconds)
{
    conn.refuse = true;
    link->applySource(SchemeSource::Server);
    EXPECT_EQ(statuses, QStringList{ServerLink::kWaiting + " [gone]"});
    EXPECT_EQ(link->refreshInterval(), ServerLink::kRetryMs);
    time.advance(ServerLink::kRetryMs - 1);
    EXPECT_EQ(conn.opens.size(), 1);
    time.advance(1);
    EXPECT_EQ(conn.opens.size(), 2);
    EXPECT_EQ(schemes.count(), 0);
    EXPECT_TRUE(messages.isEmpty());

    conn.refuse = false;
    time.advance(ServerLink::kRetryMs);
    EXPECT_EQ(conn.opens.size(), 3);
    EXPECT_EQ(link->refreshInterval(), ServerLink::kRefreshMs);
    wire->arrive(reply());
    EXPECT_EQ(loads, QList<int>{2});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ServerLinkTest, WithSchemesDownloadedALostServerLeavesTheBellsRunning)
{
    connectAndLoad();
    const int stopsBefore = stops;
    conn.refuse = true;
    time.advance(ServerLink::kRefreshMs);
    time.advance(5 * ServerLink::kRetryMs);
    EXPECT_EQ(conn.opens.size(), 1 + 6);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(stops, stopsBefore);
    EXPECT_EQ(schemes.count(), 2);
    // Said once for the whole outage.
    EXPECT_EQ(messages, QStringList{copyMessage("15.12.2026 07:40")});
}

// After a power cut the program starts with the server down: the copy downloaded the day before
// rings, the message window says so once, and the link keeps trying. The server comes back and
// the downloads go on; the next outage is told again, with the new copy's time.
TEST_F(ServerLinkTest, AStartWithTheServerDownRingsTheCopyDownloadedLast)
{
    connectAndLoad();
    schemes.activate(2);
    restart();
    clock.set(QDateTime(QDate(2026, 12, 16), QTime(7, 55)));
    conn.refuse = true;

    link->applySource(SchemeSource::Server);
    EXPECT_EQ(loads, QList<int>{2});
    EXPECT_EQ(active, "Основное 8:30");
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(messages, QStringList{copyMessage("15.12.2026 07:40")});
    const int stopsAfterStart = stops;
    time.advance(6 * ServerLink::kRetryMs);
    EXPECT_EQ(conn.opens.size(), 1 + 6);
    EXPECT_EQ(stops, stopsAfterStart);
    EXPECT_EQ(messages.size(), 1);

    // The server answers again, with the same files: the copy is now this download's.
    conn.refuse = false;
    time.advance(ServerLink::kRetryMs);
    wire->arrive(reply());
    EXPECT_EQ(loads, (QList<int>{2, 2}));
    EXPECT_EQ(storedListTime(), clock.now());
    EXPECT_EQ(messages.size(), 1);

    conn.refuse = true;
    time.advance(ServerLink::kRefreshMs);
    EXPECT_EQ(messages, (QStringList{copyMessage("15.12.2026 07:40"), copyMessage("16.12.2026 07:55")}));
    EXPECT_TRUE(statuses.isEmpty());
}

// «Обновить», closing the settings window and the source switch all apply the source again; with
// the server down none of them may empty the list.
TEST_F(ServerLinkTest, ApplyingTheSourceWithTheServerDownKeepsTheCopyRinging)
{
    connectAndLoad();
    for (const bool fromLocal : {false, true}) {
        SCOPED_TRACE(fromLocal ? "switched from local" : "applied again");
        conn.refuse = true;
        loads.clear();
        if (fromLocal)
            link->applySource(SchemeSource::Local);
        link->applySource(SchemeSource::Server);
        EXPECT_EQ(schemes.names(), (QStringList{"Основное", "Короткий"}));
        EXPECT_EQ(loads.last(), 2);
        EXPECT_EQ(active, "Основное 8:30");
        EXPECT_TRUE(statuses.isEmpty());
        EXPECT_EQ(link->refreshInterval(), ServerLink::kRetryMs);
    }
    EXPECT_EQ(messages.size(), 1);
}

// A server that takes the connection and then gives no reply is not answering either.
TEST_F(ServerLinkTest, AHandshakeThatGivesNothingRingsTheCopyAndRetries)
{
    connectAndLoad();
    struct Case
    {
        const char *name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"silent", [&] { time.advance(ServerLink::kReplyWaitMs); }},
        {"closed", [&] { wire->end(); }},
        {"junk", [&] {
             wire->arrive("HTTP/1.1 400 Bad Request\r\n\r\n");
             time.advance(ServerLink::kReplyWaitMs);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        restart();
        link->applySource(SchemeSource::Server);
        ASSERT_TRUE(link->isAwaitingReply());
        c.act();
        EXPECT_FALSE(conn.open);
        EXPECT_FALSE(link->isAwaitingReply());
        EXPECT_EQ(schemes.count(), 2);
        EXPECT_EQ(messages, QStringList{copyMessage("15.12.2026 07:40")});
        EXPECT_EQ(link->refreshInterval(), ServerLink::kRetryMs);
        time.advance(ServerLink::kRetryMs);
        EXPECT_EQ(conn.opens.size(), 2);
    }
}

// The reply may come in any pieces; lines that are no reply are dropped and the reading goes on.
TEST_F(ServerLinkTest, AReplyInPiecesIsReadWhole)
{
    const QByteArray good = reply();
    const QList<QList<QByteArray>> splits = {
        {good.left(1), good.mid(1)},
        {good.left(3), good.mid(3)},
        {good.left(5), good.mid(5)},
        {good.left(12), good.mid(12, 7), good.mid(19)},
        {good.chopped(1), good.right(1)},
        {"hello", good},                       // a piece that cannot begin a reply
        {"junk line\r\nco", good.mid(2) + "\r\nconec$1$"},  // a line of junk, then the reply with a line end
    };
    for (const QList<QByteArray> &pieces : splits) {
        SCOPED_TRACE(pieces.join('|').toStdString());
        link->applySource(SchemeSource::Server);
        loads.clear();  // the copy of the case before has been read
        for (const QByteArray &piece : pieces) {
            EXPECT_TRUE(loads.isEmpty());
            wire->arrive(piece);
        }
        EXPECT_EQ(loads, QList<int>{2});
        EXPECT_EQ(link->refreshInterval(), ServerLink::kRefreshMs);
    }
    // A reply that stops short of its last fields is taken as it stands when the wait is over:
    // the fields that did not come read empty.
    link->applySource(SchemeSource::Server);
    loads.clear();
    wire->arrive(good.left(good.indexOf("s3cret$") + 7));
    EXPECT_TRUE(loads.isEmpty());
    time.advance(ServerLink::kReplyWaitMs);
    EXPECT_EQ(loads, QList<int>{2});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ServerLinkTest, ALostOrFloodedConnectionIsClosedAndTriedAgain)
{
    for (const bool flood : {false, true}) {
        SCOPED_TRACE(flood ? "flood" : "lost");
        conn = {};
        link->applySource(SchemeSource::Server);
        if (flood) {
            // In pieces each under the limit: it is the whole that counts.
            wire->arrive("conec");
            for (int i = 0; i < 2 && conn.open; ++i)
                wire->arrive(QByteArray(kMaxHandshakeReplyBytes / 2, 'x'));
        } else {
            wire->end();
        }
        EXPECT_FALSE(link->isAwaitingReply());
        EXPECT_FALSE(conn.open);
        EXPECT_TRUE(loads.isEmpty());
        EXPECT_EQ(link->refreshInterval(), ServerLink::kRetryMs);
        time.advance(ServerLink::kRetryMs);
        EXPECT_EQ(conn.opens.size(), 2);
    }
}

TEST_F(ServerLinkTest, AFailedWriteClosesSilently)
{
    conn.failWrites = true;
    link->applySource(SchemeSource::Server);
    EXPECT_FALSE(conn.open);
    EXPECT_FALSE(link->isAwaitingReply());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(link->refreshInterval(), ServerLink::kRefreshMs);
}

TEST_F(ServerLinkTest, AListThatCannotBeFetchedStopsTheBellsOnlyWithoutACopy)
{
    quint16 deadPort = 0;
    {
        kk::testing::ContentServerProcess other(dir.path() + "/content", "x", "y");
        ASSERT_TRUE(other.start());
        deadPort = other.httpPort;
    }
    link->applySource(SchemeSource::Server);
    const int stopsBefore = stops;
    wire->arrive(reply(deadPort));
    EXPECT_EQ(statuses, QStringList{ServerLink::kNoListOnServer + " [gone]"});
    EXPECT_GT(stops, stopsBefore);
    EXPECT_FALSE(conn.open);
    EXPECT_EQ(link->refreshInterval(), ServerLink::kRefreshMs);
    EXPECT_EQ(stored("spisok"), "(none)");
    EXPECT_TRUE(messages.isEmpty());

    // With a copy downloaded, the copy rings on and the user is told where the bells come from.
    statuses.clear();
    time.advance(ServerLink::kRefreshMs);
    wire->arrive(reply());
    ASSERT_EQ(schemes.count(), 2);
    const int stopsWithCopy = stops;
    time.advance(ServerLink::kRefreshMs);
    wire->arrive(reply(deadPort));
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(stops, stopsWithCopy);
    EXPECT_EQ(schemes.count(), 2);
    EXPECT_EQ(messages, QStringList{copyMessage("15.12.2026 07:40")});
}

// Only a list the server sent replaces the copy: a 200, or a 404 (no list, an empty one). A
// redirect, a refusal or a server error is a failed fetch: the copy and its bells stay.
TEST_F(ServerLinkTest, AListTheServerDidNotSendNeverReplacesTheCopy)
{
    std::atomic<int> status{200};
    kk::testing::ScriptedTcpServer http([&](int fd, const std::string &request) {
        const int code = status;
        const bool list = request.rfind("GET /zvonok/spisok.ini ", 0) == 0;
        const std::string body = code == 200 && list ? "Конец\r\n\r\n---\r\nНачало\r\n\r\n---\r\nНовая\r\n" : "";
        const std::string extra = code / 100 == 3 ? "Location: http://127.0.0.1:1/zvonok/spisok.ini\r\n" : "";
        kk::testing::sendAll(fd, "HTTP/1.1 " + std::to_string(list ? code : 404) + " X\r\n" + extra
                                + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
    struct Case
    {
        int status;
        QStringList names;  // what rings afterwards
    };
    const Case cases[] = {{200, {"Новая"}}, {404, {}}, {301, {"Основное", "Короткий"}}, {302, {"Основное", "Короткий"}},
                          {307, {"Основное", "Короткий"}}, {401, {"Основное", "Короткий"}},
                          {403, {"Основное", "Короткий"}}, {500, {"Основное", "Короткий"}},
                          {503, {"Основное", "Короткий"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        restart();
        connectAndLoad();
        const QString copy = stored("spisok");
        status = c.status;
        time.advance(ServerLink::kRefreshMs);
        wire->arrive(reply(http.port()));
        EXPECT_EQ(schemes.names(), c.names);
        if (c.names.size() == 2) {
            EXPECT_EQ(stored("spisok"), copy);
            EXPECT_EQ(stored("Основное"), schemeText("8:30") + "\r\n");
            EXPECT_EQ(messages, QStringList{copyMessage("15.12.2026 07:40")});
        }
    }
}

// The bundled content server serves the district's calendar beside the list; each exchange
// fetches it after the schemes, and the link says when the stored copy changed, not at every
// refresh. A calendar the district withdraws is removed without a word.
TEST_F(ServerLinkTest, TheDistrictsCalendarComesWithTheListAndChangesAreSaid)
{
    QSignalSpy changed(link.get(), &ServerLink::calendarDownloaded);
    connectAndLoad();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(stored("kalendar"), "(none)");

    const QString calendar = "28.12.2026-11.01.2027; нет звонков; Каникулы\r\n";
    publish("kalendar", calendar);
    const struct
    {
        const char *what;
        std::function<void()> act;
        QString stored;
        int changes;
    } steps[] = {
        {"published", [] {}, calendar + "\r\n", 1},
        {"unchanged", [] {}, calendar + "\r\n", 1},
        {"withdrawn", [this] { QFile::remove(dir.path() + "/content/zvonok/kalendar.ini"); }, "(none)", 2},
        {"still none", [] {}, "(none)", 2},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        time.advance(ServerLink::kRefreshMs);
        wire->arrive(reply());
        EXPECT_EQ(stored("kalendar"), step.stored);
        EXPECT_EQ(changed.size(), step.changes);
        EXPECT_EQ(schemes.count(), 2);
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ServerLinkTest, ARefreshWaitsWhileABellIsClose)
{
    connectAndLoad();
    bellSoon = true;
    time.advance(3 * ServerLink::kRefreshMs);
    EXPECT_EQ(conn.opens.size(), 1);
    bellSoon = false;
    time.advance(ServerLink::kRefreshMs);
    EXPECT_EQ(conn.opens.size(), 2);
}

TEST_F(ServerLinkTest, LocalModeDisconnectsAndReadsTheLocalList)
{
    writeFileAtomic(dir.path() + "/program/local/spisok.ini", encode1251("a\r\nb\r\n---\r\nc\r\nd\r\n---\r\nМой\r\n"));
    writeFileAtomic(dir.path() + "/program/local/Мой.ini", encode1251(schemeText("7:45")));
    QSignalSpy editing(link.get(), &ServerLink::listEditingEnabled);
    QSignalSpy commands(link.get(), &ServerLink::serverCommandsEnabled);

    schemes.load();  // the local list, as at start
    ASSERT_EQ(schemes.count(), 1);
    link->applySource(SchemeSource::Server);
    EXPECT_TRUE(conn.open);
    EXPECT_EQ(schemes.count(), 0);  // nothing downloaded yet: no local name is offered meanwhile
    link->applySource(SchemeSource::Local);
    EXPECT_FALSE(conn.open);
    EXPECT_FALSE(link->isAwaitingReply());
    EXPECT_FALSE(link->isRefreshArmed());
    EXPECT_EQ(active, "Мой 7:45");
    EXPECT_EQ(loads, QList<int>{1});
    ASSERT_EQ(editing.size(), 2);
    EXPECT_FALSE(editing.at(0).at(0).toBool());
    EXPECT_TRUE(editing.at(1).at(0).toBool());
    ASSERT_EQ(commands.size(), 2);
    EXPECT_TRUE(commands.at(0).at(0).toBool());
    EXPECT_FALSE(commands.at(1).at(0).toBool());

    // A reply that arrives late is never read in local mode.
    wire->arrive(reply());
    time.advance(ServerLink::kRefreshMs);
    EXPECT_EQ(loads, QList<int>{1});
}

// The real socket against the real server: the reply arrives, and a server that ends closes it.
TEST(HandshakeOverTcp, TheServerAnswersTheRequestWithItsPortAndCredentials)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/zvonok"));
    kk::testing::ContentServerProcess server(dir.path(), "kolokord", "s3cret");
    ASSERT_TRUE(server.start());

    TcpHandshakeConnection connection;
    ASSERT_TRUE(connection.open("127.0.0.1", server.handshakePort, ServerLink::kConnectTimeoutMs));
    ASSERT_TRUE(connection.write(handshakeRequest()));
    QByteArray received;
    QElapsedTimer waited;
    waited.start();
    // Bounded wait for the network, not a timing check.
    while (received.isEmpty() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const std::optional<QByteArray> part = connection.takeReceived(kMaxHandshakeReplyBytes);
        ASSERT_TRUE(part);
        received += *part;
    }
    const std::optional<HandshakeReply> reply = parseHandshakeReply(received);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (HandshakeReply{QString::number(server.httpPort), "kolokord", "s3cret"}));

    server.stop();
    std::optional<QByteArray> after = QByteArray();
    waited.restart();
    while (after && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        after = connection.takeReceived(kMaxHandshakeReplyBytes);
    }
    EXPECT_FALSE(after);
    EXPECT_FALSE(connection.isOpen());
}

TEST(HandshakeOverTcp, NobodyListeningFailsTheConnection)
{
    quint16 port = 0;
    {
        QTemporaryDir dir;
        kk::testing::ContentServerProcess server(dir.path(), "a", "b");
        ASSERT_TRUE(server.start());
        port = server.handshakePort;
    }
    TcpHandshakeConnection connection;
    EXPECT_FALSE(connection.open("127.0.0.1", port, ServerLink::kConnectTimeoutMs));
    EXPECT_FALSE(connection.isOpen());
}

// What a hostile handshake server can make the real socket hold: never more than one byte past
// the largest reply, and a flood counts as a failure.
TEST(HandshakeOverTcp, AReplyOverTheCapIsAFailureAndOneAtTheCapIsRead)
{
    for (const qint64 size : {kMaxHandshakeReplyBytes, kMaxHandshakeReplyBytes + 1, qint64(64) * 1024 * 1024}) {
        SCOPED_TRACE(size);
        const std::string reply = "conec" + std::string(static_cast<size_t>(size) - 5, 'x');
        kk::testing::ScriptedTcpServer server([&](int fd, const std::string &) {
            if (kk::testing::sendAll(fd, reply))
                kk::testing::peerClosedWithin(fd, 20000);
        });
        TcpHandshakeConnection connection;
        ASSERT_TRUE(connection.open("127.0.0.1", server.port(), ServerLink::kConnectTimeoutMs));
        ASSERT_TRUE(connection.write(handshakeRequest()));
        QByteArray received;
        std::optional<QByteArray> part = QByteArray();
        QElapsedTimer waited;
        waited.start();
        // Until all of it arrived or the connection says it is too much (bounded wait).
        while (part && received.size() < size && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            part = connection.takeReceived(kMaxHandshakeReplyBytes);
            if (part)
                received += *part;
        }
        if (size <= kMaxHandshakeReplyBytes) {
            EXPECT_TRUE(part);
            EXPECT_EQ(received.size(), size);
        } else {
            EXPECT_FALSE(part);
        }
        connection.close();
    }
}

// The reply cut into two TCP segments, the first of them inside "conec", with a pause between
// them: the link reads it whole as it arrives and downloads the list.
TEST(HandshakeOverTcp, AReplyThatArrivesInPiecesIsReadWhole)
{
    QTemporaryDir dir;
    for (const char *sub : {"content/zvonok", "program/server", "program/local"})
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/" + sub));
    writeFileAtomic(dir.path() + "/content/zvonok/spisok.ini", encode1251("К\r\n\r\n---\r\nН\r\n\r\n---\r\nОсновное\r\n"));
    writeFileAtomic(dir.path() + "/content/zvonok/Основное.ini", encode1251(schemeText("8:30")));
    kk::testing::ContentServerProcess http(dir.path() + "/content", "kolokord", "s3cret");
    ASSERT_TRUE(http.start());
    const std::string whole = "conec$" + std::to_string(http.httpPort) + "$0$0$0$0$0$0$kolokord$s3cret$0$";
    kk::testing::ScriptedTcpServer handshake([&](int fd, const std::string &) {
        if (!kk::testing::sendAll(fd, whole.substr(0, 2)))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server's pace
        if (kk::testing::sendAll(fd, whole.substr(2)))
            kk::testing::peerClosedWithin(fd, 10000);
    });

    ProgramFolder folder(dir.path() + "/program");
    SchemeList schemes(folder);
    ServerLink link(schemes, folder);
    link.setServer(ServerAddress{"127.0.0.1", handshake.port()});
    QList<int> loads;
    QObject::connect(&link, &ServerLink::listLoaded, [&](int count) { loads << count; });
    link.applySource(SchemeSource::Server);
    QElapsedTimer waited;
    waited.start();
    // Bounded wait for the network, not a timing check.
    while (loads.isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(loads, QList<int>{1});
    EXPECT_EQ(schemes.names(), QStringList{"Основное"});
    EXPECT_FALSE(link.isConnected());
}

// The source applied has one owner, which the list and the calendar follow: in local mode the
// program folder's own list, editable, and the school's calendar alone; in server mode the
// downloaded copies, not editable, and the district's calendar under the school's.
TEST(ServerLinkSource, TheListAndTheCalendarFollowTheSourceApplied)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProgramFolder folder(dir.path());
    for (SchemeSource source : {SchemeSource::Local, SchemeSource::Server}) {
        ASSERT_TRUE(QDir().mkpath(folder.schemeFolder(source)));
        writeFileAtomic(schemeListPath(folder.schemeFolder(source)), encode1251("К\r\n\r\n---\r\nН\r\n\r\n---\r\nОсновное\r\n"));
        writeFileAtomic(schemeFilePath(folder.schemeFolder(source), "Основное"), encode1251(schemeText("8:30")));
    }
    writeFileAtomic(calendarPath(folder.schemeFolder(SchemeSource::Local)), encode1251("23.02.2027; нет звонков\r\n"));
    writeFileAtomic(calendarPath(folder.schemeFolder(SchemeSource::Server)),
                    encode1251("28.12.2026-11.01.2027; нет звонков; Каникулы\r\n"));
    SchemeList schemes(folder);
    ServerLink link(schemes, folder);
    SchoolCalendar calendar(folder.schemeFolder(SchemeSource::Local), folder.schemeFolder(SchemeSource::Server));
    calendar.follow(link.sourceState());

    const struct {
        SchemeSource source;
        bool editable;
        int entries;
    } cases[] = {{SchemeSource::Server, false, 2}, {SchemeSource::Local, true, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source == SchemeSource::Server ? "server" : "local");
        link.applySource(c.source);
        EXPECT_EQ(link.sourceState().folder(), folder.schemeFolder(c.source));
        EXPECT_EQ(schemes.folder(), folder.schemeFolder(c.source));
        EXPECT_EQ(schemes.isEditable(), c.editable);
        EXPECT_EQ(link.sourceState().listEditable(), c.editable);
        EXPECT_EQ(calendar.districtShown(), c.source == SchemeSource::Server);
        ASSERT_EQ(calendar.entries().size(), c.entries);
        EXPECT_EQ(calendar.entries().last().first, QDate(2027, 2, 23));  // the school's own comes last
    }
}
