// From the ring command to the bell's sound coming out of a PulseAudio null sink's monitor
// (the moment the recorder receives it: an upper bound), for bells
// prepared ahead (rung by the engine at their moment) and bells rung cold, with the bell's stream
// still open from the bell before and, a few seconds after it closed, without it. Usage:
// bench_ring_latency [trials]  (50 by default). Goals, on the worst trial: prepared <= 10 ms,
// cold <= 20 ms; each shipped sound and a school's file that opens with 0.5 s of silence, prepared,
// heard at its first audible sample <= 10 ms. Also prints what a cold bell costs in a format only FFmpeg reads (m4a) the first
// time, when FFmpeg is loaded for it. A trial not heard at the sink is a FAILED line; a missed goal
// or a failure exits 1.

#include "bells/audio_decoder.h"
#include "bells/engine_sound_port.h"
#include "core/clock.h"
#include "../tests/support/sound_server.h"
#include "../tests/support/wait_until.h"
#include "bench_judge.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace kk;
using namespace kk::testing;

namespace {

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// One kind of bell: the trials heard, in ms, and how many were rung.
struct Trials
{
    explicit Trials(const char *kind) : name(kind) {}

    const char *name;
    std::vector<double> ms;
    int rung = 0;

    // Records trial `rung`: its latency, or a failure when it was never heard.
    void add(bench::Judge &judge, const std::optional<SteadyTime> &heard, SteadyTime command)
    {
        ++rung;
        if (heard)
            ms.push_back(msBetween(command, *heard));
        else
            judge.failed(std::string(name) + ", trial " + std::to_string(rung) + ": not heard at the sink");
    }
};

// The worst trial beside the goal (`goal` 0: no goal, only shown). A trial never heard is later
// than any: the worst is then none, and the goal not met; the trials heard are in the name.
// The worst trial heard of all rung; none when any was not heard.
double worstOf(Trials t)
{
    return t.ms.empty() || int(t.ms.size()) < t.rung ? bench::none : *std::max_element(t.ms.begin(), t.ms.end());
}

void report(bench::Judge &judge, Trials t, double goal, const std::optional<bench::Peer> &peer = std::nullopt)
{
    std::sort(t.ms.begin(), t.ms.end());
    std::string what = std::string(t.name) + ", worst of " + std::to_string(t.rung) + " trials, "
                       + std::to_string(t.ms.size()) + " heard";
    if (!t.ms.empty())
        what += QStringLiteral(" (median %1 ms, worst heard %2 ms)")
                    .arg(t.ms[t.ms.size() / 2], 0, 'f', 2)
                    .arg(t.ms.back(), 0, 'f', 2)
                    .toStdString();
    const double worst = t.ms.empty() || int(t.ms.size()) < t.rung ? bench::none : t.ms.back();
    if (goal > 0)
        judge.judgeAtMost(what, worst, goal, "ms", peer);
    else
        judge.show(what, worst, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    bench::Judge judge;

    SoundServer server;
    if (!server.ready()) {
        judge.failed("pulseaudio did not start");
        return judge.finish();
    }
    server.useInThisProcess();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/bell.mp3");
    if (!makeTone(path, 0.15)) {
        judge.failed("ffmpeg could not make the bell");
        return judge.finish();
    }
    const QByteArray bell = QFile::encodeName(path);
    // Cold bells are another file, never prepared.
    const QString coldPath = dir.path() + QStringLiteral("/cold.mp3");
    if (!makeTone(coldPath, 0.15)) {
        judge.failed("ffmpeg could not make the bell");
        return judge.finish();
    }
    const QByteArray coldBell = QFile::encodeName(coldPath);
    const QString m4aPath = dir.path() + QStringLiteral("/cold.m4a");
    if (!makeTone(m4aPath, 0.15)) {
        judge.failed("ffmpeg could not make the bell");
        return judge.finish();
    }
    const QByteArray m4aBell = QFile::encodeName(m4aPath);

    const long rssBefore = residentKb();
    ManualClock clock(QDateTime(QDate(2026, 9, 1), QTime(9, 0)));
    EngineSoundPort::Options options;
    options.engine.useDevice = false;
    EngineSoundPort port(clock, options);
    // The sound server's first answer, before anything is timed.
    if (!waitForOutput(port))
        judge.failed("the engine did not reach its sound server");
    clock.setOnChange([&port] { port.clockChanged(); });
    int prepared = 0;
    int finished = 0;
    QObject::connect(&port, &SoundPort::ringPrepared, [&] { ++prepared; });
    QObject::connect(&port, &SoundPort::ringFinished, [&] { ++finished; });
    QObject::connect(&port, &SoundPort::ringFailed, [&](const QByteArray &, const QString &why) {
        std::fprintf(stderr, "ring failed: %s\n", qPrintable(why));
        ++finished;
    });

    MonitorRecording rec(server);
    rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    // Prepares and arms `file` for `boundary`, 30 s ahead, and brings the clock to 1 ms before it.
    // As in a school: the engine opens the bell's stream a few seconds ahead.
    const auto armAhead = [&](const QByteArray &file, qint64 boundary) {
        const int before = prepared;
        port.prepareRing(file);
        port.armRing(file, 100, boundary, false);
        waitUntil([&] { return prepared > before; });
        clock.advanceMs(26000);
        rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        clock.advanceMs(3999);
    };
    Trials warm{"prepared"};
    Trials cold{"cold"};
    Trials coldM4a{"cold m4a"};
    for (int i = 0; i < trials * 3; ++i) {
        const bool ahead = i % 3 == 0;
        const bool m4a = i % 3 == 2;
        const qint64 boundary = clock.msecsSinceEpoch() + 30000;
        if (ahead) {
            armAhead(bell, boundary);
        } else {
            clock.advanceMs(29999);
            // Each m4a bell is the first in a while: FFmpeg is loaded for it.
            if (m4a)
                releaseIdleFFmpeg(std::chrono::steady_clock::now() + std::chrono::seconds(kFFmpegLingerSeconds));
        }
        rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
        const SteadyTime from = std::chrono::steady_clock::now();
        const int done = finished;
        const SteadyTime command = std::chrono::steady_clock::now();
        if (ahead)
            clock.advanceMs(1);
        else
            port.ringForBoundary(m4a ? m4aBell : coldBell, 100, boundary, false);
        waitUntil([&] { return finished > done; });
        rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
        const auto heard = rec.firstSoundArrival(from);
        (ahead ? warm : m4a ? coldM4a : cold).add(judge, heard, command);
    }
    // Cold with the bell's stream closed: the engine opens it only around a bell, so a bell rung
    // without being armed (after a clock step, a new engine) waits for it to be opened.
    Trials coldClosed{"cold, no stream"};
    for (int i = 0; i < std::max(1, trials / 3); ++i) {
        const qint64 boundary = clock.msecsSinceEpoch() + 30000;
        clock.advanceMs(29999);
        // Past the time a stream is kept after its sound.
        waitUntil([] { return false; }, 2500);
        rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
        const SteadyTime from = std::chrono::steady_clock::now();
        const int done = finished;
        port.ringForBoundary(coldBell, 100, boundary, false);
        waitUntil([&] { return finished > done; });
        rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
        const auto heard = rec.firstSoundArrival(from);
        coldClosed.add(judge, heard, from);
    }
    // What a school rings: each shipped sound, and a school's own file that opens with half a second
    // of silence, as recordings and encoders make them. Prepared as a bell is, and heard at its
    // first audible sample (−50 dBFS), which is when a person hears it.
    const QString silentStart = dir.path() + QStringLiteral("/school.wav");
    if (!runTool(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", silentStart, "synth", "0.5", "sine", "880",
                                          "pad", "0.5", "0"}))
        judge.failed("sox could not make the school's file");
    QStringList sounds{silentStart};
    QDirIterator shipped(QStringLiteral(KK_PROGRAM_TEMPLATE "/sound"), {QStringLiteral("*.mp3")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (shipped.hasNext())
        sounds << shipped.next();
    if (sounds.size() < 12)
        judge.failed("the shipped sounds were not all found under " KK_PROGRAM_TEMPLATE "/sound");
    std::vector<Trials> asShipped;
    asShipped.reserve(size_t(sounds.size()));
    for (const QString &sound : sounds) {
        static std::vector<std::string> names;  // Trials keeps a pointer to its name
        names.push_back((sound == silentStart ? std::string("a school's file opening with 0.5 s of silence")
                                              : "shipped " + QDir(QStringLiteral(KK_PROGRAM_TEMPLATE "/sound"))
                                                                 .relativeFilePath(sound)
                                                                 .toStdString()));
        asShipped.emplace_back(names.back().c_str());
        const QByteArray file = QFile::encodeName(sound);
        for (int i = 0; i < std::max(1, trials / 10); ++i) {
            armAhead(file, clock.msecsSinceEpoch() + 30000);
            rec.waitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
            const SteadyTime from = std::chrono::steady_clock::now();
            clock.advanceMs(1);
            // Heard once its first audible sample arrives; the rest of a long voice is not waited for.
            waitUntil([&] { return rec.firstSoundArrival(from, kAudibleSample).has_value(); }, 2000);
            const auto heard = rec.firstSoundArrival(from, kAudibleSample);
            port.stopRing();
            asShipped.back().add(judge, heard, from);
        }
    }

    report(judge, warm, 10);
    report(judge, cold, 20);
    report(judge, coldClosed, 20);
    // Beside the floor: a tone loud from its first sample, prepared the same way.
    for (const Trials &t : asShipped)
        report(judge, t, 10, bench::Peer{"tone, prepared", worstOf(warm)});
    report(judge, coldM4a, 0);  // no goal: the formats of the shipped bells never load FFmpeg
    std::printf("resident memory: %ld MB before the engine, %ld MB with it (whole process)\n", rssBefore / 1024,
                residentKb() / 1024);
    return judge.finish();
}
