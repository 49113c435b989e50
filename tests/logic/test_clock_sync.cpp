// Whether the clock is synchronised, read from a stand-in for systemd's timedate1 on a private bus
// that the test starts: synchronised, not synchronised, and no such service (unknown).
#include "core/clock_sync.h"
#include "server/report_contract.h"
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The part of timedate1 the program reads.
class FakeTimedate : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
    Q_PROPERTY(bool NTPSynchronized READ synchronised)
public:
    bool value = false;
    bool synchronised() const { return value; }
};

class ClockSyncTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bus.start()); }

    kk::ClockSync readOnce(kk::ClockSyncReader &reader)
    {
        QSignalSpy spy(&reader, &kk::ClockSyncReader::read);
        reader.refresh();
        EXPECT_TRUE(spy.count() > 0 || spy.wait(10000));
        return spy.isEmpty() ? kk::ClockSync::Unknown : spy.first().first().value<kk::ClockSync>();
    }

    kk::testing::PrivateBus bus;
};

TEST_F(ClockSyncTest, ReadsEachAnswerOfTheService)
{
    QDBusConnection reading = bus.connect(QStringLiteral("reader"));
    ASSERT_TRUE(reading.isConnected());
    kk::ClockSyncReader reader(reading);

    // No service on the bus: unknown, never "not synchronised".
    EXPECT_EQ(readOnce(reader), kk::ClockSync::Unknown);

    QDBusConnection serving = bus.connect(QStringLiteral("service"));
    FakeTimedate timedate;
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/timedate1"), &timedate,
                                       QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.timedate1")));
    const struct {
        bool value;
        kk::ClockSync expected;
    } cases[] = {{true, kk::ClockSync::Synchronised}, {false, kk::ClockSync::NotSynchronised}};
    for (const auto &c : cases) {
        timedate.value = c.value;
        EXPECT_EQ(readOnce(reader), c.expected) << c.value;
        EXPECT_EQ(reader.state(), c.expected);
    }

    // The service gone again (timedated stopped): back to unknown.
    serving.unregisterService(QStringLiteral("org.freedesktop.timedate1"));
    EXPECT_EQ(readOnce(reader), kk::ClockSync::Unknown);
}

TEST(ClockSyncWithoutBus, ADisconnectedBusIsUnknown)
{
    kk::ClockSyncReader reader(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                             QStringLiteral("none")));
    QSignalSpy spy(&reader, &kk::ClockSyncReader::read);
    reader.refresh();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(reader.state(), kk::ClockSync::Unknown);
    EXPECT_EQ(kk::clockSyncText(reader.state()), QStringLiteral("Сверены ли часы, неизвестно"));
}

// The report the server's status page reads: within the server's bounds whatever the computer is
// called, and naming the clock's state as the server spells it.
TEST(StatusReport, StaysWithinTheServersBounds)
{
    const struct {
        QString name;
        kk::ClockSync sync;
        int missed;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("kab-12"), kk::ClockSync::Synchronised, 0,
         "/report?name=kab-12&version=1.4&sync=yes&missed=0"},
        {QStringLiteral("Кабинет 5"), kk::ClockSync::NotSynchronised, 3,
         "/report?name=%D0%9A%D0%B0%D0%B1%D0%B8%D0%BD%D0%B5%D1%82%205&version=1.4&sync=no&missed=3"},
        {QStringLiteral("a&b=c\n"), kk::ClockSync::Unknown, 5000,
         "/report?name=a%26b%3Dc&version=1.4&sync=unknown&missed=1000"},
        {QStringLiteral("\t\n"), kk::ClockSync::Unknown, -1, "/report?name=%3F&version=1.4&sync=unknown&missed=0"},
        {QString(200, u'x'), kk::ClockSync::Synchronised, 1,
         "/report?name=" + QByteArray(64, 'x') + "&version=1.4&sync=yes&missed=1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kk::statusReportPath(c.name, QStringLiteral("1.4"), c.sync, c.missed), c.expected) << c.name.toStdString();
}

} // namespace

#include "test_clock_sync.moc"
