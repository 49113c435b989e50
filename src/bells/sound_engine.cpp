// The sound engine's thread and commands: its loop, its deadlines, the armed bell rung at its
// moment, and the loader that decodes bells and asks for real-time scheduling beside it.

#include "bells/sound_engine.h"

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
// An armed bell's moment is on the wall clock, which may be set while the engine sleeps: it looks
// again at least this often while a bell is armed.
constexpr qint64 kArmedLookMs = 1000;

} // namespace

bool SoundEngine::sameFileOnDisk(const DecodedSound &sound)
{
    qint64 size = -1;
    qint64 modified = -1;
    return statRegularFile(sound.path, &size, &modified, nullptr) && size == sound.fileSize
        && modified == sound.fileModifiedNs;
}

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
    switch (makeRealtime(tid, &why)) {
    case RealtimeBy::Rtkit:
        trace(QStringLiteral("sound: thread %1 runs in real time, granted by rtkit").arg(tid));
        break;
    case RealtimeBy::OwnRight:
        trace(QStringLiteral("sound: thread %1 runs in real time by the program's own right (RLIMIT_RTPRIO)").arg(tid));
        break;
    case RealtimeBy::None:
        trace(QStringLiteral("sound: no real-time scheduling for thread %1 (%2)").arg(tid).arg(why));
        break;
    }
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
