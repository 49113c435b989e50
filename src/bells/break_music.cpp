// Music in the breaks: the wait, the files one after another, and the stop at the bell.

#include "bells/break_music.h"

#include "bells/bell_day.h"
#include "bells/sound_port.h"
#include "core/settings.h"

namespace kk {

BreakMusic::BreakMusic(SoundPort &sound, QObject *parent) : QObject(parent), m_sound(sound)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &BreakMusic::playNext);
    connect(&m_sound, &SoundPort::musicFinished, this, [this](const QByteArray &path) { onEnded(path, false); });
    connect(&m_sound, &SoundPort::musicFailed, this, [this](const QByteArray &path) { onEnded(path, true); });
}

void BreakMusic::follow(BellDay &day)
{
    connect(&day, &BellDay::musicWanted, this, [this](MusicRequest request) {
        if (request == MusicRequest::Stop)
            stop();
        else if (request == MusicRequest::StartIfIdle)
            startIfIdle();
    });
}

void BreakMusic::follow(const Settings &settings)
{
    setOn(settings.values().breakMusicOn);
    setVolume(settings.values().musicVolume);
    connect(&settings, &Settings::changed, this, [this, &settings](SettingKey key) {
        if (key == SettingKey::BreakMusicOn)
            setOn(settings.values().breakMusicOn);
        else if (key == SettingKey::MusicVolume)
            setVolume(settings.values().musicVolume);
    });
}

void BreakMusic::setFiles(const QList<SoundFile> &files)
{
    m_files = files;
    m_position = -1;
    // A list that arrives in a break whose wait is over (the music folder is listed in the
    // background at start) plays at once rather than from the next break.
    if (m_phase == Phase::Waiting && !m_wait.isActive())
        playNext();
}

void BreakMusic::setOn(bool on)
{
    m_on = on;
    if (!on && m_phase != Phase::Idle) {
        m_wait.stop();
        if (m_phase == Phase::Playing)
            m_sound.stopMusic();
        m_phase = Phase::Idle;
    }
}

void BreakMusic::setVolume(int percent)
{
    m_volume = qBound(0, percent, 100);
    m_sound.setMusicVolume(m_volume);
}

void BreakMusic::startIfIdle()
{
    if (!m_on || m_phase != Phase::Idle)
        return;
    m_phase = Phase::Waiting;
    m_failuresInRow = 0;
    m_wait.start(m_startDelayMs);
}

void BreakMusic::stop()
{
    if (m_phase == Phase::Idle)
        return;
    m_wait.stop();
    if (m_phase == Phase::Playing)
        m_sound.stopMusic();
    m_phase = Phase::Idle;
}

void BreakMusic::playNext()
{
    // Without files the break stays quiet; the music counts as on its way until the break ends.
    if (m_files.isEmpty())
        return;
    int next = m_position + 1;
    if (next < 0 || next >= m_files.size())
        next = 0;
    m_position = next;
    m_current = m_files.at(next).path;
    m_phase = Phase::Playing;
    m_sound.playMusic(m_current, m_volume);
    Q_EMIT fileStarted(next, m_current);
}

void BreakMusic::onEnded(const QByteArray &path, bool failed)
{
    // A file stopped by the bell, or one from before, ends too: only the file playing counts.
    if (m_phase != Phase::Playing || path != m_current)
        return;
    m_failuresInRow = failed ? m_failuresInRow + 1 : 0;
    // When every file of the list failed in a row, try again after the start delay rather than
    // spinning through the list.
    if (failed && m_failuresInRow >= m_files.size()) {
        m_failuresInRow = 0;
        m_phase = Phase::Waiting;
        m_wait.start(m_startDelayMs);
        return;
    }
    playNext();
}

} // namespace kk
