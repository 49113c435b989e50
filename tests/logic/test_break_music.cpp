// Break music over the sound port: the wait before the first file, file after file on the end
// event, the position carried from break to break, stopping, and files that fail.

#include "bells/break_music.h"
#include "support/fake_sound_port.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kk;
using kk::testing::waitUntil;

namespace {

SoundFile file(const char *name)
{
    return {QByteArray("/music/") + name, name, QString::fromLatin1(name)};
}

class BreakMusicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        music.setStartDelay(10);
        music.setOn(true);
        music.setFiles({file("a.mp3"), file("b.mp3"), file("c.mp3")});
        sound.clear();
    }

    // The files the port was asked to play, in order.
    QList<QByteArray> played() const
    {
        QList<QByteArray> out;
        for (const auto &c : sound.commands(QStringLiteral("music")))
            out << c.path;
        return out;
    }
    bool waitForPlays(int n) { return waitUntil([&] { return played().size() >= n; }); }

    FakeSoundPort sound;
    BreakMusic music{sound};
};

} // namespace

TEST_F(BreakMusicTest, WaitsBeforeTheFirstFileThenFollowsTheEndOfEach)
{
    BreakMusic fresh(sound);
    fresh.setOn(true);
    fresh.setFiles({file("a.mp3")});
    fresh.startIfIdle();
    EXPECT_FALSE(fresh.isIdle());
    EXPECT_TRUE(sound.commands(QStringLiteral("music")).isEmpty());  // seven seconds to go

    music.setVolume(60);
    music.startIfIdle();
    ASSERT_TRUE(waitForPlays(1));
    EXPECT_EQ(sound.commands(QStringLiteral("music")).first().volume, 60);
    music.startIfIdle();  // every tick of the break asks again: nothing changes
    sound.finishMusic("/music/a.mp3");
    sound.finishMusic("/music/b.mp3");
    sound.finishMusic("/music/c.mp3");
    EXPECT_EQ(played(), (QList<QByteArray>{"/music/a.mp3", "/music/b.mp3", "/music/c.mp3", "/music/a.mp3"}));
    EXPECT_EQ(music.position(), 0);
}

TEST_F(BreakMusicTest, TheNextBreakGoesOnAfterTheFileLastStarted)
{
    music.startIfIdle();
    ASSERT_TRUE(waitForPlays(1));
    music.stop();  // the lesson bell cuts the file off
    EXPECT_TRUE(music.isIdle());
    EXPECT_EQ(sound.names().count(QStringLiteral("stopMusic")), 1);
    sound.finishMusic("/music/a.mp3");  // the end of the file cut off is no reason to go on
    music.stop();                       // stopping again is harmless
    EXPECT_EQ(played().size(), 1);

    music.startIfIdle();
    ASSERT_TRUE(waitForPlays(2));
    EXPECT_EQ(played().last(), QByteArray("/music/b.mp3"));
}

TEST_F(BreakMusicTest, TurningMusicOffStopsItAndOnAgainGoesOnWithTheNextFile)
{
    music.startIfIdle();
    ASSERT_TRUE(waitForPlays(1));
    music.setOn(false);
    EXPECT_TRUE(music.isIdle());
    EXPECT_EQ(sound.names().count(QStringLiteral("stopMusic")), 1);

    music.startIfIdle();  // a tick of the same break, music still off
    EXPECT_TRUE(music.isIdle());

    music.setOn(true);
    music.startIfIdle();
    ASSERT_TRUE(waitForPlays(2));
    EXPECT_EQ(played().last(), QByteArray("/music/b.mp3"));
}

TEST_F(BreakMusicTest, AFileThatFailsIsSkippedAndAWholeFailedListWaits)
{
    music.setStartDelay(10);
    music.startIfIdle();
    ASSERT_TRUE(waitForPlays(1));
    sound.failMusic("/music/a.mp3");
    EXPECT_EQ(played().size(), 2);  // straight on to the next file

    sound.failMusic("/music/b.mp3");
    sound.failMusic("/music/c.mp3");  // the whole list failed in a row
    EXPECT_EQ(played().size(), 3);
    EXPECT_FALSE(music.isPlaying());
    // And it does try again after the wait: the files may have become playable.
    ASSERT_TRUE(waitForPlays(4));
    EXPECT_EQ(played().last(), QByteArray("/music/a.mp3"));
}

TEST_F(BreakMusicTest, WithoutFilesTheBreakStaysQuiet)
{
    music.setFiles({});
    music.startIfIdle();
    EXPECT_FALSE(waitUntil([&] { return !sound.names().isEmpty(); }, 100));
    EXPECT_FALSE(music.isIdle());
    music.stop();
    EXPECT_TRUE(music.isIdle());
    EXPECT_FALSE(sound.names().contains(QStringLiteral("stopMusic")));  // nothing was playing
}

// The music folder is listed in the background at start: a list that comes in a break whose
// wait is over plays at once; one that comes during the wait keeps the wait.
TEST_F(BreakMusicTest, AListThatArrivesInABreakPlaysAtOnce)
{
    music.setFiles({});
    music.startIfIdle();
    EXPECT_FALSE(waitUntil([&] { return !sound.names().isEmpty(); }, 50));
    music.setFiles({file("late.mp3")});
    EXPECT_EQ(played(), QList<QByteArray>{"/music/late.mp3"});

    music.stop();
    sound.clear();
    music.setStartDelay(60'000);
    music.startIfIdle();
    music.setFiles({file("early.mp3")});
    EXPECT_TRUE(played().isEmpty());
}

TEST_F(BreakMusicTest, AOneFileListRepeatsThatFile)
{
    music.setFiles({file("a.mp3")});
    music.startIfIdle();
    ASSERT_TRUE(waitForPlays(1));
    sound.finishMusic("/music/a.mp3");
    EXPECT_EQ(played(), (QList<QByteArray>{"/music/a.mp3", "/music/a.mp3"}));
}

TEST_F(BreakMusicTest, TheVolumeReachesThePlayingFileAtOnce)
{
    music.setVolume(25);
    EXPECT_EQ(sound.commands(QStringLiteral("musicVolume")).last().volume, 25);
    music.setVolume(250);
    EXPECT_EQ(sound.commands(QStringLiteral("musicVolume")).last().volume, 100);
}
