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

// Every format at its length, through libsndfile where it reads the file and through FFmpeg
// when forced, and streamed the same as decoded whole. Other rates and mono come out as the
// engine's format.
TEST_F(AudioDecoderTest, EveryFormatDecodesToItsLengthOnBothPaths)
{
    struct File
    {
        const char *name;
        int rate;
        int channels;
        bool needsFFmpeg;
    };
    const File files[] = {{"t.mp3", 44100, 2, false},  {"t.ogg", 44100, 2, false},
                          {"t.flac", 44100, 2, false}, {"t.wav", 44100, 2, false},
                          {"t.opus", 44100, 2, false}, {"t.m4a", 44100, 2, true},
                          {"mono48.flac", 48000, 1, false}, {"mono22.wav", 22050, 1, false},
                          {"48.mp3", 48000, 2, false}, {"with: a colon.mp3", 44100, 2, false},
                          {"http:not-a-url.wav", 44100, 2, false}, {"#hash?query.ogg", 44100, 2, false}};
    for (const File &file : files)
        ASSERT_TRUE(makeTone(QFile::decodeName(path(file.name)), 0.5, 700, file.rate, file.channels)) << file.name;

    for (const DecoderChoice choice : {DecoderChoice::Auto, DecoderChoice::FFmpegOnly}) {
        for (const File &file : files) {
            SCOPED_TRACE(std::string(file.name) + (choice == DecoderChoice::Auto ? " (any)" : " (FFmpeg)"));
            QString why;
            const auto sound = decodeWhole(path(file.name), PcmFormat::kRate * 10, &why, choice);
            ASSERT_TRUE(sound) << why.toStdString();
            // Encoders pad a little at either end; half a second stays half a second.
            EXPECT_NEAR(double(sound->frames()) / PcmFormat::kRate, 0.5, 0.03);
            int peak = 0;
            for (int16_t s : sound->samples)
                peak = std::max(peak, std::abs(int(s)));
            EXPECT_GT(peak, 2000);

            // Streaming gives the same samples as decoding whole.
            AudioDecoder decoder;
            ASSERT_TRUE(decoder.open(path(file.name), &why, choice));
            EXPECT_EQ(decoder.usesFFmpeg(), choice == DecoderChoice::FFmpegOnly || file.needsFFmpeg);
            std::vector<int16_t> streamed;
            while (decoder.read(streamed, 777) > 0) {
            }
            EXPECT_TRUE(decoder.atEnd());
            EXPECT_FALSE(decoder.failed());
            EXPECT_EQ(streamed, sound->samples);
        }
    }
}

namespace {

bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// FFmpeg is in memory only while a file that needs it is open, and a little after: the formats
// libsndfile reads never load it, and it is let go once no file has needed it for a while.
TEST_F(AudioDecoderTest, FFmpegIsLoadedOnlyWhileAFileNeedsIt)
{
    ASSERT_TRUE(makeTone(QFile::decodeName(path("load.mp3")), 0.3));
    ASSERT_TRUE(makeTone(QFile::decodeName(path("load.m4a")), 0.3));
    const auto later = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(kFFmpegLingerSeconds); };
    releaseIdleFFmpeg(later());  // what the tests before left
    QString why;
    ASSERT_TRUE(decodeWhole(path("load.mp3"), PcmFormat::kRate * 10, &why));
    EXPECT_FALSE(ffmpegLoaded());
    if (!ffmpegStaysMapped()) {  // in the sanitizer build a library once loaded stays mapped
        EXPECT_FALSE(mapped("libavcodec.so"));
    }
    {
        AudioDecoder first;
        AudioDecoder second;
        ASSERT_TRUE(first.open(path("load.m4a"), &why));
        ASSERT_TRUE(second.open(path("load.m4a"), &why));
        EXPECT_TRUE(ffmpegLoaded());
        EXPECT_TRUE(mapped("libavcodec.so"));
        first.open(path("load.mp3"), &why);
        EXPECT_TRUE(ffmpegLoaded());  // the second still reads through it
        std::vector<int16_t> out;
        EXPECT_GT(second.read(out, 1000), 0u);
        releaseIdleFFmpeg(later());
        EXPECT_TRUE(ffmpegLoaded());  // never while a file reads through it
    }
    // Closed a moment ago: it stays for the next such file, then goes.
    releaseIdleFFmpeg(std::chrono::steady_clock::now());
    EXPECT_TRUE(ffmpegLoaded());
    releaseIdleFFmpeg(later());
    EXPECT_FALSE(ffmpegLoaded());
    EXPECT_EQ(mapped("libavcodec.so"), ffmpegStaysMapped());
    EXPECT_EQ(mapped("libavformat.so"), ffmpegStaysMapped());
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

    for (const DecoderChoice choice : {DecoderChoice::Auto, DecoderChoice::FFmpegOnly}) {
        for (const char *name : {"junk.mp3", "empty.wav", "folder.ogg", "pipe.mp3", "missing.mp3", "list.m3u8"}) {
            SCOPED_TRACE(std::string(name) + (choice == DecoderChoice::Auto ? " (any)" : " (FFmpeg)"));
            QString why;
            EXPECT_FALSE(decodeWhole(path(name), PcmFormat::kRate * 10, &why, choice));
            EXPECT_FALSE(why.isEmpty());
            AudioDecoder decoder;
            std::vector<int16_t> out;
            if (decoder.open(path(name), &why, choice)) {
                EXPECT_EQ(decoder.read(out, 1000), 0u);
            }
            // A FIFO without a writer would block an open for ever: it is refused before.
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST_F(AudioDecoderTest, ALongFileIsNotHeldWhole)
{
    ASSERT_TRUE(makeTone(QFile::decodeName(path("long.flac")), 3.0));
    QString why;
    EXPECT_FALSE(decodeWhole(path("long.flac"), PcmFormat::kRate * 2, &why));
    EXPECT_TRUE(decodeWhole(path("long.flac"), PcmFormat::kRate * 4, &why));
}

// A file's lead-in: the frames before its first sample at −50 dBFS or louder, on either channel,
// at most a second. Silence with nothing after it is a whole file's own, kept; the start of a
// longer file still being read is all lead-in so far.
TEST(LeadIn, TheFramesBeforeTheFirstAudibleSample)
{
    const auto frames = [](std::initializer_list<std::pair<size_t, int16_t>> runs) {
        std::vector<int16_t> samples;
        for (const auto &[count, value] : runs)
            samples.insert(samples.end(), count * PcmFormat::kChannels, value);
        return samples;
    };
    const size_t second = kMaxLeadInFrames;
    const struct
    {
        const char *what;
        std::vector<int16_t> samples;
        bool whole;
        size_t expected;
    } cases[] = {
        {"sound from the first frame", frames({{10, 3000}}), true, 0},
        {"half a second of silence", frames({{second / 2, 0}, {10, 3000}}), true, second / 2},
        {"near-silence below −50 dBFS is lead-in", frames({{100, 103}, {1, -104}, {5, 0}}), true, 100},
        {"more than a second: a second is skipped", frames({{second + 500, 0}, {10, 3000}}), true, second},
        {"a silent file is played as it is", frames({{300, 0}}), true, 0},
        {"a silent start of a file still being read", frames({{300, 0}}), false, 300},
        {"nothing at all", {}, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(leadInFrames(c.samples.data(), c.samples.size() / PcmFormat::kChannels, c.whole), c.expected);
    }
    // Only one channel sounding is sound.
    std::vector<int16_t> right = frames({{40, 0}});
    right[2 * 30 + 1] = 2000;
    EXPECT_EQ(leadInFrames(right.data(), 40, true), 30u);
}
