// Load, play and stop cycles of bells and music through the sound engine against a private
// PulseAudio server, until the count is reached; fails on any cycle not answered within a
// second. Usage: bench_sound_soak [cycles] [ffmpeg]  (20,000 by default; "ffmpeg" decodes every
// file through FFmpeg instead of libsndfile).

#include "bells/engine_sound_port.h"
#include "core/clock.h"
#include "../tests/support/sound_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace kk;
using namespace kk::testing;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const bool ffmpegOnly = argc > 2 && std::strcmp(argv[2], "ffmpeg") == 0;

    SoundServer server;
    if (!server.ready()) {
        std::fprintf(stderr, "pulseaudio did not start\n");
        return 1;
    }
    server.useInThisProcess();
    QTemporaryDir dir;
    QList<QByteArray> files;
    for (const char *name : {"a.mp3", "b.ogg", "c.flac", "d.wav", "e.opus", "f.m4a"}) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        if (!makeTone(path, 0.5)) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", name);
            return 1;
        }
        files << QFile::encodeName(path);
    }

    SystemClock clock;
    EngineSoundPort::Options options;
    options.engine.useDevice = false;
    options.engine.decoders = ffmpegOnly ? DecoderChoice::FFmpegOnly : DecoderChoice::Auto;
    std::printf("decoding with %s\n", ffmpegOnly ? "FFmpeg only" : "libsndfile, FFmpeg for m4a");
    EngineSoundPort port(clock, options);
    // The sound server's first answer, before anything is timed.
    waitForOutput(port);
    int started = 0;
    int failed = 0;
    QObject::connect(&port, &SoundPort::ringStarted, [&] { ++started; });
    QObject::connect(&port, &SoundPort::ringFailed, [&] { ++failed; });
    QObject::connect(&port, &SoundPort::musicFailed, [&] { ++failed; });

    QElapsedTimer total;
    total.start();
    qint64 worstMs = 0;
    int hung = -1;
    for (int i = 0; i < cycles; ++i) {
        const QByteArray &f = files[i % files.size()];
        if (i % 2)
            port.prepareRing(f);
        if (i % 5 == 0)
            port.playMusic(files[(i + 1) % files.size()], 10);
        port.ringForBoundary(f, 10, -1, i % 3 == 0);
        QElapsedTimer t;
        t.start();
        while (started <= i && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        worstMs = std::max(worstMs, t.elapsed());
        if (started <= i) {
            hung = i;
            break;
        }
        port.stopRing();
        if (i % 5 == 0)
            port.stopMusic();
        if ((i + 1) % 5000 == 0)
            std::printf("%d cycles, %.0f per second\n", i + 1, (i + 1) * 1000.0 / total.elapsed());
    }
    const int done = hung < 0 ? cycles : hung;
    std::printf("cycles %d  %.0f per second  worst cycle %lld ms  failures %d  engine restarts %d\n", done,
                done * 1000.0 / std::max<qint64>(1, total.elapsed()), static_cast<long long>(worstMs), failed,
                port.engineRestarts());
    if (hung >= 0) {
        std::printf("HANG: cycle %d was not answered within a second\n", hung);
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
