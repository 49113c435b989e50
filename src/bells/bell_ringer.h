#pragma once
// Rings the day's bells on the sound side: chooses the file of a ring, arms the coming bell ahead
// of its boundary so that the sound rings at its second even when the GUI thread is busy, and
// confirms the ring when the tick enters the new state (the sound side never rings one boundary
// twice). What is armed and which boundary rang last it asks of the sound port: it keeps no copy
// that could drift.

#include "bells/armed_ring.h"
#include "bells/sound_library.h"
#include "core/ring_kind.h"

#include <QByteArray>
#include <QObject>

#include <optional>

namespace kk {

class ProgramFolder;
class Settings;
class SoundPort;

class BellRinger : public QObject
{
    Q_OBJECT
public:
    // All references must outlive the ringer.
    BellRinger(Settings &settings, SoundPort &sound, const ProgramFolder &folder, QObject *parent = nullptr);

    // The installation's sound files.
    void setLibrary(const SoundLibrary &library) { m_library = library; }
    const SoundLibrary &library() const { return m_library; }
    // The end of lessons may ring the break's sound unless the active scheme is the last.
    void setLastScheme(bool last) { m_lastScheme = last; }

    // Rings `kind` for the boundary at the computer's moment `atMs`: the file armed for it, or one
    // chosen now. Returns the file rung (empty: none to ring); nothing when the sound side has
    // rung that boundary already (a step back of the clock).
    std::optional<QByteArray> ring(RingKind kind, qint64 atMs);
    // Chooses, decodes and arms the bell of `kind` for `atMs`, unless it is armed or rung already.
    void arm(RingKind kind, qint64 atMs);
    // The armed bell, if any, must not ring.
    void disarm();
    // The boundary the sound side rang last, with its file.
    RungBoundary lastRung() const;

Q_SIGNALS:
    // Each ring asked for, whether or not a file then plays.
    void ringRequested(kk::RingKind kind);

private:
    QByteArray chooseFile(RingKind kind);

    Settings &m_settings;
    SoundPort &m_sound;
    const ProgramFolder &m_folder;
    SoundLibrary m_library;
    bool m_lastScheme = true;
};

} // namespace kk
