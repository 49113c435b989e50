#include "bells/pulse_output.h"

#include "bells/audio_decoder.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

namespace kk {

namespace {

void unrefOperation(pa_operation *op)
{
    if (op)
        pa_operation_unref(op);
}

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

bool isNullSink(const pa_sink_info *info)
{
    // PulseAudio's null sink (also what it loads when it finds no card), and PipeWire's
    // placeholder when it has no device: a stream plays, nobody hears it.
    const QByteArray driver = info->driver ? QByteArray(info->driver) : QByteArray();
    const QByteArray name = info->name ? QByteArray(info->name) : QByteArray();
    return driver.contains("null-sink") || name == "auto_null";
}

// How often, and how many times, the server is asked whether it has begun taking a started
// sound: it takes the first piece within a period of its output (a few milliseconds), so the
// asking ends within half a second even on a busy machine.
constexpr pa_usec_t kTimingRetryUs = 2000;
constexpr int kTimingAsksMost = 250;

} // namespace

struct PulseOutput::Lock
{
    explicit Lock(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
    pa_threaded_mainloop *m_loop;
};

// ---------------------------------------------------------------- PulseStream

PulseStream::PulseStream(PulseOutput &output, Channel channel) : m_output(output), m_channel(channel) {}

PulseStream::~PulseStream()
{
    // The owner holds the lock.
    cancelDrain();
    m_measuring = false;  // nobody to wake: the output goes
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
    m_stream = pa_stream_new(m_output.m_context, streamName(m_channel), &sampleFormat, nullptr);
    if (!m_stream)
        return false;
    pa_stream_set_state_callback(m_stream, &PulseOutput::onStreamChange, &m_output);
    pa_stream_set_write_callback(m_stream, &PulseOutput::onStreamWrite, &m_output);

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

bool PulseStream::ready()
{
    PulseOutput::Lock lock(m_output.m_loop);
    return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

size_t PulseStream::writableFrames()
{
    PulseOutput::Lock lock(m_output.m_loop);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return 0;
    const size_t bytes = pa_stream_writable_size(m_stream);
    if (bytes == size_t(-1))
        return 0;
    return bytes / PcmFormat::kBytesPerFrame;
}

void PulseStream::write(const int16_t *samples, size_t frames)
{
    PulseOutput::Lock lock(m_output.m_loop);
    if (m_stream && frames > 0
        && pa_stream_write(m_stream, samples, frames * PcmFormat::kBytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE) == 0)
        m_bytesQueued += frames * PcmFormat::kBytesPerFrame;
}

void PulseStream::start()
{
    PulseOutput::Lock lock(m_output.m_loop);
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
    stream->m_timingRetry = pa_context_rttime_new(stream->m_output.m_context, pa_rtclock_now() + kTimingRetryUs,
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
        pa_threaded_mainloop_get_api(m_output.m_loop)->time_free(m_timingRetry);
        m_timingRetry = nullptr;
    }
    const bool wasMeasuring = std::exchange(m_measuring, false);
    m_onset = at;
    if (wasMeasuring)
        m_output.m_wake();
}

PulseStream::Onset PulseStream::onset(std::chrono::steady_clock::time_point *at)
{
    PulseOutput::Lock lock(m_output.m_loop);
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
    PulseOutput::Lock lock(m_output.m_loop);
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
    stream->m_output.m_wake();
}

bool PulseStream::drained()
{
    PulseOutput::Lock lock(m_output.m_loop);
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
    PulseOutput::Lock lock(m_output.m_loop);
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
    PulseOutput::Lock lock(m_output.m_loop);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, PcmFormat::kChannels, pa_sw_volume_from_linear(std::clamp(percent, 0, 100) / 100.0));
    unrefOperation(pa_context_set_sink_input_volume(m_output.m_context, pa_stream_get_index(m_stream), &volume,
                                                    nullptr, nullptr));
    return true;
}

// ---------------------------------------------------------------- PulseOutput

PulseOutput::PulseOutput(std::function<void()> wake) : m_wake(std::move(wake))
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        m_state = State::Failed;
        return;
    }
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Колокорд");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Колокорд", props);
    pa_proplist_free(props);
    if (!m_context) {
        m_state = State::Failed;
        return;
    }
    pa_context_set_state_callback(m_context, &PulseOutput::onContextState, this);
    pa_context_set_subscribe_callback(m_context, &PulseOutput::onEvent, this);
    // No server of our own: a machine without one is told so, and falls back to the device.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
        || pa_threaded_mainloop_start(m_loop) < 0) {
        m_state = State::Failed;
    }
}

PulseOutput::~PulseOutput()
{
    if (!m_loop)
        return;
    {
        Lock lock(m_loop);
        teardown();
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseOutput::teardown()
{
    for (auto &s : m_streams)
        s.reset();
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
}

void PulseOutput::onContextState(pa_context *c, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    // The first calls come from pa_context_connect on the caller's thread.
    if (pa_threaded_mainloop_in_thread(out->m_loop))
        out->m_loopThread = gettid();
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        unrefOperation(pa_context_subscribe(c, mask, nullptr, nullptr));
        {
            std::lock_guard guard(out->m_mutex);
            out->m_state = State::Ready;
        }
        out->askForSinks();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        std::lock_guard guard(out->m_mutex);
        out->m_state = State::Failed;
        break;
    }
    default:
        return;
    }
    out->m_wake();
}

void PulseOutput::onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *self)
{
    // A device came or went, or the default changed: read the list again.
    static_cast<PulseOutput *>(self)->askForSinks();
}

void PulseOutput::askForSinks()
{
    {
        std::lock_guard guard(m_mutex);
        m_sinksBuilding.clear();
    }
    unrefOperation(pa_context_get_server_info(m_context, &PulseOutput::onServerInfo, this));
    unrefOperation(pa_context_get_sink_info_list(m_context, &PulseOutput::onSinkInfo, this));
}

void PulseOutput::onServerInfo(pa_context *, const pa_server_info *info, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    std::lock_guard guard(out->m_mutex);
    out->m_defaultSink = info && info->default_sink_name ? QByteArray(info->default_sink_name) : QByteArray();
}

void PulseOutput::onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *self)
{
    auto *out = static_cast<PulseOutput *>(self);
    {
        std::lock_guard guard(out->m_mutex);
        if (eol == 0 && info) {
            out->m_sinksBuilding.push_back({QByteArray(info->name ? info->name : ""),
                                            QString::fromUtf8(info->description ? info->description : ""),
                                            !isNullSink(info)});
            return;
        }
        // A failed listing (eol < 0) leaves the last known list.
        if (eol > 0)
            out->m_sinks = out->m_sinksBuilding;
        out->m_sinksBuilding.clear();
        out->m_sinksKnown = true;
        out->m_sinksChanged = true;
    }
    out->m_wake();
}

void PulseOutput::onStreamChange(pa_stream *, void *self)
{
    static_cast<PulseOutput *>(self)->m_wake();
}

void PulseOutput::onStreamWrite(pa_stream *, size_t, void *self)
{
    static_cast<PulseOutput *>(self)->m_wake();
}

void PulseOutput::chooseSink()
{
    // Under both locks. The server's default when a person can hear it, else any sink that is a
    // real device (a USB speaker plugged in while the default is still a null sink).
    const Sink *chosen = nullptr;
    const Sink *fallback = nullptr;
    for (const Sink &s : m_sinks) {
        if (s.name == m_defaultSink)
            fallback = &s;
        if (s.real && (!chosen || s.name == m_defaultSink))
            chosen = &s;
    }
    if (!chosen)
        chosen = fallback;
    m_audible = chosen && chosen->real;
    m_description = chosen ? chosen->description : QString();
    const QByteArray target = chosen ? chosen->name : QByteArray();
    if (target == m_target)
        return;
    m_target = target;
    if (target.isEmpty())
        return;
    for (auto &s : m_streams) {
        if (s && s->handle() && pa_stream_get_state(s->handle()) == PA_STREAM_READY) {
            unrefOperation(pa_context_move_sink_input_by_name(m_context, pa_stream_get_index(s->handle()),
                                                              target.constData(), nullptr, nullptr));
        }
    }
}

void PulseOutput::service()
{
    if (!m_loop || !m_context)
        return;
    Lock lock(m_loop);
    std::lock_guard guard(m_mutex);
    if (m_state != State::Ready || !m_sinksKnown)
        return;
    if (m_sinksChanged) {
        m_sinksChanged = false;
        chooseSink();
    }
    // Without any sink a stream cannot connect; a stream the server dropped is made again, at
    // most once a second, so that a server that refuses it cannot keep the engine busy.
    if (m_sinks.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < kChannelCount; ++i) {
        auto &s = m_streams[size_t(i)];
        // A stream nobody needs goes: the server keeps a whole sink at the shortest latency any
        // stream asks for, corked or not. Made again at once when it is wanted.
        if (!m_wanted[size_t(i)]) {
            s.reset();
            m_nextStreamTry[size_t(i)] = {};
            continue;
        }
        if (s && !s->lost())
            continue;
        if (now < m_nextStreamTry[size_t(i)])
            continue;
        m_nextStreamTry[size_t(i)] = now + std::chrono::seconds(1);
        s = std::make_unique<PulseStream>(*this, Channel(i));
        if (!s->connect(m_target.isEmpty() ? nullptr : m_target.constData()))
            s.reset();
    }
}

std::optional<std::chrono::steady_clock::time_point> PulseOutput::nextServiceAt() const
{
    // Only a stream whose making again was put off needs a turn of its own.
    if (!m_loop || !m_context)
        return std::nullopt;
    Lock lock(m_loop);
    std::lock_guard guard(m_mutex);
    if (m_state != State::Ready || !m_sinksKnown || m_sinks.empty())
        return std::nullopt;
    std::optional<std::chrono::steady_clock::time_point> next;
    for (int i = 0; i < kChannelCount; ++i) {
        const auto &s = m_streams[size_t(i)];
        if (!m_wanted[size_t(i)] || (s && !s->lost()))
            continue;
        if (!next || m_nextStreamTry[size_t(i)] < *next)
            next = m_nextStreamTry[size_t(i)];
    }
    return next;
}

AudioOutput::State PulseOutput::state() const
{
    std::lock_guard guard(m_mutex);
    // Ready means ready to play: the devices are known as well.
    if (m_state == State::Ready && !m_sinksKnown)
        return State::Connecting;
    return m_state;
}

OutputStream *PulseOutput::stream(Channel channel)
{
    return m_streams[size_t(channel)].get();
}

bool PulseOutput::audible() const
{
    std::lock_guard guard(m_mutex);
    return m_audible;
}

QString PulseOutput::description() const
{
    std::lock_guard guard(m_mutex);
    return m_description;
}

} // namespace kk
