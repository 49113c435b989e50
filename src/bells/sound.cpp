#include "bells/sound.h"

#include "core/shared_state.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QUrl>

#include <utility>

namespace kk {

QString voiceFolder(RingKind kind)
{
    switch (kind) {
    case RingKind::Begin:
        return kVoiceFolderBegin;
    case RingKind::Peremena:
        return kVoiceFolderPeremena;
    case RingKind::End:
        return kVoiceFolderEnd;
    case RingKind::None:
        break;
    }
    return {};
}

QString bellFile(RingKind kind)
{
    switch (kind) {
    case RingKind::Begin:
        return kBellFileBegin;
    case RingKind::Peremena:
        return kBellFilePeremena;
    case RingKind::End:
        return kBellFileEnd;
    case RingKind::None:
        break;
    }
    return {};
}

namespace {

// ancestors: canonical paths of the folders being listed above this one. A link back to one of
// them would otherwise recurse until the stack runs out.
void listFolder(const QString &folder, QStringList &out, QStringList &ancestors)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || ancestors.contains(canonical))
        return;
    ancestors.append(canonical);

    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString path = prefix + it.fileName();
        const QFileInfo info(path);
        if (info.isDir())
            listFolder(path, out, ancestors);
        if (info.isFile())
            out.append(path);
        QCoreApplication::processEvents();
    }
    ancestors.removeLast();
}

} // namespace

QStringList GetAllFiles(const QString &folder)
{
    QStringList files;
    if (!QFileInfo(folder).isDir())
        return files;
    QStringList ancestors;
    listFolder(folder, files, ancestors);
    return files;
}

QString soundName(const QString &fullPath)
{
    return fullPath.mid(fullPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString chooseRingFile(RingKind kind, const RingSettings &s, const QString &adrFolder,
                       const std::function<int(int)> &randomIndex)
{
    if (!s.announce || kind == RingKind::None)
        return {};

    // Bell mode rings the fixed file of the kind asked for; the break-instead-of-end
    // setting is a voice mode rule.
    if (!s.voiceMode)
        return adrFolder + QLatin1Char('/') + bellFile(kind);

    RingKind k = kind;
    if (kind == RingKind::End && s.breakInsteadOfEnd && s.schemeCount != s.shemNum)
        k = RingKind::Peremena;

    const VoiceChoice &choice = k == RingKind::Begin      ? s.begin
                                : k == RingKind::Peremena ? s.peremena
                                                          : s.end;
    QString f;
    if (choice.selected && !choice.comboText.isEmpty())
        f = adrFolder + QLatin1Char('/') + voiceFolder(k) + QLatin1Char('/') + choice.comboText;
    if (choice.random && !choice.fullPaths.isEmpty()) {
        const int i = randomIndex(static_cast<int>(choice.fullPaths.size()));
        if (i >= 0 && i < choice.fullPaths.size())
            f = choice.fullPaths.at(i);
    }
    return f;
}

int uniformRandomIndex(int n)
{
    return n > 0 ? static_cast<int>(QRandomGenerator::global()->bounded(n)) : 0;
}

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

// --- BreakMusic

BreakMusic::BreakMusic(QObject *parent) : QObject(parent)
{
    Timer1.setInterval(kStartIntervalMs);
    connect(&Timer1, &QTimer::timeout, this, &BreakMusic::Timer1Timer);
}

BreakMusic::~BreakMusic() = default;

QMediaPlayer &BreakMusic::player()
{
    // Made at the first music file: a school without break music never loads a player for it.
    if (!MediaPlayer2) {
        m_output = std::make_unique<QAudioOutput>();
        m_output->setVolume(static_cast<float>(m_volume) / 100.0f);
        MediaPlayer2 = std::make_unique<QMediaPlayer>();
        MediaPlayer2->setAudioOutput(m_output.get());
        connect(MediaPlayer2.get(), &QMediaPlayer::mediaStatusChanged, this, &BreakMusic::onStatusChanged);
        connect(MediaPlayer2.get(), &QMediaPlayer::errorOccurred, this, &BreakMusic::onError);
    }
    return *MediaPlayer2;
}

void BreakMusic::stopPlayer()
{
    if (MediaPlayer2)
        MediaPlayer2->stop();
}

void BreakMusic::setMusicList(const QStringList &files)
{
    m_files = files;
    mus_pl2_kol = static_cast<int>(files.size());
    mus_pl2_num = -1;
}

void BreakMusic::setVolume(int percent)
{
    m_volume = qBound(0, percent, 100);
    if (m_output)
        m_output->setVolume(static_cast<float>(m_volume) / 100.0f);
}

void BreakMusic::startIfIdle()
{
    if (!m_musicOn || Timer1.isActive())
        return;
    mus_peremen = 1;
    m_failuresInRow = 0;
    Timer1.setInterval(m_startInterval);
    Timer1.start();
}

void BreakMusic::stop()
{
    if (!Timer1.isActive())
        return;
    Timer1.stop();
    stopPlayer();
}

void BreakMusic::Timer1Timer()
{
    // A file that failed may still be loading; a load on top of a running one risks the
    // GStreamer backend's load deadlock (see RingPlayer::ring), so the next file waits for it.
    if (mus_pl2_kol > 0 && mus_peremen == 1
        && player().mediaStatus() != QMediaPlayer::LoadingMedia) {
        int next = mus_pl2_num + 1;
        if (next > mus_pl2_kol - 1 || next < 0)
            next = 0;
        mus_pl2_num = next;
        player().stop();
        player().setSource(QUrl());
        m_current = m_files.value(next);
        m_fileEnded = false;
        m_fileFailed = false;
        m_output->setVolume(static_cast<float>(m_volume) / 100.0f);
        mus_peremen = 2;
        Timer1.setInterval(kPollIntervalMs);
        if (QFileInfo(m_current).isFile()) {
            player().setSource(QUrl::fromLocalFile(m_current));
            player().play();
            Q_EMIT fileStarted(next, m_current);
        } else {
            Q_EMIT fileStarted(next, m_current);
            markFailed(QStringLiteral("no such file"));
        }
    }

    // The player's end-of-media status marks the end of a file: its last reported position
    // may stay a few milliseconds short of the duration. A file that cannot be played ends too.
    if (mus_peremen == 2 && (m_fileEnded || m_fileFailed)) {
        mus_peremen = 1;
        // When every file of the list failed in a row, try again after the start interval
        // rather than every millisecond.
        if (m_fileFailed && m_failuresInRow >= mus_pl2_kol)
            Timer1.setInterval(m_startInterval);
    }

    if (!m_musicOn) {
        stopPlayer();
        Timer1.stop();
    }
}

void BreakMusic::onStatusChanged(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::BufferedMedia:
        m_failuresInRow = 0;
        break;
    case QMediaPlayer::EndOfMedia:
        m_fileEnded = true;
        m_failuresInRow = 0;
        break;
    case QMediaPlayer::InvalidMedia:
        markFailed(player().errorString().isEmpty() ? QStringLiteral("cannot be played")
                                                    : player().errorString());
        break;
    default:
        break;
    }
}

void BreakMusic::onError(QMediaPlayer::Error error, const QString &text)
{
    if (error != QMediaPlayer::NoError)
        markFailed(text);
}

void BreakMusic::markFailed(const QString &reason)
{
    if (m_fileFailed || m_current.isEmpty())
        return;
    m_fileFailed = true;
    ++m_failuresInRow;
    stopPlayer();
    Q_EMIT fileFailed(m_current, reason);
}

} // namespace kk
