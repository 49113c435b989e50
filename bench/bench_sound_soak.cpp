// Load, play and stop cycles of bells and music through the sound engine against a private
// PulseAudio server, until the count is reached; fails on any cycle not answered within a
// second. Usage: bench_sound_soak [cycles] [ffmpeg]  (20,000 by default; "ffmpeg" decodes every
// file through FFmpeg instead of libsndfile). Goal: no cycle over a second; a ring or music that
// failed, or a cycle not answered, is a FAILED line; either exits 1.

#include "bells/engine_sound_port.h"
#include "core/clock.h"
#include "../tests/support/sound_server.h"
#include "../tests/support/sound_soak.h"
#include "bench_judge.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>

using namespace kk;
using namespace kk::testing;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const bool ffmpegOnly = argc > 2 && std::strcmp(argv[2], "ffmpeg") == 0;
    bench::Judge judge;

    SoundServer server;
    if (!server.ready()) {
        judge.failed("pulseaudio did not start");
        return judge.finish();
    }
    server.useInThisProcess();
    QTemporaryDir dir;
    QList<QByteArray> files;
    for (const char *name : {"a.mp3", "b.ogg", "c.flac", "d.wav", "e.opus", "f.m4a"}) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        if (!makeTone(path, 0.5)) {
            judge.failed(std::string("ffmpeg could not make ") + name);
            return judge.finish();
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
    if (!waitForOutput(port))
        judge.failed("the engine did not reach its sound server");
    const SoakResult soak = runSoak(port, files, cycles, [](int done, qint64 ms) {
        std::printf("%d cycles, %.0f per second\n", done, done * 1000.0 / std::max<qint64>(1, ms));
    });
    std::printf("cycles %d  %.0f per second  worst cycle %lld ms  failures %d  engine restarts %d\n", soak.cycles,
                soak.cycles * 1000.0 / std::max<qint64>(1, soak.totalMs), static_cast<long long>(soak.worstMs),
                soak.failures, port.engineRestarts());
    if (soak.failures)
        judge.failed(std::to_string(soak.failures) + " rings or music of " + std::to_string(cycles) + " cycles failed");
    if (soak.unanswered >= 0)
        judge.failed("HANG: cycle " + std::to_string(soak.unanswered) + " was not answered within a second");
    judge.judgeAtMost("worst load, play and stop cycle of " + std::to_string(soak.cycles), double(soak.worstMs), 1000,
                      "ms");
    return judge.finish();
}
