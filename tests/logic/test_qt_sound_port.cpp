// The Qt Multimedia players, driven through real MP3 files of the installation (played through
// GStreamer, silently when the machine has no sound card).

#include "bells/qt_sound_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

using namespace kk;

// Readable failure messages for Qt strings and lists of them.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Runs the event loop until done() holds or timeoutMs passes.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void runEventsFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

QString templateFile(const QString &suffix)
{
    return QStringLiteral(KK_PROGRAM_TEMPLATE) + QLatin1Char('/') + suffix;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

QByteArray garbage(int size)
{
    // Fixed bytes that no demuxer takes for audio.
    QByteArray b(size, '\0');
    quint32 x = 12345;
    for (char &c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return b;
}

// The short generated announcements: a test that plays them through waits only a second or two.
const QString kShortA = QStringLiteral("sound/1/peremena/peremena.mp3");
const QString kShortB = QStringLiteral("sound/1/end/uroki_okoncheny.mp3");
const QString kLong = QStringLiteral("sound/2/end.mp3");

} // namespace

// ---------------------------------------------------------------- RingPlayer

namespace {

struct RingLog
{
    int started = 0;
    int finished = 0;
    QStringList failed;
    QStringList events;

    void watch(RingPlayer &p)
    {
        QObject::connect(&p, &RingPlayer::started, [this, &p] {
            ++started;
            events << "started " + QFileInfo(p.currentPath()).fileName();
        });
        QObject::connect(&p, &RingPlayer::finished, [this, &p] {
            ++finished;
            events << "finished " + QFileInfo(p.currentPath()).fileName();
        });
        QObject::connect(&p, &RingPlayer::failed, [this](const QString &path, const QString &reason) {
            failed << path;
            events << "failed " + QFileInfo(path).fileName() + " (" + reason + ")";
        });
    }
};

} // namespace

TEST(RingPlayerTest, PlaysAGeneratedMp3ToItsEnd)
{
    const QString f = templateFile(kShortA);
    ASSERT_TRUE(QFileInfo(f).isFile()) << f.toStdString();

    RingPlayer p;
    RingLog log;
    log.watch(p);
    p.ring(f, 40);

    ASSERT_TRUE(waitUntil([&] { return log.finished > 0 || !log.failed.isEmpty(); }));
    EXPECT_EQ(log.events, QStringList({"started peremena.mp3", "finished peremena.mp3"}));
    EXPECT_FLOAT_EQ(p.player().audioOutput()->volume(), 0.4f);
    EXPECT_GT(p.player().duration(), 1000);
}

TEST(RingPlayerTest, APreparedFileStartsWithoutReloading)
{
    const QString f = templateFile(kShortA);
    RingPlayer p;
    RingLog log;
    log.watch(p);
    int loads = 0;
    QObject::connect(&p.player(), &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::LoadingMedia)
            ++loads;
    });

    p.prepare(f);
    ASSERT_TRUE(waitUntil([&] { return p.player().mediaStatus() == QMediaPlayer::LoadedMedia; }));
    EXPECT_EQ(log.started, 0);
    const int loadsBeforeRing = loads;

    // The same file rung twice: once prepared, once again after it has played to its end.
    for (int round = 1; round <= 2; ++round) {
        p.ring(f, 100);
        ASSERT_TRUE(waitUntil([&] { return log.finished == round || !log.failed.isEmpty(); }))
            << "round " << round;
        EXPECT_EQ(log.started, round);
        EXPECT_TRUE(log.failed.isEmpty());
    }
    EXPECT_EQ(loads, loadsBeforeRing);
}

TEST(RingPlayerTest, RingingTheFilePlayingStartsItOver)
{
    const QString f = templateFile(kLong);
    RingPlayer p;
    RingLog log;
    log.watch(p);
    p.ring(f, 100);
    ASSERT_TRUE(waitUntil([&] { return p.player().position() > 1500; }));

    p.ring(f, 100);
    EXPECT_EQ(log.started, 2);
    EXPECT_LT(p.player().position(), 1000);
    ASSERT_TRUE(waitUntil([&] { return log.finished > 0; }));
    EXPECT_EQ(log.finished, 1);
}

TEST(RingPlayerTest, ANewRingCutsOffTheEarlierOne)
{
    const QString longFile = templateFile(kLong);
    const QString shortFile = templateFile(kShortB);
    RingPlayer p;
    RingLog log;
    log.watch(p);

    p.ring(longFile, 100);
    ASSERT_TRUE(waitUntil([&] { return log.started == 1; }));

    // Neither preparing another file nor an empty ring interrupts a ring.
    p.prepare(shortFile);
    p.ring(QString(), 100);
    EXPECT_EQ(p.currentPath(), longFile);
    EXPECT_EQ(p.player().playbackState(), QMediaPlayer::PlayingState);

    p.ring(shortFile, 100);
    ASSERT_TRUE(waitUntil([&] { return log.finished > 0 || !log.failed.isEmpty(); }));
    runEventsFor(300);
    EXPECT_EQ(log.events, QStringList({"started end.mp3", "started uroki_okoncheny.mp3",
                                       "finished uroki_okoncheny.mp3"}));
    EXPECT_EQ(p.player().source(), QUrl::fromLocalFile(shortFile));
}

TEST(RingPlayerTest, ARingWhileAnotherFileIsStillLoadingPlaysTheRungFile)
{
    const QString prepared = templateFile(kLong);
    const QString rung = templateFile(kShortB);
    RingPlayer p;
    RingLog log;
    log.watch(p);

    p.prepare(prepared);
    ASSERT_EQ(p.player().mediaStatus(), QMediaPlayer::LoadingMedia);
    p.ring(rung, 70);

    ASSERT_TRUE(waitUntil([&] { return log.finished > 0 || !log.failed.isEmpty(); }));
    EXPECT_EQ(log.events, QStringList({"started uroki_okoncheny.mp3", "finished uroki_okoncheny.mp3"}));
    EXPECT_FLOAT_EQ(p.player().audioOutput()->volume(), 0.7f);
}

TEST(RingPlayerTest, AFileThatCannotBePlayedFailsQuietlyOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case { const char *name; QByteArray content; bool create; };
    const std::vector<Case> cases = {
        {"missing.mp3", {}, false},
        {"garbage.mp3", garbage(8000), true},
        {"text.mp3", "this is not a sound\n", true},
        {"empty.mp3", {}, true},
    };
    const QString good = templateFile(kShortA);

    RingPlayer p;
    RingLog log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        if (c.create)
            writeFile(path, c.content);
        log = {};
        log.watch(p);

        p.prepare(path);  // a bad file may be prepared too: only its ring reports
        runEventsFor(100);
        EXPECT_TRUE(log.failed.isEmpty());

        p.ring(path, 100);
        ASSERT_TRUE(waitUntil([&] { return !log.failed.isEmpty(); }));
        runEventsFor(300);  // the backend reports some faults twice
        EXPECT_EQ(log.failed, QStringList{path});
        EXPECT_EQ(log.started, 0);

        // The player is not stuck: the next ring plays.
        p.ring(good, 100);
        ASSERT_TRUE(waitUntil([&] { return log.started == 1; }));
        p.stop();
        QObject::disconnect(&p, nullptr, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------- the port's music channel

// A file cut short, like an interrupted download: the player reports a duration from the file's
// header that the last position never reaches, so only the end-of-media event tells that it is
// over. The port reports that end, and a file that cannot be played, as events.
TEST(QtSoundPortTest, MusicEndsAndFailsAsEvents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cut = dir.path() + "/cut.mp3";
    const QString bad = dir.path() + "/bad.mp3";
    QFile whole(templateFile(kShortB));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    writeFile(cut, whole.read(whole.size() * 6 / 10));
    writeFile(bad, garbage(8000));

    QtSoundPort port;
    QStringList events;
    QObject::connect(&port, &SoundPort::musicFinished, [&](const QByteArray &path) { events << "finished " + QFile::decodeName(path); });
    QObject::connect(&port, &SoundPort::musicFailed, [&](const QByteArray &path) { events << "failed " + QFile::decodeName(path); });

    port.playMusic(QFile::encodeName(cut), 50);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    port.playMusic(QFile::encodeName(bad), 50);
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    runEventsFor(300);
    EXPECT_EQ(events, QStringList({"finished " + cut, "failed " + bad}));
}
