#pragma once
// Bell sounds and break music: the sound folders, the choice of the file a ring plays,
// the ring player of the status window and its break music.

#include "bells/ring_kind.h"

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

// --- Installation folders and files, relative to the program folder `adr`.
inline constexpr QLatin1String kVoiceFolderBegin{"sound/1/begin"};
inline constexpr QLatin1String kVoiceFolderPeremena{"sound/1/peremena"};
inline constexpr QLatin1String kVoiceFolderEnd{"sound/1/end"};
inline constexpr QLatin1String kBellFileBegin{"sound/2/begin.mp3"};
inline constexpr QLatin1String kBellFilePeremena{"sound/2/peremena.mp3"};
inline constexpr QLatin1String kBellFileEnd{"sound/2/end.mp3"};
inline constexpr QLatin1String kMusicFolder{"music"};

// Voice folder / bell file of a ring kind, relative to `adr`; empty for RingKind::None.
QString voiceFolder(RingKind kind);
QString bellFile(RingKind kind);

// Full paths of every file below folder, recursively. A subfolder's files are listed where the
// file system lists the subfolder; nothing is sorted. Pending events are processed after each
// entry so that the GUI stays responsive over a large folder. A link back to a folder that is
// being listed is not followed (it would never end). A missing folder gives an empty list.
QStringList GetAllFiles(const QString &folder);

// The text after the last "/" of a full path (the whole text when it has none):
// what the sound combo boxes show for each file.
QString soundName(const QString &fullPath);

// One ring kind's choice in the settings window.
struct VoiceChoice
{
    bool selected = false;  // RadioButton "Выбранное"
    bool random = false;    // RadioButton "Случайное"
    QString comboText;      // current text of the kind's combo box, empty without a current item
    QStringList fullPaths;  // the kind's full-path list (hidden memo)
};

// The settings the ring reads.
struct RingSettings
{
    bool announce = false;           // CheckBox1 "Оповещение"
    bool voiceMode = false;          // sRadioButton3 "Голос" (off: sRadioButton4 "Звонок")
    bool breakInsteadOfEnd = false;  // CheckBox7 "Перемена вместо окончания уроков"
    int schemeCount = 0;             // number of schemes in the scheme list
    int shemNum = 0;                 // position of the active scheme
    VoiceChoice begin;
    VoiceChoice peremena;
    VoiceChoice end;
};

// The file a ring of kind plays, or an empty string when nothing rings.
// randomIndex(n) returns a uniformly chosen index in [0, n).
QString chooseRingFile(RingKind kind, const RingSettings &s, const QString &adrFolder,
                       const std::function<int(int)> &randomIndex);

// A uniformly random index in [0, n), for chooseRingFile.
int uniformRandomIndex(int n);

// Whether the system has any audio output device. Without one the player still "plays",
// silently, so the program has to tell the user itself.
bool hasAudioOutput();

// The status window's ring player (MediaPlayer1).
// A file prepared before its bell starts at once when it is rung; any other file is loaded on
// the ring. A file that cannot be played is reported through failed() and nothing else.
class RingPlayer : public QObject
{
    Q_OBJECT
public:
    explicit RingPlayer(QObject *parent = nullptr);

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

// The status window's break music: the music timer Timer1 and the music player MediaPlayer2.
// Runs the music list file after file during breaks; mus_pl2_kol, mus_pl2_num and mus_peremen
// of the shared state hold its progress, so each break goes on after the file last started.
class BreakMusic : public QObject
{
    Q_OBJECT
public:
    static constexpr int kStartIntervalMs = 7000;  // first file seven seconds into the break
    static constexpr int kPollIntervalMs = 1;      // between and during files

    explicit BreakMusic(QObject *parent = nullptr);
    ~BreakMusic() override;

    // The music list (Memo1). Sets mus_pl2_kol to its size and mus_pl2_num to -1.
    void setMusicList(const QStringList &files);
    QStringList musicList() const { return m_files; }

    void setMusicOn(bool on) { m_musicOn = on; }  // CheckBox3 "Музыка на перемене"
    bool musicOn() const { return m_musicOn; }
    // TrackBar2: applies to the player at once.
    void setVolume(int percent);
    // The wait before the first file of a break (and after a run of unplayable files).
    void setStartInterval(int ms) { m_startInterval = ms; }

    // Called on every bell clock tick in a break.
    void startIfIdle();
    // Called on every bell clock tick outside a break. Cuts off the file playing.
    void stop();
    // The music timer's handler.
    void Timer1Timer();

    // The music player, made on first use.
    QMediaPlayer &player();

    // The music timer; design interval 7000 ms, stopped at creation.
    QTimer Timer1;

Q_SIGNALS:
    void fileStarted(int index, const QString &path);
    void fileFailed(const QString &path, const QString &reason);

private:
    void onStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString &text);
    void markFailed(const QString &reason);

    void stopPlayer();

    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> MediaPlayer2;  // after its output: destroyed first
    QStringList m_files;
    QString m_current;          // file set on the player
    bool m_musicOn = false;
    int m_volume = 100;
    int m_startInterval = kStartIntervalMs;
    bool m_fileEnded = false;   // the current file reached its end
    bool m_fileFailed = false;  // the current file cannot be played
    int m_failuresInRow = 0;
};

} // namespace kk
