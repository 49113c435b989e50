#pragma once
// The one record of the bell armed ahead of its boundary and of the boundary rung last, shared by
// the sound port, the engines it makes and the bell day, so that a boundary rings once whoever
// gets to it first: the engine at its moment, or the day's tick.

#include <QByteArray>
#include <QtGlobal>

#include <mutex>
#include <optional>

namespace kk {

// A bell to ring at the moment `atMs` (milliseconds since the epoch, by the engine's clock).
struct ArmedBell
{
    QByteArray path;
    int volume = 0;
    qint64 atMs = -1;
    bool stopsMusic = false;

    bool operator==(const ArmedBell &) const = default;
};

// The boundary rung last and the file that rang there. `reached`: the day's tick has come to it
// too; until then it was rung by the engine alone, from the armed bell.
struct RungBoundary
{
    qint64 atMs = -1;
    QByteArray path;
    bool reached = false;

    bool operator==(const RungBoundary &) const = default;
};

// Every call is safe from any thread.
class ArmedRing
{
public:
    // Arms `bell`, in the place of the one armed before. A boundary rung already is not armed
    // again (a step back of the clock): false, and nothing stays armed.
    bool arm(const ArmedBell &bell);
    void disarm();

    // The bell armed and not rung yet, also one the engine let pass (see takeDue).
    std::optional<ArmedBell> armed() const;
    // The bell armed that the engine is still to ring at its moment.
    std::optional<ArmedBell> waiting() const;
    RungBoundary lastRung() const;

    // The engine's claim: the armed bell when its moment has come by `nowMs`, marked rung, so
    // that nothing rings its boundary again. Later than `latenessLimitMs` the clock has jumped:
    // the engine lets it pass to the day's tick, which decides.
    std::optional<ArmedBell> takeDue(qint64 nowMs, qint64 latenessLimitMs);
    // The day's tick reaches the boundary `atMs` and asks `path` (empty: nothing) to ring there.
    // True when that is to sound now; false when the boundary rang already, from the armed bell
    // or an earlier tick. A negative `atMs` rings unconditionally and is not recorded.
    bool claim(qint64 atMs, const QByteArray &path);

private:
    mutable std::mutex m_mutex;
    std::optional<ArmedBell> m_armed;
    bool m_passed = false;  // the engine let the armed bell pass: too late for it
    RungBoundary m_rung;
};

} // namespace kk
