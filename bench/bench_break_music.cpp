// CPU of break music through the break music player and the sound engine, together with the work
// of the private PulseAudio server it plays to, beside a plain GStreamer player of the same file
// together with its own private server of the same kind, both playing at the same time:
//   gst-launch-1.0 filesrc location=F ! decodebin ! audioconvert ! audioresample ! pulsesink
// Usage: bench_break_music [seconds]  (60 by default). Goal: at most 1.2 times the player + server.
// Each server's sink monitor is recorded by a parecord process of its own (alike on both sides,
// and in neither side's process). Fails (a FAILED line, exit 1) when either side did not play its
// file to the end in real time or its music was not heard at its server's sink; a missed goal
// exits 1 too.

#include "bells/break_music.h"
#include "bells/engine_sound_port.h"
#include "bells/sound_library.h"
#include "core/clock.h"
#include "../tests/support/sound_server.h"
#include "bench_judge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace kk;
using namespace kk::testing;

namespace {

double selfCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU of a process in seconds, to the nanosecond: the sum of its threads' schedstat (-1 when it
// is gone). Threads that ended are not in it; the servers and the player keep theirs while playing.
double processCpuSeconds(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return -1;
    qint64 ns = 0;
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile sched(tasks.filePath(tid) + QStringLiteral("/schedstat"));
        if (sched.open(QIODevice::ReadOnly))
            ns += sched.readAll().split(' ').value(0).toLongLong();
    }
    return double(ns) / 1e9;
}

// The same from /proc/<pid>/stat (whole clock ticks, threads that ended included).
double processStatSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The pulseaudio process serving `server`: its command line names the server's socket.
qint64 serverPid(const SoundServer &server)
{
    const QByteArray socket = QFile::encodeName(server.server().mid(5));
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (!args.first().endsWith("pulseaudio"))
            continue;
        for (const QByteArray &arg : args) {
            if (arg.contains("socket=" + socket + ' ') || arg.endsWith("socket=" + socket))
                return pid;
        }
    }
    return -1;
}

// What a server is doing mid-playback: its streams and its sink's latency, as pactl shows them.
struct ServerState {
    int streams = 0;
    QByteArray latency;
};

ServerState stateOf(const SoundServer &server)
{
    ServerState state;
    QByteArray out;
    if (server.pactl({"list", "sink-inputs", "short"}, &out))
        state.streams = int(out.trimmed().isEmpty() ? 0 : out.trimmed().split('\n').size());
    if (server.pactl({"list", "sinks"}, &out)) {
        for (const QByteArray &line : out.split('\n')) {
            if (line.trimmed().startsWith("Latency:"))
                state.latency = line.trimmed();
        }
    }
    return state;
}

// A server's sink monitor recorded into a file by parecord, in the sink's own sample format (no
// conversion work for the server); read after the playback, so that the recording costs neither
// side's process anything while it is measured.
class MonitorFile
{
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    MonitorFile(const SoundServer &server, const QString &path) : m_path(path)
    {
        m_parecord.start(QStringLiteral("parecord"),
                         {"--server", server.server(), "-d",
                          QStringLiteral("%1.monitor").arg(QLatin1String(SoundServer::kSink)), "--raw",
                          "--format=s16le", QStringLiteral("--rate=%1").arg(kRate),
                          QStringLiteral("--channels=%1").arg(kChannels), "--latency-msec=100", path});
        m_parecord.waitForStarted(5000);
    }
    ~MonitorFile() { stop(); }

    bool running() const { return m_parecord.state() == QProcess::Running; }

    void stop()
    {
        if (m_parecord.state() == QProcess::NotRunning)
            return;
        m_parecord.terminate();
        if (!m_parecord.waitForFinished(5000)) {
            m_parecord.kill();
            m_parecord.waitForFinished();
        }
    }

    // What the recording holds: its length, the seconds whose 100 ms pieces held a sample louder
    // than `threshold`, and the loudest sample.
    struct Heard
    {
        double recorded = 0;
        double audible = 0;
        int peak = 0;
    };
    Heard heard(int threshold = 1000) const
    {
        Heard h;
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly))
            return h;
        const QByteArray raw = f.readAll();
        const auto *samples = reinterpret_cast<const qint16 *>(raw.constData());
        const qsizetype count = raw.size() / 2;
        const qsizetype piece = kRate * kChannels / 10;
        h.recorded = double(count) / (kRate * kChannels);
        for (qsizetype from = 0; from < count; from += piece) {
            int loudest = 0;
            for (qsizetype i = from; i < std::min(count, from + piece); ++i)
                loudest = std::max(loudest, std::abs(int(samples[i])));
            h.peak = std::max(h.peak, loudest);
            if (loudest > threshold)
                h.audible += 0.1;
        }
        return h;
    }

private:
    QString m_path;
    QProcess m_parecord;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    bench::Judge judge;
    const auto failed = [&judge](const QString &what) { judge.failed(what.toStdString()); };

    // One private server for each side, the same kind: a null sink, nothing else.
    SoundServer server;
    SoundServer gstServer;
    if (!server.ready() || !gstServer.ready()) {
        failed(QStringLiteral("pulseaudio did not start"));
        return judge.finish();
    }
    const qint64 serverProcess = serverPid(server);
    const qint64 gstServerProcess = serverPid(gstServer);
    if (serverProcess < 0 || gstServerProcess < 0) {
        failed(QStringLiteral("the sound servers' processes were not found"));
        return judge.finish();
    }
    server.useInThisProcess();
    QTemporaryDir dir;
    // Something like music: a chord of three tones with a slow tremolo, stereo, 44.1 kHz MP3.
    const QString path = dir.path() + QStringLiteral("/music.mp3");
    if (!runTool(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("aevalsrc=0.2*sin(2*PI*220*t)*(1+0.3*sin(2*PI*0.5*t))+0.15*sin(2*PI*277*t)|"
                                 "0.2*sin(2*PI*330*t)+0.1*sin(2*PI*440*t):s=44100:d=%1")
                      .arg(seconds),
                  "-b:a", "192k", path},
                 nullptr, 120000)) {
        failed(QStringLiteral("ffmpeg could not make the music"));
        return judge.finish();
    }

    SystemClock clock;
    EngineSoundPort::Options options;
    options.engine.useDevice = false;
    EngineSoundPort port(clock, options);
    // The sound server's first answer, before anything is timed.
    if (!waitForOutput(port)) {
        failed(QStringLiteral("the engine did not reach its sound server"));
        return judge.finish();
    }
    BreakMusic music(port);
    music.setStartDelay(0);
    music.setFiles({SoundFile{QFile::encodeName(path), {}, {}}});
    music.setOn(true);
    bool finished = false;
    bool musicFailed = false;
    QObject::connect(&port, &SoundPort::musicFinished, [&] { finished = true; });
    QObject::connect(&port, &SoundPort::musicFailed, [&](const QByteArray &, const QString &why) {
        std::printf("music failed: %s\n", qPrintable(why));
        musicFailed = true;
    });

    // What reaches each sink, heard at its monitor; the recorders run before anything is sampled,
    // so each server's share of feeding one is in both sides' figures alike.
    MonitorFile ourSink(server, dir.path() + QStringLiteral("/heard.raw"));
    MonitorFile gstSink(gstServer, dir.path() + QStringLiteral("/gst-heard.raw"));
    QThread::msleep(300);
    if (!ourSink.running() || !gstSink.running()) {
        failed(QStringLiteral("parecord could not record the sinks' monitors"));
        return judge.finish();
    }

    // Both start together and play the same file to its end in real time.
    const double selfBefore = selfCpuSeconds();
    const double serverBefore = processCpuSeconds(serverProcess);
    const double gstServerBefore = processCpuSeconds(gstServerProcess);
    const double serverStatBefore = processStatSeconds(serverProcess);
    const double gstServerStatBefore = processStatSeconds(gstServerProcess);
    const QByteArray gstPulse = gstServer.server().toUtf8();
    QElapsedTimer gstWall;
    gstWall.start();
    const pid_t gst = fork();
    if (gst == 0) {
        setenv("PULSE_SERVER", gstPulse.constData(), 1);
        const QByteArray location = "location=" + QFile::encodeName(path);
        execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "filesrc", location.constData(), "!", "decodebin", "!",
               "audioconvert", "!", "audioresample", "!", "pulsesink", (char *)nullptr);
        _exit(127);
    }
    QElapsedTimer wall;
    wall.start();
    music.startIfIdle();
    // Halfway, each server should have a stream playing; the sink's latency shows what it is held at.
    ServerState ourState;
    ServerState gstState;
    QTimer::singleShot(seconds * 500, [&] {
        ourState = stateOf(server);
        gstState = stateOf(gstServer);
    });
    // A steady window, from 2 s in to 2 s before the end, sampled at the same moments on both
    // sides: without the player's start-up (GStreamer loading its plugins) and the ends.
    struct Sample {
        double ours = -1, ourServer = -1, theirs = -1, theirServer = -1;
    };
    Sample steadyFrom;
    Sample steadyTo;
    const auto sample = [&] {
        return Sample{selfCpuSeconds(), processCpuSeconds(serverProcess), processCpuSeconds(gst),
                      processCpuSeconds(gstServerProcess)};
    };
    const int steadyMs = (seconds - 4) * 1000;
    if (steadyMs > 0) {
        QTimer::singleShot(2000, [&] { steadyFrom = sample(); });
        QTimer::singleShot(2000 + steadyMs, [&] { steadyTo = sample(); });
    }
    QEventLoop loop;
    QObject::connect(&port, &SoundPort::musicFinished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(&port, &SoundPort::musicFailed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot((seconds + 30) * 1000, &loop, &QEventLoop::quit);
    if (!finished && !musicFailed)
        loop.exec();
    const double ourWall = wall.elapsed() / 1000.0;
    const double ours = selfCpuSeconds() - selfBefore;
    const double ourServer = processCpuSeconds(serverProcess) - serverBefore;
    const double ourServerStat = processStatSeconds(serverProcess) - serverStatBefore;
    music.setOn(false);
    int status = 0;
    rusage gstUsage{};
    // The player is given up to 30 s more than the music had before it is stopped.
    QElapsedTimer grace;
    grace.start();
    bool killed = false;
    while (wait4(gst, &status, WNOHANG, &gstUsage) == 0) {
        if (!killed && grace.elapsed() > 30000) {
            kill(gst, SIGKILL);
            killed = true;
        }
        QThread::msleep(20);
    }
    const double theirWall = gstWall.elapsed() / 1000.0;
    const double theirServer = processCpuSeconds(gstServerProcess) - gstServerBefore;
    const double theirServerStat = processStatSeconds(gstServerProcess) - gstServerStatBefore;
    const double theirs = double(gstUsage.ru_utime.tv_sec + gstUsage.ru_stime.tv_sec)
                          + double(gstUsage.ru_utime.tv_usec + gstUsage.ru_stime.tv_usec) / 1e6;
    ourSink.stop();
    gstSink.stop();
    const MonitorFile::Heard ourHeard = ourSink.heard();
    const MonitorFile::Heard gstHeard = gstSink.heard();

    // Did each side play? To its end, in real time (not faster: a player that skipped the sink
    // would finish at once), with a stream at its server halfway.
    if (musicFailed || !finished)
        failed(QStringLiteral("the break music did not play to its end"));
    else if (ourWall < 0.9 * seconds)
        failed(QStringLiteral("the break music ended after %1 s of %2 s").arg(ourWall).arg(seconds));
    if (ourState.streams < 1)
        failed(QStringLiteral("no stream at the engine's sound server halfway"));
    if (killed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failed(QStringLiteral("gst-launch-1.0 did not play to its end"));
    else if (theirWall < 0.9 * seconds)
        failed(QStringLiteral("gst-launch-1.0 ended after %1 s of %2 s").arg(theirWall).arg(seconds));
    if (gstState.streams < 1)
        failed(QStringLiteral("no stream at the player's sound server halfway"));
    // Played is not heard: the music must come out of the sink, sounding for (nearly) all its length.
    if (ourHeard.audible < 0.9 * seconds)
        failed(QStringLiteral("the break music was heard at its server's sink for %1 s of %2 s (loudest sample %3)")
                   .arg(ourHeard.audible, 0, 'f', 1).arg(seconds).arg(ourHeard.peak));
    if (gstHeard.audible < 0.9 * seconds)
        failed(QStringLiteral("gst-launch-1.0's music was heard at its server's sink for %1 s of %2 s "
                              "(loudest sample %3)")
                   .arg(gstHeard.audible, 0, 'f', 1).arg(seconds).arg(gstHeard.peak));

    std::printf("music %d s: engine %.1f s, gst-launch %.1f s of wall time\n", seconds, ourWall, theirWall);
    std::printf("heard at the sinks' monitors: engine's %.1f s sounding of %.1f s recorded, loudest sample %d; "
                "gst-launch's %.1f s of %.1f s, loudest %d\n",
                ourHeard.audible, ourHeard.recorded, ourHeard.peak, gstHeard.audible, gstHeard.recorded, gstHeard.peak);
    std::printf("break music + engine:    %.3f s CPU, its server %.3f s, together %.3f s (%.2f %% of a core)\n",
                ours, ourServer, ours + ourServer, 100 * (ours + ourServer) / ourWall);
    std::printf("  its server halfway: %d stream(s), sink %s; its CPU by /proc/<pid>/stat ticks %.2f s\n",
                ourState.streams, ourState.latency.constData(), ourServerStat);
    std::printf("gst-launch ! pulsesink: %.3f s CPU, its server %.3f s, together %.3f s (%.2f %% of a core)\n",
                theirs, theirServer, theirs + theirServer, 100 * (theirs + theirServer) / theirWall);
    std::printf("  its server halfway: %d stream(s), sink %s; its CPU by /proc/<pid>/stat ticks %.2f s\n",
                gstState.streams, gstState.latency.constData(), theirServerStat);
    // Where our share went, thread by thread.
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
        std::printf("  thread %-16s %.3f s (whole run)\n", name.constData(), ticks / double(sysconf(_SC_CLK_TCK)));
    }
    const auto ratioLine = [&judge](const char *window, double ourTotal, double theirTotal) {
        judge.judge(std::string("CPU of break music + engine + its server, ") + window, ourTotal,
                    bench::Peer{"gst-launch ! pulsesink + its server", theirTotal}, 1.2, "s");
    };
    ratioLine("whole playback, the player's start-up included", ours + ourServer, theirs + theirServer);
    if (steadyTo.theirs >= 0 && steadyFrom.theirs >= 0 && steadyTo.ourServer >= 0 && steadyTo.theirServer >= 0) {
        const double a = steadyTo.ours - steadyFrom.ours;
        const double b = steadyTo.ourServer - steadyFrom.ourServer;
        const double c = steadyTo.theirs - steadyFrom.theirs;
        const double d = steadyTo.theirServer - steadyFrom.theirServer;
        std::printf("steady %d s window: engine %.3f + server %.3f = %.3f s;  gst-launch %.3f + server %.3f = %.3f s\n",
                    steadyMs / 1000, a, b, a + b, c, d, c + d);
        ratioLine("steady window", a + b, c + d);
    } else if (steadyMs > 0) {
        failed(QStringLiteral("the steady window could not be sampled (a side had ended)"));
    } else {
        judge.notMeasured("CPU of break music + engine + its server, steady window", "<= 1.2 x",
                          "music of 5 s at least is needed");
    }
    return judge.finish();
}
