// The decoder of a sound file: the library that reads it chosen, its samples handed out a piece
// at a time or decoded whole into memory.

#include "bells/audio_decoder.h"
#include "core/system_error.h"

#include "bells/decoder_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kk {

// Because stat() follows symbolic links, a link to a plain file passes. Each out pointer may be
// null; size and time are written only on success, the reason only on failure.
bool statRegularFile(const QByteArray &path, qint64 *size, qint64 *modifiedNs, QString *reason)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0) {
        if (reason)
            *reason = path.isEmpty() ? QStringLiteral("файл не указан") : systemErrorText(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (reason)
            *reason = S_ISDIR(st.st_mode) ? QStringLiteral("это папка, а не файл") : QStringLiteral("это не обычный файл");
        return false;
    }
    if (size)
        *size = st.st_size;
    if (modifiedNs)
        *modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::usesFFmpeg() const
{
    return m_source && m_source->isFFmpeg();
}

// The state of the previous file is cleared first, so one decoder can open several files in turn.
// With Auto, a refusal by libsndfile is not an error yet: FFmpeg is tried next, and the reason
// reported is the one from its attempt.
bool AudioDecoder::open(const QByteArray &path, QString *reason, DecoderChoice choice)
{
    m_source.reset();
    m_atEnd = m_producedAny = false;
    m_pending.clear();
    m_pendingOffset = 0;
    m_error.clear();

    auto fail = [&](const QString &why) {
        m_error = why;
        if (reason)
            *reason = why;
        m_source.reset();
        return false;
    };

    qint64 size = 0;
    QString why;
    if (!statRegularFile(path, &size, nullptr, &why))
        return fail(why);
    if (size == 0)
        return fail(QStringLiteral("файл пуст"));

    if (choice == DecoderChoice::Auto) {
        if (auto source = openSndfileSource(path)) {
            m_source = std::move(source);
            return true;
        }
    }
    auto source = openFFmpegSource(path, &why);
    if (!source)
        return fail(why);
    m_source = std::move(source);
    return true;
}

// Decodes until some samples are pending or the file has ended; false on a failure.
bool AudioDecoder::decodeMore()
{
    // Drop what has been read already before growing.
    if (m_pendingOffset > 0) {
        // The offset counts samples, not frames. read() comes here only once the pending block is
        // used up, so this empties the vector, and the loop below then has to decode.
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(m_pendingOffset));
        m_pendingOffset = 0;
    }
    // A step may succeed without giving a sample, for instance while a codec is still taking in
    // packets, so one call of decode() is not enough.
    while (m_pending.empty() && !m_atEnd) {
        QString why;
        const Source::Step step = m_source->decode(m_pending, &why);
        // Noted before the step is judged, since the last samples can arrive together with
        // Step::End.
        if (!m_pending.empty())
            m_producedAny = true;
        if (step == Source::Step::Failed) {
            m_error = why;
            return false;
        }
        if (step == Source::Step::End) {
            m_atEnd = true;
            // A file that opens and ends without a single sample counts as a failure, so that it
            // is not taken for a sound that has simply finished.
            if (!m_producedAny) {
                m_error = QStringLiteral("звук в файле не читается");
                return false;
            }
        }
    }
    return true;
}

// Returns fewer frames than asked only at the end or on a failure; the frames appended before a
// failure stay in `out` and are counted.
size_t AudioDecoder::read(std::vector<int16_t> &out, size_t maxFrames)
{
    if (!m_source || failed())
        return 0;
    size_t written = 0;
    while (written < maxFrames) {
        if (m_pendingOffset >= m_pending.size()) {
            if (m_atEnd)
                break;
            if (!decodeMore())
                break;
            continue;
        }
        // Samples are turned into whole frames: 10 pending with an offset of 4 leave 3 frames.
        // Taking the smaller of this and the frames still wanted leaves the rest pending for the
        // next call.
        const size_t available = (m_pending.size() - m_pendingOffset) / PcmFormat::kChannels;
        const size_t n = std::min(available, maxFrames - written);
        out.insert(out.end(), m_pending.begin() + qsizetype(m_pendingOffset),
                   m_pending.begin() + qsizetype(m_pendingOffset + n * PcmFormat::kChannels));
        m_pendingOffset += n * PcmFormat::kChannels;
        written += n;
    }
    return written;
}

std::shared_ptr<const DecodedSound> decodeWhole(const QByteArray &path, size_t maxFrames, QString *reason,
                                                DecoderChoice choice)
{
    auto sound = std::make_shared<DecodedSound>();
    sound->path = path;
    if (!statRegularFile(path, &sound->fileSize, &sound->fileModifiedNs, reason))
        return nullptr;
    AudioDecoder decoder;
    if (!decoder.open(path, reason, choice))
        return nullptr;
    constexpr size_t kStep = PcmFormat::kRate;  // a second at a time
    // Both tests are needed: after a failure read() returns 0 at once and the end may never be
    // reached, so the loop would spin.
    while (!decoder.atEnd() && !decoder.failed()) {
        if (sound->frames() > maxFrames) {
            if (reason)
                *reason = QStringLiteral("слишком длинный, чтобы держать его в памяти");
            return nullptr;
        }
        decoder.read(sound->samples, kStep);
    }
    if (decoder.failed()) {
        if (reason)
            *reason = decoder.error();
        return nullptr;
    }
    // Growing piece by piece leaves spare capacity, which would be held for as long as the sound
    // is kept in memory.
    sound->samples.shrink_to_fit();
    sound->leadIn = leadInFrames(sound->samples.data(), sound->frames(), true);
    return sound;
}

size_t leadInFrames(const int16_t *samples, size_t frames, bool whole)
{
    const size_t looked = std::min(frames, kMaxLeadInFrames + 1);
    for (size_t i = 0; i < looked * PcmFormat::kChannels; ++i) {
        // The index runs over interleaved samples, so dividing by the channel count gives the
        // frame: an audible sample at i = 2001, the right channel, makes a lead-in of 1000 frames.
        if (std::abs(int(samples[i])) >= kAudibleSample)
            return std::min(i / PcmFormat::kChannels, kMaxLeadInFrames);
    }
    // Silence has already filled the cap, so what follows cannot change the answer, and `whole`
    // matters only for shorter input.
    if (frames > kMaxLeadInFrames)
        return kMaxLeadInFrames;
    return whole ? 0 : frames;
}

} // namespace kk
