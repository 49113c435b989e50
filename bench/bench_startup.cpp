// Starts the real program in a fresh program folder and prints the time until its status window
// is shown, its resident memory once it has settled and the CPU it uses while idling.
// Usage: bench_startup [idle seconds]   (starts Xvfb itself when there is no display)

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

// Resident memory of a process in KiB, from /proc.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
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

// Starts the program in a fresh folder; returns ms until it reports its strip shown, or -1.
qint64 startOnce(Run &run)
{
    const QString folder = run.dir.path() + QStringLiteral("/program");
    QProcess::execute(QStringLiteral("bash"), {QStringLiteral(KK_SOURCE_DIR "/scripts/prepare_program_folder.sh"),
                                               QStringLiteral(KK_PROGRAM_TEMPLATE), folder});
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
    while (clock.elapsed() < 20000) {
        run.process.waitForReadyRead(5);
        seen += run.process.readAllStandardError();
        if (seen.contains("status window shown"))
            return clock.elapsed();
        if (run.process.state() == QProcess::NotRunning)
            break;
    }
    std::fprintf(stderr, "the program did not report its status window:\n%s\n", seen.constData());
    return -1;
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

    std::vector<qint64> starts;
    for (int i = 0; i < 5; ++i) {
        Run run;
        const qint64 ms = startOnce(run);
        stop(run);
        if (ms < 0)
            return 1;
        starts.push_back(ms);
    }
    std::sort(starts.begin(), starts.end());
    std::printf("start to status window shown: median %lld ms, worst %lld ms over %zu starts (goal <= 300 ms)\n",
                static_cast<long long>(starts[starts.size() / 2]), static_cast<long long>(starts.back()),
                starts.size());

    Run run;
    if (startOnce(run) < 0)
        return 1;
    const qint64 pid = run.process.processId();
    QThread::sleep(5);
    std::printf("resident memory after settling: %.1f MB (goal <= 45 MB)\n", residentKiB(pid) / 1024.0);
    const double cpuBefore = cpuSeconds(pid);
    QThread::sleep(static_cast<unsigned long>(idleSeconds));
    const double cpu = cpuSeconds(pid) - cpuBefore;
    std::printf("CPU while idling %d s: %.3f s = %.4f %% of a core (goal <= 0.05 %%)\n", idleSeconds, cpu,
                100.0 * cpu / idleSeconds);
    stop(run);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    return 0;
}
