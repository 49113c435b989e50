#pragma once
// What the bell day and the settings window ask of the sound side. Every call returns at once:
// the sound engine does the work on its own thread and answers with queued signals, so nothing
// in audio can hold up the bell ticker or a window.
//
// Files are named by their bytes on disk (QFile::encodeName for ordinary names): sound files
// copied from Windows machines often have names that are not UTF-8, and must still play.

#include "bells/armed_ring.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace kk {

class SoundPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SoundPort() override;

    // Decodes `path` into memory ahead of its bell, so that the bell starts the moment it is due.
    // Replaces an earlier prepared file.
    virtual void prepareRing(const QByteArray &path) = 0;

    // Rings `path` at the moment `atMs` (milliseconds since the epoch, by the clock the engine was
    // given) on the engine's own thread, whether or not the GUI thread is free then. With
    // `stopsMusic` the break music stops at that moment too (a lesson bell silences it).
    // Replaces an earlier armed ring. A boundary rung already is not armed again.
    void armRing(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic);
    void disarmRing();

    // The bell day's tick has entered the boundary `atMs`: rings `path` now, unless that boundary
    // has rung already, from the bell armed for it or an earlier tick (one ring per boundary,
    // never two). An empty `path` rings nothing but counts the boundary as reached. A negative
    // `atMs` rings unconditionally. A new ring cuts off one that still plays.
    void ringForBoundary(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic);

    // What is armed (also a bell its engine let pass, too late), and the boundary rung last.
    std::optional<ArmedBell> armedBell() const { return m_ring->armed(); }
    RungBoundary lastRung() const { return m_ring->lastRung(); }

    virtual void stopRing() = 0;

    // The settings window's "listen" buttons: a channel of its own that leaves rings and music alone.
    virtual void preview(const QByteArray &path, int volumePercent) = 0;

    // Break music: one file at a time; musicFinished says when it has drained to its end.
    virtual void playMusic(const QByteArray &path, int volumePercent) = 0;
    virtual void stopMusic() = 0;
    virtual void setMusicVolume(int volumePercent) = 0;

    // Whether bells can be heard now: a sound server or device with a real output. Until the
    // output is known (the sound server's first answer), audible() is false; the answer comes
    // with outputChanged, whatever it says.
    virtual bool audible() const = 0;
    virtual bool outputKnown() const = 0;

protected:
    // The record the engines share, so that one made again finds the armed bell.
    const std::shared_ptr<ArmedRing> &ringRecord() const { return m_ring; }
    // The armed bell changed (armed, replaced or withdrawn): ringRecord() says what it is now.
    virtual void armChanged() = 0;
    // ringForBoundary() found the boundary still to ring: ring `path` now.
    virtual void ringNow(const QByteArray &path, int volumePercent, qint64 atMs, bool stopsMusic) = 0;

Q_SIGNALS:
    // A file asked for with prepareRing() is decoded and waits in memory.
    void ringPrepared(const QByteArray &path);
    // The ring's first samples have been written to the output. `boundaryMs` is the boundary it
    // rang for (-1 for a ring asked without one); `latenessMs` how late its first sample left for
    // the output after that boundary, by the sound server's own timing (-1 when unknown).
    void ringStarted(const QByteArray &path, qint64 boundaryMs, qint64 latenessMs);
    void ringFinished(const QByteArray &path);
    // The ring for `boundaryMs` (-1: none) could not be played, and why, for the user.
    void ringFailed(const QByteArray &path, const QString &reason, qint64 boundaryMs);
    void musicStarted(const QByteArray &path);
    void musicFinished(const QByteArray &path);
    void musicFailed(const QByteArray &path, const QString &reason);
    // Emitted when the output becomes known, and when audibility changes after: no sound server,
    // only a null sink, or a device that came or went. `description` names the output in use, for the user.
    void outputChanged(bool audible, const QString &description);

private:
    const std::shared_ptr<ArmedRing> m_ring = std::make_shared<ArmedRing>();
};

} // namespace kk
