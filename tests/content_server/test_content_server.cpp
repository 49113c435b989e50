// kolokord-server: its configuration, which paths it serves, its authorization check, the
// handshake it speaks and bounds, many clients at once, hostile clients on both ports (slow and
// idle connections, floods, unread replies), who it runs as, the HTTP side switched off for nginx,
// and the shipped nginx site serving the same folder to the client.

#include "file_service.h"
#include "handshake_listener.h"
#include "server_config.h"

#include "core/sanitizer.h"
#include "core/text_file.h"
#include "server/content_access.h"
#include "server/handshake.h"
#include "server/link_ports.h"
#include "support/content_server_process.h"
#include "support/scripted_tcp_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kks;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// What a 16 MB flood may add to the server's memory: a few buffers and the allocator's own share
// (more under AddressSanitizer), where holding the flood would add tens of megabytes.
constexpr qint64 kMemoryGrowthBoundKb = 8192;


void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Bytes the server sends on `socket` until it closes or `ms` pass.
QByteArray readUntilClosed(QTcpSocket &socket, int ms)
{
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < ms) {
        socket.waitForReadyRead(50);
        all += socket.readAll();
    }
    return all + socket.readAll();
}

int openDescriptors(qint64 pid)
{
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The handshake on a plain socket: connect, send the request, read until the reply's last field
// or the server closes (at most 10 s).
QByteArray rawHandshake(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray received;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && kk::testing::sendAll(fd, kk::handshakeRequest().toStdString())) {
        pollfd p{fd, POLLIN, 0};
        char buffer[1024];
        while (!received.endsWith("$0$") && ::poll(&p, 1, 10000) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
    }
    ::close(fd);
    return received;
}

// A blocking TCP connection to `port` on loopback from the local address `from` (127.x.y.z), or -1.
int connectFrom(const char *from, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the server has closed `fd` (reset, or an end after whatever it sent); never waits.
bool closedByServer(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
        if (n < 0)
            return false;
    }
}

// Sockets, each sending `drip` one byte at a time (every `everyMs`) until the server closes it or
// `ms` pass; returns how many the server closed. A thread of its own, so a test can meanwhile act.
class Drippers
{
public:
    Drippers(std::vector<int> fds, char drip, int everyMs, int ms)
        : m_fds(std::move(fds)), m_thread([this, drip, everyMs, ms] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
              std::vector<bool> closed(m_fds.size(), false);
              int closedCount = 0;
              while (closedCount < static_cast<int>(m_fds.size()) && std::chrono::steady_clock::now() < end) {
                  for (size_t i = 0; i < m_fds.size(); ++i) {
                      if (closed[i])
                          continue;
                      if (closedByServer(m_fds[i]) || ::send(m_fds[i], &drip, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                          closed[i] = true;
                          ++closedCount;
                      }
                  }
                  m_closedSoFar = closedCount;
                  std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
              }
              m_closedSoFar = closedCount;
          })
    {
    }
    ~Drippers()
    {
        join();
        for (int fd : m_fds)
            ::close(fd);
    }
    // How many the server closed before all were closed or the time ran out.
    int join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_closedSoFar;
    }
    int closedSoFar() const { return m_closedSoFar; }

private:
    std::vector<int> m_fds;
    std::atomic<int> m_closedSoFar{0};
    std::thread m_thread;
};

// Sends `request` over a new connection to `port` and reads the reply's head: within the client's
// own patience, far below the 5 s a head may take.
QByteArray replyHead(quint16 port, const QByteArray &request)
{
    const int fd = connectFrom("127.0.0.1", port);
    if (fd < 0 || !kk::testing::sendAll(fd, request.toStdString())) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    QByteArray reply;
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    while (!reply.contains("\r\n\r\n") && ::poll(&p, 1, 2500) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, n);
    }
    ::close(fd);
    return reply;
}

// Sends `unit` over and over (at most `total` bytes, at most 30 s) without reading; returns the
// bytes the socket took before the server closed the connection, or `total` when it never did.
qint64 floodUntilClosed(int fd, const QByteArray &prefix, const QByteArray &unit, qint64 total)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    QByteArray chunk = prefix;
    while (chunk.size() < 64 * 1024)
        chunk += unit;
    qint64 sent = 0;
    qsizetype at = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sent < total && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP))
            return sent;
        const ssize_t n = ::send(fd, chunk.constData() + at, static_cast<size_t>(chunk.size() - at), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return sent;
        if (n > 0) {
            sent += n;
            at += n;
            if (at == chunk.size()) {
                chunk = unit.repeated(64 * 1024 / unit.size());
                at = 0;
            }
        }
    }
    return total;
}

// The HTTP client of the program with its own limits (2.5 s for everything) asks for the list
// and all ten schemes of the fixture, as a refresh does; true when every answer is right.
bool refreshSucceeds(quint16 handshakePort)
{
    const std::optional<kk::HandshakeReply> reply = kk::parseHandshakeReply(rawHandshake(handshakePort));
    if (!reply)
        return false;
    kk::ContentClient access;
    access.setHost("127.0.0.1");
    access.setCredentials(reply->httpPort, reply->user, reply->password);
    if (access.fetchSchemeList().status != 200)
        return false;
    for (int s = 0; s < 10; ++s) {
        if (access.fetchScheme(QStringLiteral("S%1").arg(s)).body.size() != 40)
            return false;
    }
    return true;
}

// Room for `count` more descriptors in this process.
void allowDescriptors(rlim_t count)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max(limit.rlim_cur, std::min(limit.rlim_max, limit.rlim_cur + count));
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

TEST(ServerConfigFile, ReadsKeysAndRefusesWhatCannotWork)
{
    QString error;
    const auto good = parseServerConfig("# comment\nlisten = 127.0.0.1\nhandshake_port = 7001\nhttp_port = auto\n"
                                        "user = kolokord\npassword = p@ss\ncontent = /srv/c\ncharset = utf-8\n",
                                        "t", &error);
    ASSERT_TRUE(good) << error.toStdString();
    EXPECT_EQ(good->handshakePort, 7001);
    EXPECT_EQ(good->httpPort, ServerConfig::kAnyPort);
    EXPECT_EQ(good->password, "p@ss");
    EXPECT_EQ(good->charset, "utf-8");
    const auto limits = parseServerConfig("http_max_connections = 2000\nmax_per_address = 8\nrun_as = kolokord\n"
                                          "content = /c\n", "t", &error);
    ASSERT_TRUE(limits) << error.toStdString();
    EXPECT_EQ(limits->httpMaxConnections, 2000);
    EXPECT_EQ(limits->maxPerAddress, 8);
    EXPECT_EQ(limits->runAs, "kolokord");

    const char *bad[] = {
        "handshake_port = 70000\ncontent = /c\n",
        "handshake_port = 0\ncontent = /c\n",
        "http_port = x\ncontent = /c\n",
        "user = a$b\ncontent = /c\n",
        "password = two words\ncontent = /c\n",
        "password = пароль\ncontent = /c\n",
        "colour = blue\ncontent = /c\n",
        "no equals sign\n",
        "http_port = 7080\n",                  // nothing to serve
        "http_port = 0\ncontent = /c\n",       // nginx serves, but which port does the handshake name?
        "max_clients = 0\ncontent = /c\n",
        "max_per_address = 0\ncontent = /c\n",
        "http_max_connections = many\ncontent = /c\n",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        error.clear();
        EXPECT_FALSE(parseServerConfig(text, "t", &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(parseServerConfig("http_port = 0\nadvertised_http_port = 8080\n", "t", &error));
}

// The shipped sample is what a hand installation copies: its placeholder password must stop the
// server with the file and line to edit, and it listens on loopback until an address is chosen.
TEST(ServerConfigFile, TheSamplesPlaceholderPasswordIsRefusedAndItListensOnLoopback)
{
    const QString sample = QStringLiteral(KK_SOURCE_DIR "/content-server/kolokord-server.conf.sample");
    QFile file(sample);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const qsizetype passwordAt = lines.indexOf(QStringLiteral("password = change-me"));
    ASSERT_GE(passwordAt, 0) << "the sample's password line moved";

    QString error;
    EXPECT_FALSE(readServerConfig(sample, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("%1:%2: ").arg(sample).arg(passwordAt + 1))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("change-me"))) << error.toStdString();

    QStringList chosen = lines;
    chosen[passwordAt] = QStringLiteral("password = s3cret");
    const auto config = parseServerConfig(chosen.join(QLatin1Char('\n')), sample, &error);
    ASSERT_TRUE(config) << error.toStdString();
    EXPECT_EQ(config->listen, "127.0.0.1");
    // A configuration that names no address listens on loopback too.
    const auto bare = parseServerConfig("password = s3cret\ncontent = /c\n", "t", &error);
    ASSERT_TRUE(bare) << error.toStdString();
    EXPECT_EQ(bare->listen, "127.0.0.1");
    EXPECT_FALSE(parseServerConfig("password = change-me\ncontent = /c\n", "t", &error));
    EXPECT_EQ(error.left(4), "t:1:");
}

TEST(ServedPaths, OnlyPlainNamesInTheThreeFoldersAndNeverALinkOut)
{
    QTemporaryDir dir;
    const QString content = dir.path() + "/content";
    put(content + "/zvonok/spisok.ini", "x");
    put(content + "/zvonok/kalendar.ini", "x");
    put(content + "/raspisanie/14.12.2026.ini2", "x");
    put(content + "/menu/14.12.2026.ini", "x");
    put(content + "/top.ini", "x");
    put(dir.path() + "/outside.ini", "x");
    put(dir.path() + "/canteen/15.12.2026.ini", "x");
    ASSERT_TRUE(QFile::link(dir.path() + "/outside.ini", content + "/zvonok/out.ini"));
    ASSERT_TRUE(QFile::link(content + "/top.ini", content + "/zvonok/up.ini"));
    put(content + "/zvonok/.htpasswd", "kolokord:secret");
    put(dir.path() + "/canteen/.hidden.ini", "x");
    ASSERT_TRUE(QFile::link(".htpasswd", content + "/zvonok/plain.ini"));
    ASSERT_TRUE(QDir().mkpath(content + "/zvonok/sub"));
    // An administrator may make a whole folder a link.
    ASSERT_TRUE(QDir(content + "/menu").removeRecursively());
    ASSERT_TRUE(QFile::link(dir.path() + "/canteen", content + "/menu"));

    const std::pair<const char *, bool> cases[] = {
        {"/zvonok/spisok.ini", true},    {"/raspisanie/14.12.2026.ini2", true}, {"/menu/15.12.2026.ini", true},
        {"/zvonok/missing.ini", false},  {"/zvonok/../top.ini", false},         {"/zvonok/..", false},
        {"/zvonok/kalendar.ini", true},
        {"/zvonok/out.ini", false},      {"/zvonok/up.ini", false},             {"/zvonok/sub", false},
        {"/top.ini", false},             {"/other/x.ini", false},               {"zvonok/spisok.ini", false},
        {"//zvonok/spisok.ini", false},  {"/zvonok/sub/x", false},              {"/zvonok/a\\..\\..\\x", false},
        {"/zvonok/c:x", false},          {"/zvonok/", false},                   {"/zvonok/spisok.ini/", false},
        // Dotfiles: the name asked for, or the file a link leads to.
        {"/zvonok/.htpasswd", false},    {"/menu/.hidden.ini", false},           {"/zvonok/plain.ini", false},
    };
    for (const auto &[path, served] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(resolveContentPath(content, QString::fromUtf8(path)).has_value(), served);
    }
}

TEST(Authorization, MatchesOnlyTheExactBasicCredentials)
{
    const QByteArray right = "Basic " + QByteArray("kolokord:p@ss").toBase64();
    const std::pair<QByteArray, bool> cases[] = {
        {right, true},
        {"Basic " + QByteArray("kolokord:p@sS").toBase64(), false},
        {"Basic " + QByteArray("kolokord:").toBase64(), false},
        {"basic " + QByteArray("kolokord:p@ss").toBase64(), false},
        {right + "=", false},
        {"", false},
        {"Bearer x", false},
    };
    for (const auto &[header, ok] : cases) {
        SCOPED_TRACE(header.toStdString());
        EXPECT_EQ(authorizationMatches(header, "kolokord", "p@ss"), ok);
    }
}

TEST(HandshakeReplyOfTheServer, ReadsBackAsItsPortAndCredentials)
{
    const std::optional<kk::HandshakeReply> reply = kk::parseHandshakeReply(handshakeReply(8080, "kolokord", "p@ss"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (kk::HandshakeReply{"8080", "kolokord", "p@ss"}));
}

class RunningServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        content = dir.path() + "/content";
        put(content + "/zvonok/spisok.ini", kk::encode1251("a\r\nb\r\n---\r\nc\r\nd\r\n---\r\nS0\r\n"));
        for (int i = 0; i < 10; ++i)
            put(content + QStringLiteral("/zvonok/S%1.ini").arg(i), kk::encode1251(" :\r\n").repeated(10));
    }
    QTemporaryDir dir;
    QString content;
};

TEST_F(RunningServer, AnswersEveryRequestLineAndDropsClientsThatSendJunkOrStayQuiet)
{
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss", "idle_seconds = 1");
    ASSERT_TRUE(server.start());
    const QByteArray reply = handshakeReply(server.httpPort, "kolokord", "p@ss");

    QTcpSocket twice;
    twice.connectToHost("127.0.0.1", server.handshakePort);
    ASSERT_TRUE(twice.waitForConnected(5000));
    // Two requests, the second split in two writes.
    twice.write("ftmtsMlsy\r\nftmts");
    twice.flush();
    twice.waitForBytesWritten(1000);
    twice.write("Mlsy\r\n");
    // The quiet client is closed by the server after its idle time.
    EXPECT_EQ(readUntilClosed(twice, 10000), reply + reply);
    EXPECT_NE(twice.state(), QAbstractSocket::ConnectedState);

    QTcpSocket junk;
    junk.connectToHost("127.0.0.1", server.handshakePort);
    ASSERT_TRUE(junk.waitForConnected(5000));
    junk.write(QByteArray(4096, 'x'));
    EXPECT_EQ(readUntilClosed(junk, 10000), QByteArray());
    EXPECT_NE(junk.state(), QAbstractSocket::ConnectedState);
}

// Five hundred clients in two halves; under the sanitizers, whose every request costs ten times
// as much, a fifth of that: the leaks and the growth show as well in the second half of 120.
TEST_F(RunningServer, ManyClientsGetEverythingWithoutLeakingDescriptorsOrMemory)
{
    const int half = kk::kAddressSanitized ? 60 : 250;
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss");
    ASSERT_TRUE(server.start());
    std::atomic<int> errors{0};
    auto clients = [&](int count) {
        std::vector<std::thread> threads;
        std::atomic<int> next{0};
        for (int t = 0; t < 10; ++t) {
            threads.emplace_back([&] {
                while (next++ < count) {
                    const std::optional<kk::HandshakeReply> reply =
                        kk::parseHandshakeReply(rawHandshake(server.handshakePort));
                    if (!reply) {
                        ++errors;
                        continue;
                    }
                    // Two shared cores and ten clients: the limits here are the machine's, not the
                    // program's.
                    kk::ContentClient access(kk::FetchLimits{5000, 5000, 5000, 20000, 8 * 1024 * 1024});
                    access.setHost("127.0.0.1");
                    access.setCredentials(reply->httpPort, reply->user, reply->password);
                    if (access.fetchSchemeList().body.isEmpty())
                        ++errors;
                    for (int s = 0; s < 10; ++s) {
                        if (access.fetchScheme(QStringLiteral("S%1").arg(s)).body.size() != 40)
                            ++errors;
                    }
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
    };
    const int descriptorsBefore = openDescriptors(server.pid());
    clients(half);
    const qint64 memoryHalfway = residentKb(server.pid());
    clients(half);
    EXPECT_EQ(errors.load(), 0);

    // Connections the clients closed are let go; wait for the server to see the last of them.
    int descriptorsAfter = openDescriptors(server.pid());
    for (int i = 0; i < 200 && descriptorsAfter > descriptorsBefore; ++i) {
        QThread::msleep(50);
        descriptorsAfter = openDescriptors(server.pid());
    }
    EXPECT_LE(descriptorsAfter, descriptorsBefore);
    // The second half of the clients costs no more memory than noise.
    EXPECT_LT(residentKb(server.pid()) - memoryHalfway, 4096);
}

TEST_F(RunningServer, FortySlowHeadsHoldNoClientBackAndAreClosedWhateverTheyKeepSending)
{
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss");
    ASSERT_TRUE(server.start());
    // Each sends a request line, then a header byte every 200 ms (never the blank line): one read
    // at a time never times out.
    // Twenty from each of two addresses, within what one address may hold.
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const int fd = connectFrom(i % 2 ? "127.0.0.2" : "127.0.0.3", server.httpPort);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(kk::testing::sendAll(fd, "GET /zvonok/spisok.ini HTTP/1.1\r\n"));
        slow.push_back(fd);
    }
    Drippers drippers(slow, 'x', 200, 15000);
    // A school's refresh under the attack, with the client's own 2.5 s for each request.
    EXPECT_TRUE(refreshSucceeds(server.handshakePort));
    EXPECT_EQ(drippers.closedSoFar(), 0);  // not let go merely because another came
    // The whole head is bounded in time (5 s), not each read.
    EXPECT_EQ(drippers.join(), 40);
}

TEST_F(RunningServer, AHundredKeptAliveConnectionsHoldNoClientBack)
{
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss");
    ASSERT_TRUE(server.start());
    // A district's clients, each with one answered request on a connection it keeps open.
    const std::string request = "GET /zvonok/S1.ini HTTP/1.1\r\nHost: x\r\nAuthorization: Basic "
                                + QByteArray("kolokord:p@ss").toBase64().toStdString() + "\r\n\r\n";
    std::vector<int> kept;
    for (int i = 0; i < 100; ++i) {
        const int fd = connectFrom(i % 4 == 0 ? "127.0.0.2" : i % 4 == 1 ? "127.0.0.3" : i % 4 == 2 ? "127.0.0.4" : "127.0.0.5",
                                   server.httpPort);
        ASSERT_GE(fd, 0);
        kept.push_back(fd);
        ASSERT_TRUE(kk::testing::sendAll(fd, request));
    }
    // Every answer within a client's patience (2.5 s for the whole exchange), not in turns of
    // the keep-alive time.
    int answered = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    for (int fd : kept) {
        pollfd p{fd, POLLIN, 0};
        char buffer[1024];
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (::poll(&p, 1, std::max<int>(0, static_cast<int>(left.count()))) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0)
            ++answered;
    }
    EXPECT_EQ(answered, 100);
    EXPECT_TRUE(refreshSucceeds(server.handshakePort));
    for (int fd : kept)
        ::close(fd);
}

TEST_F(RunningServer, IdleConnectionsBeyondTheLimitsMakeRoomForANewcomer)
{
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss", "http_max_connections = 60\nmax_per_address = 20");
    ASSERT_TRUE(server.start());
    allowDescriptors(200);
    // 30 from one address, then 20 from each of four others: 110 idle connections that never
    // send a byte, against 20 per address and 60 in all.
    std::vector<int> idle;
    std::vector<std::string> from;
    auto open = [&](const char *address, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectFrom(address, server.httpPort);
            ASSERT_GE(fd, 0);
            idle.push_back(fd);
            from.emplace_back(address);
        }
    };
    open("127.0.0.2", 30);
    open("127.0.0.3", 20);
    open("127.0.0.4", 20);
    open("127.0.0.5", 20);
    open("127.0.0.6", 20);
    EXPECT_TRUE(refreshSucceeds(server.handshakePort));
    // The server has let go of the oldest ones as new ones came: what it still holds is within
    // both limits. (It may take a moment to see the last connections.)
    int held = 0;
    int heldFromFirst = 0;
    for (int round = 0; round < 100; ++round) {
        held = heldFromFirst = 0;
        for (size_t i = 0; i < idle.size(); ++i) {
            if (!closedByServer(idle[i])) {
                ++held;
                heldFromFirst += from[i] == "127.0.0.2";
            }
        }
        if (held <= 60)
            break;
        QThread::msleep(50);
    }
    EXPECT_LE(held, 60);
    EXPECT_LE(heldFromFirst, 20);
    EXPECT_LE(openDescriptors(server.pid()), 60 + 16);
    for (int fd : idle)
        ::close(fd);
}

TEST_F(RunningServer, ARequestHeadIsAtMostEightKibibytes)
{
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss");
    ASSERT_TRUE(server.start());
    const QByteArray auth = "Authorization: Basic " + QByteArray("kolokord:p@ss").toBase64() + "\r\n";
    const QByteArray start = "GET /zvonok/spisok.ini HTTP/1.1\r\nHost: x\r\n" + auth;
    // Padded with one header to exactly `size` bytes, with or without its blank line.
    auto head = [&](int size, bool complete) {
        const QByteArray end = complete ? "\r\n\r\n" : "\r\n";
        return start + "X-Pad: " + QByteArray(size - start.size() - 7 - end.size(), 'p') + end;
    };
    const struct
    {
        QByteArray bytes;
        QByteArray replyStart;
    } cases[] = {
        {head(8192, true), "HTTP/1.1 200"},
        {head(8192, false), "HTTP/1.1 431"},  // all 8 KiB taken and still no end: refused at once
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const QByteArray reply = replyHead(server.httpPort, c.bytes);
        EXPECT_TRUE(reply.startsWith(c.replyStart)) << reply.left(40).toStdString();
    }

    // A flood of header lines, none over the library's line limit: refused and closed long before
    // it is all sent, and the server's memory does not grow by it.
    const qint64 before = residentKb(server.pid());
    const int fd = connectFrom("127.0.0.1", server.httpPort);
    ASSERT_GE(fd, 0);
    const qint64 total = 16 * 1024 * 1024;
    EXPECT_LT(floodUntilClosed(fd, "GET / HTTP/1.1\r\nHost: x\r\n", "X-A: b\r\n", total), total);
    ::close(fd);
    EXPECT_LT(residentKb(server.pid()) - before, kMemoryGrowthBoundKb);
    EXPECT_TRUE(refreshSucceeds(server.handshakePort));
}

// Only GET and HEAD are served: any other method is refused with 405 and the methods allowed,
// whatever the path and whatever its body (a report POSTed with a body the server never reads was
// answered 400).
TEST_F(RunningServer, OtherMethodsAreRefusedWith405WhateverTheirBody)
{
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss");
    ASSERT_TRUE(server.start());
    const QByteArray auth = "Authorization: Basic " + QByteArray("kolokord:p@ss").toBase64() + "\r\n";
    const QByteArray requests[] = {
        "POST /report?name=PC-1&version=1&sync=yes&missed=0 HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n",
        "POST /report HTTP/1.1\r\nHost: x\r\n" + auth + "Content-Length: 5\r\n\r\nhello",
        "POST /report HTTP/1.1\r\nHost: x\r\nContent-Length: 99999\r\n\r\n",
        "PUT /zvonok/spisok.ini HTTP/1.1\r\nHost: x\r\n" + auth + "Content-Length: 2\r\n\r\nab",
        "DELETE /status HTTP/1.1\r\nHost: x\r\n\r\n",
    };
    for (const QByteArray &request : requests) {
        SCOPED_TRACE(request.left(request.indexOf('\r')).toStdString());
        const QByteArray reply = replyHead(server.httpPort, request);
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 405")) << reply.left(40).toStdString();
        EXPECT_TRUE(reply.contains("Allow: GET, HEAD\r\n"));
    }
}

TEST_F(RunningServer, HandshakeRepliesLeftUnreadAreNotHeld)
{
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss");
    ASSERT_TRUE(server.start());
    const qint64 before = residentKb(server.pid());
    const int fd = connectFrom("127.0.0.1", server.handshakePort);
    ASSERT_GE(fd, 0);
    const qint64 total = 16 * 1024 * 1024;
    EXPECT_LT(floodUntilClosed(fd, {}, kk::handshakeRequest(), total), total);
    ::close(fd);
    EXPECT_LT(residentKb(server.pid()) - before, kMemoryGrowthBoundKb);
    EXPECT_TRUE(kk::parseHandshakeReply(rawHandshake(server.handshakePort)));
}

TEST_F(RunningServer, HandshakeLingerersAreLetGoAndANewcomerIsAnswered)
{
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss",
                                        "max_clients = 20\nmax_per_address = 8\nidle_seconds = 1");
    ASSERT_TRUE(server.start());
    // Thirty connections from three addresses that send a byte every 100 ms and never a request:
    // more than the server holds in all and per address.
    std::vector<int> lingering;
    for (const char *address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        for (int i = 0; i < 10; ++i) {
            const int fd = connectFrom(address, server.handshakePort);
            ASSERT_GE(fd, 0);
            lingering.push_back(fd);
        }
    }
    Drippers drippers(lingering, 'x', 100, 10000);
    EXPECT_TRUE(kk::parseHandshakeReply(rawHandshake(server.handshakePort)));
    // Sending bytes is no request: each is closed after idle_seconds without one.
    EXPECT_EQ(drippers.join(), 30);
    EXPECT_TRUE(kk::parseHandshakeReply(rawHandshake(server.handshakePort)));
}

TEST_F(RunningServer, RefusesRootUnlessToldAndSwitchesToTheConfiguredUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to be started as root";
    {
        kk::testing::ContentServerProcess server(content, "kolokord", "p@ss", "run_as =");
        EXPECT_FALSE(server.start());
        server.stop();
        EXPECT_EQ(server.exitCode(), 2);
        EXPECT_TRUE(server.log().contains("will not run as root")) << server.log().toStdString();
    }
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss", "run_as = nobody");
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    QFile status(QStringLiteral("/proc/%1/status").arg(server.pid()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray uid = QByteArray::number(nobody->pw_uid);
    QByteArray uidLine;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Uid:"))
            uidLine = line.simplified();
    }
    EXPECT_EQ(uidLine, "Uid: " + uid + ' ' + uid + ' ' + uid + ' ' + uid);
    EXPECT_TRUE(kk::parseHandshakeReply(rawHandshake(server.handshakePort)));
}

TEST_F(RunningServer, WithTheHttpSideOffTheHandshakeNamesTheOtherServerAndNginxServesTheFolder)
{
    QTemporaryDir nginxDir;
    // The shipped site, pointed at this folder, a free port and a password file of the test.
    QFile site(QStringLiteral(KK_SOURCE_DIR "/content-server/nginx-site.conf"));
    ASSERT_TRUE(site.open(QIODevice::ReadOnly));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 nginxPort = probe.serverPort();
    probe.close();
    QByteArray siteText = site.readAll();
    siteText.replace("listen 8080;", "listen 127.0.0.1:" + QByteArray::number(nginxPort) + ";");
    siteText.replace("/var/lib/kolokord-server/content", content.toUtf8());
    siteText.replace("/etc/nginx/kolokord.htpasswd", nginxDir.path().toUtf8() + "/htpasswd");
    QProcess htpasswd;
    htpasswd.start("htpasswd", {"-cb", nginxDir.path() + "/htpasswd", "kolokord", "p@ss"});
    ASSERT_TRUE(htpasswd.waitForFinished(10000));
    ASSERT_EQ(htpasswd.exitCode(), 0);
    // Workers run as this user, who owns the test's folders (root would hand them to "nobody").
    const QByteArray conf = "user " + QByteArray(getpwuid(getuid())->pw_name) + ";\ndaemon off;\nerror_log " + nginxDir.path().toUtf8() + "/error.log;\npid " + nginxDir.path().toUtf8()
        + "/nginx.pid;\nevents {}\nhttp {\naccess_log off;\nclient_body_temp_path " + nginxDir.path().toUtf8()
        + ";\nproxy_temp_path " + nginxDir.path().toUtf8() + ";\nfastcgi_temp_path " + nginxDir.path().toUtf8()
        + ";\nuwsgi_temp_path " + nginxDir.path().toUtf8() + ";\nscgi_temp_path " + nginxDir.path().toUtf8() + ";\n"
        + siteText + "\n}\n";
    put(nginxDir.path() + "/nginx.conf", conf);
    QProcess nginx;
    nginx.start("/usr/sbin/nginx", {"-p", nginxDir.path(), "-c", nginxDir.path() + "/nginx.conf"});
    ASSERT_TRUE(nginx.waitForStarted(10000));

    kk::testing::ContentServerProcess server(content, "kolokord", "p@ss",
                                        "http_port = 0\nadvertised_http_port = " + QString::number(nginxPort));
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.httpPort, nginxPort);

    kk::ContentClient access;
    access.setHost("127.0.0.1");
    access.setCredentials(QString::number(nginxPort), "kolokord", "p@ss");
    kk::FetchResult list;
    // nginx takes a moment to listen; a refused connection is a failure, so ask until it answers.
    for (int i = 0; i < 100 && (list = access.fetchSchemeList()).failed; ++i)
        QThread::msleep(50);
    EXPECT_EQ(list.status, 200) << [&] { QFile f(nginxDir.path() + "/error.log"); f.open(QIODevice::ReadOnly); return f.readAll().toStdString(); }();
    EXPECT_EQ(list.text(), "a\r\nb\r\n---\r\nc\r\nd\r\n---\r\nS0\r\n");
    EXPECT_EQ(access.fetchScheme("S3").text(), QStringLiteral(" :\r\n").repeated(10));
    EXPECT_EQ(access.fetchScheme("missing").status, 404);
    put(content + "/zvonok/.htpasswd", "kolokord:secret");
    EXPECT_EQ(access.fetch("/zvonok/.htpasswd").status, 404);
    kk::ContentClient stranger = access;
    stranger.setCredentials(QString::number(nginxPort), "kolokord", "wrong");
    const kk::FetchResult refused = stranger.fetchSchemeList();
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.text(), QString());
    nginx.terminate();
    nginx.waitForFinished(10000);
}
