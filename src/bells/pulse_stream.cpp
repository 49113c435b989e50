// The sound server's playback stream: connected, written, started, timed, drained, stopped and
// turned up or down.

#include "bells/pulse_stream.h"

#include "bells/audio_decoder.h"
#include "bells/pulse_loop_lock.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <sys/time.h>

#include <algorithm>
#include <utility>

namespace kk {

namespace {

// A bell is heard within a few milliseconds of being written; music keeps a second's buffer,
// topped up a quarter at a time, so that it wakes the engine and the server seldom. A stop is
// immediate either way (cork and flush).
int targetLatencyMs(Channel channel)
{
    return channel == Channel::Music ? 1000 : 40;
}

const char *streamName(Channel channel)
{
    switch (channel) {
    case Channel::Ring: return "bell";
    case Channel::Music: return "break music";
    case Channel::Preview: return "preview";
    }
    return "sound";
}

// How often, and how many times, the server is asked whether it has begun taking a started
// sound: it takes the first piece within a period of its output (a few milliseconds), so the
// asking ends within half a second even on a busy machine.
constexpr pa_usec_t kTimingRetryUs = 2000;
constexpr int kTimingAsksMost = 250;

} // namespace

PulseStream::PulseStream(pa_threaded_mainloop *loop, pa_context *context, std::function<void()> wake,
                         Channel channel)
    : m_loop(loop), m_context(context), m_wake(std::move(wake)), m_channel(channel)
{
}

PulseStream::~PulseStream()
{
    // The owner holds the lock: no callback runs while the callbacks that point here are cleared.
    cancelDrain();
    m_measuring = false;  // nobody to wake: the stream goes
    endOnset(std::nullopt);
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
}

bool PulseStream::connect(const char *sinkName)
{
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = PcmFormat::kRate;
    sampleFormat.channels = PcmFormat::kChannels;
    m_stream = pa_stream_new(m_context, streamName(m_channel), &sampleFormat, nullptr);
    if (!m_stream)
        return false;
    pa_stream_set_state_callback(m_stream, &PulseStream::onChange, this);
    pa_stream_set_write_callback(m_stream, &PulseStream::onWrite, this);

    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(targetLatencyMs(m_channel)) * 1000, &sampleFormat));
    attr.prebuf = uint32_t(-1);
    attr.minreq = m_channel == Channel::Music ? attr.tlength / 4 : uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // Only bells ask the server for a short latency; music leaves it to the server.
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED
                                         | (m_channel == Channel::Music ? 0 : PA_STREAM_ADJUST_LATENCY));
    return pa_stream_connect_playback(m_stream, sinkName, &attr, flags, nullptr, nullptr) == 0;
}

bool PulseStream::lost() const
{
    if (!m_stream)
        return true;
    const pa_stream_state_t s = pa_stream_get_state(m_stream);
    return s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
}

void PulseStream::moveTo(const QByteArray &sinkName)
{
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        unrefOperation(pa_context_move_sink_input_by_name(m_context, pa_stream_get_index(m_stream),
                                                          sinkName.constData(), nullptr, nullptr));
}

void PulseStream::onChange(pa_stream *, void *self)
{
    static_cast<PulseStream *>(self)->m_wake();
}

void PulseStream::onWrite(pa_stream *, size_t, void *self)
{
    static_cast<PulseStream *>(self)->m_wake();
}

bool PulseStream::ready()
{
    PulseLoopLock lock(m_loop);
    return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

size_t PulseStream::writableFrames()
{
    PulseLoopLock lock(m_loop);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return 0;
    const size_t bytes = pa_stream_writable_size(m_stream);
    if (bytes == size_t(-1))
        return 0;
    return bytes / PcmFormat::kBytesPerFrame;
}

void PulseStream::write(const int16_t *samples, size_t frames)
{
    PulseLoopLock lock(m_loop);
    if (m_stream && frames > 0
        && pa_stream_write(m_stream, samples, frames * PcmFormat::kBytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE) == 0)
        m_bytesQueued += frames * PcmFormat::kBytesPerFrame;
}

void PulseStream::start()
{
    PulseLoopLock lock(m_loop);
    cancelDrain();
    m_drained = false;
    if (!m_stream)
        return;
    unrefOperation(pa_stream_cork(m_stream, 0, nullptr, nullptr));
    // Plays at once, even when less than the buffer's start level was written (a short file).
    unrefOperation(pa_stream_trigger(m_stream, nullptr, nullptr));
    // A bell's lateness is told by when its first sample left for the output.
    endOnset(std::nullopt);
    if (m_channel == Channel::Ring) {
        m_measuring = true;
        m_timingAsks = 0;
        askForTiming();
    }
}

void PulseStream::askForTiming()
{
    // Under the lock. Answered after the commands sent before it: the start above included.
    m_timingAsk = pa_stream_update_timing_info(m_stream, &PulseStream::onTiming, this);
    if (!m_timingAsk) {
        endOnset(std::nullopt);
        return;
    }
    ++m_timingAsks;
}

void PulseStream::onTimingRetry(pa_mainloop_api *api, pa_time_event *e, const struct timeval *, void *self)
{
    auto *stream = static_cast<PulseStream *>(self);
    api->time_free(e);
    stream->m_timingRetry = nullptr;
    if (stream->m_measuring && stream->m_stream)
        stream->askForTiming();
}

void PulseStream::onTiming(pa_stream *s, int success, void *self)
{
    // On the main loop's thread, under its lock.
    auto *stream = static_cast<PulseStream *>(self);
    unrefOperation(std::exchange(stream->m_timingAsk, nullptr));
    if (!stream->m_measuring)
        return;
    const pa_timing_info *info = success ? pa_stream_get_timing_info(s) : nullptr;
    if (info && info->playing && info->since_underrun > 0) {
        // A count larger than what was written since the stream held nothing is left from a
        // sound cut off a moment ago: the start of this one cannot be told from it.
        if (uint64_t(info->since_underrun) > stream->m_bytesQueued) {
            stream->endOnset(std::nullopt);
            return;
        }
        // When the server made this answer, on this process's steady clock: the server stamps it
        // with the system time, which both sides share.
        timeval nowReal{};
        gettimeofday(&nowReal, nullptr);
        const auto nowSteady = std::chrono::steady_clock::now();
        const int64_t ageUs = (int64_t(nowReal.tv_sec) - int64_t(info->timestamp.tv_sec)) * 1000000
            + (int64_t(nowReal.tv_usec) - int64_t(info->timestamp.tv_usec));
        // By then the server had taken `since_underrun` bytes of this sound for its output, the
        // last of them due out `sink_usec` later: the first was due out that much earlier.
        const pa_usec_t taken = pa_bytes_to_usec(uint64_t(info->since_underrun), pa_stream_get_sample_spec(s));
        const auto at = nowSteady - std::chrono::microseconds(std::max<int64_t>(0, ageUs))
            - std::chrono::microseconds(taken) + std::chrono::microseconds(info->sink_usec);
        stream->endOnset(at);
        return;
    }
    if (!info || stream->m_timingAsks >= kTimingAsksMost) {
        stream->endOnset(std::nullopt);
        return;
    }
    // Not taken yet: ask again in a moment.
    stream->m_timingRetry = pa_context_rttime_new(stream->m_context, pa_rtclock_now() + kTimingRetryUs,
                                                  &PulseStream::onTimingRetry, stream);
    if (!stream->m_timingRetry)
        stream->endOnset(std::nullopt);
}

void PulseStream::endOnset(std::optional<std::chrono::steady_clock::time_point> at)
{
    // Under the lock. An answer still awaited belongs to the sound before: it is never heard.
    if (m_timingAsk) {
        pa_operation_cancel(m_timingAsk);
        unrefOperation(std::exchange(m_timingAsk, nullptr));
    }
    if (m_timingRetry) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_timingRetry);
        m_timingRetry = nullptr;
    }
    const bool wasMeasuring = std::exchange(m_measuring, false);
    m_onset = at;
    if (wasMeasuring)
        m_wake();
}

PulseStream::Onset PulseStream::onset(std::chrono::steady_clock::time_point *at)
{
    PulseLoopLock lock(m_loop);
    if (m_measuring)
        return Onset::Pending;
    if (!m_onset)
        return Onset::Unknown;
    if (at)
        *at = *m_onset;
    return Onset::Known;
}

void PulseStream::finish()
{
    PulseLoopLock lock(m_loop);
    cancelDrain();
    m_drained = false;
    if (!m_stream)
        return;
    m_drain = pa_stream_drain(m_stream, &PulseStream::onDrained, this);
    if (!m_drain)
        m_drained = true;
}

void PulseStream::onDrained(pa_stream *, int, void *self)
{
    auto *stream = static_cast<PulseStream *>(self);
    stream->m_drained = true;
    stream->m_wake();
}

bool PulseStream::drained()
{
    PulseLoopLock lock(m_loop);
    if (!m_drained)
        return false;
    cancelDrain();
    m_bytesQueued = 0;
    return true;
}

void PulseStream::cancelDrain()
{
    if (m_drain) {
        if (pa_operation_get_state(m_drain) == PA_OPERATION_RUNNING)
            pa_operation_cancel(m_drain);
        pa_operation_unref(m_drain);
        m_drain = nullptr;
    }
}

void PulseStream::stop()
{
    PulseLoopLock lock(m_loop);
    cancelDrain();
    m_drained = false;
    m_bytesQueued = 0;
    endOnset(std::nullopt);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    unrefOperation(pa_stream_cork(m_stream, 1, nullptr, nullptr));
    unrefOperation(pa_stream_flush(m_stream, nullptr, nullptr));
}

bool PulseStream::setVolume(int percent)
{
    PulseLoopLock lock(m_loop);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, PcmFormat::kChannels, pa_sw_volume_from_linear(std::clamp(percent, 0, 100) / 100.0));
    unrefOperation(pa_context_set_sink_input_volume(m_context, pa_stream_get_index(m_stream), &volume,
                                                    nullptr, nullptr));
    return true;
}

} // namespace kk
