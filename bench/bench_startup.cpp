// Starts the real program in fresh program folders and prints, each beside a floor measured in the
// same run (a minimal tray program linking the program's non-decoder libraries, with a tray icon,
// a one-second timer, an SQLite database and one sound server connection):
//  - the time until its status window and its tray icon are shown; and until the status window is
//    shown with a school calendar of 100,000 unreadable lines (goal: 2 s, and one message);
//  - its memory after its first bell has really been heard at a private PulseAudio server's null
//    sink (RSS, PSS, USS and private dirty, from smaps_rollup), each alone and both side by side,
//    and the ratio of private dirty + USS;
//  - its idle work per thread (CPU from schedstat, wakeups as voluntary context switches), with a
//    sound server and without one, and the ratios of the totals.
// Usage: bench_startup [idle seconds]   (60 by default; starts Xvfb and a tray host itself when
// there is no display). Goals: start to status window and to tray icon <= 300 ms, with the
// unreadable calendar <= 2 s (the worst start of each); memory <= 1.5 x and idle CPU and wakeups
// <= 1.2 x the floor's. Exits non-zero when a goal is missed or a start, the bell or the floor failed.

#include "../tests/support/sound_server.h"
#include "bench_judge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace kk::testing;

namespace {

QString g_display;
kk::bench::Judge g_judge;

void failed(const char *what)
{
    g_judge.failed(what);
}

// Runs the event loop for `ms`, so that the children's output keeps being read and no pipe fills.
void idleFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::max<qint64>(1, ms - t.elapsed())));
}

// Memory of a process in KiB from /proc/<pid>/smaps_rollup.
struct Memory {
    long rss = -1;
    long pss = -1;
    long privateClean = -1;
    long privateDirty = -1;
    long uss() const { return privateClean + privateDirty; }
    long figure() const { return privateDirty + uss(); }  // what the goal is set on
    bool known() const { return rss >= 0 && privateClean >= 0 && privateDirty >= 0; }
};

Memory memoryOf(qint64 pid)
{
    Memory m;
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        const long kib = line.mid(colon + 1).trimmed().split(' ').first().toLong();
        if (key == "Rss")
            m.rss = kib;
        else if (key == "Pss")
            m.pss = kib;
        else if (key == "Private_Clean")
            m.privateClean = kib;
        else if (key == "Private_Dirty")
            m.privateDirty = kib;
    }
    return m;
}

void printMemory(const char *who, const Memory &m)
{
    std::printf("  %-34s RSS %6.1f MB  PSS %6.1f MB  USS %6.1f MB  private dirty %6.1f MB  dirty+USS %6.1f MB\n", who,
                m.rss / 1024.0, m.pss / 1024.0, m.uss() / 1024.0, m.privateDirty / 1024.0, m.figure() / 1024.0);
}

// Where a process's own memory (USS) is, mapping by mapping (anonymous ones together as
// "[anonymous]"): the largest few, as lines to print.
QByteArray largestPrivate(qint64 pid, int count)
{
    QByteArray out;
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    std::map<QByteArray, std::pair<long, long>> byName;  // private clean, private dirty
    QByteArray name;
    const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (header.match(QString::fromLatin1(line.left(40))).hasMatch()) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            name = parts.size() > 5 ? parts.mid(5).join(' ') : QByteArray("[anonymous]");
            continue;
        }
        if (line.startsWith("Private_Clean:"))
            byName[name].first += line.mid(14).trimmed().split(' ').first().toLong();
        else if (line.startsWith("Private_Dirty:"))
            byName[name].second += line.mid(14).trimmed().split(' ').first().toLong();
    }
    std::vector<std::pair<long, QByteArray>> sorted;
    for (const auto &[n, kib] : byName)
        sorted.push_back({kib.first + kib.second, n});
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    long rest = 0;
    int others = 0;
    for (int i = 0; i < int(sorted.size()); ++i) {
        if (i >= count) {
            rest += sorted[i].first;
            others += sorted[i].first > 0;
            continue;
        }
        const auto &kib = byName[sorted[i].second];
        out += QString::asprintf("      %-52s USS %6.1f MB (clean %5.1f, dirty %5.1f)\n",
                                    sorted[i].second.right(52).constData(), sorted[i].first / 1024.0,
                                    kib.first / 1024.0, kib.second / 1024.0).toUtf8();
    }
    out += QString::asprintf("      and %.1f MB in %d other mappings\n", rest / 1024.0, others).toUtf8();
    return out;
}

void printLargestPrivate(qint64 pid, int count)
{
    std::fputs(largestPrivate(pid, count).constData(), stdout);
}

// How many processes other than `a` and `b` map Qt's GUI library now: pages they share with the
// measured ones are in neither's USS, so a reading taken while others run is lower than alone.
int othersMappingQt(qint64 a, qint64 b)
{
    int n = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == a || pid == b)
            continue;
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Gui.so"))
            ++n;
    }
    return n;
}

void printOthers(int n)
{
    std::printf("    other processes on the machine mapping Qt now: %d%s\n", n,
                n ? " (their common pages are in no one's USS: the reading is lower than truly alone)" : "");
}

// One thread's counters: CPU in ns and times run (schedstat), context switches (status).
struct ThreadCounters {
    QByteArray name;
    qint64 runNs = 0;
    qint64 slices = 0;
    qint64 voluntary = 0;
    qint64 involuntary = 0;
};

std::map<QString, ThreadCounters> threadsOf(qint64 pid)
{
    std::map<QString, ThreadCounters> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadCounters c;
        QFile comm(tasks.filePath(tid) + QStringLiteral("/comm"));
        QFile sched(tasks.filePath(tid) + QStringLiteral("/schedstat"));
        QFile status(tasks.filePath(tid) + QStringLiteral("/status"));
        if (!comm.open(QIODevice::ReadOnly) || !sched.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;  // ended meanwhile
        c.name = comm.readAll().trimmed();
        const QList<QByteArray> s = sched.readAll().trimmed().split(' ');
        c.runNs = s.value(0).toLongLong();
        c.slices = s.value(2).toLongLong();
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                c.voluntary = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                c.involuntary = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        out[tid] = c;
    }
    return out;
}

struct IdleWork {
    ThreadCounters total;
    int ended = 0;  // threads gone during the window: their work is not counted
};

// The work each thread did between two samples; threads started meanwhile count from zero.
IdleWork idleWork(const std::map<QString, ThreadCounters> &before, const std::map<QString, ThreadCounters> &after,
                  double seconds, bool printRows)
{
    IdleWork work;
    for (const auto &[tid, a] : after) {
        const auto b = before.find(tid);
        const ThreadCounters zero;
        const ThreadCounters &from = b == before.end() ? zero : b->second;
        ThreadCounters d;
        d.runNs = a.runNs - from.runNs;
        d.slices = a.slices - from.slices;
        d.voluntary = a.voluntary - from.voluntary;
        d.involuntary = a.involuntary - from.involuntary;
        work.total.runNs += d.runNs;
        work.total.slices += d.slices;
        work.total.voluntary += d.voluntary;
        work.total.involuntary += d.involuntary;
        if (printRows)
            std::printf("    thread %-7s %-16s CPU %8.2f ms  wakeups %6.2f/s  run %6.2f/s  ctxsw vol %5lld invol %4lld%s\n",
                        qPrintable(tid), a.name.constData(), d.runNs / 1e6, d.voluntary / seconds,
                        d.slices / seconds, d.voluntary, d.involuntary, b == before.end() ? "  (started meanwhile)" : "");
    }
    for (const auto &[tid, b] : before) {
        if (!after.count(tid)) {
            ++work.ended;
            if (printRows)
                std::printf("    thread %-7s %-16s ended during the window, not counted\n", qPrintable(tid),
                            b.name.constData());
        }
    }
    return work;
}

// A goal on the ratio of the program's figure to the floor's.
void judgeRatio(const char *what, double ours, double floor, double goal, const char *unit)
{
    g_judge.judge(what, ours, kk::bench::Peer{"minimal tray program (floor)", floor}, goal, unit);
}

struct Run {
    QTemporaryDir dir;
    QProcess process;
    QByteArray seen;  // its trace so far

    // Reads what the program traced until `text` appears or `limitMs` passes.
    bool waitFor(const QByteArray &text, int limitMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < limitMs) {
            seen += process.readAllStandardError();
            if (seen.contains(text))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(5);
        }
        return false;
    }
};

struct Started {
    qint64 stripMs = -1;
    qint64 trayMs = -1;
};

QProcessEnvironment baseEnvironment(const QString &pulseServer)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulseServer);
    if (!g_display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), g_display);
    return env;
}

// Starts the program in a fresh folder with its side panel on, after `prepare` (if any) has had the
// folder; returns the ms until it reports its strip and its tray icon shown (-1 when it did not).
Started startOnce(Run &run, QProcessEnvironment env, const std::function<void(const QString &folder)> &prepare = {})
{
    const QString folder = run.dir.path() + QStringLiteral("/program");
    QProcess::execute(QStringLiteral("bash"), {QStringLiteral(KK_SOURCE_DIR "/scripts/prepare_program_folder.sh"),
                                               QStringLiteral(KK_PROGRAM_TEMPLATE), folder});
    if (prepare)
        prepare(folder);
    QProcess::execute(QStringLiteral("sqlite3"), {folder + QStringLiteral("/data.000"),
                                                  QStringLiteral("UPDATE Setting SET set_1 = '1' WHERE id = 9")});
    QDir(run.dir.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(run.dir.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner
                              | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("KOLOKORD_TRACE"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.dir.path() + QStringLiteral("/runtime"));
    run.process.setProcessEnvironment(env);
    run.process.setWorkingDirectory(folder);

    QElapsedTimer clock;
    clock.start();
    run.process.start(QStringLiteral(KK_PROGRAM_BINARY), {});
    Started started;
    while (clock.elapsed() < 20000) {
        run.process.waitForReadyRead(5);
        run.seen += run.process.readAllStandardError();
        if (started.stripMs < 0 && run.seen.contains("status window shown"))
            started.stripMs = clock.elapsed();
        if (started.trayMs < 0 && run.seen.contains("tray icon shown"))
            started.trayMs = clock.elapsed();
        if (started.stripMs >= 0 && started.trayMs >= 0)
            return started;
        if (run.process.state() == QProcess::NotRunning)
            break;
    }
    std::fprintf(stderr, "the program did not report its status window and tray icon:\n%s\n", run.seen.constData());
    return {};
}

void stop(QProcess &process)
{
    const qint64 pid = process.processId();
    process.kill();
    process.waitForFinished(5000);
    // libfaketime removes its shared-memory files only on a normal exit; left behind, they slow
    // every later sound server connection on the machine (libpulse lists /dev/shm on each).
    if (pid > 0) {
        QFile::remove(QStringLiteral("/dev/shm/faketime_shm_%1").arg(pid));
        QFile::remove(QStringLiteral("/dev/shm/sem.faketime_sem_%1").arg(pid));
    }
}

bool startFloor(QProcess &floor, const QProcessEnvironment &env)
{
    floor.setProcessEnvironment(env);
    floor.start(QStringLiteral(KK_PEER_MINIMAL_TRAY), {});
    if (!floor.waitForStarted(5000)) {
        failed("the minimal tray program did not start");
        return false;
    }
    return true;
}

// The program and the floor idle side by side for `seconds` after settling; prints the program's
// threads, both totals and the ratios.
void idlePhase(const char *title, const QString &pulseServer, int seconds)
{
    std::printf("\nidle %d s, %s:\n", seconds, title);
    Run run;
    if (startOnce(run, baseEnvironment(pulseServer)).stripMs < 0) {
        failed("the program did not start for the idle phase");
        return;
    }
    QProcess floor;
    if (!startFloor(floor, baseEnvironment(pulseServer))) {
        stop(run.process);
        return;
    }
    idleFor(5000);
    const qint64 pid = run.process.processId();
    const qint64 floorPid = floor.processId();
    const auto before = threadsOf(pid);
    const auto floorBefore = threadsOf(floorPid);
    QElapsedTimer wall;
    wall.start();
    idleFor(seconds * 1000);
    const auto after = threadsOf(pid);
    const auto floorAfter = threadsOf(floorPid);
    const double secs = wall.elapsed() / 1000.0;
    if (run.process.state() == QProcess::NotRunning || floor.state() == QProcess::NotRunning) {
        failed("the program or the floor ended while idling");
        return;
    }
    std::printf("  program, per thread:\n");
    const IdleWork ours = idleWork(before, after, secs, true);
    std::printf("  minimal tray program (floor), per thread:\n");
    const IdleWork theirs = idleWork(floorBefore, floorAfter, secs, true);
    const auto line = [secs](const char *who, const IdleWork &w, size_t threads) {
        std::printf("  %-34s %zu threads  CPU %8.2f ms = %.4f %% of a core  wakeups %6.2f/s  run %6.2f/s  "
                    "ctxsw vol %lld invol %lld%s\n",
                    who, threads, w.total.runNs / 1e6, 100.0 * w.total.runNs / 1e9 / secs, w.total.voluntary / secs,
                    w.total.slices / secs, w.total.voluntary, w.total.involuntary,
                    w.ended ? "  (some threads ended, not counted)" : "");
    };
    line("program, total:", ours, after.size());
    line("minimal tray program (floor):", theirs, floorAfter.size());
    judgeRatio(QStringLiteral("%1, idle CPU").arg(QLatin1String(title)).toUtf8().constData(), ours.total.runNs / 1e6,
               theirs.total.runNs / 1e6, 1.2, "ms");
    judgeRatio(QStringLiteral("%1, idle wakeups").arg(QLatin1String(title)).toUtf8().constData(),
               ours.total.voluntary / secs, theirs.total.voluntary / secs, 1.2, "/s");
    stop(floor);
    stop(run.process);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;

    QProcess xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        g_display = QStringLiteral(":187");
        xvfb.start(QStringLiteral("Xvfb"), {g_display, QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QThread::msleep(700);
    }
    QProcess trayer;
    if (!g_display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), g_display);
        trayer.setProcessEnvironment(env);
        trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                QStringLiteral("right"), QStringLiteral("--widthtype"),
                                                QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
        QThread::msleep(500);
    }
    // Every program here talks to this private server, never to the machine's own.
    SoundServer server;
    if (!server.ready()) {
        failed("pulseaudio did not start");
        return g_judge.finish();
    }
    QTemporaryDir noServerDir;
    const QString noServer = QStringLiteral("unix:") + noServerDir.path() + QStringLiteral("/no-server");

    std::vector<qint64> starts;
    std::vector<qint64> trays;
    for (int i = 0; i < 5; ++i) {
        Run run;
        const Started s = startOnce(run, baseEnvironment(server.server()));
        stop(run.process);
        if (s.stripMs < 0 || s.trayMs < 0) {
            failed("the program did not start");
            return g_judge.finish();
        }
        starts.push_back(s.stripMs);
        trays.push_back(s.trayMs);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(trays.begin(), trays.end());
    g_judge.judgeAtMost(QStringLiteral("start to status window shown, worst of %1 (median %2 ms)")
                            .arg(starts.size())
                            .arg(starts[starts.size() / 2])
                            .toStdString(),
                        double(starts.back()), 300, "ms");
    g_judge.judgeAtMost(QStringLiteral("start to tray icon shown, worst of %1 (median %2 ms)")
                            .arg(trays.size())
                            .arg(trays[trays.size() / 2])
                            .toStdString(),
                        double(trays.back()), 300, "ms");

    // A school's calendar of 100,000 unreadable lines (a page of garbage saved in its place) once
    // held the start past the watchdog for good. Beside the plain starts above.
    {
        std::vector<qint64> calendarStarts;
        for (int i = 0; i < 3; ++i) {
            Run run;
            const Started s = startOnce(run, baseEnvironment(server.server()), [](const QString &folder) {
                QFile calendar(folder + QStringLiteral("/local/kalendar.ini"));
                if (calendar.open(QIODevice::WriteOnly))
                    calendar.write(QByteArray("x\r\n").repeated(100000));
            });
            stop(run.process);
            if (s.stripMs < 0) {
                failed("the program did not start with a calendar of 100,000 unreadable lines");
                break;
            }
            if (run.seen.count("message 0: В календаре kalendar.ini") != 1)
                failed("the calendar of 100,000 unreadable lines was not told in exactly one message");
            calendarStarts.push_back(s.stripMs);
        }
        std::sort(calendarStarts.begin(), calendarStarts.end());
        g_judge.judgeAtMost(
            QStringLiteral("start to status window shown with a calendar of 100,000 unreadable lines, worst of %1%2")
                .arg(calendarStarts.size())
                .arg(calendarStarts.empty()
                         ? QString()
                         : QStringLiteral(" (median %1 ms)").arg(calendarStarts[calendarStarts.size() / 2]))
                .toStdString(),
            calendarStarts.empty() ? kk::bench::none : double(calendarStarts.back()), 2000, "ms",
            kk::bench::Peer{"plain start, worst", double(starts.back())});
    }

    // Memory after the first bell. The program's wall clock starts ten seconds before the end of
    // Monday's first lesson of the example scheme (libfaketime; its timers keep the real monotonic
    // clock), so the break bell rings soon after start. The floor carries the same preload.
    const QString faketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    QProcessEnvironment bellEnv = baseEnvironment(server.server());
    bellEnv.insert(QStringLiteral("LD_PRELOAD"), faketime);
    bellEnv.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2026-12-14 09:14:50"));
    bellEnv.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    std::printf("\nmemory after the first bell (both with libfaketime preloaded, the program's clock set 10 s "
                "before a bell):\n");
    {
        MonitorRecording recording(server);
        Run run;
        if (!QFile::exists(faketime)) {
            failed("libfaketime is not installed");
        } else if (startOnce(run, bellEnv).stripMs < 0) {
            failed("the program did not start for the memory phase");
        } else {
            const bool rang = run.waitFor("ring break", 40000);
            const SteadyTime rangAt = std::chrono::steady_clock::now();
            const bool heard = rang && recording.waitForSound(1000, 10000);
            if (heard) {
                if (const auto at = recording.firstSoundArrival(rangAt - std::chrono::seconds(2)))
                    std::printf("  the bell was heard at the sink %.0f ms after its trace was read (not a latency figure)\n",
                                msBetween(rangAt, *at));
            }
            if (!rang)
                failed("the program did not ring its bell");
            else if (!heard)
                failed("the bell was not heard at the sound server");
            // Measured once the bell has finished: a second of silence at the sink.
            QElapsedTimer quiet;
            quiet.start();
            while (heard && quiet.elapsed() < 30000) {
                idleFor(250);
                if (recording.peak(std::chrono::steady_clock::now() - std::chrono::seconds(1)) <= 1000)
                    break;
            }
            std::printf("  memory read %.1f s after the bell's trace\n", msBetween(rangAt, std::chrono::steady_clock::now()) / 1000 + 1);
            idleFor(1000);
            // A page two processes map is in neither one's USS, so each is measured alone (the
            // other not running) and both side by side, under the same conditions.
            const qint64 pid = run.process.processId();
            const Memory oursAlone = memoryOf(pid);
            std::printf("  alone (the other not running):\n");
            printMemory(heard ? "program, after its first bell:" : "program, NO BELL HEARD:", oursAlone);
            const int othersProgramAlone = othersMappingQt(pid, -1);
            printOthers(othersProgramAlone);
            std::printf("    its largest own memory, by mapping:\n");
            printLargestPrivate(pid, 8);
            QProcess floor;
            if (startFloor(floor, bellEnv)) {
                idleFor(3000);
                const Memory oursTogether = memoryOf(pid);
                const Memory theirsTogether = memoryOf(floor.processId());
                const QByteArray oursTogetherLargest = largestPrivate(pid, 8);
                const int othersTogether = othersMappingQt(pid, floor.processId());
                stop(run.process);
                idleFor(1000);
                const Memory theirsAlone = memoryOf(floor.processId());
                const int othersAlone = othersMappingQt(floor.processId(), -1);
                printMemory("minimal tray program (floor):", theirsAlone);
                printOthers(othersAlone);
                std::printf("    its largest own memory, by mapping:\n");
                printLargestPrivate(floor.processId(), 5);
                if (!oursAlone.known() || !theirsAlone.known())
                    failed("smaps_rollup could not be read");
                else
                    judgeRatio("private dirty + USS after the first bell, each alone", oursAlone.figure() / 1024.0,
                               theirsAlone.figure() / 1024.0, 1.5, "MB");
                if (othersProgramAlone || othersAlone)
                    std::printf("  (not a clean reading: other programs using Qt were running; run again on a quiet machine)\n");
                std::printf("  side by side (both running, their common pages in neither's USS):\n");
                printMemory(heard ? "program, after its first bell:" : "program, NO BELL HEARD:", oursTogether);
                printMemory("minimal tray program (floor):", theirsTogether);
                printOthers(othersTogether);
                std::printf("    the program's largest own memory side by side, by mapping:\n%s",
                            oursTogetherLargest.constData());
                if (oursTogether.known() && theirsTogether.known())
                    judgeRatio("private dirty + USS after the first bell, side by side", oursTogether.figure() / 1024.0,
                               theirsTogether.figure() / 1024.0, 1.5, "MB");
                else
                    failed("smaps_rollup could not be read side by side");
                if (othersTogether)
                    std::printf("  (not a clean reading: other programs using Qt were running; run again on a quiet machine)\n");
                stop(floor);
            }
            stop(run.process);
        }
    }
    {
        QProcess decoders;
        decoders.start(QStringLiteral(KK_PEER_DECODER_LIBRARIES), {});
        decoders.waitForStarted(5000);
        idleFor(1000);
        printMemory("only the FFmpeg libraries loaded:", memoryOf(decoders.processId()));
        stop(decoders);
    }

    idlePhase("with a sound server (private null sink)", server.server(), idleSeconds);
    idlePhase("without a sound server", noServer, idleSeconds);

    trayer.kill();
    trayer.waitForFinished(3000);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    return g_judge.finish();
}
