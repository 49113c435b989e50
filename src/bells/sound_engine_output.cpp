// The sound engine's choice of output: the sound server while there is one, the device without
// it, looked for again with a back-off; and which of its streams are kept open when.

#include "bells/sound_engine.h"

#include "bells/alsa_output.h"
#include "bells/pulse_output.h"
#include "core/clock.h"

#include <algorithm>

namespace kk {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a sound server, or the device without one, is looked for again while there is none:
// soon at first, then less and less often (each try costs a connection or ALSA's configuration
// read), and at once again whenever a sound is asked for.
constexpr auto kOutputRetry = std::chrono::seconds(3);
constexpr auto kOutputRetryMost = std::chrono::seconds(60);
// The bell's stream is opened this long before an armed bell's moment, and closed after it rang:
// a stream kept for a bell holds the sound server at its shortest latency (and its work) all day.
constexpr qint64 kRingStreamLeadMs = 5000;
// A stream is kept this long after its sound ended: closed at once, the server would drop the end
// of the sound it had taken but not yet played, and a sound that follows soon needs it again.
constexpr auto kStreamLinger = std::chrono::seconds(2);

SteadyClock::duration backedOff(SteadyClock::duration retry)
{
    return std::min<SteadyClock::duration>(retry * 2, kOutputRetryMost);
}

} // namespace

std::unique_ptr<AudioOutput> SoundEngine::makeServerOutput()
{
    if (m_options.makeServerOutput)
        return m_options.makeServerOutput([this] { wake(); });
    return std::make_unique<PulseOutput>([this] { wake(); });
}

void SoundEngine::retryOutputsNow()
{
    // A sound is wanted (or a bell armed): a server or device that came while the engine backed
    // off is looked for at once, so that no bell is lost to the back-off.
    if (m_output && !m_onDevice)
        return;
    const auto now = SteadyClock::now();
    m_nextServerTry = std::min(m_nextServerTry, now);
    m_serverRetry = {};
    if (!m_output) {
        m_nextDeviceTry = std::min(m_nextDeviceTry, now);
        m_deviceRetry = {};
    }
    serviceOutput();
}

void SoundEngine::tellWanted(AudioOutput &output)
{
    const auto now = SteadyClock::now();
    const auto needed = [&](Channel c) {
        if (m_playbacks[size_t(c)].state != Playback::State::Idle)
            m_lingerUntil[size_t(c)] = now + kStreamLinger;
        return now < m_lingerUntil[size_t(c)];
    };
    // Break music keeps its stream: it asks the server for nothing short.
    output.setWanted(Channel::Music, true);
    const auto armed = m_ring->waiting();
    const bool ringArmedSoon = armed && armed->atMs - m_clock.msecsSinceEpoch() <= kRingStreamLeadMs;
    output.setWanted(Channel::Ring, needed(Channel::Ring) || ringArmedSoon);
    output.setWanted(Channel::Preview, needed(Channel::Preview));
}

void SoundEngine::serviceOutput()
{
    const auto now = SteadyClock::now();
    releaseIdleFFmpeg(now);
    if (m_output) {
        tellWanted(*m_output);
        m_output->service();
        // A new output (a server that came back) has a new thread to raise.
        const pid_t delivery = m_output->deliveryThread();
        if (delivery != 0 && delivery != m_raisedDelivery) {
            m_raisedDelivery = delivery;
            queueRealtime(delivery);
        }
    }

    // A server that went away (or never answered) leaves its place to the device.
    if (m_output && !m_onDevice && m_output->state() == AudioOutput::State::Failed) {
        for (int i = 0; i < kChannelCount; ++i) {
            if (m_playbacks[size_t(i)].state != Playback::State::Idle)
                fail(Channel(i), QStringLiteral("звуковой сервер отключился"));
        }
        m_output.reset();
        m_serverRetry = kOutputRetry;
        m_nextServerTry = now + m_serverRetry;
    }
    if (!m_output && m_options.useDevice && now >= m_nextDeviceTry) {
        m_output = openDeviceOutput();
        m_onDevice = m_output != nullptr;
        // Opening a device parses ALSA's configuration: not on every turn while there is none.
        if (!m_output) {
            m_deviceRetry = m_deviceRetry.count() == 0 ? kOutputRetry : backedOff(m_deviceRetry);
            m_nextDeviceTry = now + m_deviceRetry;
        } else {
            m_deviceRetry = {};
        }
    }
    // Without a server, look for one now and then; move over to it when nothing plays.
    if (m_options.useSoundServer && (!m_output || m_onDevice)) {
        if (!m_serverCandidate && now >= m_nextServerTry)
            m_serverCandidate = makeServerOutput();
        if (m_serverCandidate) {
            tellWanted(*m_serverCandidate);
            m_serverCandidate->service();
            const AudioOutput::State s = m_serverCandidate->state();
            bool busy = false;
            for (const Playback &p : m_playbacks)
                busy = busy || p.state != Playback::State::Idle;
            if (s == AudioOutput::State::Failed) {
                m_serverCandidate.reset();
                m_serverRetry = m_serverRetry.count() == 0 ? kOutputRetry : backedOff(m_serverRetry);
                m_nextServerTry = now + m_serverRetry;
            } else if (s == AudioOutput::State::Ready && (!busy || !m_output)) {
                m_output = std::move(m_serverCandidate);
                m_onDevice = false;
                m_serverRetry = {};
                m_output->service();
            }
        }
    }

    // Until the first server attempt has answered one way or the other, nothing is said.
    const bool known = m_outputKnown || !m_output || m_onDevice || m_output->state() != AudioOutput::State::Connecting;
    if (!known)
        return;

    const bool audible = m_output && m_output->state() == AudioOutput::State::Ready && m_output->audible();
    const QString description = audible ? m_output->description() : QString();
    m_audible = audible;
    {
        std::lock_guard lock(m_descriptionMutex);
        m_description = description;
    }
    m_outputKnown = true;
    if (m_reportedOnce && audible == m_reportedAudible && description == m_reportedDescription)
        return;
    m_reportedOnce = true;
    m_reportedAudible = audible;
    m_reportedDescription = description;
    SoundEvent e;
    e.kind = SoundEvent::Kind::OutputChanged;
    e.audible = audible;
    e.text = description;
    emitEvent(e);
}

} // namespace kk
