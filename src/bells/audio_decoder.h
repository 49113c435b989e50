#pragma once
// Turns a sound file of any common format into 16-bit stereo samples at one fixed rate, either
// streamed a piece at a time (music) or whole into memory ahead of its bell.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <cstdint>
#include <memory>
#include <vector>

namespace kk {

// Which library reads a file: libsndfile for what it can (wav, flac, ogg, opus, mp3), FFmpeg,
// loaded only while such a file is open, for the rest. Tests force FFmpeg to check its path too.
enum class DecoderChoice { Auto, FFmpegOnly };

// Whether FFmpeg's libraries are loaded now: while a file that needs them is open, and for
// kFFmpegLingerSeconds after the last one closed, so that a run of such files does not load and
// unload them for each (each load costs tens of milliseconds of CPU).
bool ffmpegLoaded();
// Whether FFmpeg's pages stay mapped after it is released. Only in the sanitizer build: there
// LeakSanitizer must still read the libraries' own data, or everything they point to would read
// as leaked once they are gone.
bool ffmpegStaysMapped();
constexpr int kFFmpegLingerSeconds = 10;
// Unloads FFmpeg when no file has needed it for kFFmpegLingerSeconds before `now`; the sound
// engine calls it as it turns.
void releaseIdleFFmpeg(std::chrono::steady_clock::time_point now);
// When releaseIdleFFmpeg() will next have something to do; nothing while FFmpeg is not lingering.
std::optional<std::chrono::steady_clock::time_point> nextFFmpegRelease();

// What every output of the sound engine plays: interleaved signed 16-bit, two channels, at the
// rate of most sound files and of PulseAudio's default, so that usually nothing is resampled.
struct PcmFormat
{
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kBytesPerFrame = kChannels * 2;
};

// A file decoded whole, with what identifies the file's version on disk.
struct DecodedSound
{
    QByteArray path;
    std::vector<int16_t> samples;  // interleaved, PcmFormat
    qint64 fileSize = -1;
    qint64 fileModifiedNs = -1;
    size_t leadIn = 0;  // the frames of its lead-in (see leadInFrames), which a bell skips

    size_t frames() const { return samples.size() / PcmFormat::kChannels; }
};

// A sample this loud or louder is heard (−50 dBFS): quiet enough that the soft attack of a struck
// bell or a breath before a word counts as sound, loud enough that an encoder's or a recorder's
// near-silence does not.
constexpr int kAudibleSample = 104;  // 32768 × 10^(−50/20)
// The most of a file's opening silence a bell skips: a longer one is meant.
constexpr size_t kMaxLeadInFrames = PcmFormat::kRate;

// The lead-in of `frames` interleaved frames from a file's start: the frames before the first
// audible sample of any channel, at most kMaxLeadInFrames. Without an audible sample, all of them
// (capped) when more of the file follows (`whole` false), none when they are the whole file.
size_t leadInFrames(const int16_t *samples, size_t frames, bool whole);

// Size and modification time of a regular file; false (with a reason) for a missing file, a
// directory, a FIFO or anything else that is not a plain file. Opening a FIFO would block.
bool statRegularFile(const QByteArray &path, qint64 *size, qint64 *modifiedNs, QString *reason);

class AudioDecoder
{
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // Opens `path` (bytes on disk). Only local files are read: a playlist cannot reach further.
    bool open(const QByteArray &path, QString *reason, DecoderChoice choice = DecoderChoice::Auto);
    // Whether the open file is read through FFmpeg.
    bool usesFFmpeg() const;

    // Appends up to `maxFrames` frames to `out`; returns how many. Zero means the end, or a
    // failure when failed() says so.
    size_t read(std::vector<int16_t> &out, size_t maxFrames);
    bool atEnd() const { return m_atEnd && m_pendingOffset >= m_pending.size(); }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Whether any sound came out of the file so far.
    bool producedAny() const { return m_producedAny; }

    // One library's reading of a file, giving samples in PcmFormat.
    class Source;

private:
    bool decodeMore();

    std::unique_ptr<Source> m_source;
    bool m_atEnd = false;
    bool m_producedAny = false;
    std::vector<int16_t> m_pending;
    size_t m_pendingOffset = 0;
    QString m_error;
};

// Decodes `path` whole, and finds its lead-in. Null with a reason when the file cannot be played,
// holds no sound, or would exceed `maxFrames` (such a long file streams instead).
std::shared_ptr<const DecodedSound> decodeWhole(const QByteArray &path, size_t maxFrames, QString *reason,
                                                DecoderChoice choice = DecoderChoice::Auto);

} // namespace kk
