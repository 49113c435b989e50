// The sound engine against a real PulseAudio server started by the test: what reaches the null
// sink's monitor, and when, for bells prepared ahead and rung cold, with the GUI thread blocked,
// for every common format, for files that cannot play, and when the output comes and goes.
// The bell's moment comes from a manual clock; only the audio runs in real time.

#include "bells/break_music.h"
#include "bells/engine_sound_port.h"
#include "bells/sound_library.h"
#include "core/clock.h"
#include "support/running_clock.h"
#include "support/sound_server.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <mutex>

using namespace kk;
using namespace kk::testing;
using namespace std::chrono_literals;

namespace {

// A file whose name is raw bytes, whatever the locale makes of them.
bool writeBytesNamed(const QByteArray &path, const QByteArray &data)
{
    FILE *f = std::fopen(path.constData(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data.constData(), 1, size_t(data.size()), f) == size_t(data.size());
    return std::fclose(f) == 0 && ok;
}

// How far from its command a bell's sound may reach the monitor: generous for a test on a busy
// machine; the benchmark measures the real figure.
constexpr double kRingBoundMs = 50;

struct Log
{
    struct Entry
    {
        QString what;
        QByteArray path;
        SteadyTime at;
    };
    QList<Entry> entries;
    QList<qint64> lateness;  // each ring's, as it was told started

    void watch(SoundPort &port)
    {
        auto note = [this](const char *what) {
            return [this, what](const QByteArray &path) { entries.append({QString::fromLatin1(what), path, std::chrono::steady_clock::now()}); };
        };
        QObject::connect(&port, &SoundPort::ringPrepared, note("prepared"));
        QObject::connect(&port, &SoundPort::ringStarted, [this, note](const QByteArray &p, qint64, qint64 late) {
            note("ringStarted")(p);
            lateness.append(late);
        });
        QObject::connect(&port, &SoundPort::ringFinished, note("ringFinished"));
        QObject::connect(&port, &SoundPort::ringFailed, [note](const QByteArray &p, const QString &) { note("ringFailed")(p); });
        QObject::connect(&port, &SoundPort::musicStarted, note("musicStarted"));
        QObject::connect(&port, &SoundPort::musicFinished, note("musicFinished"));
        QObject::connect(&port, &SoundPort::musicFailed, [note](const QByteArray &p, const QString &) { note("musicFailed")(p); });
    }
    int count(const QString &what, const QByteArray &path = {}) const
    {
        int n = 0;
        for (const Entry &e : entries)
            n += e.what == what && (path.isEmpty() || e.path == path);
        return n;
    }
    QStringList names() const
    {
        QStringList out;
        for (const Entry &e : entries)
            out << e.what;
        return out;
    }
};

class SoundEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new SoundServer;
        s_files = new QTemporaryDir;
        ASSERT_TRUE(s_server->ready()) << "pulseaudio did not start";
        s_server->useInThisProcess();
        ASSERT_TRUE(makeTone(file("bell.wav"), 0.4));
        ASSERT_TRUE(makeTone(file("bell.mp3"), 0.4));
        ASSERT_TRUE(makeTone(file("long.mp3"), 6.0, 440));
        ASSERT_TRUE(makeTone(file("first.ogg"), 0.5, 600));
        ASSERT_TRUE(makeTone(file("second.ogg"), 0.5, 800));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        // Names that are not UTF-8 cannot go through QString: remove by bytes.
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(s_files->path()).toStdString()));
        delete s_files;
    }
    static QString file(const QString &name) { return s_files->path() + QLatin1Char('/') + name; }
    static QByteArray bytes(const QString &name) { return QFile::encodeName(file(name)); }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->ready());
        m_clock.set(QDateTime(QDate(2026, 9, 1), QTime(9, 14, 30)));
    }

    std::unique_ptr<EngineSoundPort> makePort(EngineSoundPort::Options options = {})
    {
        options.engine.useDevice = false;  // only the test's server: what it records is all there is
        auto port = std::make_unique<EngineSoundPort>(m_clock, options);
        EngineSoundPort *p = port.get();
        m_clock.setOnChange([p] { p->clockChanged(); });
        // The server's first answer, so that each test starts from a known output.
        waitForOutput(*p);
        return port;
    }
    void TearDown() override { m_clock.setOnChange({}); }

    // A port whose watchdog soon gives up on an engine that stops answering, with `bell` prepared
    // and armed for `boundary`. Soon, but not sooner than a new engine's start (its sound server
    // connection and real-time request): an engine given up on during its own start takes the
    // commands sent to it along, and a test would then wait for a ring that no engine plays.
    std::unique_ptr<EngineSoundPort> makeWatchedPort(const QByteArray &bell, qint64 boundary)
    {
        EngineSoundPort::Options options;
        options.watchdogLimitMs = 1500;
        auto port = makePort(options);
        port->prepareRing(bell);
        port->armRing(bell, 100, boundary, false);
        return port;
    }

    static SoundServer *s_server;
    static QTemporaryDir *s_files;
    ManualClock m_clock;
};

SoundServer *SoundEngineTest::s_server = nullptr;
QTemporaryDir *SoundEngineTest::s_files = nullptr;

} // namespace

// A bell is heard at its moment whether it was decoded ahead or not, and never before it.
TEST_F(SoundEngineTest, TheBellReachesTheSinkAtItsMoment)
{
    struct Case
    {
        const char *name;
        bool prepared;
    };
    for (const Case c : {Case{"prepared 30 s ahead, rung by the engine", true}, Case{"rung cold by the tick", false}}) {
        SCOPED_TRACE(c.name);
        auto port = makePort();
        Log log;
        log.watch(*port);
        MonitorRecording rec(*s_server);
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 100ms));

        const QByteArray bell = bytes("bell.mp3");
        const qint64 boundary = m_clock.msecsSinceEpoch() + 30000;
        if (c.prepared) {
            port->prepareRing(bell);
            port->armRing(bell, 100, boundary, true);
            ASSERT_TRUE(waitUntil([&] { return log.count("prepared", bell) > 0; }));
        }
        const SteadyTime armedAt = std::chrono::steady_clock::now();
        m_clock.advanceMs(29990);
        ASSERT_TRUE(waitUntil([&] { return rec.waitUntilRecorded(std::chrono::steady_clock::now() - 20ms, 10); }));
        EXPECT_EQ(log.count("ringStarted"), 0) << "rang before its moment";

        const SteadyTime command = std::chrono::steady_clock::now();
        if (c.prepared)
            m_clock.advanceMs(10);
        else
            port->ringForBoundary(bell, 100, boundary, true);
        ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished", bell) == 1 || log.count("ringFailed") > 0; }));
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));

        const auto heard = rec.firstSoundArrival(armedAt);
        ASSERT_TRUE(heard.has_value()) << "nothing reached the sink";
        const double late = msBetween(command, *heard);
        EXPECT_GE(late, 0.0) << "heard before it was due";
        EXPECT_LE(late, kRingBoundMs);
        // The whole bell and nothing else.
        const auto stretches = rec.sounds(armedAt);
        ASSERT_EQ(stretches.size(), 1u) << describe(stretches, armedAt);
        EXPECT_NEAR(msBetween(stretches[0].first, stretches[0].second), 400, 30);
        EXPECT_EQ(log.names(), (c.prepared ? QStringList{"prepared", "ringStarted", "ringFinished"}
                                           : QStringList{"ringStarted", "ringFinished"}));
    }
}

// The lateness told with a ring is what the sink's monitor recorded: for a bell rung by the engine
// at its moment, rung by the tick, and rung late on purpose. The clock runs in real time here,
// so that the engine's own delays count as they do in a school.
TEST_F(SoundEngineTest, TheToldLatenessIsWhatTheSinkRecorded)
{
    struct Case
    {
        const char *name;
        bool armed;     // rung by the engine from an armed bell, else by the tick
        qint64 lateMs;  // how far past its boundary the clock is when the bell is asked for
    };
    const QByteArray bell = bytes("bell.wav");
    for (const Case c : {Case{"armed, rung by the engine at its moment", true, -20},
                         Case{"rung by the tick at its moment", false, 0},
                         Case{"rung by the tick 300 ms after its boundary", false, 300},
                         Case{"armed 300 ms after its boundary", true, 300}}) {
        SCOPED_TRACE(c.name);
        RunningClock clock(QDateTime(QDate(2026, 9, 1), QTime(9, 14, 30)).toMSecsSinceEpoch());
        EngineSoundPort::Options options;
        options.engine.useDevice = false;
        EngineSoundPort port(clock, options);
        clock.setOnChange([&port] { port.clockChanged(); });
        ASSERT_TRUE(waitForOutput(port));
        Log log;
        log.watch(port);
        port.prepareRing(bell);
        ASSERT_TRUE(waitUntil([&] { return log.count("prepared") > 0; }));
        MonitorRecording rec(*s_server);
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 100ms));

        const qint64 boundary = clock.msecsSinceEpoch() + 30000;
        const SteadyTime from = std::chrono::steady_clock::now();
        clock.setMs(boundary + c.lateMs);
        if (c.armed)
            port.armRing(bell, 100, boundary, false);
        else
            port.ringForBoundary(bell, 100, boundary, false);
        ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 1 || log.count("ringFailed") > 0; }));
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
        clock.setOnChange({});

        // The first loud sample's place in the recording, on the steady clock.
        const auto heard = rec.firstSound(from);
        ASSERT_TRUE(heard.has_value()) << "nothing reached the sink";
        const double truth = msBetween(clock.steadyAt(boundary), *heard);
        ASSERT_EQ(log.lateness.size(), 1);
        EXPECT_NEAR(double(log.lateness[0]), truth, 5.0) << "told lateness against the monitor";
        // An armed bell is aimed at its boundary itself; the monitor maps samples to moments to
        // about a millisecond either way, so "before it was due" means more than that early.
        EXPECT_GE(truth, double(std::max<qint64>(0, c.lateMs)) - 2.0) << "heard before it was due";
    }
}

// The engine rings the armed bell; the tick's ring for the same boundary then adds nothing, in
// either order. Another boundary rings again.
TEST_F(SoundEngineTest, OneRingPerBoundary)
{
    for (const bool tickFirst : {false, true}) {
        SCOPED_TRACE(tickFirst ? "the tick comes first" : "the engine comes first");
        auto port = makePort();
        Log log;
        log.watch(*port);
        MonitorRecording rec(*s_server);
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
        const SteadyTime from = std::chrono::steady_clock::now();

        const QByteArray bell = bytes("bell.wav");
        const qint64 boundary = m_clock.msecsSinceEpoch() + 5000;
        port->prepareRing(bell);
        port->armRing(bell, 100, boundary, false);
        if (tickFirst) {
            port->ringForBoundary(bell, 100, boundary, false);
            ASSERT_TRUE(waitUntil([&] { return log.count("ringStarted") == 1; }));
            m_clock.advanceMs(5000);
        } else {
            m_clock.advanceMs(5000);
            ASSERT_TRUE(waitUntil([&] { return log.count("ringStarted") == 1; }));
            port->ringForBoundary(bell, 100, boundary, false);
        }
        ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 1; }));
        // A next boundary, rung by the tick alone, still rings.
        port->ringForBoundary(bell, 100, boundary + 45 * 60000, false);
        ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 2; }));
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
        EXPECT_EQ(log.count("ringStarted"), 2);
        // Two bells, each whole: nothing cut off and rung again.
        const auto stretches = rec.sounds(from, 1000, 1);
        ASSERT_EQ(stretches.size(), 2u) << describe(stretches, from);
        for (const auto &s : stretches)
            EXPECT_NEAR(msBetween(s.first, s.second), 400, 30);
    }
}

// The GUI thread is stuck across the boundary (a dialog, a slow fetch): the bell still rings on
// time, and the GUI hears of it when it is free again.
TEST_F(SoundEngineTest, ABlockedGuiThreadDoesNotDelayTheBell)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    MonitorRecording rec(*s_server);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    const QByteArray bell = bytes("bell.mp3");
    const qint64 boundary = m_clock.msecsSinceEpoch() + 30000;
    port->prepareRing(bell);
    port->armRing(bell, 100, boundary, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("prepared") == 1; }));
    const SteadyTime from = std::chrono::steady_clock::now();

    // Another thread brings the clock to the boundary while this one does not return to its
    // event loop until the sound has been recorded.
    SteadyTime command;
    std::thread ticker([&] {
        command = std::chrono::steady_clock::now();
        m_clock.advanceMs(30000);
    });
    const bool heardWhileBlocked = rec.waitForSound(1000, 10000);
    ticker.join();
    EXPECT_TRUE(heardWhileBlocked);
    EXPECT_EQ(log.count("ringStarted"), 0);  // the GUI has not run yet
    const auto heard = rec.firstSoundArrival(from);
    ASSERT_TRUE(heard.has_value());
    EXPECT_LE(msBetween(command, *heard), kRingBoundMs);
    EXPECT_GE(msBetween(command, *heard), 0.0);

    // The tick that follows confirms, and rings nothing more.
    port->ringForBoundary(bell, 100, boundary, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 1; }));
    EXPECT_EQ(log.count("ringStarted"), 1);
}

namespace {

// Memory this process holds locked (kB), as the kernel counts it.
long lockedKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmLck:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The names of the streams the test's sound server plays now.
QStringList serverStreams(const SoundServer &server)
{
    QByteArray out;
    if (!server.pactl({"list", "sink-inputs"}, &out))
        return {QStringLiteral("pactl failed")};
    QStringList names;
    for (const QByteArray &line : out.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith("media.name = "))
            names << QString::fromUtf8(t.mid(13)).remove(QLatin1Char('"'));
    }
    return names;
}

} // namespace

// The bell's stream, which holds the whole sink at a short latency, is open only from a few seconds
// before an armed bell until it has rung, and the preview's only while a preview plays; the
// music's stays.
TEST_F(SoundEngineTest, TheBellsStreamIsOpenOnlyAroundItsMoment)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    const auto open = [](const char *name) { return serverStreams(*s_server).contains(QLatin1String(name)); };
    ASSERT_TRUE(waitUntil([&] { return open("break music"); }));
    EXPECT_FALSE(open("bell"));
    EXPECT_FALSE(open("preview"));

    const QByteArray bell = bytes("bell.wav");
    const qint64 boundary = m_clock.msecsSinceEpoch() + 60000;
    port->prepareRing(bell);
    port->armRing(bell, 100, boundary, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("prepared") == 1; }));
    EXPECT_FALSE(open("bell")) << "open a minute before the bell";
    m_clock.advanceMs(60000 - 3000);
    EXPECT_TRUE(waitUntil([&] { return open("bell"); })) << "not open three seconds before the bell";
    m_clock.advanceMs(3000);
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !open("bell"); })) << "still open after the bell";

    port->preview(bytes("long.mp3"), 100);
    EXPECT_TRUE(waitUntil([&] { return open("preview"); })) << "no stream for a preview";
    port->preview(bell, 100);  // in its place, and over soon
    EXPECT_TRUE(waitUntil([&] { return !open("preview"); })) << "still open after the preview";
    EXPECT_TRUE(open("break music"));
}

// The prepared bell's samples cannot be paged out while it waits for its moment; a bell prepared
// in its place, and the engine's end, let them go.
TEST_F(SoundEngineTest, ThePreparedBellIsKeptInMemory)
{
    {
        // Where locking is not allowed at all, the engine rings from ordinary memory: nothing to
        // see. AddressSanitizer answers mlock with success and locks nothing: the probe is judged
        // by what the kernel counts, not by the call's answer.
        std::vector<char> probe(2 << 20, 1);
        const long unlocked = lockedKb();
        const bool locks = mlock(probe.data(), probe.size()) == 0 && lockedKb() - unlocked >= 2048;
        munlock(probe.data(), probe.size());
        if (!locks)
            GTEST_SKIP() << "this environment locks no memory";
    }
    const long before = lockedKb();
    ASSERT_GE(before, 0);
    {
        auto port = makePort();
        Log log;
        log.watch(*port);
        const long samplesKb = 6 * 44100 * 4 / 1024;  // long.mp3: six seconds, 16-bit stereo
        port->prepareRing(bytes("long.mp3"));
        ASSERT_TRUE(waitUntil([&] { return log.count("prepared") == 1; }));
        EXPECT_GE(lockedKb() - before, samplesKb);
        port->prepareRing(bytes("bell.wav"));
        ASSERT_TRUE(waitUntil([&] { return log.count("prepared") == 2; }));
        EXPECT_LT(lockedKb() - before, samplesKb / 4) << "the bell prepared before is still held";
        EXPECT_GT(lockedKb() - before, 0);
    }
    EXPECT_EQ(lockedKb(), before) << "held after the engine ended";
}

// A file rewritten after it was prepared rings as it is now, not as it was.
TEST_F(SoundEngineTest, APreparedFileThatChangedIsDecodedAgain)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    const QString path = file("changing.wav");
    ASSERT_TRUE(makeTone(path, 0.2));
    const QByteArray bell = QFile::encodeName(path);
    port->prepareRing(bell);
    ASSERT_TRUE(waitUntil([&] { return log.count("prepared") == 1; }));
    ASSERT_TRUE(makeTone(path, 0.8));

    MonitorRecording rec(*s_server);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    const SteadyTime from = std::chrono::steady_clock::now();
    port->ringForBoundary(bell, 100, -1, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 1; }));
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    const auto stretches = rec.sounds(from);
    ASSERT_EQ(stretches.size(), 1u) << describe(stretches, from);
    EXPECT_NEAR(msBetween(stretches[0].first, stretches[0].second), 800, 30);
}

// Every common format decodes whole and ends with its end-of-file event.
TEST_F(SoundEngineTest, EveryFormatPlaysToItsEnd)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    for (const char *ext : {"mp3", "ogg", "flac", "wav", "opus", "m4a"}) {
        SCOPED_TRACE(ext);
        const QString path = file(QStringLiteral("format.") + QLatin1String(ext));
        ASSERT_TRUE(makeTone(path, 0.3, 500));
        const QByteArray name = QFile::encodeName(path);
        MonitorRecording rec(*s_server);
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
        const SteadyTime from = std::chrono::steady_clock::now();
        port->playMusic(name, 100);
        ASSERT_TRUE(waitUntil([&] { return log.count("musicFinished", name) == 1 || log.count("musicFailed", name) > 0; }));
        EXPECT_EQ(log.count("musicFailed", name), 0);
        EXPECT_EQ(log.count("musicStarted", name), 1);
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
        const auto stretches = rec.sounds(from);
        ASSERT_EQ(stretches.size(), 1u) << describe(stretches, from);
        EXPECT_NEAR(msBetween(stretches[0].first, stretches[0].second), 300, 30);
    }
}

// Files that cannot play are reported once each, and the break music goes on to the next; a
// name that is not UTF-8 (copied from a Windows machine) plays like any other.
TEST_F(SoundEngineTest, FilesThatCannotPlayFailOnceAndTheNextPlays)
{
    const QByteArray dir = bytes("bad");
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(dir)));
    QFile broken(QFile::decodeName(dir + "/broken.mp3"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    QByteArray junk(20000, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919 + 13) % 251);
    broken.write(junk);
    broken.close();
    QFile empty(QFile::decodeName(dir + "/empty.mp3"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(dir + "/folder.mp3")));
    // "Звонок.mp3" in Windows-1251: not UTF-8.
    const QByteArray cp1251 = dir + "/\xC7\xE2\xEE\xED\xEE\xEA.mp3";
    QFile bellFile(file("bell.mp3"));
    ASSERT_TRUE(bellFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(writeBytesNamed(cp1251, bellFile.readAll()));
    const QByteArray brokenCp1251 = dir + "/\xD8\xF3\xEC.mp3";
    ASSERT_TRUE(writeBytesNamed(brokenCp1251, junk.left(3000)));
    const QByteArray good = bytes("first.ogg");

    auto port = makePort();
    Log log;
    log.watch(*port);
    // One round of the list: the music stops when the last file has played (heard before the
    // break music itself hears of it).
    BreakMusic *playing = nullptr;
    QObject::connect(port.get(), &SoundPort::musicFinished, [&](const QByteArray &path) {
        if (path == good)
            playing->setOn(false);
    });
    BreakMusic music(*port);
    playing = &music;
    music.setStartDelay(0);
    const QList<QByteArray> failing{dir + "/broken.mp3", dir + "/empty.mp3", dir + "/folder.mp3", brokenCp1251,
                                    dir + "/missing.mp3"};
    QList<SoundFile> files;
    for (const QByteArray &f : failing)
        files.append(SoundFile{f, {}, QFile::decodeName(f)});
    files.append(SoundFile{cp1251, {}, QFile::decodeName(cp1251)});
    files.append(SoundFile{good, {}, QFile::decodeName(good)});
    music.setFiles(files);
    music.setOn(true);
    music.startIfIdle();
    ASSERT_TRUE(waitUntil([&] { return log.count("musicFinished", good) == 1; }));
    for (const QByteArray &f : failing) {
        SCOPED_TRACE(f.toStdString());
        EXPECT_EQ(log.count("musicFailed", f), 1);
        EXPECT_EQ(log.count("musicStarted", f), 0);
    }
    EXPECT_EQ(log.count("musicFailed"), failing.size());
    EXPECT_EQ(log.count("musicFinished", cp1251), 1);

    // Rings and previews say the same.
    port->ringForBoundary(dir + "/broken.mp3", 100, -1, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFailed") == 1; }));
    port->ringForBoundary(cp1251, 100, -1, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished", cp1251) == 1; }));
    EXPECT_EQ(log.count("ringFailed"), 1);
}

// Break music moves to the next file as soon as one drains, with no gap a listener would notice.
TEST_F(SoundEngineTest, BreakMusicMovesOnAtTheEndOfAFile)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    BreakMusic *playing = nullptr;
    QObject::connect(port.get(), &SoundPort::musicFinished, [&](const QByteArray &path) {
        if (path == bytes("second.ogg"))
            playing->setOn(false);
    });
    BreakMusic music(*port);
    playing = &music;
    music.setStartDelay(0);
    music.setFiles({SoundFile{bytes("first.ogg"), {}, {}},
                    SoundFile{bytes("second.ogg"), {}, {}}});
    music.setOn(true);
    MonitorRecording rec(*s_server);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    const SteadyTime from = std::chrono::steady_clock::now();
    music.startIfIdle();
    ASSERT_TRUE(waitUntil([&] { return log.count("musicFinished", bytes("second.ogg")) == 1; }));
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    // Two tones of 600 and 800 Hz: one stretch of sound of both lengths, or two with a short gap.
    const auto stretches = rec.sounds(from, 1000, 60);
    ASSERT_EQ(stretches.size(), 1u) << "a gap of 60 ms or more between the files";
    EXPECT_NEAR(msBetween(stretches[0].first, stretches[0].second), 1000, kRingBoundMs);
    EXPECT_EQ(music.position(), 1);
}

// A stop is heard at once, and a stop that arrives while the file is still being opened leaves
// nothing behind: hammered, then the engine still plays the next file to its end.
TEST_F(SoundEngineTest, StopWhileLoadingLeavesNothingBehind)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    const QByteArray longFile = bytes("long.mp3");
    const QByteArray bell = bytes("bell.wav");
    for (int i = 0; i < 300; ++i) {
        port->playMusic(longFile, 50);
        port->stopMusic();
        port->prepareRing(i % 2 ? longFile : bell);
        port->ringForBoundary(longFile, 50, -1, false);
        port->stopRing();
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    // The engine has worked through the commands when it answers one posted after them.
    const QByteArray marker = bytes("second.ogg");
    port->prepareRing(marker);
    ASSERT_TRUE(waitUntil([&] { return log.count("prepared", marker) > 0; }));
    MonitorRecording rec(*s_server);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 100ms));
    const SteadyTime from = std::chrono::steady_clock::now();
    port->playMusic(bell, 100);
    ASSERT_TRUE(waitUntil([&] { return log.count("musicFinished", bell) == 1; }));
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    // Nothing of the stopped files finished or failed, and only the last file was heard.
    EXPECT_EQ(log.count("musicFinished", longFile), 0);
    EXPECT_EQ(log.count("ringFinished"), 0);
    EXPECT_EQ(log.count("musicFailed") + log.count("ringFailed"), 0);
    const auto stretches = rec.sounds(from);
    ASSERT_EQ(stretches.size(), 1u) << describe(stretches, from);
    EXPECT_NEAR(msBetween(stretches[0].first, stretches[0].second), 400, 30);

    // A long file stopped while it plays falls silent within the stop's turn.
    port->playMusic(longFile, 100);
    ASSERT_TRUE(waitUntil([&] { return log.count("musicStarted", longFile) > 0; }));
    ASSERT_TRUE(rec.waitForSound(1000));
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 200ms));
    const SteadyTime stop = std::chrono::steady_clock::now();
    port->stopMusic();
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 300ms));
    EXPECT_FALSE(rec.firstSound(stop + std::chrono::milliseconds(int(kRingBoundMs))).has_value());
    EXPECT_EQ(log.count("musicFinished", longFile), 0);
}

// The settings window's preview has its own stream: it does not cut off a bell.
TEST_F(SoundEngineTest, APreviewLeavesTheBellAlone)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    port->ringForBoundary(bytes("bell.mp3"), 100, -1, false);
    port->preview(bytes("bell.wav"), 100);
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 1 || log.count("ringFailed") > 0; }));
    EXPECT_EQ(log.names().filter(QStringLiteral("ring")), (QStringList{"ringStarted", "ringFinished"}));
}

// Volume is the slider's share of full scale.
TEST_F(SoundEngineTest, VolumeScalesTheSound)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    std::map<int, int> peaks;
    for (const int volume : {100, 50, 25}) {
        MonitorRecording rec(*s_server);
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
        const SteadyTime from = std::chrono::steady_clock::now();
        const int finished = log.count("ringFinished");
        port->ringForBoundary(bytes("bell.wav"), volume, -1, false);
        ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == finished + 1; }));
        ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
        peaks[volume] = rec.peak(from);
    }
    ASSERT_GT(peaks[100], 1000);
    EXPECT_NEAR(double(peaks[50]) / peaks[100], 0.5, 0.03);
    EXPECT_NEAR(double(peaks[25]) / peaks[100], 0.25, 0.03);

    // The music slider is heard at once, not after the music already queued.
    MonitorRecording rec(*s_server);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    port->playMusic(bytes("long.mp3"), 100);
    ASSERT_TRUE(rec.waitForSound(1000));
    const SteadyTime playing = std::chrono::steady_clock::now();
    ASSERT_TRUE(rec.waitUntilRecorded(playing + 300ms));
    const int loud = rec.peak(playing, playing + 300ms);
    const SteadyTime change = std::chrono::steady_clock::now();
    port->setMusicVolume(25);
    ASSERT_TRUE(rec.waitUntilRecorded(change + 600ms));
    port->stopMusic();
    ASSERT_GT(loud, 1000);
    EXPECT_NEAR(double(rec.peak(change + 300ms, change + 600ms)) / loud, 0.25, 0.03);
}

// Truthful audibility: no server, a server with only a null sink, a real device that comes and
// goes; and a server that appears later is found without a restart.
TEST_F(SoundEngineTest, TellsWhetherBellsCanBeHeard)
{
    {
        SCOPED_TRACE("no server: the first answer is told, though it says nothing can be heard");
        QTemporaryDir nowhere;
        qputenv("PULSE_SERVER", ("unix:" + nowhere.path() + "/none").toUtf8());
        EngineSoundPort::Options options;
        options.engine.useDevice = false;
        auto port = std::make_unique<EngineSoundPort>(m_clock, options);
        QSignalSpy changed(port.get(), &SoundPort::outputChanged);
        EXPECT_FALSE(port->outputKnown());  // the constructor does not wait for the server
        ASSERT_TRUE(waitUntil([&] { return port->outputKnown(); }));
        ASSERT_EQ(changed.size(), 1);
        EXPECT_FALSE(changed.first().at(0).toBool());
        EXPECT_FALSE(port->audible());
        Log log;
        log.watch(*port);
        port->ringForBoundary(bytes("bell.wav"), 100, -1, false);
        ASSERT_TRUE(waitUntil([&] { return log.count("ringFailed") == 1; }));
        // Only now: a ring looks for a server at once, and would have found the test's.
        s_server->useInThisProcess();
    }
    {
        SCOPED_TRACE("a null sink, then a real one");
        auto port = makePort();
        EXPECT_FALSE(port->audible());
        QSignalSpy changed(port.get(), &SoundPort::outputChanged);
        const QString fifo = s_server->dir() + QStringLiteral("/speaker");
        QByteArray module;
        ASSERT_TRUE(s_server->pactl({"load-module", "module-pipe-sink", "sink_name=kk_speaker",
                                     QStringLiteral("file=%1").arg(fifo), "sink_properties=device.description=Speaker"},
                                    &module));
        ASSERT_TRUE(waitUntil([&] { return port->audible(); }));
        ASSERT_GE(changed.size(), 1);
        EXPECT_EQ(changed.last().at(0).toBool(), true);
        EXPECT_EQ(changed.last().at(1).toString(), QStringLiteral("Speaker"));

        // The music plays on the device, though the server's default is still the null sink.
        Log log;
        log.watch(*port);
        port->playMusic(bytes("long.mp3"), 10);
        ASSERT_TRUE(waitUntil([&] { return log.count("musicStarted") == 1; }));
        // The bell's stream, open a few seconds before an armed bell, and a preview's.
        port->armRing(bytes("bell.wav"), 10, m_clock.msecsSinceEpoch() + 3000, false);
        port->preview(bytes("long.mp3"), 10);
        QByteArray inputs;
        QByteArray sinks;
        ASSERT_TRUE(waitUntil([&] {
            s_server->pactl({"list", "short", "sink-inputs"}, &inputs);
            s_server->pactl({"list", "short", "sinks"}, &sinks);
            QByteArray speakerIndex;
            for (const QByteArray &line : sinks.split('\n')) {
                if (line.contains("kk_speaker"))
                    speakerIndex = line.split('\t').value(0);
            }
            int onSpeaker = 0;
            for (const QByteArray &line : inputs.split('\n'))
                onSpeaker += !speakerIndex.isEmpty() && line.split('\t').value(1) == speakerIndex;
            return onSpeaker == 3;  // bells, music and previews all go there
        }, 5000)) << inputs.toStdString() << sinks.toStdString();
        port->stopMusic();
        port->disarmRing();

        ASSERT_TRUE(s_server->pactl({"unload-module", QString::fromLatin1(module.trimmed())}));
        ASSERT_TRUE(waitUntil([&] { return !port->audible(); }));
        EXPECT_EQ(changed.last().at(0).toBool(), false);
    }
    {
        SCOPED_TRACE("a server that starts later");
        SoundServer later(false);
        ASSERT_TRUE(later.ready());
        QTemporaryDir nowhere;
        qputenv("PULSE_SERVER", ("unix:" + nowhere.path() + "/none").toUtf8());
        auto port = makePort();
        EXPECT_FALSE(port->audible());
        later.useInThisProcess();
        QByteArray module;
        ASSERT_TRUE(later.pactl({"load-module", "module-pipe-sink", "sink_name=kk_late",
                                 QStringLiteral("file=%1/late").arg(later.dir())}, &module));
        ASSERT_TRUE(waitUntil([&] { return port->audible(); }, 20000));
        // The server goes away: nothing can be heard any more, and the program is told.
        QSignalSpy changed(port.get(), &SoundPort::outputChanged);
        later.stop();
        ASSERT_TRUE(waitUntil([&] { return !port->audible(); }));
        ASSERT_EQ(changed.size(), 1);
        EXPECT_FALSE(changed.first().at(0).toBool());
        s_server->useInThisProcess();
    }
}

// An engine that stops answering is made again, and the bell armed before still rings.
TEST_F(SoundEngineTest, AStuckEngineIsMadeAgainAndTheNextBellRings)
{
    const QByteArray bell = bytes("bell.mp3");
    auto port = makeWatchedPort(bell, m_clock.msecsSinceEpoch() + 20000);
    Log log;
    log.watch(*port);
    QSignalSpy restarted(port.get(), &EngineSoundPort::engineRestarted);
    port->playMusic(bytes("long.mp3"), 10);
    ASSERT_TRUE(waitUntil([&] { return log.count("musicStarted") == 1; }));
    port->stallEngine(60000);
    ASSERT_TRUE(waitUntil([&] { return restarted.size() == 1; }));
    EXPECT_EQ(port->engineRestarts(), 1);
    EXPECT_EQ(log.count("musicFailed"), 1);  // the music goes on with the next file

    MonitorRecording rec(*s_server);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    port->stopMusic();
    ASSERT_TRUE(waitUntil([&] { return log.count("prepared") >= 1; }));
    const SteadyTime from = std::chrono::steady_clock::now();
    m_clock.advanceMs(20000);  // to the boundary
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished", bell) == 1; }));
    EXPECT_EQ(log.count("ringStarted"), 1);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    EXPECT_TRUE(rec.firstSound(from).has_value());
}

// An engine that rang the armed bell and stopped answering before the GUI thread heard of it: the
// engine made in its place finds that boundary rung, and does not ring it a second time.
TEST_F(SoundEngineTest, AnEngineMadeAgainDoesNotRingTheArmedBellTwice)
{
    const QByteArray bell = bytes("bell.wav");
    const qint64 boundary = m_clock.msecsSinceEpoch() + 5000;
    auto port = makeWatchedPort(bell, boundary);
    Log log;
    log.watch(*port);
    QSignalSpy restarted(port.get(), &EngineSoundPort::engineRestarted);
    ASSERT_TRUE(waitUntil([&] { return log.count("prepared") == 1; }));
    MonitorRecording rec(*s_server);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    const SteadyTime from = std::chrono::steady_clock::now();

    // The clock reaches the moment unseen; the stall then wakes the engine, which rings the bell
    // first and is stuck in the same turn, before it can tell that the bell started.
    m_clock.setOnChange({});
    m_clock.advanceMs(5000);
    port->stallEngine(60000);
    ASSERT_TRUE(waitUntil([&] { return restarted.size() == 1; }));
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 1500ms));
    const auto stretches = rec.sounds(from);
    EXPECT_EQ(stretches.size(), 1u) << describe(stretches, from);

    // The day's tick for that boundary rings nothing more either; the next boundary rings.
    port->ringForBoundary(bell, 100, boundary, false);
    port->ringForBoundary(bell, 100, boundary + 45 * 60000, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 1 || log.count("ringFailed") > 0; }))
        << log.names().join(u' ').toStdString() << "; engines made again: " << port->engineRestarts();
    EXPECT_EQ(log.count("ringFinished"), 1) << log.names().join(u' ').toStdString();
    EXPECT_EQ(port->engineRestarts(), 1);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    EXPECT_EQ(rec.sounds(from).size(), 2u) << describe(rec.sounds(from), from);
}

// The watchdog gives up only on an engine that finished nothing for its limit: a queue of
// commands each done well within it (a preview clicked through on a slow machine) is worked
// through by the same engine, however long the whole queue takes.
TEST_F(SoundEngineTest, ALongQueueOfQuickCommandsIsNotAStuckEngine)
{
    EngineSoundPort::Options options;
    options.watchdogLimitMs = 400;
    auto port = makePort(options);
    for (int i = 0; i < 10; ++i)
        port->stallEngine(100);
    const QByteArray marker = bytes("bell.wav");
    Log log;
    log.watch(*port);
    port->prepareRing(marker);
    ASSERT_TRUE(waitUntil([&] { return log.count("prepared", marker) > 0; }));
    EXPECT_EQ(port->engineRestarts(), 0);
}

// An engine given up on plays nothing of what was still queued for it when it comes back: the
// new engine has taken its place, and two engines would be heard at once.
TEST_F(SoundEngineTest, AnEngineGivenUpOnPlaysNothingMore)
{
    EngineSoundPort::Options options;
    options.watchdogLimitMs = 400;
    auto port = makePort(options);
    QSignalSpy restarted(port.get(), &EngineSoundPort::engineRestarted);
    MonitorRecording rec(*s_server);
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 50ms));
    const SteadyTime from = std::chrono::steady_clock::now();
    port->stallEngine(60000);
    port->preview(bytes("bell.wav"), 100);
    ASSERT_TRUE(waitUntil([&] { return restarted.size() == 1; }));
    ASSERT_TRUE(rec.waitUntilRecorded(std::chrono::steady_clock::now() + 600ms));
    EXPECT_FALSE(rec.firstSound(from).has_value());
}

// An armed bell whose moment the clock jumped far past (a step, a sleep) is left to the bell
// day, which adopts such a state silently.
TEST_F(SoundEngineTest, AnArmedBellLongPastItsMomentDoesNotRing)
{
    auto port = makePort();
    Log log;
    log.watch(*port);
    const qint64 boundary = m_clock.msecsSinceEpoch() + 10000;
    port->armRing(bytes("bell.wav"), 100, boundary, false);
    m_clock.advanceMs(10000 + 3600 * 1000);
    // A cold ring after it goes through the same queue: once it has played, the jump was seen.
    port->ringForBoundary(bytes("bell.mp3"), 100, -1, false);
    ASSERT_TRUE(waitUntil([&] { return log.count("ringFinished") == 1; }));
    EXPECT_EQ(log.count("ringStarted", bytes("bell.wav")), 0);
}

namespace {

// An output that asks for a little sound at a time, as a sound server does, and notes how much
// each stream had queued when it was told to play.
class NotingOutput final : public AudioOutput
{
public:
    struct Record
    {
        std::mutex mutex;
        std::vector<std::pair<Channel, size_t>> queuedAtStart;
        // The loudest sample of the first frame each stream was given before it played.
        std::vector<std::pair<Channel, int>> firstFrameAtStart;
    };

    NotingOutput(std::shared_ptr<Record> record, size_t requestFrames, std::function<void()> wake = {},
                 State state = State::Ready)
        : m_state(state)
    {
        for (int i = 0; i < kChannelCount; ++i)
            m_streams.push_back(std::make_unique<Stream>(record, Channel(i), requestFrames, wake));
    }
    void service() override {}
    State state() const override { return m_state; }
    OutputStream *stream(Channel channel) override { return m_streams[size_t(channel)].get(); }
    bool audible() const override { return true; }
    QString description() const override { return QStringLiteral("noting"); }
    int pollIntervalMs() const override { return 0; }
    int writeAheadMs() const override { return 2000; }

private:
    struct Stream final : OutputStream
    {
        Stream(std::shared_ptr<Record> r, Channel c, size_t frames, std::function<void()> w)
            : record(std::move(r)), channel(c), request(frames), wake(std::move(w))
        {
        }
        bool ready() override { return true; }
        // Before it plays, the server asks for one small piece; while it plays, for more each time.
        size_t writableFrames() override { return playing ? request : queued >= request ? 0 : request - queued; }
        void write(const int16_t *samples, size_t frames) override
        {
            if (queued == 0 && frames > 0)
                firstFrame = std::max(std::abs(int(samples[0])), std::abs(int(samples[1])));
            queued += frames;
        }
        void start() override
        {
            std::lock_guard lock(record->mutex);
            record->queuedAtStart.push_back({channel, queued});
            record->firstFrameAtStart.push_back({channel, firstFrame});
            playing = true;
        }
        void finish() override
        {
            finished = true;
            // Played out at once; a server tells the engine so.
            if (wake)
                wake();
        }
        bool drained() override
        {
            if (!std::exchange(finished, false))
                return false;
            queued = 0;  // played out
            playing = false;
            return true;
        }
        void stop() override
        {
            queued = 0;
            playing = false;
        }
        bool setVolume(int) override { return true; }

        std::shared_ptr<Record> record;
        Channel channel;
        size_t request;
        std::function<void()> wake;
        size_t queued = 0;
        int firstFrame = 0;
        bool playing = false;
        bool finished = false;
    };
    State m_state;
    std::vector<std::unique_ptr<Stream>> m_streams;
};

// Events of an engine made directly, waited for by kind and channel.
struct EngineEvents
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SoundEvent> events;

    std::function<void(const SoundEvent &)> sink()
    {
        return [this](const SoundEvent &e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
            changed.notify_all();
        };
    }
    // Waits (bounded against a hang) until `count` events of the kind are in, or any of `other`.
    bool waitFor(SoundEvent::Kind kind, Channel channel, long count = 1)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return countLocked(kind, channel) >= count; });
    }
    long count(SoundEvent::Kind kind, Channel channel)
    {
        std::lock_guard lock(mutex);
        return countLocked(kind, channel);
    }
    long countLocked(SoundEvent::Kind kind, Channel channel) const
    {
        return std::count_if(events.begin(), events.end(),
                             [&](const SoundEvent &e) { return e.kind == kind && e.channel == channel; });
    }
};

} // namespace

// A sound is told to play only once its first stretch is queued (a short file whole, a second
// of music, a tenth of a second of a bell), even when the server asks for less: started on its
// first small piece, a sound fell silent whenever the engine's thread was held up before the
// next, and was heard in pieces on a busy machine.
TEST(SoundEngineStart, ASoundStartsWithItsFirstStretchQueued)
{
    QTemporaryDir dir;
    const QString shortFile = dir.path() + QStringLiteral("/short.wav");
    const QString longFile = dir.path() + QStringLiteral("/long.wav");
    ASSERT_TRUE(makeTone(shortFile, 0.4));
    ASSERT_TRUE(makeTone(longFile, 3.0));

    auto record = std::make_shared<NotingOutput::Record>();
    const size_t request = PcmFormat::kRate / 25;  // 40 ms, what a bell's stream asks for
    SoundEngine::Options options;
    options.useDevice = false;
    options.makeServerOutput = [record, request](std::function<void()> wake) -> std::unique_ptr<AudioOutput> {
        return std::make_unique<NotingOutput>(record, request, wake);
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SoundEvent> events;
    SystemClock clock;
    SoundEngine engine(clock, options, [&](const SoundEvent &e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
        changed.notify_all();
    });
    auto waitFor = [&](SoundEvent::Kind kind, Channel channel, long count = 1) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::count_if(events.begin(), events.end(),
                                 [&](const SoundEvent &e) { return e.kind == kind && e.channel == channel; })
                >= count;
        });
    };

    engine.playMusic(QFile::encodeName(shortFile), 100);
    ASSERT_TRUE(waitFor(SoundEvent::Kind::Finished, Channel::Music));
    engine.preview(QFile::encodeName(longFile), 100);
    ASSERT_TRUE(waitFor(SoundEvent::Kind::Started, Channel::Preview));
    engine.ring(QFile::encodeName(longFile), 100, -1, false);
    ASSERT_TRUE(waitFor(SoundEvent::Kind::Started, Channel::Ring));
    engine.stopMusic();
    engine.playMusic(QFile::encodeName(longFile), 100);
    ASSERT_TRUE(waitFor(SoundEvent::Kind::Started, Channel::Music, 2));

    std::lock_guard lock(record->mutex);
    const auto shortSound = decodeWhole(QFile::encodeName(shortFile), PcmFormat::kRate, nullptr);
    ASSERT_TRUE(shortSound);
    const std::vector<std::pair<Channel, size_t>> expected = {{Channel::Music, shortSound->frames()},
                                                              {Channel::Preview, size_t(PcmFormat::kRate / 10)},
                                                              {Channel::Ring, size_t(PcmFormat::kRate / 10)},
                                                              {Channel::Music, size_t(PcmFormat::kRate)}};
    EXPECT_EQ(record->queuedAtStart, expected);
}

// A bell starts at its first audible sample, whether it rings from memory or is read as it plays,
// and so does its preview: the half second of silence a school's recording opens with would
// otherwise make every bell that late. Break music plays its files as they are.
TEST(SoundEngineStart, ABellStartsAtItsFirstAudibleSample)
{
    QTemporaryDir dir;
    const QString lead = dir.path() + QStringLiteral("/lead.wav");
    const QString cold = dir.path() + QStringLiteral("/cold.mp3");
    for (const QString &file : {lead, cold}) {
        ASSERT_TRUE(runTool(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", file, "synth", "0.3", "sine", "1000",
                                                     "pad", "0.5", "0"}));
    }
    auto record = std::make_shared<NotingOutput::Record>();
    SoundEngine::Options options;
    options.useDevice = false;
    options.makeServerOutput = [record](std::function<void()> wake) -> std::unique_ptr<AudioOutput> {
        return std::make_unique<NotingOutput>(record, PcmFormat::kRate / 25, wake);
    };
    EngineEvents events;
    SystemClock clock;
    SoundEngine engine(clock, options, events.sink());

    engine.prepareRing(QFile::encodeName(lead));
    ASSERT_TRUE(events.waitFor(SoundEvent::Kind::Prepared, Channel::Ring));
    engine.ring(QFile::encodeName(lead), 100, -1, false);
    ASSERT_TRUE(events.waitFor(SoundEvent::Kind::Finished, Channel::Ring));
    engine.ring(QFile::encodeName(cold), 100, -1, false);
    ASSERT_TRUE(events.waitFor(SoundEvent::Kind::Finished, Channel::Ring, 2));
    engine.preview(QFile::encodeName(cold), 100);
    ASSERT_TRUE(events.waitFor(SoundEvent::Kind::Finished, Channel::Preview));
    engine.playMusic(QFile::encodeName(lead), 100);
    ASSERT_TRUE(events.waitFor(SoundEvent::Kind::Started, Channel::Music));

    std::lock_guard lock(record->mutex);
    ASSERT_EQ(record->firstFrameAtStart.size(), 4u);
    const char *what[] = {"the prepared bell", "a bell read as it plays", "a preview", "music"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GE(record->firstFrameAtStart[i].second, kAudibleSample) << what[i];
    EXPECT_EQ(record->firstFrameAtStart[3], (std::pair<Channel, int>{Channel::Music, 0})) << what[3];
}

// Without a sound server the engine looks for one less and less often, but at once when a sound
// is asked for: a server that came up in the meantime plays the bell, which neither waits for
// the next look nor fails for want of an output.
TEST(SoundEngineOutput, ASoundAskedForLooksForTheServerAtOnce)
{
    QTemporaryDir dir;
    const QString bell = dir.path() + QStringLiteral("/bell.wav");
    ASSERT_TRUE(makeTone(bell, 0.2));

    auto record = std::make_shared<NotingOutput::Record>();
    std::atomic<int> tries{0};
    SoundEngine::Options options;
    options.useDevice = false;
    // The first look finds no server; every later one finds it.
    options.makeServerOutput = [record, &tries](std::function<void()> wake) -> std::unique_ptr<AudioOutput> {
        const auto state = tries++ == 0 ? AudioOutput::State::Failed : AudioOutput::State::Ready;
        return std::make_unique<NotingOutput>(record, PcmFormat::kRate / 25, wake, state);
    };
    EngineEvents events;
    SystemClock clock;
    SoundEngine engine(clock, options, events.sink());
    {
        std::unique_lock lock(events.mutex);
        ASSERT_TRUE(events.changed.wait_for(lock, std::chrono::seconds(10), [&] { return engine.outputKnown(); }));
    }
    EXPECT_FALSE(engine.audible());

    engine.ring(QFile::encodeName(bell), 100, -1, false);
    ASSERT_TRUE(events.waitFor(SoundEvent::Kind::Finished, Channel::Ring));
    EXPECT_EQ(events.count(SoundEvent::Kind::Failed, Channel::Ring), 0);
    EXPECT_EQ(tries.load(), 2);
}
