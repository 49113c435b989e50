// The list load in server mode: every listed scheme is fetched into the server folder, a failed
// fetch keeps the earlier copy, and names that could not be file names, or that are the list's
// own, are never fetched nor written. The district's calendar comes after them.

#include "core/text_file.h"
#include "schemes/scheme_list.h"
#include "server/content_access.h"
#include "support/scripted_tcp_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace kk;
using kk::testing::ScriptedTcpServer;
using kk::testing::sendAll;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

std::atomic_bool gateOpen{false};
// Bodies a test serves in place of the usual answers, by path.
std::mutex servedMutex;
std::map<std::string, std::string> served;
// How "/zvonok/kalendar.ini" is answered: 200 with a calendar, 404, 500, or 0 for a dropped connection.
std::atomic_int calendarAnswer{404};

// Answers by path: "/zvonok/spisok.ini" a list, "/zvonok/Gate.ini" once the test opens its gate, "/zvonok/A.ini" a scheme, "/zvonok/Gone.ini" 404, "/zvonok/Broken.ini" a
// dropped connection, a scheme of 10 000 lines for "/zvonok/Long.ini", and "/zvonok/Slow*"
// dripping a byte every 500 ms.
void contentByPath(int fd, const std::string &request)
{
    auto ok = [fd](const std::string &body) {
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    };
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    {
        std::lock_guard lock(servedMutex);
        if (const auto it = served.find(path); it != served.end()) {
            ok(it->second);
            return;
        }
    }
    if (path == "/zvonok/spisok.ini")
        // The list as the server sent it, with names the load must leave out.
        ok("x\r\nx\r\n---\r\ny\r\ny\r\n---\r\nA\r\n../up\r\nspisok\r\nc:d\r\nBroken\r\n");
    else if (path == "/zvonok/Gate.ini") {
        // Answers once the test lets it: a request that blocked its caller would never be let.
        for (int i = 0; i < 100 && !gateOpen.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ok(gateOpen.load() ? "let" : "held");
    } else if (path == "/zvonok/A.ini")
        ok("8:30:9:15:45: :\r\n");
    else if (path == "/zvonok/%D0%A3%D1%80%D0%BE%D0%BA.ini")
        ok("новый");
    else if (path == "/zvonok/Long.ini") {
        std::string body;
        for (int i = 0; i < 10000; ++i)
            body += "8:30:9:15:45: :\r\n";
        ok(body);
    } else if (path == "/zvonok/Broken.ini") {
        return;
    } else if (path == "/zvonok/kalendar.ini" && calendarAnswer != 404) {
        if (calendarAnswer == 200)
            ok("28.12.2026-11.01.2027; нет звонков; Каникулы");
        else if (calendarAnswer == 500)
            sendAll(fd, "HTTP/1.1 500 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (path.rfind("/zvonok/Status", 0) == 0) {
        // "/zvonok/Status302.ini": that status, with a body of its own and, for a redirect, where to.
        const std::string code = path.substr(14, 3);
        const std::string body = "page " + code;
        sendAll(fd, "HTTP/1.1 " + code + " X\r\n" + (code[0] == '3' ? "Location: /zvonok/A.ini\r\n" : "")
                        + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    } else if (path.rfind("/zvonok/Slow", 0) == 0) {
        // Each piece just inside the response limit: only the deadline ends it.
        if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"))
            return;
        for (int i = 0; i < 100 && !kk::testing::peerClosedWithin(fd, 500); ++i) {
            if (!sendAll(fd, "x"))
                return;
        }
    } else
        sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

class ListLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/program/server"));
        access.setHost("127.0.0.1");
        access.setCredentials(QString::number(server.port()), "u", "p");
    }
    QString serverFile(const QString &name) const { return dir.path() + "/program/server/" + name + ".ini"; }
    QString read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? decode1251(f.readAll()) : QStringLiteral("(none)");
    }
    QStringList requestedPaths() const
    {
        QStringList out;
        for (const std::string &r : server.requests())
            out << QString::fromStdString(r.substr(4, r.find(' ', 4) - 4));
        return out;
    }
    QStringList allFiles() const
    {
        QStringList out;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(dir.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    ScriptedTcpServer server{contentByPath};
    ContentClient access;
};

} // namespace

TEST_F(ListLoadTest, FetchesEachSchemeAndKeepsTheEarlierCopyWhenAFetchFails)
{
    writeFileAtomic(serverFile("Broken"), encode1251("old broken\r\n"));
    writeFileAtomic(serverFile("Gone"), encode1251("old gone\r\n"));
    QStringList failures;
    downloadSchemes(access, dir.path() + "/program/server", {"A", "Урок", "Gone", "Broken", "Long"},
                    [&](const QString &m) { failures << m; });

    EXPECT_EQ(read(serverFile("A")), "8:30:9:15:45: :\r\n\r\n");
    EXPECT_EQ(read(serverFile("Урок")), "новый\r\n");
    // Any answer that is no failure replaces the copy, an empty one too.
    EXPECT_EQ(read(serverFile("Gone")), "\r\n");
    EXPECT_EQ(read(serverFile("Broken")), "old broken\r\n");
    EXPECT_EQ(read(serverFile("Long")).count("\r\n"), 10001);
    EXPECT_TRUE(failures.isEmpty());
}

// A 200 replaces the copy and a 404 empties it; every other answer is a failed fetch that keeps it.
TEST_F(ListLoadTest, OnlyA200OrA404ReplacesTheStoredScheme)
{
    struct Case
    {
        const char *status;
        QString stored;
    };
    const Case cases[] = {{"200", "page 200\r\n"}, {"404", "\r\n"},        {"301", "old\r\n"}, {"302", "old\r\n"},
                          {"303", "old\r\n"},      {"307", "old\r\n"},     {"308", "old\r\n"}, {"401", "old\r\n"},
                          {"403", "old\r\n"},      {"500", "old\r\n"},     {"502", "old\r\n"}, {"503", "old\r\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const QString name = QStringLiteral("Status") + c.status;
        writeFileAtomic(serverFile(name), encode1251("old\r\n"));
        QStringList failures;
        downloadSchemes(access, dir.path() + "/program/server", {name}, [&](const QString &m) { failures << m; });
        EXPECT_EQ(read(serverFile(name)), c.stored);
        EXPECT_TRUE(failures.isEmpty());
    }
}

// A refresh rewrites nothing the server has not changed; a changed answer replaces the copy.
TEST_F(ListLoadTest, AnUnchangedDownloadLeavesTheStoredFileAsItIs)
{
    auto inode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const QString folder = dir.path() + "/program/server";
    writeFileAtomic(serverFile("A"), encode1251("8:30:9:15:45: :\r\n"));  // the answer without the CR LF added
    const ino_t older = inode(serverFile("A"));
    downloadSchemes(access, folder, {"A"}, {});
    const ino_t first = inode(serverFile("A"));
    EXPECT_NE(first, older);
    EXPECT_EQ(read(serverFile("A")), "8:30:9:15:45: :\r\n\r\n");

    downloadSchemes(access, folder, {"A"}, {});
    EXPECT_EQ(inode(serverFile("A")), first);
    EXPECT_EQ(requestedPaths().size(), 2);
    EXPECT_EQ(allFiles(), QStringList{"program/server/A.ini"});
}

TEST_F(ListLoadTest, NamesThatAreNoPlainFileNamesAreNeverFetchedOrWritten)
{
    downloadSchemes(access, dir.path() + "/program/server",
                    {"../evil", "..\\evil", "a/b", "c:d", "..", ".", "spisok", "", "A"}, {});
    EXPECT_EQ(requestedPaths(), QStringList{"/zvonok/A.ini"});
    EXPECT_EQ(allFiles(), QStringList{"program/server/A.ini"});
}

// The list is stored first and then each name it has that can be a scheme of the folder is
// fetched; the list load reads the same names from the stored copy.
TEST_F(ListLoadTest, TheListDownloadFetchesTheSchemesTheLoadWillRead)
{
    const QString serverFolder = dir.path() + "/program/server";
    const SchemeListDownload download = downloadSchemeList(access, serverFolder);
    EXPECT_TRUE(download.answered);
    EXPECT_TRUE(download.stored);
    EXPECT_TRUE(download.writeFailures.isEmpty());
    EXPECT_EQ(requestedPaths(),
              (QStringList{"/zvonok/spisok.ini", "/zvonok/A.ini", "/zvonok/Broken.ini", "/zvonok/kalendar.ini"}));
    EXPECT_EQ(allFiles(), (QStringList{"program/server/A.ini", "program/server/spisok.ini"}));
    EXPECT_FALSE(download.calendarChanged);  // the district keeps no calendar, and there was none

    ProgramFolder folder(dir.path() + "/program");
    SchemeList schemes(folder);
    schemes.useFolder(serverFolder, false);
    schemes.load();
    EXPECT_EQ(schemes.names(), (QStringList{"A", "Broken"}));
    EXPECT_EQ(schemes.activeName(), "A");
}

// The content thread takes the request: the caller is back at once, before the server answers,
// and the answer comes as a queued signal on the caller's thread.
TEST_F(ListLoadTest, ContentAccessFetchesOnAThreadOfItsOwn)
{
    gateOpen = false;
    ContentAccess content;
    content.setHost("127.0.0.1");
    content.setCredentials(QString::number(server.port()), "u", "p");
    QSignalSpy fetched(&content, &ContentAccess::fetched);
    const quint64 request = content.get(ContentClient::schemePath("Gate"));
    gateOpen = true;
    ASSERT_TRUE(fetched.wait(10000));
    EXPECT_EQ(fetched.at(0).at(0).value<quint64>(), request);
    EXPECT_EQ(fetched.at(0).at(1).value<FetchResult>().text(), "let");
}

TEST_F(ListLoadTest, AnExchangeDeadlineStopsTheFetchesThatWouldPassIt)
{
    const QStringList slow{"Slow1", "Slow2", "Slow3", "Slow4", "Slow5"};
    for (const QString &name : slow)
        writeFileAtomic(serverFile(name), encode1251("old\r\n"));
    // Each slow scheme runs to the per-request deadline (2.5 s); with 3 s for all, a third
    // request is never made.
    access.setDeadline(QDeadlineTimer(3000));
    downloadSchemes(access, dir.path() + "/program/server", slow, {});
    EXPECT_LE(requestedPaths().size(), 2);
    EXPECT_GE(requestedPaths().size(), 1);
    for (const QString &name : slow)
        EXPECT_EQ(read(serverFile(name)), "old\r\n");
}

// The district's calendar after the schemes: what the server sent replaces the copy, a 404 (the
// district keeps none) removes it, and a failure or a refusal keeps it, said by nobody.
TEST_F(ListLoadTest, TheCalendarIsReplacedByA200RemovedByA404AndKeptOtherwise)
{
    const QString serverFolder = dir.path() + "/program/server";
    const QString stored = serverFolder + "/kalendar.ini";
    const QString old = "23.02.2027; нет звонков\r\n";
    const QString sent = "28.12.2026-11.01.2027; нет звонков; Каникулы\r\n";
    const struct
    {
        const char *what;
        int answer;
        bool before;       // a copy is stored before the download
        QString after;     // the copy after it
        bool changed;
    } cases[] = {
        {"a calendar, none stored", 200, false, sent, true},
        {"a calendar replaces the copy", 200, true, sent, true},
        {"a 404 removes the copy", 404, true, "(none)", true},
        {"a 404 with none stored", 404, false, "(none)", false},
        {"a server error keeps the copy", 500, true, old, false},
        {"a dropped connection keeps the copy", 0, true, old, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(stored);
        if (c.before)
            writeFileAtomic(stored, encode1251(old));
        calendarAnswer = c.answer;
        const SchemeListDownload download = downloadSchemeList(access, serverFolder);
        calendarAnswer = 404;
        EXPECT_TRUE(download.stored);
        EXPECT_TRUE(download.writeFailures.isEmpty());
        EXPECT_EQ(read(stored), c.after);
        EXPECT_EQ(download.calendarChanged, c.changed);
        EXPECT_EQ(requestedPaths().last(), "/zvonok/kalendar.ini");
    }
    // The same calendar again is no change: the file is not written a second time.
    calendarAnswer = 200;
    EXPECT_TRUE(downloadSchemeList(access, serverFolder).calendarChanged);
    EXPECT_FALSE(downloadSchemeList(access, serverFolder).calendarChanged);
    calendarAnswer = 404;
}

// A file the server sends that the program's own reader calls broken never replaces a good copy:
// the copy rings on and the download says why. One with no good copy to keep (none, or a broken
// one) is stored as it came; a calendar stored so is told of by the calendar's own reader, not here.
TEST_F(ListLoadTest, ABrokenDownloadNeverReplacesTheLastGoodCopy)
{
    const QString serverFolder = dir.path() + "/program/server";
    const std::string list = "x\r\nx\r\n---\r\ny\r\ny\r\n---\r\nS\r\n";
    const std::string html = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                             "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n"
                             "</body>\r\n</html>\r\n";
    const std::string goodScheme = "8:30:9:15:45: :\r\n";
    const std::string badScheme = "8x:30:9:15:45: :\r\n";
    const std::string goodCalendar = "23.02.2027; нет звонков\r\n";
    const struct
    {
        const char *what;
        const char *file;        // in server/, without ".ini"
        const char *before;      // stored before; nullptr for none
        std::string sent;        // what the server sends for it
        bool kept;               // the copy before stays
        const char *why;         // what the download says of it; nullptr for nothing
    } cases[] = {
        {"a good scheme replaces the copy", "S", "9:00:9:45:10: :\r\n", goodScheme, false, ""},
        {"a broken scheme keeps the good copy", "S", "9:00:9:45:10: :\r\n", badScheme, true,
         "понедельник, строка 1: начало «8x:30» — не время"},
        {"a broken scheme replaces a broken copy", "S", "9:00:9:4x:10: :\r\n", badScheme, false,
         "понедельник, строка 1: начало «8x:30» — не время"},
        {"a broken scheme with no copy is stored", "S", nullptr, badScheme, false,
         "понедельник, строка 1: начало «8x:30» — не время"},
        {"an HTML page keeps the good list", "spisok", "a\r\nb\r\n---\r\nc\r\nd\r\n---\r\nS\r\n", html, true,
         "строка 7 «</html>» не может быть именем схемы"},
        {"a list of eleven schemes keeps the good list", "spisok", "a\r\nb\r\n---\r\nc\r\nd\r\n---\r\nS\r\n",
         list + "T\r\nT\r\nT\r\nT\r\nT\r\nT\r\nT\r\nT\r\nT\r\nU%3\r\n", true,
         "строка 17 лишняя (в списке не больше 10 схем): «U%3»"},
        {"a garbage calendar keeps the good copy", "kalendar", "23.02.2027; нет звонков\r\n", html, true,
         "не читаются строки (всего 7), первые: строка 1 «<html>»; "
         "строка 2 «<head><title>502 Bad Gateway</title></head>»; строка 3 «<body>»; …"},
        {"a garbage calendar with no copy is stored, unsaid here", "kalendar", nullptr, html, false, nullptr},
        {"a good calendar replaces the copy", "kalendar", "08.03.2027; нет звонков\r\n", goodCalendar, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(serverFolder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(serverFolder));
        const QString file = serverFile(QString::fromUtf8(c.file));
        if (c.before)
            writeFileAtomic(file, encode1251(QString::fromUtf8(c.before)));
        if (QString::fromUtf8(c.file) != "spisok")
            writeFileAtomic(serverFile("spisok"), encode1251(QString::fromStdString(list)));
        {
            std::lock_guard lock(servedMutex);
            served = {{"/zvonok/spisok.ini", list}, {"/zvonok/S.ini", goodScheme}, {"/zvonok/kalendar.ini", goodCalendar}};
            served["/zvonok/" + std::string(c.file) + ".ini"] = c.sent;
        }
        const SchemeListDownload download = downloadSchemeList(access, serverFolder);
        {
            std::lock_guard lock(servedMutex);
            served.clear();
        }
        EXPECT_TRUE(download.writeFailures.isEmpty());
        EXPECT_EQ(read(file), c.kept ? QString::fromUtf8(c.before) : QString::fromStdString(c.sent) + "\r\n");
        EXPECT_EQ(download.listKept, c.kept && QString::fromUtf8(c.file) == "spisok");
        // The schemes of the list that rings are fetched, also when it is a kept copy.
        EXPECT_TRUE(requestedPaths().contains("/zvonok/S.ini"));
        const QString serverPath = QStringLiteral("zvonok/%1.ini").arg(QString::fromUtf8(c.file));
        const auto said = std::find_if(download.checked.cbegin(), download.checked.cend(),
                                       [&](const CheckedDownload &d) { return d.serverPath == serverPath; });
        if (!c.why) {
            EXPECT_EQ(said, download.checked.cend());
            continue;
        }
        ASSERT_NE(said, download.checked.cend());
        EXPECT_EQ(said->why, QString::fromUtf8(c.why));
        EXPECT_EQ(said->keptCopy.isValid(), c.kept);
    }
}
