#include "bells/qt_sound_port.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QUrl>

#include <utility>

namespace kk {

bool hasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

// --- RingPlayer

RingPlayer::RingPlayer(QObject *parent) : QObject(parent)
{
    m_player.setAudioOutput(&m_output);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &RingPlayer::onStatusChanged);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &RingPlayer::checkStarted);
    connect(&m_player, &QMediaPlayer::errorOccurred, this, &RingPlayer::onError);
}

void RingPlayer::prepare(const QString &path)
{
    if (path.isEmpty() || m_player.playbackState() == QMediaPlayer::PlayingState
        || !m_pendingPath.isEmpty())
        return;
    if (path == m_path && !m_loadFailed)
        return;
    if (!QFileInfo(path).isFile())
        return;
    m_ringActive = false;
    m_awaitingStart = false;
    load(path);
}

void RingPlayer::ring(const QString &path, int volumePercent)
{
    if (path.isEmpty())
        return;
    if (m_player.mediaStatus() == QMediaPlayer::LoadingMedia && path != m_path) {
        // Qt 6.4's GStreamer backend can deadlock while it loads a file (the seek in its
        // setMedia races the decoder's pad-added handler); piling a second load on a running
        // one widens that window. The ring waits the few milliseconds until the load settles;
        // the file being loaded is not reported.
        m_ringActive = false;
        m_awaitingStart = false;
        m_pendingPath = path;
        m_pendingVolume = volumePercent;
        return;
    }
    m_pendingPath.clear();
    m_output.setVolume(static_cast<float>(qBound(0, volumePercent, 100)) / 100.0f);
    m_ringActive = true;
    m_awaitingStart = true;

    const QMediaPlayer::MediaStatus status = m_player.mediaStatus();
    if (path == m_path && !m_loadFailed && status != QMediaPlayer::NoMedia
        && status != QMediaPlayer::InvalidMedia) {
        // Already loaded (prepared, or rung before): start over instead of reloading.
        if (m_player.position() != 0)
            m_player.setPosition(0);
        m_player.play();
        checkStarted();
        return;
    }

    if (!QFileInfo(path).isFile()) {
        // The new ring still cuts off the earlier one, as a playable file would.
        m_player.stop();
        m_player.setSource(QUrl());
        m_path = path;
        m_loadFailed = true;
        reportFailure(QStringLiteral("no such file"));
        return;
    }
    load(path);
    m_player.play();
    checkStarted();
}

void RingPlayer::load(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    // The player ignores a source equal to the current one, so a file that failed to load
    // would never be tried again.
    if (m_player.source() == url)
        m_player.setSource(QUrl());
    m_path = path;
    m_loadFailed = false;
    m_player.setSource(url);
}

void RingPlayer::stop()
{
    m_pendingPath.clear();
    m_ringActive = false;
    m_awaitingStart = false;
    m_player.stop();
}

void RingPlayer::checkStarted()
{
    // The state turns to playing the moment play() is called, even while the file still loads;
    // only a buffered file is really playing.
    if (m_awaitingStart && m_player.playbackState() == QMediaPlayer::PlayingState
        && m_player.mediaStatus() == QMediaPlayer::BufferedMedia) {
        m_awaitingStart = false;
        Q_EMIT started();
    }
}

void RingPlayer::onStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status != QMediaPlayer::LoadingMedia && !m_pendingPath.isEmpty()) {
        // Not from inside the backend's own notification.
        QMetaObject::invokeMethod(this, [this] {
            const QString path = std::exchange(m_pendingPath, QString());
            if (!path.isEmpty())
                ring(path, m_pendingVolume);
        }, Qt::QueuedConnection);
    }
    switch (status) {
    case QMediaPlayer::BufferedMedia:
        checkStarted();
        break;
    case QMediaPlayer::EndOfMedia:
        if (m_ringActive) {
            m_ringActive = false;
            m_awaitingStart = false;
            Q_EMIT finished();
        }
        break;
    case QMediaPlayer::InvalidMedia:
        m_loadFailed = true;
        reportFailure(m_player.errorString().isEmpty() ? QStringLiteral("cannot be played")
                                                       : m_player.errorString());
        break;
    default:
        break;
    }
}

void RingPlayer::onError(QMediaPlayer::Error error, const QString &text)
{
    if (error == QMediaPlayer::NoError)
        return;
    m_loadFailed = true;
    reportFailure(text);
}

void RingPlayer::reportFailure(const QString &reason)
{
    // The backend may report one fault several times; the ring reports it once.
    if (!m_ringActive)
        return;
    m_ringActive = false;
    m_awaitingStart = false;
    // After an error the player still claims to be playing; stopping it lets prepare() work again.
    m_player.stop();
    Q_EMIT failed(m_path, reason);
}

void RingPlayer::setVolume(int percent)
{
    m_output.setVolume(static_cast<float>(qBound(0, percent, 100)) / 100.0f);
}

// --- QtSoundPort

QtSoundPort::QtSoundPort(QObject *parent) : SoundPort(parent) {}

QtSoundPort::~QtSoundPort() = default;

RingPlayer &QtSoundPort::ringPlayer()
{
    if (!m_ring) {
        m_ring = std::make_unique<RingPlayer>();
        connect(m_ring.get(), &RingPlayer::started, this, [this] { Q_EMIT ringStarted(QFile::encodeName(m_ring->currentPath())); });
        connect(m_ring.get(), &RingPlayer::finished, this, [this] { Q_EMIT ringFinished(QFile::encodeName(m_ring->currentPath())); });
        connect(m_ring.get(), &RingPlayer::failed, this, [this](const QString &path, const QString &reason) {
            Q_EMIT ringFailed(QFile::encodeName(path), reason);
        });
    }
    return *m_ring;
}

RingPlayer &QtSoundPort::musicPlayer()
{
    if (!m_music) {
        m_music = std::make_unique<RingPlayer>();
        connect(m_music.get(), &RingPlayer::started, this, [this] { Q_EMIT musicStarted(QFile::encodeName(m_music->currentPath())); });
        connect(m_music.get(), &RingPlayer::finished, this, [this] { Q_EMIT musicFinished(QFile::encodeName(m_music->currentPath())); });
        connect(m_music.get(), &RingPlayer::failed, this, [this](const QString &path, const QString &reason) {
            // Reported after the caller has moved on: a failure is an event like the end of a file.
            const QByteArray file = QFile::encodeName(path);
            QMetaObject::invokeMethod(this, [this, file, reason] { Q_EMIT musicFailed(file, reason); }, Qt::QueuedConnection);
        });
    }
    return *m_music;
}

void QtSoundPort::prepareRing(const QByteArray &path)
{
    ringPlayer().prepare(QFile::decodeName(path));
}

void QtSoundPort::armRing(const QByteArray &path, int, qint64, bool)
{
    // Qt's players run on the GUI thread: the tick rings the armed bell.
    prepareRing(path);
}

void QtSoundPort::disarmRing() {}

void QtSoundPort::ringForBoundary(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic)
{
    if (atMs >= 0 && atMs == m_lastBoundary)
        return;
    m_lastBoundary = atMs;
    if (stopsMusic)
        stopMusic();
    ringPlayer().ring(QFile::decodeName(path), volumePercent);
}

void QtSoundPort::stopRing()
{
    if (m_ring)
        m_ring->stop();
}

void QtSoundPort::preview(const QByteArray &path, int volumePercent)
{
    if (!m_preview)
        m_preview = std::make_unique<RingPlayer>();
    m_preview->ring(QFile::decodeName(path), volumePercent);
}

void QtSoundPort::playMusic(const QByteArray &path, int volumePercent)
{
    m_musicVolume = volumePercent;
    musicPlayer().ring(QFile::decodeName(path), volumePercent);
}

void QtSoundPort::stopMusic()
{
    if (m_music)
        m_music->stop();
}

void QtSoundPort::setMusicVolume(int volumePercent)
{
    m_musicVolume = volumePercent;
    if (m_music)
        m_music->setVolume(volumePercent);
}

bool QtSoundPort::audible() const
{
    return hasAudioOutput();
}

} // namespace kk
