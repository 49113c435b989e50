// Where no sound server answers, the engine plays to ALSA's default device; here that device is
// ALSA's null plugin, set up through a configuration file of the test's own.

#include "bells/engine_sound_port.h"
#include "core/clock.h"
#include "support/sound_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kk;
using namespace kk::testing;

TEST(SoundEngineDevice, WithoutAServerTheDefaultDevicePlays)
{
    QTemporaryDir dir;
    QFile conf(dir.path() + QStringLiteral("/asound.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("pcm.!default { type null }\n");
    conf.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf.fileName()));
    qputenv("PULSE_SERVER", QFile::encodeName("unix:" + dir.path() + "/no-server"));
    const QByteArray bell = QFile::encodeName(dir.path() + QStringLiteral("/bell.ogg"));
    ASSERT_TRUE(makeTone(QFile::decodeName(bell), 0.3));

    ManualClock clock(QDateTime(QDate(2026, 9, 1), QTime(9, 0)));
    EngineSoundPort port(clock);
    waitForOutput(port);
    EXPECT_TRUE(port.audible());
    EXPECT_EQ(port.outputDescription(), QStringLiteral("ALSA: default"));

    QStringList events;
    QObject::connect(&port, &SoundPort::ringStarted, [&] { events << "ringStarted"; });
    QObject::connect(&port, &SoundPort::ringFinished, [&] { events << "ringFinished"; });
    QObject::connect(&port, &SoundPort::ringFailed, [&] { events << "ringFailed"; });
    QObject::connect(&port, &SoundPort::musicFinished, [&] { events << "musicFinished"; });
    QObject::connect(&port, &SoundPort::musicFailed, [&] { events << "musicFailed"; });

    // The armed bell rings at its moment; the music plays beside it on a second stream.
    port.prepareRing(bell);
    port.armRing(bell, 80, clock.msecsSinceEpoch() + 1000, false);
    port.playMusic(bell, 50);
    clock.setOnChange([&port] { port.clockChanged(); });
    clock.advanceMs(1000);
    QElapsedTimer t;
    t.start();
    while ((!events.contains("ringFinished") || !events.contains("musicFinished")) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    clock.setOnChange({});
    EXPECT_TRUE(events.contains("ringStarted"));
    EXPECT_TRUE(events.contains("ringFinished"));
    EXPECT_TRUE(events.contains("musicFinished"));
    EXPECT_FALSE(events.contains("ringFailed"));
    EXPECT_FALSE(events.contains("musicFailed"));
}

// Without a server or a device nothing can be heard, and the engine says so once: it neither
// writes ALSA's complaints to the log on every try nor tries on every turn of its loop.
TEST(SoundEngineDevice, WithoutAnyOutputTheLogStaysQuiet)
{
    QTemporaryDir dir;
    QFile conf(dir.path() + QStringLiteral("/asound.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("pcm.!default { type hw card \"nosuch\" }\n");  // libasound complains on every open
    conf.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf.fileName()));
    qputenv("PULSE_SERVER", QFile::encodeName("unix:" + dir.path() + "/no-server"));

    ::testing::internal::CaptureStderr();
    {
        ManualClock clock(QDateTime(QDate(2026, 9, 1), QTime(9, 0)));
        EngineSoundPort port(clock);
        QSignalSpy changed(&port, &SoundPort::outputChanged);
        // Long enough for many turns of the engine's loop and a retry of the device.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 4000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(changed.size(), 1);
        EXPECT_FALSE(changed.first().at(0).toBool());
        EXPECT_FALSE(port.audible());
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("ALSA lib"), std::string::npos) << log.substr(0, 2000);
}
