#pragma once
// The sound port on the sound engine: the GUI thread posts commands and hears back through
// queued signals. A watchdog on the GUI thread makes the engine again if it stops answering; the
// new one shares the record of the armed bell, so the next bell still rings, and one rung already
// does not ring again.

#include "bells/sound_engine.h"
#include "bells/sound_port.h"

#include <QTimer>

#include <memory>
#include <vector>

namespace kk {

class Clock;

class EngineSoundPort final : public SoundPort
{
    Q_OBJECT
public:
    struct Options
    {
        SoundEngine::Options engine;
        // An engine busy this long without finishing a command or a turn of its loop is made
        // again (one asleep waiting for work is never stuck).
        int watchdogLimitMs = 5000;
    };

    explicit EngineSoundPort(const Clock &clock, QObject *parent = nullptr);
    EngineSoundPort(const Clock &clock, Options options, QObject *parent = nullptr);
    ~EngineSoundPort() override;

    void prepareRing(const QByteArray &path) override;
    void stopRing() override;
    void preview(const QByteArray &path, int volumePercent) override;
    void playMusic(const QByteArray &path, int volumePercent) override;
    void stopMusic() override;
    void setMusicVolume(int volumePercent) override;
    bool audible() const override { return m_audible; }
    bool outputKnown() const override { return m_known; }

    // The clock was set (a test's manual clock, a step of the system clock): the engine looks at
    // once whether the armed bell is due.
    void clockChanged();
    // Makes the engine stop answering for `ms`: how the watchdog is tested.
    void stallEngine(int ms);
    int engineRestarts() const { return m_restarts; }
    QString outputDescription() const { return m_description; }

Q_SIGNALS:
    // The engine stopped answering and was made again.
    void engineRestarted();

protected:
    void armChanged() override;
    void ringNow(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic) override;

private:
    struct Relay;

    void makeEngine();
    void checkEngine();
    void deliver(const SoundEvent &e);

    const Clock &m_clock;
    const Options m_options;
    std::shared_ptr<Relay> m_relay;
    std::unique_ptr<SoundEngine> m_engine;
    // Engines given up on, deleted once their threads have come back.
    std::vector<std::unique_ptr<SoundEngine>> m_abandoned;
    QTimer m_watchdog;
    int m_restarts = 0;

    // What a new engine must be told (the armed bell it finds in the shared record).
    QByteArray m_prepared;
    QByteArray m_music;  // the music file playing, if any
    int m_musicVolume = 50;

    bool m_known = false;
    bool m_audible = false;
    QString m_description;
};

} // namespace kk
