#include "bells/sound_engine.h"

#include "bells/alsa_output.h"
#include "bells/pulse_output.h"
#include "bells/realtime.h"
#include "core/clock.h"
#include "core/trace.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>

namespace kk {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A bell held in memory: a minute of sound is about 11 MB, the most decoded whole; a longer
// file (a song chosen as a bell) streams from its decoder instead.
constexpr size_t kMaxDecodedFrames = size_t(PcmFormat::kRate) * 60;
// How much is decoded and written at a time.
constexpr size_t kChunkFrames = PcmFormat::kRate / 10;
// Music starts with a second queued: the most its stream holds.
constexpr size_t kMusicFirstFrames = PcmFormat::kRate;
// A sound waits this long for its output (a server still connecting) before it counts as failed.
constexpr auto kOutputWait = std::chrono::seconds(3);
// How often a sound server, or the device without one, is looked for again while there is none:
// soon at first, then less and less often (each try costs a connection or ALSA's configuration
// read), and at once again whenever a sound is asked for.
constexpr auto kOutputRetry = std::chrono::seconds(3);
constexpr auto kOutputRetryMost = std::chrono::seconds(60);
// How long a started ring waits to be told for its output to say when its first sample left.
constexpr auto kOnsetWait = std::chrono::milliseconds(600);
// The bell's stream is opened this long before an armed bell's moment, and closed after it rang:
// a stream kept for a bell holds the sound server at its shortest latency (and its work) all day.
constexpr qint64 kRingStreamLeadMs = 5000;
// A stream is kept this long after its sound ended: closed at once, the server would drop the end
// of the sound it had taken but not yet played, and a sound that follows soon needs it again.
constexpr auto kStreamLinger = std::chrono::seconds(2);
// An armed bell's moment is on the wall clock, which may be set while the engine sleeps: it looks
// again at least this often while a bell is armed.
constexpr qint64 kArmedLookMs = 1000;

SteadyClock::duration backedOff(SteadyClock::duration retry)
{
    return std::min<SteadyClock::duration>(retry * 2, kOutputRetryMost);
}

void applyVolume(int16_t *samples, size_t count, int volumePercent)
{
    if (volumePercent >= 100)
        return;
    const int v = std::max(0, volumePercent);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(int(samples[i]) * v / 100);
}

bool sameFileOnDisk(const DecodedSound &sound)
{
    qint64 size = -1;
    qint64 modified = -1;
    return statRegularFile(sound.path, &size, &modified, nullptr) && size == sound.fileSize
        && modified == sound.fileModifiedNs;
}

} // namespace

SoundEngine::SoundEngine(const Clock &clock, Options options, std::function<void(const SoundEvent &)> onEvent,
                         std::shared_ptr<ArmedRing> ring)
    : m_clock(clock), m_options(options), m_onEvent(std::move(onEvent)),
      m_ring(ring ? std::move(ring) : std::make_shared<ArmedRing>()),
      m_heartbeat(SteadyClock::now().time_since_epoch().count())
{
    m_loader = std::thread([this] { loaderRun(); });
    m_thread = std::thread([this] { run(); });
}

SoundEngine::~SoundEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    {
        std::lock_guard lock(m_loaderMutex);
        m_loaderQuit = true;
    }
    m_loaderCv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_loader.joinable())
        m_loader.join();
}

void SoundEngine::abandon()
{
    m_abandoned = true;
    {
        std::lock_guard lock(m_loaderMutex);
        m_loaderQuit = true;
    }
    m_loaderCv.notify_all();
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.detach();
    if (m_loader.joinable())
        m_loader.detach();
}

void SoundEngine::post(Command command)
{
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    m_cv.notify_one();
}

void SoundEngine::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_one();
}

void SoundEngine::prepareRing(const QByteArray &path) { post(Prepare{path}); }
void SoundEngine::armChanged() { post(ArmChanged{}); }
void SoundEngine::ring(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic)
{
    post(Ring{path, volumePercent, atMs, stopsMusic});
}
void SoundEngine::stopRing() { post(Stop{Channel::Ring}); }
void SoundEngine::preview(const QByteArray &path, int volumePercent) { post(Play{Channel::Preview, path, volumePercent}); }
void SoundEngine::stopPreview() { post(Stop{Channel::Preview}); }
void SoundEngine::playMusic(const QByteArray &path, int volumePercent) { post(Play{Channel::Music, path, volumePercent}); }
void SoundEngine::stopMusic() { post(Stop{Channel::Music}); }
void SoundEngine::setMusicVolume(int volumePercent) { post(Volume{Channel::Music, volumePercent}); }
void SoundEngine::stall(int ms) { post(Stall{ms}); }

std::chrono::steady_clock::time_point SoundEngine::lastHeartbeat() const
{
    if (m_idle)
        return SteadyClock::now();
    return SteadyClock::time_point(SteadyClock::duration(m_heartbeat.load()));
}

QString SoundEngine::outputDescription() const
{
    std::lock_guard lock(m_descriptionMutex);
    return m_description;
}

void SoundEngine::emitEvent(SoundEvent e)
{
    if (m_onEvent && !m_abandoned)
        m_onEvent(e);
}

// ---------------------------------------------------------------- the engine's thread

std::unique_ptr<AudioOutput> SoundEngine::makeServerOutput()
{
    if (m_options.makeServerOutput)
        return m_options.makeServerOutput([this] { wake(); });
    return std::make_unique<PulseOutput>([this] { wake(); });
}

std::optional<std::chrono::milliseconds> SoundEngine::nextWait()
{
    const auto now = SteadyClock::now();
    std::optional<SteadyClock::time_point> until;
    const auto atMost = [&until](SteadyClock::time_point t) {
        if (!until || t < *until)
            until = t;
    };
    if (const auto armed = m_ring->waiting()) {
        const qint64 left = std::clamp<qint64>(armed->atMs - m_clock.msecsSinceEpoch(), 0, kArmedLookMs);
        atMost(now + std::chrono::milliseconds(left));
    }
    bool busy = false;
    for (int i = 0; i < kChannelCount; ++i) {
        const Playback &p = m_playbacks[size_t(i)];
        busy = busy || p.state != Playback::State::Idle;
        // A sound waiting for its output fails when the wait is over.
        if (p.state == Playback::State::Waiting)
            atMost(m_waitingSince[size_t(i)] + kOutputWait);
        if (p.startUntold)
            atMost(p.startedAt + kOnsetWait);
        // The stream of a sound that ended is closed when its time is up.
        if (m_lingerUntil[size_t(i)] > now)
            atMost(m_lingerUntil[size_t(i)]);
    }
    const int poll = m_output ? m_output->pollIntervalMs() : 0;
    if (busy && poll > 0)
        atMost(now + std::chrono::milliseconds(poll));
    if (m_output) {
        if (const auto t = m_output->nextServiceAt())
            atMost(*t);
    }
    if (const auto t = nextFFmpegRelease())
        atMost(*t);
    if (!m_output && m_options.useDevice)
        atMost(m_nextDeviceTry);
    if (m_options.useSoundServer && (!m_output || m_onDevice) && !m_serverCandidate)
        atMost(m_nextServerTry);
    if (!until)
        return std::nullopt;
    // Rounded up: woken a moment early, the loop would only sleep again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now);
    return std::max(left, std::chrono::milliseconds(0));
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

namespace {

// Counts a thread out when its function returns, whichever way.
struct ThreadDone
{
    std::atomic<int> &running;
    ~ThreadDone() { --running; }
};

} // namespace

void SoundEngine::run()
{
    ThreadDone done{m_threadsRunning};
    pthread_setname_np(pthread_self(), "kk-sound");
    queueRealtime(gettid());
    if (m_options.useSoundServer)
        m_output = makeServerOutput();
    m_buffer.reserve(kChunkFrames * PcmFormat::kChannels);
    // The first look at the output needs no wake: an output that failed at once never calls.
    serviceOutput();

    while (true) {
        m_heartbeat = SteadyClock::now().time_since_epoch().count();
        std::deque<Command> commands;
        {
            const auto wait = nextWait();
            std::unique_lock lock(m_mutex);
            const auto ready = [this] { return !m_commands.empty() || m_woken || m_quit || m_abandoned; };
            // No turn without a reason: a command, the output's wake, or the next deadline.
            if (!ready() && (!wait || wait->count() > 0)) {
                m_idle = true;
                if (wait)
                    m_cv.wait_for(lock, *wait, ready);
                else
                    m_cv.wait(lock, ready);
                m_idle = false;
            }
            m_woken = false;
            commands.swap(m_commands);
            if (m_quit)
                break;
        }
        if (m_abandoned)
            break;  // given up on while it was stuck: it only closes its streams now
        m_heartbeat = SteadyClock::now().time_since_epoch().count();

        // The armed bell first: a command that arrived with it must not delay it.
        checkArmed();
        for (size_t i = 0; i < commands.size(); ++i) {
            // One given up on while it worked through a long queue plays none of the rest: a new
            // engine has taken its place, and two would be heard at once (or ring a bell twice).
            if (m_abandoned)
                break;
            handle(commands[i], cutOffLater(commands, i));
            // Each command done is a sign of life: a long queue of quick commands (a preview
            // clicked through) is not an engine that stopped answering.
            m_heartbeat = SteadyClock::now().time_since_epoch().count();
        }
        if (m_abandoned)
            break;
        serviceOutput();
        checkArmed();
        for (int i = 0; i < kChannelCount; ++i)
            pump(Channel(i));
    }

    for (int i = 0; i < kChannelCount; ++i)
        stopPlayback(Channel(i));
    m_output.reset();
    holdPrepared(false);
}

void SoundEngine::holdPrepared(bool hold)
{
    if (!m_prepared)
        return;
    const void *data = m_prepared->samples.data();
    const size_t bytes = m_prepared->samples.size() * sizeof(int16_t);
    // Refused (a limit on locked memory), the bell still rings from ordinary memory.
    if (hold)
        lockInMemory(data, bytes);
    else
        unlockFromMemory(data, bytes);
}

bool SoundEngine::cutOffLater(const std::deque<Command> &commands, size_t index)
{
    std::optional<Channel> starts;
    if (const auto *play = std::get_if<Play>(&commands[index]))
        starts = play->channel;
    else if (std::holds_alternative<Ring>(commands[index]))
        starts = Channel::Ring;
    if (!starts)
        return false;
    for (size_t i = index + 1; i < commands.size(); ++i) {
        if (const auto *stop = std::get_if<Stop>(&commands[i]); stop && stop->channel == *starts)
            return true;
        if (const auto *play = std::get_if<Play>(&commands[i]); play && play->channel == *starts)
            return true;
    }
    return false;
}

void SoundEngine::handle(Command &command, bool cutOff)
{
    std::visit(
        [this, cutOff](auto &c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Prepare>) {
                if (m_prepared && m_prepared->path == c.path && sameFileOnDisk(*m_prepared)) {
                    SoundEvent e;
                    e.kind = SoundEvent::Kind::Prepared;
                    e.path = c.path;
                    emitEvent(e);
                    return;
                }
                {
                    std::lock_guard lock(m_loaderMutex);
                    m_loaderJob = c.path;
                }
                m_loaderCv.notify_one();
            } else if constexpr (std::is_same_v<T, ArmChanged>) {
                if (m_ring->waiting())
                    retryOutputsNow();
            } else if constexpr (std::is_same_v<T, Ring>) {
                startRing(c.path, c.volume, c.atMs, c.stopsMusic, cutOff);
            } else if constexpr (std::is_same_v<T, Stop>) {
                stopPlayback(c.channel);
            } else if constexpr (std::is_same_v<T, Play>) {
                if (c.channel == Channel::Music)
                    m_musicVolume = c.volume;
                // A sound stopped before it could be heard is not started at all: started, it
                // would be heard for a moment, and a queue of them (stops while files still open
                // on a slow machine) would keep the engine and the server busy for seconds.
                if (cutOff) {
                    stopPlayback(c.channel);
                } else {
                    startPlayback(c.channel, c.path, c.volume, -1);
                }
            } else if constexpr (std::is_same_v<T, Volume>) {
                m_musicVolume = c.volume;
                Playback &p = m_playbacks[size_t(c.channel)];
                p.volume = c.volume;
                // Heard at once, not after the second of music already queued.
                if (p.volumeByStream && p.stream)
                    p.stream->setVolume(c.volume);
            } else if constexpr (std::is_same_v<T, Stall>) {
                const auto until = SteadyClock::now() + std::chrono::milliseconds(c.ms);
                while (SteadyClock::now() < until && !m_abandoned) {
                    {
                        std::lock_guard lock(m_mutex);
                        if (m_quit)
                            break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            } else if constexpr (std::is_same_v<T, Prepared>) {
                if (!c.sound)
                    return;
                holdPrepared(false);
                m_prepared = c.sound;
                holdPrepared(true);
                SoundEvent e;
                e.kind = SoundEvent::Kind::Prepared;
                e.path = c.sound->path;
                emitEvent(e);
            }
        },
        command);
}

void SoundEngine::checkArmed()
{
    // Claimed in the shared record: neither the tick's ring nor another engine rings it again.
    // Far past its moment the clock has jumped (a step, a sleep): the bell day decides then.
    if (const auto armed = m_ring->takeDue(m_clock.msecsSinceEpoch(), m_options.armedLatenessMs))
        startRing(armed->path, armed->volume, armed->atMs, armed->stopsMusic);
}

void SoundEngine::startRing(const QByteArray &path, int volume, qint64 atMs, bool stopsMusic, bool cutOff)
{
    if (stopsMusic)
        stopPlayback(Channel::Music);
    if (cutOff)
        stopPlayback(Channel::Ring);
    else
        startPlayback(Channel::Ring, path, volume, atMs);
}

void SoundEngine::startPlayback(Channel channel, const QByteArray &path, int volume, qint64 boundaryMs)
{
    // A new sound cuts off the one before on its channel.
    stopPlayback(channel);
    Playback &p = m_playbacks[size_t(channel)];
    p.path = path;
    p.volume = channel == Channel::Music ? m_musicVolume : volume;
    p.boundaryMs = boundaryMs;
    if (channel != Channel::Music && m_prepared && m_prepared->path == path && sameFileOnDisk(*m_prepared)) {
        p.memory = m_prepared;
        p.memoryFrame = 0;
    } else {
        auto decoder = std::make_unique<AudioDecoder>();
        QString reason;
        if (!decoder->open(path, &reason, m_options.decoders)) {
            p.state = Playback::State::Waiting;  // so that fail() reports it
            fail(channel, reason);
            return;
        }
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
                fail(channel, QStringLiteral("no sound output"));
            return;
        }
        p.state = Playback::State::Playing;
    }
    // A stream dropped or made anew under a sound half played cannot finish it.
    if (!stream || (p.written && (outputGone || stream != p.stream || !stream->ready()))) {
        fail(channel, QStringLiteral("the sound output went away"));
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
        if (!ended && p.decoder && (p.decoder->atEnd() || p.decoder->failed()))
            ended = true;
        if (!ended)
            return;
        if (p.decoder && p.decoder->failed()) {
            fail(channel, p.decoder->error());
            return;
        }
        if (!p.written) {
            fail(channel, QStringLiteral("no sound in the file"));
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
                fail(Channel(i), QStringLiteral("the sound server went away"));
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

void SoundEngine::queueRealtime(pid_t tid)
{
    if (!m_options.realtime || tid == 0)
        return;
    {
        std::lock_guard lock(m_loaderMutex);
        m_realtimeAsks.push_back(tid);
    }
    m_loaderCv.notify_one();
}

void SoundEngine::askForRealtime(pid_t tid)
{
    // Asked from the loader's thread, not the ringing one: the request waits on the system bus.
    QString why;
    if (requestRealtime(tid, &why))
        trace(QStringLiteral("sound: thread %1 runs in real time").arg(tid));
    else
        trace(QStringLiteral("sound: no real-time scheduling for thread %1 (%2)").arg(tid).arg(why));
}

void SoundEngine::loaderRun()
{
    ThreadDone done{m_threadsRunning};
    pthread_setname_np(pthread_self(), "kk-sound-load");
    while (true) {
        QByteArray path;
        std::vector<pid_t> raise;
        {
            std::unique_lock lock(m_loaderMutex);
            m_loaderCv.wait(lock, [this] { return m_loaderQuit || m_loaderJob.has_value() || !m_realtimeAsks.empty(); });
            if (m_loaderQuit)
                return;
            raise.swap(m_realtimeAsks);
            if (raise.empty()) {
                path = *m_loaderJob;
                m_loaderJob.reset();
            }
        }
        if (!raise.empty()) {
            for (const pid_t tid : raise)
                askForRealtime(tid);
            continue;
        }
        // A file that cannot be decoded is reported when it is rung.
        auto sound = decodeWhole(path, kMaxDecodedFrames, nullptr, m_options.decoders);
        if (sound)
            post(Prepared{std::move(sound)});
        else
            wake();  // FFmpeg may linger now: the engine's next deadline changed
    }
}

} // namespace kk
