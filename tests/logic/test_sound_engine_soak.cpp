// A short soak of the sound engine: two thousand load, play and stop cycles of bells, prepared
// and cold, against a private PulseAudio server; every cycle must be answered within a second
// (a hang shows as a cycle that never is).

#include "bells/engine_sound_port.h"
#include "core/clock.h"
#include "support/sound_server.h"
#include "support/sound_soak.h"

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
    QList<QByteArray> files;
    for (const char *name : {"a.mp3", "b.ogg", "c.wav"}) {
        files << QFile::encodeName(dir.path() + u'/' + QLatin1String(name));
        ASSERT_TRUE(makeTone(QFile::decodeName(files.last()), 0.5));
    }

    SystemClock clock;
    EngineSoundPort::Options options;
    options.engine.useDevice = false;
    EngineSoundPort port(clock, options);
    waitForOutput(port);  // the server's first answer, before anything is timed
    const SoakResult soak = runSoak(port, files, 2000);
    EXPECT_EQ(soak.unanswered, -1) << "cycle " << soak.unanswered << " not answered within a second";
    EXPECT_EQ(soak.failures, 0);
    EXPECT_EQ(soak.cycles, 2000);
    EXPECT_EQ(port.engineRestarts(), 0);
}
