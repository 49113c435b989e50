// The control room of the real kolokord-server on loopback: administrators added on the command
// line, the sign-in and its cookie, the CSRF token of every form, the sign-in's rate limit, the
// clients' Basic credentials that never open it, a state database the program must refuse, and a
// scheme published from the control room that the clients then download.

#include "publish.h"
#include "support/content_server_process.h"

#include "core/text_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// SetUp writes this pair into the config file that --add-admin reads. The tests hand the same pair
// to ContentServerProcess and encode it for their Basic headers, so all three must agree.
constexpr char kUser[] = "kolokord";
constexpr char kClientPassword[] = "client-secret";
// Not ASCII: addAdmin pipes it as UTF-8 and signIn sends it percent-encoded, and both ways must
// give the server the same password.
const QString kAdminPassword = QStringLiteral("пароль-администратора");

// A status of 0 means that no reply could be parsed: the connection failed, the bytes did not
// start with HTTP/1.1, or the blank line after the head was missing. It equals no real status, so
// a check on a status fails by itself.
struct Reply
{
    int status = 0;
    // The status line and the header lines, with the line end of the last one kept, because
    // header() looks for a line end after each value.
    std::string head;
    std::string body;

    // The name is matched with its case and only at the start of a line, since the key begins with
    // the line end before it: "Type" does not find "Content-Type". The first match wins. A missing
    // header gives an empty string, the same as an empty value.
    std::string header(const std::string &name) const
    {
        const std::string key = "\r\n" + name + ": ";
        const std::size_t at = head.find(key);
        if (at == std::string::npos)
            return {};
        // For "Location: /admin" the value starts after the colon and space and runs to the next
        // line end, giving "/admin".
        const std::size_t from = at + key.size();
        return head.substr(from, head.find("\r\n", from) - from);
    }
};

// One request on a connection of its own (the server closes it after the reply); at most 30 s,
// for a sign-in's password hash on a loaded machine.
Reply send(quint16 port, const std::string &request)
{
    // If no socket can be made, fd is -1, the connect below fails on it, and the caller gets the
    // default Reply with status 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string all;
    // The request must go out in one call; a short write counts as a failure. MSG_NOSIGNAL turns a
    // connection already closed by the server into an error here, where SIGPIPE would end the
    // whole test program.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        // The steady clock keeps the limit independent of changes to the system time. It is
        // checked between polls of at most a second each, so the wait can run over by about that
        // much.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end && ::poll(&p, 1, 1000) >= 0) {
            // A poll that timed out leaves revents at 0 and goes round again. A hang-up or error
            // goes on to recv, which first hands over the bytes still buffered and then ends the
            // loop.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // The end of the reply is the server closing the connection, not a Content-Length.
            // That is why the request helpers send "Connection: close"; without it this loop could
            // wait out its full time.
            if (n <= 0)
                break;
            all.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    Reply reply;
    const std::size_t split = all.find("\r\n\r\n");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (all.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos)
        return reply;
    // "HTTP/1.1 " is nine characters long, so the code is at 9 to 11: "HTTP/1.1 303 See Other"
    // gives 303.
    reply.status = std::stoi(all.substr(9, 3));
    // Of the four bytes at the split, the first two stay with the head as the end of its last
    // line; the body starts after all four.
    reply.head = all.substr(0, split + 2);
    reply.body = all.substr(split + 4);
    return reply;
}

// Encodes the UTF-8 bytes, so "О" becomes %D0%9E, and an & or = inside a value cannot be taken for
// a form separator. It serves both form fields and paths.
std::string urlEncoded(const QString &text)
{
    return QUrl::toPercentEncoding(text).toStdString();
}

// Each line in extraHeaders must bring its own line end, because the blank line that closes the
// head follows it directly.
Reply get(quint16 port, const std::string &path, const std::string &extraHeaders = {})
{
    return send(port, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extraHeaders + "\r\n");
}

// Content-Length counts the bytes of the body as it is sent, so values must be encoded before they
// come here.
Reply post(quint16 port, const std::string &path, const std::string &body, const std::string &extraHeaders = {})
{
    return send(port, "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                          + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
}

// Needs no CSRF token: the token belongs to a session, and there is none before the sign-in.
Reply signIn(quint16 port, const QString &name, const QString &password)
{
    return post(port, "/admin/login", "name=" + urlEncoded(name) + "&password=" + urlEncoded(password));
}

// Does a browser's part: "kolokord_admin=ab; HttpOnly" becomes the request line "Cookie:
// kolokord_admin=ab". The attributes are dropped and not obeyed, so a test can send the cookie
// again after the server has told the browser to delete it.
std::string cookieHeader(const Reply &signedIn)
{
    const std::string setCookie = signedIn.header("Set-Cookie");
    return "Cookie: " + setCookie.substr(0, setCookie.find(';')) + "\r\n";
}

// Takes 64 characters after the page's first csrf field, or nothing if there is none. A page cut
// short would give fewer, so a caller that depends on the token should check its size.
std::string csrfOf(const std::string &page)
{
    const std::string key = "name=\"csrf\" value=\"";
    const std::size_t at = page.find(key);
    return at == std::string::npos ? std::string() : page.substr(at + key.size(), 64);
}

bool has(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// Each test has its own folder, so accounts, sessions and failed sign-ins do not carry over to the
// next. The command line and the server are separate processes that meet only in the state folder:
// addAdmin reaches it through configPath, the server through the "state = " line a test passes to
// ContentServerProcess.
class ControlRoomServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        content = dir.filePath(QStringLiteral("content"));
        state = dir.filePath(QStringLiteral("state"));
        ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/zvonok")));
        ASSERT_TRUE(QDir().mkpath(state));
        configPath = dir.filePath(QStringLiteral("admin.conf"));
        QFile config(configPath);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The temporary stream flushes at the end of this statement and the file closes when SetUp
        // returns, so the config is complete before addAdmin starts a process that reads it.
        QTextStream(&config) << "user = " << kUser << "\npassword = " << kClientPassword << "\ncontent = " << content
                             << "\nstate = " << state << "\n";
    }

    // An exit code of -1 means that the program did not start or did not finish in time, which
    // keeps it apart from the codes 0, 1 and 2 the tests expect. Only standard error is kept.
    struct Outcome
    {
        int exitCode = -1;
        std::string said;
    };

    // kolokord-server --add-admin with the password piped as one line.
    Outcome addAdmin(const QStringList &args, const QString &password)
    {
        QProcess process;
        process.setProgram(kk::testing::contentServerBinary());
        // The config path goes last, after the options.
        process.setArguments(args + QStringList{configPath});
        process.start();
        if (!process.waitForStarted(10000))
            return {};
        // The line end completes the password, and closing the channel gives the program an end of
        // input, so it cannot hang waiting for more.
        process.write(password.toUtf8() + "\n");
        process.closeWriteChannel();
        // A minute leaves room for the password hash. On a timeout the process is killed and
        // waited for, so it does not outlive its QProcess.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(10000);
            return {};
        }
        return {process.exitCode(), process.readAllStandardError().toStdString()};
    }

    // Without more arguments anna is an administrator of the whole district; "--school" and a
    // number tie her to one school.
    void addAnna(const QStringList &more = {})
    {
        const Outcome added = addAdmin(QStringList{QStringLiteral("--add-admin"), QStringLiteral("anna")} + more,
                                       kAdminPassword);
        ASSERT_EQ(added.exitCode, 0) << added.said;
    }

    // Removed with everything in it when the fixture is destroyed, which is after the servers that
    // are local to a test body.
    QTemporaryDir dir;
    QString content;
    QString state;
    // The file addAdmin passes to the program. A test may point it at another config before
    // calling addAdmin.
    QString configPath;
};

} // namespace

TEST_F(ControlRoomServer, AddAdminTakesAPipedPasswordRefusesShortOnesAndSaysWhenItReplaces)
{
    const QString name = QStringLiteral("anna");
    // Nine characters, one fewer than the shortest password accepted. The refusal of a password
    // exits with 1, while the malformed arguments further down exit with 2.
    const Outcome shortOne = addAdmin({QStringLiteral("--add-admin"), name}, QStringLiteral("123456789"));
    EXPECT_EQ(shortOne.exitCode, 1);
    EXPECT_TRUE(has(shortOne.said, "Пароль слишком короткий")) << shortOne.said;

    const Outcome added = addAdmin({QStringLiteral("--add-admin"), name}, kAdminPassword);
    EXPECT_EQ(added.exitCode, 0) << added.said;
    EXPECT_TRUE(has(added.said, "Администратор anna (района) добавлен.")) << added.said;
    const Outcome replaced =
        addAdmin({QStringLiteral("--add-admin"), name, QStringLiteral("--school"), QStringLiteral("5")},
                 kAdminPassword + QStringLiteral("2"));
    EXPECT_EQ(replaced.exitCode, 0) << replaced.said;
    EXPECT_TRUE(has(replaced.said, "Пароль администратора anna (школы 5) заменен")) << replaced.said;
    // The second password is the first with "2" added, so one search covers both.
    for (const Outcome &o : {shortOne, added, replaced})
        EXPECT_FALSE(has(o.said, kAdminPassword.toUtf8().constData()));

    const Outcome badSchool = addAdmin({QStringLiteral("--add-admin"), name, QStringLiteral("--school"),
                                        QStringLiteral("пятая")}, kAdminPassword);
    EXPECT_EQ(badSchool.exitCode, 2);
    const Outcome badName = addAdmin({QStringLiteral("--add-admin"), QStringLiteral("anna smith")}, kAdminPassword);
    EXPECT_EQ(badName.exitCode, 2);
    EXPECT_TRUE(has(badName.said, "пробелов")) << badName.said;

    // Only the hash is in the file.
    QFile database(state + QStringLiteral("/kolokord-server.sqlite"));
    // The commands have exited by now. SQLite moves its write-ahead log into the main file when
    // the last connection closes, so this file is the place to look.
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    const QByteArray bytes = database.readAll();
    // Finding the hash first shows that the account really is in these bytes; without that, the
    // missing password below would prove nothing.
    EXPECT_TRUE(bytes.contains("$argon2id$"));
    EXPECT_FALSE(bytes.contains(kAdminPassword.toUtf8()));
}

TEST_F(ControlRoomServer, SignInSetsAStrictCookieOpensThePageAndSignOutEndsTheSession)
{
    addAnna({QStringLiteral("--school"), QStringLiteral("5")});
    // The last argument is an extra config line that gives the server the state folder addAdmin
    // has just filled.
    kk::testing::ContentServerProcess server(content, kUser, kClientPassword, QStringLiteral("state = ") + state);
    ASSERT_TRUE(server.start());

    const Reply form = get(server.httpPort, "/admin");
    EXPECT_EQ(form.status, 200);
    for (const char *text : {"Вход в управление Колокордом", "Имя", "Пароль", "Войти",
                             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"})
        EXPECT_TRUE(has(form.body, text)) << text;
    EXPECT_FALSE(has(form.body, "<script"));
    EXPECT_TRUE(has(get(server.httpPort, "/admin/style.css").header("Content-Type"), "text/css"));

    // A wrong password and an unknown name get the same status. These are two failures, below the
    // five that would lock the sign-in that follows.
    const Reply wrong = signIn(server.httpPort, QStringLiteral("anna"), QStringLiteral("not-the-password"));
    EXPECT_EQ(wrong.status, 403);
    EXPECT_TRUE(has(wrong.body, "Неверное имя или пароль."));
    EXPECT_EQ(wrong.header("Set-Cookie"), "");
    EXPECT_EQ(signIn(server.httpPort, QStringLiteral("nobody"), kAdminPassword).status, 403);

    const Reply in = signIn(server.httpPort, QStringLiteral("anna"), kAdminPassword);
    // 303 makes a browser fetch the next page with GET, so reloading it does not send the password
    // again.
    ASSERT_EQ(in.status, 303) << in.head;
    EXPECT_EQ(in.header("Location"), "/admin");
    const std::string cookie = in.header("Set-Cookie");
    // 28800 seconds are eight hours, the same as the life of the session in the database.
    for (const char *attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/admin", "; Max-Age=28800"})
        EXPECT_TRUE(has(cookie, attribute)) << cookie;
    EXPECT_EQ(cookie.find("kolokord_admin="), 0u) << cookie;

    const Reply page = get(server.httpPort, "/admin", cookieHeader(in));
    EXPECT_EQ(page.status, 200);
    // Keeps the signed-in page out of the browser's cache, where it could still be seen after
    // signing out.
    EXPECT_EQ(page.header("Cache-Control"), "no-store");
    // The entry about the added administrator was written by the command-line process, so the page
    // reads the log both programs share. The failed sign-in is shown because it used the name of
    // an account of school 5.
    for (const char *text : {"<b>anna</b>, администратор школы 5", "Выйти", "неудачный вход", "добавлен администратор", "вход"})
        EXPECT_TRUE(has(page.body, text)) << text;
    // The failed sign-in under another name belongs to no school: a school's administrator does not see it.
    EXPECT_FALSE(has(page.body, "nobody"));
    const std::string csrf = csrfOf(page.body);
    ASSERT_EQ(csrf.size(), 64u);

    const Reply noToken = post(server.httpPort, "/admin/logout", "", cookieHeader(in));
    EXPECT_EQ(noToken.status, 403);
    EXPECT_TRUE(has(noToken.body, "Действие отклонено"));
    // This token has the right length but the wrong value, so a check of presence or length alone
    // would not pass the test.
    const Reply otherToken = post(server.httpPort, "/admin/logout", "csrf=" + std::string(64, 'a'), cookieHeader(in));
    EXPECT_EQ(otherToken.status, 403);
    // The two refused posts must leave the session open.
    EXPECT_TRUE(has(get(server.httpPort, "/admin", cookieHeader(in)).body, "Выйти"));

    const Reply out = post(server.httpPort, "/admin/logout", "csrf=" + csrf, cookieHeader(in));
    EXPECT_EQ(out.status, 303);
    EXPECT_TRUE(has(out.header("Set-Cookie"), "kolokord_admin=; Max-Age=0"));
    // The old cookie is sent once more: the session has to be gone on the server, not just in the
    // browser.
    const Reply after = get(server.httpPort, "/admin", cookieHeader(in));
    EXPECT_TRUE(has(after.body, "Вход в управление Колокордом"));
    EXPECT_FALSE(has(after.body, "Выйти"));
    EXPECT_FALSE(has(server.log().toStdString(), kAdminPassword.toUtf8().constData()));
}

TEST_F(ControlRoomServer, TheClientsBasicCredentialsNeverOpenTheControlRoom)
{
    addAnna();
    kk::testing::ContentServerProcess server(content, kUser, kClientPassword, QStringLiteral("state = ") + state);
    ASSERT_TRUE(server.start());
    const std::string basic =
        "Authorization: Basic " + (QByteArray(kUser) + ':' + kClientPassword).toBase64().toStdString() + "\r\n";
    // Without this check a mistyped header would make the refusals below pass for the wrong
    // reason.
    ASSERT_EQ(get(server.httpPort, "/status", basic).status, 200);  // they are the right ones for the clients

    const Reply page = get(server.httpPort, "/admin", basic);
    EXPECT_TRUE(has(page.body, "Вход в управление Колокордом"));
    EXPECT_FALSE(has(page.body, "Выйти"));
    EXPECT_EQ(post(server.httpPort, "/admin/logout", "csrf=x", basic).status, 403);
    EXPECT_EQ(signIn(server.httpPort, QString::fromLatin1(kUser), QString::fromLatin1(kClientPassword)).status, 403);
    // Nor does an administrator's password given the clients' way.
    const std::string adminBasic =
        "Authorization: Basic " + (QByteArray("anna:") + kAdminPassword.toUtf8()).toBase64().toStdString() + "\r\n";
    EXPECT_FALSE(has(get(server.httpPort, "/admin", adminBasic).body, "Выйти"));
}

TEST_F(ControlRoomServer, FiveWrongPasswordsAreFollowedByARefusalInRussianEvenOfTheRightOne)
{
    addAnna();
    kk::testing::ContentServerProcess server(content, kUser, kClientPassword, QStringLiteral("state = ") + state);
    ASSERT_TRUE(server.start());
    // The guesses come one after another, and the fifth is still answered as a wrong password; the
    // refusal starts with the sixth attempt.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(signIn(server.httpPort, QStringLiteral("anna"), QStringLiteral("guess-number-%1").arg(i)).status, 403);
    const Reply refused = signIn(server.httpPort, QStringLiteral("anna"), kAdminPassword);
    EXPECT_EQ(refused.status, 429);
    // The wait runs from the last failure and is rounded up, so a few seconds later, at 14 min 58
    // s, the page still says 15.
    EXPECT_TRUE(has(refused.body, "Слишком много попыток входа. Попробуйте через 15 мин.")) << refused.body;
    EXPECT_EQ(refused.header("Set-Cookie"), "");
}

// A form is read whole with its head up to 4 KiB; a larger or chunked body is refused and the
// server goes on serving.
TEST_F(ControlRoomServer, AFormBeyondItsBoundIsRefused)
{
    addAnna();
    kk::testing::ContentServerProcess server(content, kUser, kClientPassword, QStringLiteral("state = ") + state);
    ASSERT_TRUE(server.start());
    const std::string padding(5000, 'x');
    // The body is 19 + 5000 = 5019 bytes, over the limit of 4096 even before the head is added.
    EXPECT_EQ(post(server.httpPort, "/admin/login", "name=anna&password=" + padding).status, 413);
    // Written by hand because post() sends a Content-Length. The chunks are well formed, five
    // bytes and then the closing empty chunk, so it is the encoding itself that is refused.
    const Reply chunked = send(server.httpPort, "POST /admin/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                                "Transfer-Encoding: chunked\r\n\r\n5\r\nname=\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.status, 400);
    EXPECT_EQ(signIn(server.httpPort, QStringLiteral("anna"), kAdminPassword).status, 303);
}

TEST_F(ControlRoomServer, ADatabaseOfANewerProgramStopsTheServerFromStarting)
{
    // Creates the database with the current schema, so that its version number is the one thing
    // changed below.
    addAnna();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((state + QStringLiteral("/kolokord-server.sqlite")).toLocal8Bit().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 999", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the server starts, so that the server is the only one to have the file open.
    sqlite3_close(db);
    kk::testing::ContentServerProcess server(content, kUser, kClientPassword, QStringLiteral("state = ") + state);
    EXPECT_FALSE(server.start());
    server.stop();
    EXPECT_EQ(server.exitCode(), 2);
    EXPECT_TRUE(server.log().contains("newer than this program knows")) << server.log().toStdString();
}

TEST_F(ControlRoomServer, WithoutAStateFolderTheControlRoomSaysItIsUnavailable)
{
    kk::testing::ContentServerProcess server(content, kUser, kClientPassword);
    // The server still starts without a state folder; only the control room is closed.
    ASSERT_TRUE(server.start());
    const Reply page = get(server.httpPort, "/admin");
    EXPECT_EQ(page.status, 503);
    EXPECT_TRUE(has(page.body, "Управление недоступно"));

    configPath = dir.filePath(QStringLiteral("no-state.conf"));
    QFile config(configPath);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    QTextStream(&config) << "user = " << kUser << "\npassword = " << kClientPassword << "\ncontent = " << content << "\n";
    // Needed here, unlike in SetUp: the file object is still alive when addAdmin starts the
    // program that reads it.
    config.close();
    const Outcome refused = addAdmin({QStringLiteral("--add-admin"), QStringLiteral("anna")}, kAdminPassword);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(has(refused.said, "не задана папка состояния")) << refused.said;
}

TEST_F(ControlRoomServer, ASchemePublishedFromTheControlRoomIsWhatTheClientsDownload)
{
    addAnna();
    kk::testing::ContentServerProcess server(content, kUser, kClientPassword, QStringLiteral("state = ") + state);
    ASSERT_TRUE(server.start());
    const std::string basic =
        "Authorization: Basic " + (QByteArray(kUser) + ':' + kClientPassword).toBase64().toStdString() + "\r\n";
    const Reply in = signIn(server.httpPort, QStringLiteral("anna"), kAdminPassword);
    ASSERT_EQ(in.status, 303);
    const std::string cookie = cookieHeader(in);
    const Reply listPage = get(server.httpPort, "/admin/schemes", cookie);
    ASSERT_EQ(listPage.status, 200);
    // The whole "csrf=..." pair, ready to begin a form body. The token belongs to the session, so
    // the one from the list page serves the other forms too.
    const std::string csrf = "csrf=" + csrfOf(listPage.body);
    const QString name = QStringLiteral("Основное");
    const std::string nameField = "&name=" + urlEncoded(name);

    // Without the session's token nothing is written.
    EXPECT_EQ(post(server.httpPort, "/admin/schemes/add", nameField.substr(1), cookie).status, 403);
    EXPECT_FALSE(QFile::exists(content + QStringLiteral("/zvonok/spisok.ini")));
    const Reply added = post(server.httpPort, "/admin/schemes/add", csrf + nameField, cookie);
    ASSERT_EQ(added.status, 200) << added.body;
    EXPECT_TRUE(has(added.body, "Опубликовано."));

    // Monday: 8:30, three lessons of 45 minutes with breaks of 10 and 15.
    std::string week = csrf + nameField + "&do=save&h1=8&m1=30&l1_1=45&b1_1=10&l1_2=45&b1_2=15&l1_3=45";
    const Reply published = post(server.httpPort, "/admin/scheme", week, cookie);
    ASSERT_EQ(published.status, 200) << published.body;
    // Builds the expected file from the same fields as the form above. A field that is not in the
    // map gives an empty string, as the days left out of the form do.
    const QByteArray expected = kks::schemeFileBytes(kks::schemeFromForm([](const QString &key) {
        static const QMap<QString, QString> form{{"h1", "8"},     {"m1", "30"},    {"l1_1", "45"}, {"b1_1", "10"},
                                                 {"l1_2", "45"}, {"b1_2", "15"}, {"l1_3", "45"}};
        return form.value(key);
    }));
    // A check that does not rest on the shared code: 8:30 plus 45 minutes is 9:15, followed by the
    // lesson's 45 and the break's 10.
    EXPECT_TRUE(expected.startsWith("8:30:9:15:45:10: :"));
    const std::string path = "/zvonok/" + urlEncoded(name + QStringLiteral(".ini"));
    const Reply downloaded = get(server.httpPort, path, basic);
    ASSERT_EQ(downloaded.status, 200);
    EXPECT_EQ(QByteArray::fromStdString(downloaded.body), expected);
    // The add and the save each raised the revision by one; the refused add did not.
    EXPECT_EQ(get(server.httpPort, "/zvonok/revision", basic).body, "2\r\n");
    EXPECT_TRUE(has(kk::decode1251(QByteArray::fromStdString(get(server.httpPort, "/zvonok/spisok.ini", basic).body))
                        .toStdString(),
                    "---\r\nОсновное\r\n"));

    // A form the clients' reader would call broken: its words on the page, the file as it was.
    const Reply broken = post(server.httpPort, "/admin/scheme", csrf + nameField + "&do=save&h1=8x&m1=30&l1_1=45", cookie);
    EXPECT_EQ(broken.status, 422);
    EXPECT_TRUE(has(broken.body, "понедельник, строка 1: начало «8x:30» — не время")) << broken.body;
    EXPECT_EQ(QByteArray::fromStdString(get(server.httpPort, path, basic).body), expected);
    // Cutting at the first & drops the csrf pair and leaves the rest of a valid form, so the
    // missing token is the only reason to refuse it.
    EXPECT_EQ(post(server.httpPort, "/admin/scheme", week.substr(week.find('&')), cookie).status, 403);
    EXPECT_EQ(get(server.httpPort, "/zvonok/revision", basic).body, "2\r\n");

    // «Копировать день» fills the form and publishes nothing.
    const Reply copied = post(server.httpPort, "/admin/scheme", week.substr(0, week.find("&do=")) +
                              "&do=copy&from=1&to=3&h1=8&m1=30&l1_1=45", cookie);
    EXPECT_EQ(copied.status, 200);
    EXPECT_TRUE(has(copied.body, "Понедельник скопирован: среда теперь такой же день. Схема еще не опубликована.")) << copied.body;
    // The request filled in h1 alone; hour 8 selected for Wednesday shows that day 1 was copied to
    // day 3.
    EXPECT_TRUE(has(copied.body, "<select name=\"h3\" aria-label=\"Среда, час начала\"><option></option><option>0</option>"
                                 "<option>1</option><option>2</option><option>3</option><option>4</option><option>5</option>"
                                 "<option>6</option><option>7</option><option selected>8</option>"));
    EXPECT_EQ(QByteArray::fromStdString(get(server.httpPort, path, basic).body), expected);

    // A delete asks on a page of its own; signed out, the pages ask for the sign-in.
    const Reply asks = get(server.httpPort, "/admin/schemes/delete?name=" + urlEncoded(name), cookie);
    EXPECT_EQ(asks.status, 200);
    EXPECT_TRUE(has(asks.body, "Удалить схему «Основное» из списка вместе с ее файлом?"));
    // The same kind of page without the cookie.
    EXPECT_TRUE(has(get(server.httpPort, "/admin/scheme?name=" + urlEncoded(name)).body, "Вход в управление Колокордом"));

    // The log names the files and who changed them.
    const Reply log = get(server.httpPort, "/admin", cookie);
    EXPECT_TRUE(has(log.body, "«zvonok/Основное.ini»: нет файла → "));
    EXPECT_TRUE(has(log.body, "«zvonok/spisok.ini»: нет файла → "));

    ASSERT_EQ(post(server.httpPort, "/admin/schemes/delete", csrf + nameField, cookie).status, 200);
    EXPECT_EQ(get(server.httpPort, path, basic).status, 404);
    // Deleting removes the scheme's file and changes the list, yet the revision goes up by one
    // only.
    EXPECT_EQ(get(server.httpPort, "/zvonok/revision", basic).body, "3\r\n");
    EXPECT_TRUE(has(get(server.httpPort, "/admin", cookie).body, "«zvonok/Основное.ini»: <span"));
}
