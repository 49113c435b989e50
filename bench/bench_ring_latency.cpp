// How long a lesson bell takes to sound: from the bell clock tick that enters the lesson to the
// ring player reporting that it plays, and on to the first audio position the pipeline reports.
// Usage: bench_ring_latency [repetitions]
//        bench_ring_latency --load-stress [loads]
//
// Three ways the ring can find its player:
//   prepared    a different file, loaded before the boundary (voice mode, file picked ahead)
//   same file   the file rung last time, still loaded (bell mode rings the same file each lesson)
//   on the tick nothing prepared: the file is loaded by the ring itself
//
// --load-stress rings two very short files one after the other, each ring loading its file, and
// reports whether the media backend hangs: Qt 6.4's GStreamer backend can deadlock the calling
// thread while it loads a file (the seek in its setMedia races the decoder's pad-added handler).

#include "bells/bell_clock.h"
#include "bells/sound.h"
#include "core/shared_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr double kGoalMs = 50.0;

struct Sample
{
    double startedMs = -1;  // RingPlayer::started()
    double audioMs = -1;    // first position > 0: buffers are reaching the sink
};

void waitEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        waitEvents(2);
    }
    return true;
}

// The status window's clock table with one lesson on Monday, 9:00-9:45.
kk::ClockTable lessonAtNine()
{
    kk::ClockTable t;
    t(1, 1) = QStringLiteral("9:00");
    t(1, 2) = QStringLiteral("9:45");
    return t;
}

// One bell: the tick at 9:00:00 after "before lessons" was announced, then the ring.
Sample ringOnce(kk::RingPlayer &player, const kk::ClockTable &zvon, const kk::RingSettings &settings,
                const QString &adrFolder)
{
    Sample s;
    bool started = false;
    QElapsedTimer t;
    const auto conn = QObject::connect(&player, &kk::RingPlayer::started, [&] {
        if (!started) {
            started = true;
            s.startedMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        }
    });

    t.start();
    kk::TickInput in;
    in.zvon = &zvon;
    in.weekday = 1;
    in.nowSecs = 9 * 3600;
    in.star_status = kk::kBeforeLessons;
    in.name = QStringLiteral("Основное");
    const kk::TickOutcome out = kk::computeTick(in);
    if (out.ring != kk::RingKind::Begin) {
        std::fprintf(stderr, "the tick did not ring the lesson start\n");
        std::exit(1);
    }
    // The voice choice is fixed here so that the file prepared is the file rung.
    const QString f = kk::chooseRingFile(out.ring, settings, adrFolder, [&](int) { return 0; });
    player.ring(f, 100);

    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < 5000) {
        if (s.audioMs < 0 && player.player().position() > 0)
            s.audioMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (started && s.audioMs >= 0)
            break;
        QCoreApplication::processEvents();
    }
    QObject::disconnect(conn);
    if (qEnvironmentVariableIsSet("KK_BENCH_VERBOSE"))
        std::printf("  %s: started %.2f audio %.2f status %d\n", qPrintable(kk::soundName(f)), s.startedMs,
                    s.audioMs, static_cast<int>(player.player().mediaStatus()));
    player.stop();
    return s;
}

void report(const char *name, const std::vector<Sample> &samples)
{
    auto stats = [&](double Sample::*field, double &median, double &worst, int &missing) {
        std::vector<double> v;
        for (const Sample &s : samples) {
            if (s.*field >= 0)
                v.push_back(s.*field);
        }
        missing = static_cast<int>(samples.size() - v.size());
        std::sort(v.begin(), v.end());
        median = v.empty() ? -1 : v[v.size() / 2];
        worst = v.empty() ? -1 : v.back();
    };
    double m1, w1, m2, w2;
    int miss1, miss2;
    stats(&Sample::startedMs, m1, w1, miss1);
    stats(&Sample::audioMs, m2, w2, miss2);
    std::printf("%-12s started: median %7.2f ms  worst %7.2f ms   audio: median %7.2f ms  worst %7.2f ms",
                name, m1, w1, m2, w2);
    if (miss1 || miss2)
        std::printf("   (no start %d, no audio %d)", miss1, miss2);
    const bool ok = miss1 == 0 && w1 >= 0 && w1 <= kGoalMs && w2 >= 0 && w2 <= kGoalMs;
    std::printf("   %s\n", ok ? "within goal" : "OVER GOAL");
}

// Rings files of 60 ms back to back until `loads` rings have started, or the backend hangs.
int loadStress(int loads)
{
    QTemporaryDir dir;
    QStringList files;
    for (const char *name : {"a", "b"}) {
        const QString wav = dir.path() + QStringLiteral("/%1.wav").arg(QLatin1String(name));
        const QString mp3 = dir.path() + QStringLiteral("/%1.mp3").arg(QLatin1String(name));
        if (QProcess::execute(QStringLiteral("sox"), {"-D", "-n", "-r", "44100", "-c", "1", "-b", "16", wav,
                                                      "synth", "0.06", "sine", "800"}) != 0
            || QProcess::execute(QStringLiteral("lame"), {"--quiet", wav, mp3}) != 0) {
            std::fprintf(stderr, "sox and lame are needed for --load-stress\n");
            return 1;
        }
        files << mp3;
    }

    static std::atomic<int> done{0};
    std::thread([] {
        int last = -1;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            const int now = done.load();
            if (now == last) {
                std::printf("the media backend hung after %d loads\n", now);
                std::fflush(stdout);
                std::_Exit(3);
            }
            last = now;
        }
    }).detach();

    kk::RingPlayer player;
    QObject::connect(&player, &kk::RingPlayer::finished, [&] {
        const int n = ++done;
        if (n >= loads) {
            QCoreApplication::quit();
            return;
        }
        QMetaObject::invokeMethod(&player, [&player, &files, n] { player.ring(files.at(n % 2), 0); },
                                  Qt::QueuedConnection);
    });
    QObject::connect(&player, &kk::RingPlayer::failed, [](const QString &path, const QString &reason) {
        std::printf("ring failed: %s: %s\n", qPrintable(path), qPrintable(reason));
        QCoreApplication::exit(2);
    });
    std::printf("loading and ringing %d files back to back...\n", loads);
    player.ring(files.at(0), 0);
    const int rc = QCoreApplication::exec();
    if (rc == 0)
        std::printf("%d loads, no hang\n", done.load());
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does: Qt 6.4's FFmpeg backend crashes without an audio server.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--load-stress") == 0)
        return loadStress(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000);
    const int reps = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;

    const QString adrFolder = QStringLiteral(KK_PROGRAM_TEMPLATE);
    const QStringList voices = kk::GetAllFiles(adrFolder + QLatin1Char('/') + kk::kVoiceFolderBegin);
    const QString bell = adrFolder + QLatin1Char('/') + kk::bellFile(kk::RingKind::Begin);
    if (voices.size() < 2 || !QFileInfo(bell).isFile()) {
        std::fprintf(stderr, "sounds missing under %s (build the program_template target)\n",
                     qPrintable(adrFolder));
        return 1;
    }

    std::printf("audio output device: %s\n", kk::hasAudioOutput() ? "yes" : "none (plays silently)");
    std::printf("%d repetitions each; goal: the ring plays within %.0f ms of the tick\n", reps, kGoalMs);

    const kk::ClockTable zvon = lessonAtNine();
    kk::RingSettings voiceMode;
    voiceMode.announce = true;
    voiceMode.voiceMode = true;
    voiceMode.begin.random = true;
    kk::RingSettings bellMode = voiceMode;
    bellMode.voiceMode = false;

    kk::RingPlayer player;
    QObject::connect(&player, &kk::RingPlayer::failed, [](const QString &path, const QString &reason) {
        std::printf("ring failed: %s: %s\n", qPrintable(path), qPrintable(reason));
    });
    // Warm-up: the first pipeline of the process builds the backend.
    player.ring(bell, 0);
    waitUntil([&] { return player.player().position() > 0; }, 5000);
    player.stop();

    std::vector<Sample> prepared, same, onTick;
    for (int i = 0; i < reps; ++i) {
        // Prepared: the window picked the next voice file ahead and loaded it.
        const QString next = voices.at(i % 2);
        voiceMode.begin.fullPaths = {next};
        player.prepare(next);
        waitUntil([&] { return player.player().mediaStatus() == QMediaPlayer::LoadedMedia; }, 3000);
        waitEvents(100);
        prepared.push_back(ringOnce(player, zvon, voiceMode, adrFolder));

        // Same file: bell mode, the file of the last ring is still loaded.
        player.ring(bell, 0);
        waitUntil([&] { return player.player().position() > 0; }, 3000);
        player.stop();
        waitEvents(100);
        same.push_back(ringOnce(player, zvon, bellMode, adrFolder));

        // On the tick: a file other than the loaded one, not prepared.
        voiceMode.begin.fullPaths = {voices.at((i + 1) % 2)};
        waitEvents(100);
        onTick.push_back(ringOnce(player, zvon, voiceMode, adrFolder));
        waitEvents(50);
    }

    report("prepared", prepared);
    report("same file", same);
    report("on the tick", onTick);
    return 0;
}
