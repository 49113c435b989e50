// The content fetch against real servers on loopback: the program's own content server, and
// broken or hostile ones that drip, flood, stall, answer other statuses or other charsets. Each
// hostile case must end in a failure well before its server would have finished.

#include "server/content_access.h"
#include "server/content_client.h"
#include "core/text_file.h"
#include "support/content_server_process.h"
#include "support/scripted_tcp_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kk;
using kk::testing::ScriptedTcpServer;
using kk::testing::sendAll;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray urlOf(const ScriptedTcpServer &server, const char *path = "/zvonok/spisok.ini")
{
    return "http://127.0.0.1:" + QByteArray::number(server.port()) + path;
}

// A server that answers every request with `response` and closes.
ScriptedTcpServer::Script answer(std::string response)
{
    return [response](int fd, const std::string &) { sendAll(fd, response); };
}

std::string http200(const std::string &contentType, const std::string &body)
{
    return "HTTP/1.1 200 OK\r\n" + (contentType.empty() ? std::string() : "Content-Type: " + contentType + "\r\n")
        + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

TEST(FetchResults, StatusBodyAndCharsetGiveTheTextOfTheTable)
{
    const std::string cyr1251 = QByteArray::fromHex("cff0e8e2e5f2").toStdString();  // "Привет" in 1251
    struct Case
    {
        const char *what;
        std::string response;
        bool failed;
        QString text;
    };
    const Case cases[] = {
        {"200 UTF-8 by default", http200("text/plain", "Привет"), false, QStringLiteral("Привет")},
        {"200 no content type", http200("", "Привет"), false, QStringLiteral("Привет")},
        {"200 windows-1251", http200("text/plain; charset=windows-1251", cyr1251), false, QStringLiteral("Привет")},
        {"200 quoted charset", http200("text/plain; charset=\"windows-1251\"", cyr1251), false, QStringLiteral("Привет")},
        {"200 unknown charset reads UTF-8", http200("text/plain; charset=x-nothing", "Привет"), false, QStringLiteral("Привет")},
        {"one LF is empty", http200("text/plain", "\n"), false, QString()},
        {"CR LF stays", http200("text/plain", "\r\n"), false, QStringLiteral("\r\n")},
        {"empty 200", http200("text/plain", ""), false, QString()},
        {"404 is empty", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found", false, QString()},
        {"401 is empty", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false, QString()},
        {"302 is empty", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false, QString()},
        {"500 is empty", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\nConnection: close\r\n\r\nbad", false, QString()},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n", true, kFetchError},
        {"closed without a word", "", true, kFetchError},
        {"body shorter than declared", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort", true, kFetchError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTcpServer server(answer(c.response));
        const FetchResult result = ContentClient().get(urlOf(server), {}, {});
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.text(), c.text);
    }
}

TEST(FetchRequest, IsAGetWithBasicAuthorizationEvenWithoutCredentials)
{
    ScriptedTcpServer server(answer(http200("text/plain", "ok")));
    const std::pair<QString, QString> credentials[] = {{"", ""}, {"kolokord", "p@ss:w0rd"}, {"учитель", "пароль"}};
    for (const auto &[user, password] : credentials)
        ASSERT_FALSE(ContentClient().get(urlOf(server), user, password).failed);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("GET /zvonok/spisok.ini HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(requests[0].find("\r\nAuthorization: Basic Og==\r\n"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nAuthorization: Basic a29sb2tvcmQ6cEBzczp3MHJk\r\n"), std::string::npos);
    const std::string utf8 = "Basic " + QByteArray("учитель:пароль").toBase64().toStdString();
    EXPECT_NE(requests[2].find("\r\nAuthorization: " + utf8 + "\r\n"), std::string::npos);
}

TEST(FetchRequest, NamesAndDatesArePercentEncodedInThePath)
{
    EXPECT_EQ(ContentClient::schemePath(QStringLiteral("Основное")), "/zvonok/%D0%9E%D1%81%D0%BD%D0%BE%D0%B2%D0%BD%D0%BE%D0%B5.ini");
    EXPECT_EQ(ContentClient::schemePath(QStringLiteral("5 А?#&")), "/zvonok/5%20%D0%90%3F%23%26.ini");
    EXPECT_EQ(ContentClient::schemePath(QStringLiteral("../x")), "/zvonok/..%2Fx.ini");
    EXPECT_EQ(ContentClient::timetablePath(QStringLiteral("14.12.2026")), "/raspisanie/14.12.2026.ini2");
    EXPECT_EQ(ContentClient::menuPath(QStringLiteral("14.12.2026")), "/menu/14.12.2026.ini");
    EXPECT_EQ(ContentClient::roomListPath(), "/raspisanie/kab.ini");
    EXPECT_EQ(ContentClient::schemeListPath(), "/zvonok/spisok.ini");
}

TEST(FetchAccess, AHostOrPortThatMakesNoUrlFailsWithoutARequest)
{
    ScriptedTcpServer server(answer(http200("text/plain", "ok")));
    const QString port = QString::number(server.port());
    struct Case
    {
        QString host, port;
        bool failed;
    };
    const Case cases[] = {
        {"127.0.0.1", port, false},     {"127.0.0.1", "", true},         {"127.0.0.1", "70000", true},
        {"127.0.0.1", "80x", true},     {"", port, true},                {"127.0.0.1/evil", port, true},
        {"user@127.0.0.1", port, true}, {"127.0.0.1 ", port, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.host + " " + c.port).toStdString());
        ContentClient access;
        access.setHost(c.host);
        access.setCredentials(c.port, "u", "p");
        EXPECT_EQ(access.fetchSchemeList().failed, c.failed);
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(FetchLimits, HostileServersFailWithinTheirBounds)
{
    const std::string head200 = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    struct Case
    {
        const char *what;
        ScriptedTcpServer::Script script;
    };
    // What a flood got through before the client hung up: the cap plus what the sockets buffer,
    // never the gigabyte a client without a cap would take in.
    std::atomic<qint64> flooded{0};
    const auto flood = [&flooded](int fd, const std::string &head, std::string piece) {
        if (!sendAll(fd, head))
            return;
        // Far more than any cap; the loop ends when the client hangs up.
        for (int i = 0; i < 1'000'000 && sendAll(fd, piece); ++i)
            flooded += static_cast<qint64>(piece.size());
    };
    const std::string block(64 * 1024, 'x');
    const Case cases[] = {
        {"1 GB declared", [&](int fd, const std::string &) { flood(fd, head200 + "Content-Length: 1073741824\r\n\r\n", block); }},
        {"endless chunked body",
         [&](int fd, const std::string &) {
             std::string chunk = "10000\r\n" + block + "\r\n";
             flood(fd, head200 + "Transfer-Encoding: chunked\r\n\r\n", chunk);
         }},
        {"undeclared body until close", [&](int fd, const std::string &) { flood(fd, head200 + "Connection: close\r\n\r\n", block); }},
        {"one byte every 500 ms",
         [&](int fd, const std::string &) {
             // 20 s of body if nobody stops it; every pause is under the response limit.
             if (!sendAll(fd, head200 + "Content-Length: 40\r\n\r\n"))
                 return;
             for (int i = 0; i < 40 && !kk::testing::peerClosedWithin(fd, 500); ++i) {
                 if (!sendAll(fd, "x"))
                     return;
             }
         }},
        {"head dripping", [&](int fd, const std::string &) {
             const std::string head = head200 + "Content-Length: 2\r\n\r\nok";
             for (char c : head) {
                 if (kk::testing::peerClosedWithin(fd, 500) || !sendAll(fd, std::string(1, c)))
                     return;
             }
         }},
        {"silence", [](int fd, const std::string &) { kk::testing::peerClosedWithin(fd, 20000); }},
        {"a pause longer than the response limit inside the body",
         [&](int fd, const std::string &) {
             if (sendAll(fd, head200 + "Content-Length: 4\r\n\r\nab"))
                 if (!kk::testing::peerClosedWithin(fd, 3000))
                     sendAll(fd, "cd");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        flooded = 0;
        {
            ScriptedTcpServer server(c.script);
            const FetchResult result = ContentClient().get(urlOf(server), {}, {});
            EXPECT_TRUE(result.failed);
            EXPECT_EQ(result.text(), kFetchError);
        }
        EXPECT_LT(flooded.load(), qint64(64) * 1024 * 1024);
    }
}

TEST(FetchLimits, ABodyJustUnderTheCapArrivesWholeAndOneByteMoreFails)
{
    FetchLimits limits;
    limits.maxBodyBytes = 100'000;
    for (const bool chunked : {false, true}) {
        for (const int size : {100'000, 100'001}) {
            SCOPED_TRACE(std::to_string(size) + (chunked ? " chunked" : " declared"));
            const std::string body(static_cast<size_t>(size), 'a');
            std::ostringstream hex;
            hex << std::hex << body.size();
            const std::string response = chunked
                ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex.str() + "\r\n" + body + "\r\n0\r\n\r\n"
                : http200("text/plain", body);
            ScriptedTcpServer server(answer(response));
            const FetchResult result = ContentClient(limits).get(urlOf(server), {}, {});
            EXPECT_EQ(result.failed, size > limits.maxBodyBytes);
            if (!result.failed) {
                EXPECT_EQ(result.body.size(), size);
            }
        }
    }
}

TEST(FetchLimits, ARefusedConnectionFails)
{
    quint16 closedPort = 0;
    {
        ScriptedTcpServer server(answer(""));
        closedPort = server.port();
    }
    ContentClient access;
    access.setHost("127.0.0.1");
    access.setCredentials(QString::number(closedPort), {}, {});
    EXPECT_TRUE(access.fetchSchemeList().failed);
}

class FetchFromContentServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        content = dir.path() + "/content";
        for (const char *sub : {"zvonok", "raspisanie", "menu"})
            ASSERT_TRUE(QDir().mkpath(content + "/" + sub));
        put("zvonok/spisok.ini", encode1251("Конец\r\n\r\n---\r\n\r\n\r\n---\r\nОсновное\r\n"));
        put("zvonok/Основное.ini", encode1251(" :\r\n"));
        put("raspisanie/kab.ini", encode1251("101/Спортзал/"));
        // Something the server must never hand out.
        put("secret.ini", "secret");
        ASSERT_TRUE(QFile::link(dir.path() + "/content/secret.ini", content + "/zvonok/link.ini"));
        QFile outside(dir.path() + "/outside.ini");
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(dir.path() + "/outside.ini", content + "/menu/out.ini"));
        server = std::make_unique<kk::testing::ContentServerProcess>(content, "kolokord", "s3cret");
        ASSERT_TRUE(server->start());
    }

    void put(const QString &relative, const QByteArray &bytes)
    {
        QFile f(content + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    ContentClient access(const QString &user = "kolokord", const QString &password = "s3cret") const
    {
        ContentClient a;
        a.setHost("127.0.0.1");
        a.setCredentials(QString::number(server->httpPort), user, password);
        return a;
    }

    QTemporaryDir dir;
    QString content;
    std::unique_ptr<kk::testing::ContentServerProcess> server;
};

TEST_F(FetchFromContentServer, ServesTheFilesInTheirCharsetToTheRightCredentialsOnly)
{
    const FetchResult list = access().fetchSchemeList();
    ASSERT_FALSE(list.failed);
    EXPECT_EQ(list.body, QStringLiteral("Конец\r\n\r\n---\r\n\r\n\r\n---\r\nОсновное\r\n"));
    EXPECT_EQ(access().fetchScheme(QStringLiteral("Основное")).text(), QStringLiteral(" :\r\n"));
    EXPECT_EQ(access().fetch(ContentClient::roomListPath()).text(), QStringLiteral("101/Спортзал/"));

    struct Case
    {
        const char *what;
        FetchResult result;
    };
    const Case refused[] = {
        {"wrong password", access("kolokord", "guess").fetchSchemeList()},
        {"no credentials", access("", "").fetchSchemeList()},
        {"missing scheme", access().fetchScheme("Нет такой")},
        {"missing date", access().fetch(ContentClient::timetablePath("01.01.2000"))},
        {"parent folder by name", access().fetchScheme("../secret")},
        {"link to the parent", access().fetchScheme("link")},
        {"link out of the folder", access().fetch(ContentClient::menuPath("out"))},
        {"encoded dots", access().fetch("/zvonok/%2e%2e/secret.ini")},
        {"raw dots", access().fetch("/zvonok/../secret.ini")},
        {"absolute", access().fetch("//etc/passwd")},
        {"other folder", access().fetch("/secret.ini")},
        {"backslash", access().fetch("/zvonok/..%5Csecret.ini")},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.result.failed);
        EXPECT_EQ(c.result.body, QString());
        EXPECT_NE(c.result.status, 200);
    }
    // Every request is logged, never with its credentials.
    server->stop();
    const QByteArray log = server->log();
    EXPECT_TRUE(log.contains("GET /zvonok/spisok.ini 200"));
    EXPECT_TRUE(log.contains("GET /zvonok/spisok.ini 401"));
    EXPECT_FALSE(log.contains("s3cret"));
    EXPECT_FALSE(log.contains(QByteArray("kolokord:s3cret").toBase64()));
}
