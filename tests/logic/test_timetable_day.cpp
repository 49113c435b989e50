// The timetable day over a content server on loopback: what it tells of the answers it asked for.

#include "core/settings.h"
#include "core/settings_store.h"
#include "server/content_access.h"
#include "support/fake_content_server.h"
#include "timetable/timetable_day.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kk;

// Two dates asked for in a row, as a quick turn of the date picker does: only the later one is
// told, though the answer to the earlier one comes too.
TEST(TimetableDay, ALaterRequestReplacesTheEarlierOne)
{
    kk::testing::FakeContentServer server;
    server.set(QStringLiteral("/raspisanie/16.12.2026.ini2"), QStringLiteral("rasp||x||1||1||7В$||Физика$5$Сидоров$|"));
    SettingsStore store;
    store.useMemory();
    Settings settings(store);
    settings.load(QDate(2026, 12, 15));
    ContentAccess content;
    content.setHost(QStringLiteral("127.0.0.1"));
    content.setCredentials(QString::number(server.port()), QStringLiteral("u"), QStringLiteral("p"));
    TimetableDay day(content, settings);
    QSignalSpy shown(&day, &TimetableDay::timetableShown);
    QSignalSpy empty(&day, &TimetableDay::timetableEmpty);
    day.requestTimetable(QDate(2026, 12, 15));  // no file: it would be the empty state
    day.requestTimetable(QDate(2026, 12, 16));
    // A bounded wait for the content thread, not a timing check.
    QElapsedTimer waited;
    waited.start();
    while (day.isBusy() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(day.isBusy());
    QCoreApplication::processEvents();  // anything else queued is delivered too
    EXPECT_EQ(server.fetched().size(), 2);
    EXPECT_EQ(empty.size(), 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).at(0).toDate(), QDate(2026, 12, 16));
    EXPECT_EQ(day.day().classNames, QStringList{QStringLiteral("7В")});
}
