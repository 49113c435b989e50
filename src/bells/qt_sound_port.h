#pragma once
// The sound side on Qt Multimedia: a ring player that can load its file ahead of the bell, and
// the sound port the bell day talks to.

#include "bells/sound_port.h"

#include <QAudioOutput>
#include <QLatin1String>
#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace kk {

// Whether the system has any audio output device. Without one the player still "plays",
// silently, so the program has to tell the user itself.
bool hasAudioOutput();

// Plays one file at a time. A file prepared before its bell starts at once when it is rung; any other file is loaded on
// the ring. A file that cannot be played is reported through failed() and nothing else.
class RingPlayer : public QObject
{
    Q_OBJECT
public:
    explicit RingPlayer(QObject *parent = nullptr);

    void setVolume(int percent);

    // Loads path ahead of its bell. Does nothing while a ring is playing (it would cut it off),
    // for an empty path, or for a file that is not there (its ring reports that). With a random
    // voice choice, pick the file when preparing and ring that same file.
    void prepare(const QString &path);
    // Plays path at volumePercent / 100, cutting off an earlier ring; the same file as the one
    // loaded starts over without reloading. A ring asked for while another file is still loading
    // waits the few milliseconds until that load settles. An empty path rings nothing.
    void ring(const QString &path, int volumePercent);
    void stop();

    QString currentPath() const { return m_path; }
    QMediaPlayer &player() { return m_player; }

Q_SIGNALS:
    // The player plays the rung file from its start.
    void started();
    // The rung file played to its end.
    void finished();
    void failed(const QString &path, const QString &reason);

private:
    void load(const QString &path);
    void onStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString &text);
    void checkStarted();
    void reportFailure(const QString &reason);

    QAudioOutput m_output;  // before the player: the player goes first and never sees it dangling
    QMediaPlayer m_player;
    QString m_path;             // file set on the player
    bool m_loadFailed = false;  // m_path cannot be played
    bool m_ringActive = false;  // a ring was asked for and has not ended, failed or been stopped
    bool m_awaitingStart = false;
    QString m_pendingPath;      // a ring that waits for the current load to settle
    int m_pendingVolume = 0;
};

// The sound port on three players: rings, break music and previews. Armed rings wait for the
// bell day's tick, which runs on the GUI thread.
class QtSoundPort final : public SoundPort
{
    Q_OBJECT
public:
    explicit QtSoundPort(QObject *parent = nullptr);
    ~QtSoundPort() override;

    void prepareRing(const QByteArray &path) override;
    void armRing(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic) override;
    void disarmRing() override;
    void ringForBoundary(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic) override;
    void stopRing() override;
    void preview(const QByteArray &path, int volumePercent) override;
    void playMusic(const QByteArray &path, int volumePercent) override;
    void stopMusic() override;
    void setMusicVolume(int volumePercent) override;
    bool audible() const override;

    // Made on first use: most of the day no sound is due.
    RingPlayer &ringPlayer();

private:
    RingPlayer &musicPlayer();

    std::unique_ptr<RingPlayer> m_ring;
    std::unique_ptr<RingPlayer> m_music;
    std::unique_ptr<RingPlayer> m_preview;
    int m_musicVolume = 50;
    qint64 m_lastBoundary = -1;
};

} // namespace kk
