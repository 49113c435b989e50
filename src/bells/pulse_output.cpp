// The connection to the sound server on its threaded main loop, and the streams made on it.

#include "bells/pulse_output.h"

#include "bells/pulse_loop_lock.h"

#include <pulse/context.h>
#include <pulse/proplist.h>
#include <pulse/thread-mainloop.h>

#include <unistd.h>

namespace kk {

PulseOutput::PulseOutput(std::function<void()> wake) : m_wake(std::move(wake)), m_sinks(m_wake)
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
    m_sinks.watch(m_context);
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
        PulseLoopLock lock(m_loop);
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
        m_sinks.unwatch();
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
        {
            std::lock_guard guard(out->m_mutex);
            out->m_state = State::Ready;
        }
        out->m_sinks.follow();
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

bool PulseOutput::readyToPlay() const
{
    // The callbacks that change these run under the loop's lock, which the caller holds: the two
    // reads agree.
    {
        std::lock_guard guard(m_mutex);
        if (m_state != State::Ready)
            return false;
    }
    return m_sinks.known();
}

void PulseOutput::service()
{
    if (!m_loop || !m_context)
        return;
    PulseLoopLock lock(m_loop);
    if (!readyToPlay())
        return;
    if (m_sinks.chooseAgain()) {
        const QByteArray target = m_sinks.target();
        for (auto &s : m_streams) {
            if (s)
                s->moveTo(target);
        }
    }
    // Without any sink a stream cannot connect; a stream the server dropped is made again, at
    // most once a second, so that a server that refuses it cannot keep the engine busy.
    if (!m_sinks.any())
        return;
    const QByteArray target = m_sinks.target();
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
        s = std::make_unique<PulseStream>(m_loop, m_context, m_wake, Channel(i));
        if (!s->connect(target.isEmpty() ? nullptr : target.constData()))
            s.reset();
    }
}

std::optional<std::chrono::steady_clock::time_point> PulseOutput::nextServiceAt() const
{
    // Only a stream whose making again was put off needs a turn of its own.
    if (!m_loop || !m_context)
        return std::nullopt;
    PulseLoopLock lock(m_loop);
    if (!readyToPlay() || !m_sinks.any())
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
    // Without the loop's lock, so the two are read apart: whether the sinks are known first, since
    // it never goes back, so that the answer is one that held at some moment.
    const bool sinksKnown = m_sinks.known();
    std::lock_guard guard(m_mutex);
    // Ready means ready to play: the devices are known as well.
    if (m_state == State::Ready && !sinksKnown)
        return State::Connecting;
    return m_state;
}

OutputStream *PulseOutput::stream(Channel channel)
{
    return m_streams[size_t(channel)].get();
}

bool PulseOutput::audible() const
{
    return m_sinks.audible();
}

QString PulseOutput::description() const
{
    return m_sinks.description();
}

} // namespace kk
