// A short soak of the sound engine: two thousand load, play and stop cycles of bells, prepared
// and cold, against a private PulseAudio server; every cycle must be answered within a second
// (a hang shows as a cycle that never is).

#include "bells/engine_sound_port.h"
#include "core/clock.h"
#include "support/sound_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kk;
using namespace kk::testing;

TEST(SoundEngineSoak, TwoThousandCyclesEachAnsweredWithinASecond)
{
    SoundServer server;
    ASSERT_TRUE(server.ready());
    server.useInThisProcess();
    QTemporaryDir dir;
    const QList<QByteArray> files{QFile::encodeName(dir.path() + "/a.mp3"), QFile::encodeName(dir.path() + "/b.ogg"),
                                  QFile::encodeName(dir.path() + "/c.wav")};
    for (const QByteArray &f : files)
        ASSERT_TRUE(makeTone(QFile::decodeName(f), 0.5));

    SystemClock clock;
    EngineSoundPort::Options options;
    options.engine.useDevice = false;
    EngineSoundPort port(clock, options);
    waitForOutput(port);  // the server's first answer, before anything is timed
    int started = 0;
    int failed = 0;
    QObject::connect(&port, &SoundPort::ringStarted, [&] { ++started; });
    QObject::connect(&port, &SoundPort::ringFailed, [&] { ++failed; });
    QObject::connect(&port, &SoundPort::musicFailed, [&] { ++failed; });

    constexpr int kCycles = 2000;
    int slow = 0;
    for (int i = 0; i < kCycles; ++i) {
        const QByteArray &f = files[i % files.size()];
        if (i % 2)
            port.prepareRing(f);
        if (i % 5 == 0)
            port.playMusic(files[(i + 1) % files.size()], 10);
        port.ringForBoundary(f, 10, -1, i % 3 == 0);
        QElapsedTimer t;
        t.start();
        while (started <= i && failed == 0 && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (started <= i) {
            ++slow;
            ADD_FAILURE() << "cycle " << i << " not answered within a second";
            break;
        }
        port.stopRing();
        if (i % 5 == 0)
            port.stopMusic();
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(slow, 0);
    EXPECT_EQ(port.engineRestarts(), 0);
}
