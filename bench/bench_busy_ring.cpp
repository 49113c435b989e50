// A bell on a busy computer: rings real boundaries (a clock running in real time, bells armed
// ahead) with 0, 4 and 8 busy processes beside it, with and without the ringing thread's request
// for real-time scheduling, and prints how late each bell reached the sound server (the first
// sample in the null sink's monitor recording after its boundary), median and worst, beside the
// lateness the engine told. Usage: bench_busy_ring [rings per row] (20 by default).
// Goal: worst <= 10 ms with 8 busy processes, with the request. The request goes to rtkit on the
// system bus; without one, the benchmark starts its own (a private bus, polkitd and rtkit-daemon)
// when it runs as root, and otherwise says why the request cannot be measured here (the goal is
// then NOT MET: nothing shows it met). A bell not heard is a FAILED line; a missed goal or a
// failure exits 1.

#include "bells/engine_sound_port.h"
#include "../tests/support/running_clock.h"
#include "../tests/support/sound_server.h"
#include "../tests/support/wait_until.h"
#include "bench_judge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace kk;
using namespace kk::testing;

namespace {

const char *kRtkit = "org.freedesktop.RealtimeKit1";

bool polkitAnswers()
{
    return runTool(QStringLiteral("busctl"),
                   {"--system", "get-property", "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                    "org.freedesktop.PolicyKit1.Authority", "BackendName"},
                   nullptr, 3000);
}

bool rtkitAnswers()
{
    return runTool(QStringLiteral("busctl"),
                   {"--system", "get-property", kRtkit, "/org/freedesktop/RealtimeKit1", kRtkit, "MaxRealtimePriority"},
                   nullptr, 3000);
}

// rtkit on the system bus, or a private one started for the run: a bus of its own, polkitd
// (rtkit asks it whether a caller may) and rtkit-daemon, all stopped at the end.
class RealtimeBroker
{
public:
    RealtimeBroker()
    {
        if (rtkitAnswers()) {
            m_how = QStringLiteral("the system's rtkit");
            return;
        }
        if (geteuid() != 0) {
            m_why = QStringLiteral("no rtkit answers on the system bus, and starting one needs root");
            return;
        }
        const QString rtkit = QStringLiteral("/usr/libexec/rtkit-daemon");
        const QString polkit = QStringLiteral("/usr/lib/polkit-1/polkitd");
        if (!QFile::exists(rtkit) || !QFile::exists(polkit)) {
            m_why = QStringLiteral("no rtkit answers on the system bus, and rtkit-daemon or polkitd is not installed");
            return;
        }
        // polkitd runs as a user of its own: it must reach the bus's socket.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther | QFile::ExeOther);
        const QString socket = m_dir.path() + QStringLiteral("/bus");
        QFile config(m_dir.path() + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                                    "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                                    "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n")
                         .arg(socket)
                         .toUtf8());
        config.close();
        const QByteArray address = "unix:path=" + QFile::encodeName(socket);
        start(m_bus, QStringLiteral("dbus-daemon"), {"--nofork", "--config-file=" + config.fileName()});
        for (int i = 0; i < 200 && !QFile::exists(socket); ++i)
            QThread::msleep(10);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        start(m_polkit, polkit, {"--no-debug"});
        for (int i = 0; i < 100 && !polkitAnswers(); ++i)
            QThread::msleep(50);
        // Its own resource limits would end it at its first log line into a pipe; no chroot, no
        // other user: it serves this run only.
        start(m_rtkit, rtkit, {"--no-drop-privileges", "--no-chroot", "--no-limit-resources", "--no-canary"});
        for (int i = 0; i < 100 && !rtkitAnswers(); ++i)
            QThread::msleep(50);
        if (rtkitAnswers() && polkitAnswers())
            m_how = QStringLiteral("rtkit-daemon started for this run on a private system bus");
        else
            m_why = QStringLiteral("the rtkit-daemon started for this run did not answer");
    }
    ~RealtimeBroker()
    {
        for (QProcess *p : {&m_rtkit, &m_polkit, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }
    bool available() const { return !m_how.isEmpty(); }
    QString how() const { return m_how; }
    QString why() const { return m_why; }

private:
    void start(QProcess &p, const QString &program, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=%1/bus").arg(m_dir.path()));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForStarted(5000);
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_polkit;
    QProcess m_rtkit;
    QString m_how;
    QString m_why;
};

// Processes that only spin, as a browser and a video do on a school computer; killed when they go.
class BusyProcesses
{
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyProcesses()
    {
        for (const pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

// The engine's ringing thread's scheduling, as the kernel has it.
QString ringingThreadPolicy()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "kk-sound")
            continue;
        const int policy = sched_getscheduler(tid.toInt());
        sched_param param{};
        sched_getparam(tid.toInt(), &param);
        const int base = policy & ~SCHED_RESET_ON_FORK;
        const QString name = base == SCHED_RR ? QStringLiteral("round-robin") : base == SCHED_FIFO ? QStringLiteral("fifo")
                                                                                         : QStringLiteral("ordinary");
        return base == SCHED_RR || base == SCHED_FIFO ? QStringLiteral("%1 %2").arg(name).arg(param.sched_priority) : name;
    }
    return QStringLiteral("not found");
}

struct Row
{
    std::vector<double> heard;  // at the sound server, by its monitor
    std::vector<double> told;   // what the engine said
    int failed = 0;
    QStringList failures;  // what went wrong with each failed ring
    QString policy;
};

Row ringBoundaries(const SoundServer &server, const QByteArray &bell, int rings, bool realtime)
{
    Row row;
    RunningClock clock(QDateTime(QDate(2026, 9, 1), QTime(9, 0)).toMSecsSinceEpoch());
    EngineSoundPort::Options options;
    options.engine.useDevice = false;
    options.engine.realtime = realtime;
    EngineSoundPort port(clock, options);
    clock.setOnChange([&port] { port.clockChanged(); });
    waitForOutput(port);
    int prepared = 0;
    int finished = 0;
    std::vector<qint64> told;
    QObject::connect(&port, &SoundPort::ringPrepared, [&] { ++prepared; });
    QObject::connect(&port, &SoundPort::ringStarted, [&](const QByteArray &, qint64, qint64 late) { told.push_back(late); });
    QObject::connect(&port, &SoundPort::ringFinished, [&] { ++finished; });
    QObject::connect(&port, &SoundPort::ringFailed, [&](const QByteArray &, const QString &why) {
        ++row.failed;
        row.failures << QStringLiteral("the engine said a ring failed: %1").arg(why);
        ++finished;
    });
    port.prepareRing(bell);
    waitUntil([&] { return prepared > 0; });
    MonitorRecording rec(server);
    rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    // The request is answered within moments of the engine's start.
    waitUntil([] { return false; }, 300);
    row.policy = ringingThreadPolicy();
    for (int i = 0; i < rings; ++i) {
        const qint64 boundary = clock.msecsSinceEpoch() + 400;
        const size_t toldBefore = told.size();
        const int done = finished;
        port.armRing(bell, 100, boundary, false);
        if (!waitUntil([&] { return finished > done; })) {
            ++row.failed;
            row.failures << QStringLiteral("ring %1 of %2: no answer from the engine").arg(i + 1).arg(rings);
            continue;
        }
        rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
        const SteadyTime due = clock.steadyAt(boundary);
        const auto heard = rec.firstSound(due - std::chrono::milliseconds(100));
        if (!heard || told.size() != toldBefore + 1) {
            ++row.failed;
            row.failures << QStringLiteral("ring %1 of %2: %3").arg(i + 1).arg(rings).arg(
                !heard ? QStringLiteral("not heard at the sink") : QStringLiteral("the engine did not say it started"));
            continue;
        }
        row.heard.push_back(msBetween(due, *heard));
        row.told.push_back(double(told.back()));
    }
    clock.setOnChange({});
    return row;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double worst(const std::vector<double> &v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    bench::Judge judge;

    // Before anything asks the system bus: the broker may be a private one.
    RealtimeBroker broker;
    SoundServer server;
    if (!server.ready()) {
        judge.failed("pulseaudio did not start");
        return judge.finish();
    }
    server.useInThisProcess();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/bell.wav");
    if (!makeTone(path, 0.15)) {
        judge.failed("ffmpeg could not make the bell");
        return judge.finish();
    }
    const QByteArray bell = QFile::encodeName(path);

    std::printf("load average before: %s; %ld processors\n", qPrintable(loadAverage()), sysconf(_SC_NPROCESSORS_ONLN));
    if (broker.available())
        std::printf("real-time request: %s\n", qPrintable(broker.how()));
    else
        std::printf("real-time request: not measurable here: %s\n", qPrintable(broker.why()));
    std::printf("%-5s %-9s %-16s %5s %13s %12s %13s %7s\n", "busy", "request", "ringing thread", "rings", "median (ms)",
                "worst (ms)", "told median", "failed");
    int failures = 0;
    double goalWorst = bench::none;
    double peerWorst = bench::none;
    for (const int busy : {0, 4, 8}) {
        BusyProcesses load(busy);
        for (const bool realtime : {false, true}) {
            if (realtime && !broker.available())
                continue;
            const Row row = ringBoundaries(server, bell, rings, realtime);
            failures += row.failed;
            std::printf("%-5d %-9s %-16s %5zu %13.2f %12.2f %13.0f %7d\n", busy, realtime ? "asked" : "not asked",
                        qPrintable(row.policy), row.heard.size(), median(row.heard), worst(row.heard), median(row.told),
                        row.failed);
            std::fflush(stdout);
            for (const QString &why : row.failures)
                judge.failed(QStringLiteral("%1 busy, request %2: %3")
                                 .arg(busy)
                                 .arg(realtime ? QStringLiteral("asked") : QStringLiteral("not asked"), why)
                                 .toStdString());
            // A row with a ring not heard has no worst (the table above shows the rings heard): a
            // worst of the others would hide that ring.
            if (busy == 8 && row.failed == 0 && !row.heard.empty())
                (realtime ? goalWorst : peerWorst) = worst(row.heard);
        }
    }
    if (broker.available())
        judge.judgeAtMost("worst ring with 8 busy processes, real-time scheduling asked", goalWorst, 10, "ms",
                          bench::Peer{"the same, not asked", peerWorst});
    else
        judge.notMeasured("worst ring with 8 busy processes, real-time scheduling asked", "<= 10 ms",
                          broker.why().toStdString());
    std::printf("failed rings: %d\nload average after: %s\n", failures, qPrintable(loadAverage()));
    return judge.finish();
}
