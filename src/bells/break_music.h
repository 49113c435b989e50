#pragma once
// Music in the breaks: seven seconds after a break begins the first file starts, then file after
// file, each when the one before has played to its end; the next break carries on after the
// file last started. The lesson bell (any tick outside a break) stops it. It waits on the sound
// side's end-of-file event and on one single-shot timer; nothing polls while a file plays.

#include "bells/sound_library.h"

#include <QObject>
#include <QTimer>

namespace kk {

class BellDay;
class Settings;
class SoundPort;

class BreakMusic : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 7000;

    explicit BreakMusic(SoundPort &sound, QObject *parent = nullptr);

    // Plays and stops as the day's ticks ask.
    void follow(BellDay &day);
    // "Музыка на перемене" and its volume, now and at every change.
    void follow(const Settings &settings);

    // The music list; the next break starts with its first file, and a break already waiting
    // for files starts it now.
    void setFiles(const QList<SoundFile> &files);
    const QList<SoundFile> &files() const { return m_files; }
    // "Музыка на перемене": turning it off stops the music at once.
    void setOn(bool on);
    void setVolume(int percent);
    // The wait before the first file of a break, and after a whole list that failed to play.
    void setStartDelay(int ms) { m_startDelayMs = ms; }

    // Every bell day tick in a break: starts the wait for the first file unless music is on its
    // way or playing already.
    void startIfIdle();
    // Every tick outside a break: cuts off the file that plays.
    void stop();

    bool isIdle() const { return m_phase == Phase::Idle; }
    bool isPlaying() const { return m_phase == Phase::Playing; }
    // Index of the file last started; -1 before the first.
    int position() const { return m_position; }

Q_SIGNALS:
    void fileStarted(int index, const QByteArray &path);

private:
    enum class Phase { Idle, Waiting, Playing };

    void playNext();
    void onEnded(const QByteArray &path, bool failed);

    SoundPort &m_sound;
    QTimer m_wait;
    QList<SoundFile> m_files;
    Phase m_phase = Phase::Idle;
    QByteArray m_current;
    int m_position = -1;
    int m_failuresInRow = 0;
    bool m_on = false;
    int m_volume = 50;
    int m_startDelayMs = kStartDelayMs;
};

} // namespace kk
