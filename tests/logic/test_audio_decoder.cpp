// Decoding sound files into the engine's samples: every common format at its true length, names
// that a URL parser would misread, and files that must be refused rather than read.

#include "bells/audio_decoder.h"
#include "support/sound_server.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>


using namespace kk;
using namespace kk::testing;

namespace {

class AudioDecoderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_dir = new QTemporaryDir; }
    static void TearDownTestSuite() { delete s_dir; }
    static QByteArray path(const char *name) { return QFile::encodeName(s_dir->path()) + "/" + name; }

    static QTemporaryDir *s_dir;
};

QTemporaryDir *AudioDecoderTest::s_dir = nullptr;

} // namespace

TEST_F(AudioDecoderTest, EveryFormatDecodesToItsLength)
{
    for (const char *name : {"t.mp3", "t.ogg", "t.flac", "t.wav", "t.opus", "t.m4a",
                             "with: a colon.mp3", "http:not-a-url.wav", "#hash?query.ogg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(makeTone(QFile::decodeName(path(name)), 0.5, 700));
        QString why;
        const auto sound = decodeWhole(path(name), PcmFormat::kRate * 10, &why);
        ASSERT_TRUE(sound) << why.toStdString();
        // Encoders pad a little at either end; half a second stays half a second.
        EXPECT_NEAR(double(sound->frames()) / PcmFormat::kRate, 0.5, 0.03);
        int peak = 0;
        for (int16_t s : sound->samples)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 2000);

        // Streaming gives the same samples as decoding whole.
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(path(name), &why));
        std::vector<int16_t> streamed;
        while (decoder.read(streamed, 777) > 0) {
        }
        EXPECT_TRUE(decoder.atEnd());
        EXPECT_FALSE(decoder.failed());
        EXPECT_EQ(streamed, sound->samples);
    }
}

TEST_F(AudioDecoderTest, RefusesWhatIsNoSoundFile)
{
    QFile junk(QFile::decodeName(path("junk.mp3")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    QByteArray bytes(5000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) % 253);
    junk.write(bytes);
    junk.close();
    QFile empty(QFile::decodeName(path("empty.wav")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_EQ(::mkdir(path("folder.ogg").constData(), 0700), 0);
    ASSERT_EQ(::mkfifo(path("pipe.mp3").constData(), 0600), 0);
    // A playlist is no sound file, wherever it points.
    QFile playlist(QFile::decodeName(path("list.m3u8")));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/x.mp3\n#EXT-X-ENDLIST\n");
    playlist.close();

    for (const char *name : {"junk.mp3", "empty.wav", "folder.ogg", "pipe.mp3", "missing.mp3", "list.m3u8"}) {
        SCOPED_TRACE(name);
        QString why;
        EXPECT_FALSE(decodeWhole(path(name), PcmFormat::kRate * 10, &why));
        EXPECT_FALSE(why.isEmpty());
        AudioDecoder decoder;
        std::vector<int16_t> out;
        if (decoder.open(path(name), &why))
            EXPECT_EQ(decoder.read(out, 1000), 0u);
        // A FIFO without a writer would block an open for ever: it is refused before.
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(AudioDecoderTest, ALongFileIsNotHeldWhole)
{
    ASSERT_TRUE(makeTone(QFile::decodeName(path("long.flac")), 3.0));
    QString why;
    EXPECT_FALSE(decodeWhole(path("long.flac"), PcmFormat::kRate * 2, &why));
    EXPECT_TRUE(decodeWhole(path("long.flac"), PcmFormat::kRate * 4, &why));
}
