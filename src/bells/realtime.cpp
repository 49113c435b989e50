#include "bells/realtime.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace kk {

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
constexpr int kBusTimeoutMs = 2000;

// The threads made real-time, so that an overrun can put them back.
std::array<std::atomic<pid_t>, 16> g_raised{};

// A real-time thread that ran without sleeping for half its bound (a long decode, a fault) is
// put back to ordinary scheduling before the kernel ends the whole program at the full bound.
// Whether `tid` is still a thread of this process: an id of a thread that ended may have been
// given to another program's. Only async-signal-safe calls.
bool ownThread(pid_t tid)
{
    char path[48] = "/proc/self/task/";
    char digits[16];
    int n = 0;
    for (auto v = unsigned(tid); v > 0 && n < 15; v /= 10)
        digits[n++] = char('0' + v % 10);
    size_t at = 16;
    while (n > 0)
        path[at++] = digits[--n];
    path[at] = '\0';
    return access(path, F_OK) == 0;
}

void onRealtimeOverrun(int)
{
    const int saved = errno;
    sched_param ordinary{};
    for (auto &tid : g_raised) {
        const pid_t t = tid.load();
        if (t > 0 && ownThread(t))
            sched_setscheduler(t, SCHED_OTHER, &ordinary);
    }
    errno = saved;
}

void watchForOverrun()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current{};
        // A program that handles the signal itself keeps its own handler.
        if (sigaction(SIGXCPU, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return;
        struct sigaction act{};
        act.sa_handler = &onRealtimeOverrun;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESTART;
        sigaction(SIGXCPU, &act, nullptr);
    });
}

void noteRaised(pid_t tid)
{
    for (auto &slot : g_raised) {
        pid_t empty = 0;
        if (slot.load() == tid || slot.compare_exchange_strong(empty, tid))
            return;
    }
    // All taken (engines and servers made again over a long day): a thread that ended gives way.
    for (auto &slot : g_raised) {
        pid_t gone = slot.load();
        if (!ownThread(gone) && slot.compare_exchange_strong(gone, tid))
            return;
    }
}

// One of the broker's properties, or nothing when it cannot be read.
QVariant brokerProperty(const QDBusConnection &bus, const QString &name, QString *why)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << kService << name;
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *why = reply.errorMessage().isEmpty() ? QStringLiteral("no answer from rtkit") : reply.errorMessage();
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// rtkit's own bound on a real-time thread's use without sleeping, in microseconds; the process
// that raises itself keeps to the same.
constexpr rlim_t kRealtimeBoundUs = 200000;

// Bounds the process's real-time use without sleeping by `bound` microseconds, warned (SIGXCPU) at
// half of it: a thread that spins is put back to ordinary scheduling instead of freezing the
// desktop, before the kernel would end the program at the full bound.
bool boundRealtimeUse(rlim_t bound, QString *why)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0 || limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bound
        || limit.rlim_cur >= limit.rlim_max) {
        limit.rlim_max = std::min(limit.rlim_max, bound);
        limit.rlim_cur = limit.rlim_max / 2;
        watchForOverrun();
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
            *why = QStringLiteral("could not bound real-time use (RLIMIT_RTTIME)");
            return false;
        }
    }
    return true;
}

} // namespace

bool raiseOwnPriority(pid_t tid, QString *why)
{
    QString reason;
    if (!why)
        why = &reason;
    // What RLIMIT_RTPRIO allows; with none, the capability may still allow ours (the kernel says).
    rlimit allowed{};
    int priority = kRingThreadPriority;
    if (getrlimit(RLIMIT_RTPRIO, &allowed) == 0 && allowed.rlim_cur >= 1 && allowed.rlim_cur < rlim_t(priority))
        priority = int(allowed.rlim_cur);
    if (!boundRealtimeUse(kRealtimeBoundUs, why))
        return false;
    sched_param param{};
    param.sched_priority = priority;
    noteRaised(tid);
    // Threads it starts do not inherit it.
    if (sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0) {
        *why = QStringLiteral("RLIMIT_RTPRIO %1: %2")
                   .arg(allowed.rlim_cur == RLIM_INFINITY ? QStringLiteral("unlimited") : QString::number(allowed.rlim_cur),
                        QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

RealtimeBy makeRealtime(pid_t tid, QString *why)
{
    return makeRealtime(tid, why, QDBusConnection::systemBus());
}

RealtimeBy makeRealtime(pid_t tid, QString *why, const QDBusConnection &bus)
{
    QString byBroker;
    QString byOwn;
    if (requestRealtime(tid, &byBroker, bus))
        return RealtimeBy::Rtkit;
    if (raiseOwnPriority(tid, &byOwn))
        return RealtimeBy::OwnRight;
    if (why)
        *why = QStringLiteral("rtkit: %1; own: %2").arg(byBroker, byOwn);
    return RealtimeBy::None;
}

bool requestRealtime(pid_t tid, QString *why)
{
    return requestRealtime(tid, why, QDBusConnection::systemBus());
}

bool requestRealtime(pid_t tid, QString *why, const QDBusConnection &bus)
{
    QString reason;
    if (!why)
        why = &reason;
    if (!bus.isConnected()) {
        *why = QStringLiteral("no system bus");
        return false;
    }
    const QVariant most = brokerProperty(bus, QStringLiteral("MaxRealtimePriority"), why);
    if (!most.isValid())
        return false;
    const QVariant rtTimeMost = brokerProperty(bus, QStringLiteral("RTTimeUSecMax"), why);
    if (!rtTimeMost.isValid())
        return false;
    // The broker serves only a process whose real-time threads are bounded: one that spins
    // without sleeping longer than this is stopped by the kernel instead of freezing the desktop.
    // At half of it the thread is warned (SIGXCPU) and goes back to ordinary scheduling.
    if (!boundRealtimeUse(rlim_t(std::max<qlonglong>(2, rtTimeMost.toLongLong())), why))
        return false;
    const int priority = std::min(kRingThreadPriority, most.toInt());
    if (priority < 1) {
        *why = QStringLiteral("rtkit allows no real-time priority");
        return false;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadRealtime"));
    ask << QVariant::fromValue(quint64(tid)) << QVariant::fromValue(quint32(priority));
    noteRaised(tid);
    const QDBusMessage reply = bus.call(ask, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *why = reply.errorMessage().isEmpty() ? QStringLiteral("refused by rtkit") : reply.errorMessage();
        return false;
    }
    return true;
}

bool lockInMemory(const void *data, size_t bytes)
{
    return bytes == 0 || mlock(data, bytes) == 0;
}

void unlockFromMemory(const void *data, size_t bytes)
{
    if (bytes > 0)
        munlock(data, bytes);
}

} // namespace kk
