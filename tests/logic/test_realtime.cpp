// The ringing thread's request for real-time scheduling, against a stand-in for rtkit on a private
// bus that the test starts: what is asked for and the bound on real-time use set before it, a
// broker that allows less, one that refuses, and none at all.
#include "bells/realtime.h"
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// The part of rtkit a client uses.
class FakeRtkit : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxPriority)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ rtTimeMax)
public:
    int most = 20;
    qlonglong rtTime = 200000;
    bool refuse = false;
    quint64 askedThread = 0;
    quint32 askedPriority = 0;
    rlimit limitWhenAsked{};

    int maxPriority() const { return most; }
    qlonglong rtTimeMax() const { return rtTime; }

public Q_SLOTS:
    void MakeThreadRealtime(quint64 thread, quint32 priority)
    {
        askedThread = thread;
        askedPriority = priority;
        getrlimit(RLIMIT_RTTIME, &limitWhenAsked);
        if (refuse)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
    }
};

class RealtimeTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bus.start()); }

    // Asks as the engine does, from a thread of its own, while this thread serves the broker.
    bool ask(pid_t tid, QString *why)
    {
        const QDBusConnection asking = bus.connect(QStringLiteral("asker"));
        auto answer = std::async(std::launch::async, [&] { return kk::requestRealtime(tid, why, asking); });
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return answer.get();
    }

    kk::testing::PrivateBus bus;
};

} // namespace

TEST_F(RealtimeTest, AsksRtkitForTheThreadWithinItsLimits)
{
    const pid_t tid = gettid();
    QString why;
    // No broker on the bus: refused, nothing else happens.
    EXPECT_FALSE(ask(tid, &why));
    EXPECT_FALSE(why.isEmpty());

    QDBusConnection serving = bus.connect(QStringLiteral("service"));
    FakeRtkit rtkit;
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &rtkit,
                                       QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));

    const struct {
        const char *name;
        int most;
        qlonglong rtTime;
        bool refuse;
        bool granted;
        quint32 priority;
    } cases[] = {
        {"a broker that allows more", 20, 200000, false, true, quint32(kk::kRingThreadPriority)},
        {"a broker that allows less", 2, 100000, false, true, 2},
        {"a broker that refuses", 20, 200000, true, false, quint32(kk::kRingThreadPriority)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rtkit.most = c.most;
        rtkit.rtTime = c.rtTime;
        rtkit.refuse = c.refuse;
        rtkit.askedThread = 0;
        why.clear();
        EXPECT_EQ(ask(tid, &why), c.granted) << qPrintable(why);
        EXPECT_EQ(rtkit.askedThread, quint64(tid));
        EXPECT_EQ(rtkit.askedPriority, c.priority);
        // rtkit serves only a process whose real-time use is bounded within its limit; the
        // warning comes before the end, so that the thread can be put back in time.
        EXPECT_LE(rtkit.limitWhenAsked.rlim_max, rlim_t(c.rtTime));
        EXPECT_LT(rtkit.limitWhenAsked.rlim_cur, rtkit.limitWhenAsked.rlim_max);
    }
}

// A thread granted real time that then runs without sleeping (a long decode, a fault) goes back
// to ordinary scheduling at the warning, before the kernel would end the whole program.
TEST_F(RealtimeTest, AThreadThatOverrunsGoesBackToOrdinaryScheduling)
{
    QDBusConnection serving = bus.connect(QStringLiteral("service"));
    FakeRtkit rtkit;
    rtkit.rtTime = 100000;
    ASSERT_TRUE(serving.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &rtkit,
                                       QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));
    QString why;
    ASSERT_TRUE(ask(gettid(), &why)) << qPrintable(why);
    // The stand-in grants without doing it: this thread does what rtkit would, where it may.
    sched_param param{};
    param.sched_priority = 1;
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0)
        GTEST_SKIP() << "this process may not make a thread real-time itself";
    // Spins until put back; at the full bound the kernel would kill the test instead.
    const auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double from = cpuSeconds();
    while ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) != SCHED_OTHER && cpuSeconds() - from < 1.0) {
    }
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    param.sched_priority = 0;
    sched_setscheduler(0, SCHED_OTHER, &param);
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_LT(cpuSeconds() - from, 0.1) << "put back later than the warning";
}

// Without rtkit, a process that may raise its own priority (RLIMIT_RTPRIO, or the capability) raises
// the thread itself, no higher than that limit and with its real-time use bounded as rtkit would;
// one that may not is refused with both reasons.
TEST_F(RealtimeTest, WithoutRtkitTheProcessRaisesItselfWhereItMay)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &saved), 0);
    const struct
    {
        const char *name;
        rlim_t allowed;  // the soft RLIMIT_RTPRIO set for the case (never above the hard one)
    } cases[] = {
        {"as allowed", RLIM_INFINITY},
        {"a limit below ours", 2},
    };
    const QDBusConnection asking = bus.connect(QStringLiteral("asker"));  // no broker on it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rlimit limit = saved;
        limit.rlim_cur = std::min(c.allowed, saved.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &limit), 0);
        // Whether this process may at all, asked of the kernel on a thread of its own.
        bool may = false;
        std::thread([&] {
            sched_param p{};
            p.sched_priority = 1;
            may = sched_setscheduler(0, SCHED_RR, &p) == 0;
        }).join();

        kk::RealtimeBy by = kk::RealtimeBy::None;
        QString why;
        int policy = -1;
        sched_param param{};
        auto asked = std::async(std::launch::async, [&] {
            by = kk::makeRealtime(gettid(), &why, asking);
            policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
            sched_getparam(0, &param);
        });
        while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        asked.get();
        if (!may) {
            EXPECT_EQ(by, kk::RealtimeBy::None);
            EXPECT_TRUE(why.contains(QStringLiteral("rtkit: ")) && why.contains(QStringLiteral("own: "))) << qPrintable(why);
            continue;
        }
        EXPECT_EQ(by, kk::RealtimeBy::OwnRight) << qPrintable(why);
        EXPECT_EQ(policy, SCHED_RR);
        // A limit of 0 with the capability (root) is no limit on it.
        const int expected = limit.rlim_cur >= 1 && limit.rlim_cur < rlim_t(kk::kRingThreadPriority)
            ? int(limit.rlim_cur)
            : kk::kRingThreadPriority;
        EXPECT_EQ(param.sched_priority, expected);
        rlimit bound{};
        getrlimit(RLIMIT_RTTIME, &bound);
        EXPECT_LE(bound.rlim_max, rlim_t(200000));
        EXPECT_LT(bound.rlim_cur, bound.rlim_max);
    }
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &saved), 0);
}

#include "test_realtime.moc"
