// The sound engine's playback on each channel: a sound opened from memory or its decoder, written
// to its stream ahead of what plays, told started (with its lateness), finished or failed.

#include "bells/sound_engine.h"

#include "core/clock.h"

#include <algorithm>

namespace kk {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Music starts with a second queued: the most its stream holds.
constexpr size_t kMusicFirstFrames = PcmFormat::kRate;

void applyVolume(int16_t *samples, size_t count, int volumePercent)
{
    if (volumePercent >= 100)
        return;
    const int v = std::max(0, volumePercent);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(int(samples[i]) * v / 100);
}

// Reads a bell's file from its decoder until its first audible sample, at most past its longest
// lead-in, and keeps in `head` what follows the lead-in: what plays first.
void readPastLeadIn(AudioDecoder &decoder, std::vector<int16_t> &head)
{
    constexpr size_t kPiece = PcmFormat::kRate / 20;
    head.clear();
    size_t looked = 0;
    while (!decoder.atEnd() && !decoder.failed() && looked <= kMaxLeadInFrames) {
        if (decoder.read(head, kPiece) == 0)
            continue;
        const size_t frames = head.size() / PcmFormat::kChannels;
        if (leadInFrames(head.data() + looked * PcmFormat::kChannels, frames - looked, false) < frames - looked)
            break;  // a sound in this piece
        looked = frames;
    }
    const size_t frames = head.size() / PcmFormat::kChannels;
    const size_t lead = leadInFrames(head.data(), frames, decoder.atEnd());
    head.erase(head.begin(), head.begin() + ptrdiff_t(lead * PcmFormat::kChannels));
}

} // namespace

void SoundEngine::startPlayback(Channel channel, const QByteArray &path, int volume, qint64 boundaryMs)
{
    // A new sound cuts off the one before on its channel.
    stopPlayback(channel);
    Playback &p = m_playbacks[size_t(channel)];
    p.path = path;
    p.volume = channel == Channel::Music ? m_musicVolume : volume;
    p.boundaryMs = boundaryMs;
    // A bell (and its preview) starts at its first audible sample: the silence a recording or an
    // encoder puts before it would make every bell late by as much. Skipped rather than started
    // that much earlier, which a bell found at its boundary, or after it, could not be.
    const bool skipLeadIn = channel != Channel::Music;
    if (skipLeadIn && m_prepared && m_prepared->path == path && sameFileOnDisk(*m_prepared)) {
        p.memory = m_prepared;
        p.memoryFrame = m_prepared->leadIn;
    } else {
        auto decoder = std::make_unique<AudioDecoder>();
        QString reason;
        if (!decoder->open(path, &reason, m_options.decoders)) {
            p.state = Playback::State::Waiting;  // so that fail() reports it
            fail(channel, reason);
            return;
        }
        if (skipLeadIn)
            readPastLeadIn(*decoder, p.head);
        p.decoder = std::move(decoder);
    }
    p.state = Playback::State::Waiting;
    p.written = false;
    m_waitingSince[size_t(channel)] = SteadyClock::now();
    retryOutputsNow();
    pump(channel);
}

void SoundEngine::stopPlayback(Channel channel)
{
    Playback &p = m_playbacks[size_t(channel)];
    if (p.state == Playback::State::Idle)
        return;
    // A ring cut off or failing after it started was heard: that is told first.
    tellStarted(channel, true);
    if (p.written && m_output) {
        if (OutputStream *s = m_output->stream(channel))
            s->stop();
    }
    p = Playback{};
}

void SoundEngine::tellStarted(Channel channel, bool now)
{
    Playback &p = m_playbacks[size_t(channel)];
    if (!p.startUntold)
        return;
    SteadyClock::time_point at{};
    // Only the stream it was written to can tell, and only while the output still holds it.
    const bool streamHeld = p.stream && m_output && m_output->stream(channel) == p.stream;
    const OutputStream::Onset onset = streamHeld ? p.stream->onset(&at) : OutputStream::Onset::Unknown;
    if (onset == OutputStream::Onset::Pending && !now && SteadyClock::now() - p.startedAt < kOnsetWait)
        return;
    p.startUntold = false;
    SoundEvent e;
    e.kind = SoundEvent::Kind::Started;
    e.channel = channel;
    e.path = p.path;
    e.boundaryMs = p.boundaryMs;
    if (onset == OutputStream::Onset::Known) {
        // The clock read at the start, carried to the first sample's moment on the steady clock.
        const auto afterStart = std::chrono::duration_cast<std::chrono::microseconds>(at - p.startedAt).count();
        const qint64 late = p.clockAtStartMs - p.boundaryMs + (afterStart + 500) / 1000;
        // A ring asked for ahead of its boundary is not late.
        e.latenessMs = std::max<qint64>(0, late);
    }
    emitEvent(e);
}

void SoundEngine::fail(Channel channel, const QString &reason)
{
    Playback &p = m_playbacks[size_t(channel)];
    SoundEvent e;
    e.kind = SoundEvent::Kind::Failed;
    e.channel = channel;
    e.path = p.path;
    e.text = reason;
    e.boundaryMs = p.boundaryMs;
    stopPlayback(channel);
    emitEvent(e);
}

size_t SoundEngine::fill(Playback &p, std::vector<int16_t> &buffer, size_t frames)
{
    buffer.clear();
    if (p.memory) {
        const size_t left = p.memory->frames() - std::min(p.memoryFrame, p.memory->frames());
        const size_t n = std::min(left, frames);
        const int16_t *from = p.memory->samples.data() + p.memoryFrame * PcmFormat::kChannels;
        buffer.assign(from, from + n * PcmFormat::kChannels);
        p.memoryFrame += n;
        return n;
    }
    if (p.headOffset < p.head.size()) {
        const size_t n = std::min(frames, (p.head.size() - p.headOffset) / PcmFormat::kChannels);
        buffer.assign(p.head.begin() + ptrdiff_t(p.headOffset), p.head.begin() + ptrdiff_t(p.headOffset + n * PcmFormat::kChannels));
        p.headOffset += n * PcmFormat::kChannels;
        return n;
    }
    return p.decoder ? p.decoder->read(buffer, frames) : 0;
}

void SoundEngine::pump(Channel channel)
{
    Playback &p = m_playbacks[size_t(channel)];
    if (p.state == Playback::State::Idle)
        return;
    tellStarted(channel, false);
    OutputStream *stream = m_output ? m_output->stream(channel) : nullptr;
    // A server still being connected to may yet play it.
    const bool outputGone = m_output ? m_output->state() == AudioOutput::State::Failed : !m_serverCandidate;

    if (p.state == Playback::State::Waiting) {
        if (!stream || !stream->ready()) {
            if (outputGone || SteadyClock::now() - m_waitingSince[size_t(channel)] > kOutputWait)
                fail(channel, QStringLiteral("устройство вывода не готово"));
            return;
        }
        p.state = Playback::State::Playing;
    }
    // A stream dropped or made anew under a sound half played cannot finish it.
    if (!stream || (p.written && (outputGone || stream != p.stream || !stream->ready()))) {
        fail(channel, QStringLiteral("устройство вывода отключилось"));
        return;
    }

    if (p.state == Playback::State::Playing) {
        // Bells and previews run ahead of what plays: a starved engine thread must not break a
        // bell up. Music keeps to its buffer, so that a volume change is heard soon.
        const int aheadMs = channel == Channel::Music ? 0 : m_output->writeAheadMs();
        // A sound starts only with its first stretch queued: started on its first piece, it fell
        // silent when the engine's thread was held up before the next (heard as a sound in pieces).
        // An output that takes no more than its buffer is filled to that before it starts.
        const size_t firstStretch = m_output->writeAheadMs() == 0 ? 0
            : channel == Channel::Music                        ? kMusicFirstFrames
                                                               : kChunkFrames;
        bool ended = false;
        while (true) {
            while (true) {
                size_t room = stream->writableFrames();
                if (!p.started && p.framesWritten < firstStretch)
                    room = std::max(room, firstStretch - p.framesWritten);
                if (p.started && aheadMs > 0) {
                    const double playedSecs = std::chrono::duration<double>(SteadyClock::now() - p.startedAt).count();
                    const auto target = size_t((playedSecs * 1000 + aheadMs) * PcmFormat::kRate / 1000);
                    if (p.framesWritten < target)
                        room = std::max(room, target - p.framesWritten);
                }
                if (room == 0)
                    break;
                const size_t got = fill(p, m_buffer, std::min(room, kChunkFrames));
                if (got == 0) {
                    ended = true;
                    break;
                }
                if (!p.written)
                    p.volumeByStream = channel == Channel::Music && stream->setVolume(p.volume);
                if (!p.volumeByStream)
                    applyVolume(m_buffer.data(), got * PcmFormat::kChannels, p.volume);
                stream->write(m_buffer.data(), got);
                p.framesWritten += got;
                if (!p.written) {
                    p.written = true;
                    p.stream = stream;
                }
            }
            if (!p.written || p.started)
                break;
            p.started = true;
            p.startedAt = SteadyClock::now();
            p.clockAtStartMs = m_clock.msecsSinceEpoch();
            stream->start();
            p.startUntold = true;
            tellStarted(channel, channel != Channel::Ring || p.boundaryMs < 0);
            if (ended || aheadMs == 0)
                break;
            // Started: a bell is now written ahead of what plays.
        }
        if (!ended && p.memory && p.memoryFrame >= p.memory->frames())
            ended = true;
        if (!ended && p.decoder && ((p.decoder->atEnd() && p.headOffset >= p.head.size()) || p.decoder->failed()))
            ended = true;
        if (!ended)
            return;
        if (p.decoder && p.decoder->failed()) {
            fail(channel, p.decoder->error());
            return;
        }
        if (!p.written) {
            fail(channel, QStringLiteral("в файле нет звука"));
            return;
        }
        stream->finish();
        p.state = Playback::State::Draining;
    }
    if (p.state == Playback::State::Draining && stream->drained()) {
        tellStarted(channel, true);
        SoundEvent e;
        e.kind = SoundEvent::Kind::Finished;
        e.channel = channel;
        e.path = p.path;
        e.boundaryMs = p.boundaryMs;
        p = Playback{};
        emitEvent(e);
    }
}

} // namespace kk
