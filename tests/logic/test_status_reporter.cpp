// The client's report to the district's content server, against the real kolokord-server on
// loopback: the page lists the computer with what it reported; a server without the page, or none
// at all, is only an answer to trace.

#include "server/content_access.h"
#include "server/pc_identity.h"
#include "server/status_reporter.h"
#include "support/content_server_process.h"
#include "support/fake_content_server.h"

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kk;

namespace {

// The reporter's one answer, waited for as an event.
QPair<int, bool> answerOf(StatusReporter &reporter, int missed)
{
    QSignalSpy answered(&reporter, &StatusReporter::answered);
    EXPECT_TRUE(reporter.report(missed));
    if (answered.isEmpty() && !answered.wait(15000))
        return {-1, true};
    return {answered.first().at(0).toInt(), answered.first().at(1).toBool()};
}

} // namespace

TEST(StatusReporter, TheDistrictPageListsTheComputerAndNoAnswerIsNoFault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString content = dir.filePath(QStringLiteral("content"));
    const QString state = dir.filePath(QStringLiteral("state"));
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/zvonok")) && QDir().mkpath(state));

    ContentAccess access;
    StatusReporter reporter(access, QStringLiteral("Кабинет <12>"), QStringLiteral("1.0.6"));
    EXPECT_FALSE(reporter.report(0));  // no server known yet: nothing is sent

    {
        kk::testing::ContentServerProcess server(content, "kolokord", "s3cret", QStringLiteral("state = %1").arg(state));
        ASSERT_TRUE(server.start());
        access.setHost(QStringLiteral("127.0.0.1"));
        access.setCredentials(QString::number(server.httpPort), QStringLiteral("kolokord"), QStringLiteral("s3cret"));
        reporter.setSyncState(ClockSync::NotSynchronised);
        EXPECT_EQ(answerOf(reporter, 3), qMakePair(200, false));

        QSignalSpy fetched(&access, &ContentAccess::fetched);
        access.get("/status");
        ASSERT_TRUE(fetched.wait(15000));
        const QString page = fetched.first().at(1).value<FetchResult>().body;
        EXPECT_TRUE(page.contains(QStringLiteral("Кабинет &lt;12&gt;"))) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("<td><b>не сверены</b></td><td><b>3</b></td><td>1.0.6</td>")))
            << page.toStdString();
    }
    {
        // A content server without the page (an nginx site) answers 404.
        kk::testing::FakeContentServer server;
        access.setCredentials(QString::number(server.port()), QStringLiteral("kolokord"), QStringLiteral("s3cret"));
        EXPECT_EQ(answerOf(reporter, 0), qMakePair(404, false));
        ASSERT_EQ(server.fetched().size(), 1);
        EXPECT_TRUE(server.fetched().first().startsWith(QStringLiteral("/report?name=Кабинет <12>&version=1.0.6&sync=no&missed=0")))
            << server.fetched().first().toStdString();
    }
    // Nobody listens on the port any more: a failed request, and nothing else.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    access.setCredentials(QString::number(port), QStringLiteral("kolokord"), QStringLiteral("s3cret"));
    EXPECT_TRUE(answerOf(reporter, 0).second);
}

// The id and the secret are made once for the program folder: a second reporter over the same
// folder (the next start) sends the same two, and the file is the owner's alone.
TEST(StatusReporter, TheIdentityIsSentAndStaysTheSameAcrossStarts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("pc_id"));
    kk::testing::FakeContentServer server;
    ContentAccess access;
    access.setHost(QStringLiteral("127.0.0.1"));
    access.setCredentials(QString::number(server.port()), QStringLiteral("kolokord"), QStringLiteral("s3cret"));

    QList<QUrlQuery> sent;
    for (int start = 0; start < 2; ++start) {
        StatusReporter reporter(access, QStringLiteral("PC"), QStringLiteral("1.0.6"));
        reporter.setIdentity(loadOrMakeIdentity(file));
        QSignalSpy answered(&reporter, &StatusReporter::answered);
        ASSERT_TRUE(reporter.report(1, {{8 * 3600, QStringLiteral("file")}}));
        ASSERT_TRUE(answered.wait(15000));
        ASSERT_EQ(server.fetched().size(), start + 1);
        const QString path = server.fetched().last();
        sent.append(QUrlQuery(path.mid(path.indexOf(u'?') + 1)));
    }
    const QString id = sent.first().queryItemValue(QStringLiteral("pc"));
    const QString secret = sent.first().queryItemValue(QStringLiteral("key"));
    EXPECT_TRUE(isReportIdText(id)) << id.toStdString();
    EXPECT_TRUE(isReportIdText(secret)) << secret.toStdString();
    EXPECT_NE(id, secret);
    EXPECT_EQ(sent.last().queryItemValue(QStringLiteral("pc")), id);
    EXPECT_EQ(sent.last().queryItemValue(QStringLiteral("key")), secret);
    EXPECT_EQ(sent.last().queryItemValue(QStringLiteral("misses"), QUrl::FullyDecoded), QStringLiteral("08:00-file"));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // Another folder, another computer.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    EXPECT_NE(loadOrMakeIdentity(other.filePath(QStringLiteral("pc_id"))).id, id);
}
