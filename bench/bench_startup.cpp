// Starts the real program in a fresh program folder and prints the time until its status window
// and its tray icon are shown, its resident memory once it has settled and the CPU it uses while
// idling with the tray icon and the side panel, beside a minimal Qt program with a tray icon and a
// one-second timer measured in the same run, and the resident memory of that program and of one
// that only loads the decoding libraries.
// Usage: bench_startup [idle seconds]   (starts Xvfb and a tray host itself when there is no display)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString g_display;

// A resident-memory figure of a process in KiB, from /proc: "VmRSS" in all, "RssFile" of it in
// mapped files (the shared libraries, mostly).
long residentKiB(qint64 pid, const QByteArray &field = "VmRSS")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Run {
    QTemporaryDir dir;
    QProcess process;
};

struct Started {
    qint64 stripMs = -1;
    qint64 trayMs = -1;
};

// Starts the program in a fresh folder with its side panel on; returns the ms until it reports its
// strip and its tray icon shown (-1 when it did not).
Started startOnce(Run &run)
{
    const QString folder = run.dir.path() + QStringLiteral("/program");
    QProcess::execute(QStringLiteral("bash"), {QStringLiteral(KK_SOURCE_DIR "/scripts/prepare_program_folder.sh"),
                                               QStringLiteral(KK_PROGRAM_TEMPLATE), folder});
    QProcess::execute(QStringLiteral("sqlite3"), {folder + QStringLiteral("/data.000"),
                                                  QStringLiteral("UPDATE Setting SET set_1 = '1' WHERE id = 9")});
    QDir(run.dir.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(run.dir.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner
                              | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KOLOKORD_TRACE"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.dir.path() + QStringLiteral("/runtime"));
    if (!g_display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), g_display);
    run.process.setProcessEnvironment(env);
    run.process.setWorkingDirectory(folder);

    QElapsedTimer clock;
    clock.start();
    run.process.start(QStringLiteral(KK_PROGRAM_BINARY), {});
    QByteArray seen;
    Started started;
    while (clock.elapsed() < 20000) {
        run.process.waitForReadyRead(5);
        seen += run.process.readAllStandardError();
        if (started.stripMs < 0 && seen.contains("status window shown"))
            started.stripMs = clock.elapsed();
        if (started.trayMs < 0 && seen.contains("tray icon shown"))
            started.trayMs = clock.elapsed();
        if (started.stripMs >= 0 && started.trayMs >= 0)
            return started;
        if (run.process.state() == QProcess::NotRunning)
            break;
    }
    std::fprintf(stderr, "the program did not report its status window and tray icon:\n%s\n", seen.constData());
    return {};
}

void stop(Run &run)
{
    run.process.kill();
    run.process.waitForFinished(5000);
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
                                            QStringLiteral("tcp")});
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

    std::vector<qint64> starts;
    std::vector<qint64> trays;
    for (int i = 0; i < 5; ++i) {
        Run run;
        const Started s = startOnce(run);
        stop(run);
        if (s.stripMs < 0 || s.trayMs < 0)
            return 1;
        starts.push_back(s.stripMs);
        trays.push_back(s.trayMs);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(trays.begin(), trays.end());
    std::printf("start to status window shown: median %lld ms, worst %lld ms over %zu starts (goal <= 300 ms)\n",
                static_cast<long long>(starts[starts.size() / 2]), static_cast<long long>(starts.back()),
                starts.size());
    std::printf("start to tray icon shown: median %lld ms, worst %lld ms (goal <= 300 ms)\n",
                static_cast<long long>(trays[trays.size() / 2]), static_cast<long long>(trays.back()));

    Run run;
    if (startOnce(run).stripMs < 0)
        return 1;
    const qint64 pid = run.process.processId();
    QThread::sleep(5);
    std::printf("resident memory after settling: %.1f MB (goal <= 45 MB), %.1f MB of it in mapped files\n",
                residentKiB(pid) / 1024.0, residentKiB(pid, "RssFile") / 1024.0);
    // The floor, idling at the same time and for as long.
    QProcess floor;
    QProcessEnvironment floorEnv = QProcessEnvironment::systemEnvironment();
    if (!g_display.isEmpty())
        floorEnv.insert(QStringLiteral("DISPLAY"), g_display);
    floor.setProcessEnvironment(floorEnv);
    floor.start(QStringLiteral(KK_PEER_MINIMAL_TRAY), {});
    floor.waitForStarted(5000);
    QThread::sleep(3);
    std::printf("a minimal Qt program with a tray icon, same display: %.1f MB, %.1f MB of it in mapped files\n",
                residentKiB(floor.processId()) / 1024.0, residentKiB(floor.processId(), "RssFile") / 1024.0);
    {
        QProcess decoders;
        decoders.start(QStringLiteral(KK_PEER_DECODER_LIBRARIES), {});
        decoders.waitForStarted(5000);
        QThread::sleep(1);
        std::printf("a program that only loads the decoding libraries (FFmpeg): %.1f MB\n",
                    residentKiB(decoders.processId()) / 1024.0);
        decoders.kill();
        decoders.waitForFinished(3000);
    }
    const double cpuBefore = cpuSeconds(pid);
    const double floorBefore = cpuSeconds(floor.processId());
    QThread::sleep(static_cast<unsigned long>(idleSeconds));
    const double cpu = cpuSeconds(pid) - cpuBefore;
    const double floorCpu = cpuSeconds(floor.processId()) - floorBefore;
    std::printf("CPU while idling %d s with tray and side panel: %.3f s = %.4f %% of a core\n", idleSeconds, cpu,
                100.0 * cpu / idleSeconds);
    std::printf("a minimal Qt program with a tray icon and a 1 s timer, same time: %.3f s = %.4f %% of a core\n",
                floorCpu, 100.0 * floorCpu / idleSeconds);
    // Below one clock tick the peer's figure says nothing; a ratio against it would mislead.
    const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    if (floorCpu < 2 * tick)
        std::printf("ratio not measurable: the minimal program used under two clock ticks; idle longer\n");
    else
        std::printf("ratio %.2f (goal <= 1.2)\n", cpu / floorCpu);
    floor.kill();
    floor.waitForFinished(3000);
    stop(run);
    trayer.kill();
    trayer.waitForFinished(3000);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    return 0;
}
