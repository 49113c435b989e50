// CPU of break music through the break music player and the sound engine, beside a bare
// GStreamer decoder playing the same file in real time, in the same run:
//   gst-launch-1.0 filesrc location=F ! decodebin ! audioconvert ! audioresample ! fakesink sync=true
// Usage: bench_break_music [seconds]  (60 by default). Goal: at most 1.5 times the pipeline.
// The music plays to a private PulseAudio server's null sink; the server's own work is not
// counted, as the pipeline has none.

#include "bells/break_music.h"
#include "bells/engine_sound_port.h"
#include "bells/sound_library.h"
#include "core/clock.h"
#include "../tests/support/sound_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

using namespace kk;
using namespace kk::testing;

namespace {

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;

    SoundServer server;
    if (!server.ready()) {
        std::fprintf(stderr, "pulseaudio did not start\n");
        return 1;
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
        std::fprintf(stderr, "ffmpeg could not make the music\n");
        return 1;
    }

    SystemClock clock;
    EngineSoundPort::Options options;
    options.engine.useDevice = false;
    EngineSoundPort port(clock, options);
    // The sound server's first answer, before anything is timed.
    waitForOutput(port);
    BreakMusic music(port);
    music.setStartDelay(0);
    music.setFiles({SoundFile{QFile::encodeName(path), {}, {}}});
    music.setOn(true);
    bool finished = false;
    QObject::connect(&port, &SoundPort::musicFinished, [&] { finished = true; });
    QObject::connect(&port, &SoundPort::musicFailed, [&](const QByteArray &, const QString &why) {
        std::fprintf(stderr, "music failed: %s\n", qPrintable(why));
        finished = true;
    });

    // Both start together and play the same file to its end in real time.
    const double selfBefore = cpuSeconds(RUSAGE_SELF);
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);  // ffmpeg and pactl, gone already
    const pid_t gst = fork();
    if (gst == 0) {
        const QByteArray location = "location=" + QFile::encodeName(path);
        execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "filesrc", location.constData(), "!", "decodebin", "!",
               "audioconvert", "!", "audioresample", "!", "fakesink", "sync=true", (char *)nullptr);
        _exit(127);
    }
    QElapsedTimer wall;
    wall.start();
    music.startIfIdle();
    QEventLoop loop;
    QObject::connect(&port, &SoundPort::musicFinished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(&port, &SoundPort::musicFailed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot((seconds + 30) * 1000, &loop, &QEventLoop::quit);
    if (!finished)
        loop.exec();
    music.setOn(false);
    const double ours = cpuSeconds(RUSAGE_SELF) - selfBefore;
    const double ourWall = wall.elapsed() / 1000.0;
    int status = 0;
    waitpid(gst, &status, 0);
    const double theirs = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "gst-launch-1.0 failed\n");
        return 1;
    }
    std::printf("music %.1f s of wall time\n", ourWall);
    std::printf("break music + engine: %.3f s CPU (%.2f %% of a core)\n", ours, 100 * ours / ourWall);
    std::printf("gst-launch pipeline:  %.3f s CPU (%.2f %% of a core)\n", theirs, 100 * theirs / ourWall);
    const double ratio = theirs > 0 ? ours / theirs : 0;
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
        std::printf("  thread %-16s %.3f s\n", name.constData(), ticks / double(sysconf(_SC_CLK_TCK)));
    }
    std::printf("ratio %.2f x  goal <= 1.5 x  %s\n", ratio, ratio <= 1.5 ? "met" : "NOT MET");
    return 0;
}
