#include "bells/engine_sound_port.h"

#include "core/clock.h"
#include "core/sanitizer.h"

#include <QMetaObject>

#include <chrono>
#include <mutex>
#include <thread>

namespace kk {

// Carries events from an engine's thread to the port; cut when the port goes or gives the
// engine up, so that a late event of an abandoned engine reaches nobody.
struct EngineSoundPort::Relay
{
    std::mutex mutex;
    EngineSoundPort *port = nullptr;

    void send(const SoundEvent &e)
    {
        std::lock_guard lock(mutex);
        if (port)
            QMetaObject::invokeMethod(port, [p = port, e] { p->deliver(e); }, Qt::QueuedConnection);
    }
    void cut()
    {
        std::lock_guard lock(mutex);
        port = nullptr;
    }
};

EngineSoundPort::EngineSoundPort(const Clock &clock, QObject *parent) : EngineSoundPort(clock, Options{}, parent) {}

EngineSoundPort::EngineSoundPort(const Clock &clock, Options options, QObject *parent)
    : SoundPort(parent), m_clock(clock), m_options(options)
{
    // The sound server's first answer comes as an event like every later change: a server that is
    // slow to answer must not hold up the windows at start.
    makeEngine();

    m_watchdog.setInterval(std::max(50, m_options.watchdogLimitMs / 4));
    connect(&m_watchdog, &QTimer::timeout, this, &EngineSoundPort::checkEngine);
    m_watchdog.start();
}

EngineSoundPort::~EngineSoundPort()
{
    m_relay->cut();
    m_engine.reset();
    // An engine given up on was usually only slow (a loaded machine): it ends soon after it was
    // told to, and is then freed here like any other.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (auto &engine : m_abandoned) {
        while (!engine->finished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One still stuck cannot be freed under its thread's feet; it goes with the process.
        if (!engine->finished()) {
            leaveToProcess(engine.release());
        }
    }
}

void EngineSoundPort::makeEngine()
{
    m_relay = std::make_shared<Relay>();
    m_relay->port = this;
    m_engine = std::make_unique<SoundEngine>(m_clock, m_options.engine,
                                             [relay = m_relay](const SoundEvent &e) { relay->send(e); }, ringRecord());
}

void EngineSoundPort::checkEngine()
{
    std::erase_if(m_abandoned, [](const std::unique_ptr<SoundEngine> &e) { return e->finished(); });
    const auto silent = std::chrono::steady_clock::now() - m_engine->lastHeartbeat();
    if (silent < std::chrono::milliseconds(m_options.watchdogLimitMs))
        return;
    // It stopped answering: let it go (its thread cannot be joined) and make a new one.
    m_relay->cut();
    m_engine->abandon();
    m_abandoned.push_back(std::move(m_engine));
    makeEngine();
    ++m_restarts;

    if (!m_prepared.isEmpty())
        m_engine->prepareRing(m_prepared);
    // It finds the armed bell in the shared record; told, it looks for its output at once.
    m_engine->armChanged();
    m_engine->setMusicVolume(m_musicVolume);
    if (!m_music.isEmpty()) {
        // The file was cut off: the break music goes on with the next.
        const QByteArray path = std::exchange(m_music, QByteArray());
        Q_EMIT musicFailed(path, QStringLiteral("звуковой модуль был перезапущен"));
    }
    Q_EMIT engineRestarted();
}

void EngineSoundPort::deliver(const SoundEvent &e)
{
    switch (e.kind) {
    case SoundEvent::Kind::Prepared:
        Q_EMIT ringPrepared(e.path);
        return;
    case SoundEvent::Kind::OutputChanged: {
        // The first answer is always told, "nothing to be heard" included.
        const bool changed = !m_known || e.audible != m_audible || e.text != m_description;
        m_known = true;
        m_audible = e.audible;
        m_description = e.text;
        if (changed)
            Q_EMIT outputChanged(e.audible, e.text);
        return;
    }
    case SoundEvent::Kind::Started:
        if (e.channel == Channel::Ring) {
            Q_EMIT ringStarted(e.path, e.boundaryMs, e.latenessMs);
        } else if (e.channel == Channel::Music) {
            Q_EMIT musicStarted(e.path);
        }
        return;
    case SoundEvent::Kind::Finished:
        if (e.channel == Channel::Ring) {
            Q_EMIT ringFinished(e.path);
        } else if (e.channel == Channel::Music) {
            if (e.path == m_music)
                m_music.clear();
            Q_EMIT musicFinished(e.path);
        }
        return;
    case SoundEvent::Kind::Failed:
        if (e.channel == Channel::Ring) {
            Q_EMIT ringFailed(e.path, e.text, e.boundaryMs);
        } else if (e.channel == Channel::Music) {
            if (e.path == m_music)
                m_music.clear();
            Q_EMIT musicFailed(e.path, e.text);
        }
        return;
    }
}

void EngineSoundPort::prepareRing(const QByteArray &path)
{
    m_prepared = path;
    m_engine->prepareRing(path);
}

void EngineSoundPort::armChanged()
{
    m_engine->armChanged();
}

void EngineSoundPort::ringNow(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic)
{
    if (stopsMusic)
        m_music.clear();
    m_engine->ring(path, volumePercent, atMs, stopsMusic);
}

void EngineSoundPort::stopRing()
{
    m_engine->stopRing();
}

void EngineSoundPort::preview(const QByteArray &path, int volumePercent)
{
    m_engine->preview(path, volumePercent);
}

void EngineSoundPort::playMusic(const QByteArray &path, int volumePercent)
{
    m_music = path;
    m_musicVolume = volumePercent;
    m_engine->playMusic(path, volumePercent);
}

void EngineSoundPort::stopMusic()
{
    m_music.clear();
    m_engine->stopMusic();
}

void EngineSoundPort::setMusicVolume(int volumePercent)
{
    m_musicVolume = volumePercent;
    m_engine->setMusicVolume(volumePercent);
}

void EngineSoundPort::clockChanged()
{
    m_engine->wake();
}

void EngineSoundPort::stallEngine(int ms)
{
    m_engine->stall(ms);
}

} // namespace kk
