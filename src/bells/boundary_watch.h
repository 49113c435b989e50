#pragma once
// The boundaries of the day a tick reached or passed, for the ring journal: the one it rang, and
// those the clock stepped past or the calendar silenced since the tick before, each once. A pure
// rule over what the tick saw, and the owner that tells them.

#include "bells/armed_ring.h"
#include "bells/bell_clock.h"
#include "bells/ring_journal.h"
#include "core/ring_kind.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kk {

class SchoolClock;

// A boundary of the day that the clock reached or passed, for the ring journal.
struct BoundaryReached
{
    QDate date;                     // the school's date of the boundary
    int secs = 0;                   // the boundary as the scheme writes it, seconds since midnight
    qint64 atMs = -1;               // the computer's moment it rings (the school's offset included)
    RingKind due = RingKind::None;
    int lesson = 0;                 // the lesson that begins, or begins after the break
    QByteArray file;                // the file asked to ring; empty when none
    // Set when it is already known that the boundary does not ring; otherwise the sound side's
    // answer for `atMs` decides.
    std::optional<RingOutcome> notRung;
    QString detail;

    bool operator==(const BoundaryReached &) const = default;
};

// What one tick saw, by the school's clock.
struct BoundaryTick
{
    QDate date;
    int nowSecs = 0;
    std::optional<qint64> previousTickSecs;  // the tick before, on the same date's scale
    bool adopting = false;                   // the tick adopted its state silently
    bool faulty = false;                     // the scheme's column cannot be read
    int stateSinceSecs = -1;                 // the boundary of the state the tick is in
    std::optional<QByteArray> rung;          // the file this tick rang for that boundary, if it rang
    RungBoundary rungBefore;                 // the boundary the sound side rang last before the tick
    QList<DayBoundary> boundaries;           // the date's boundaries by its plan
    bool noBells = false;                    // the calendar silences the date
    QString noBellsNote;
    bool announcementsOn = true;
};

// The boundaries `tick` reached, each once, in order.
QList<BoundaryReached> boundariesReached(const BoundaryTick &tick, const SchoolClock &clock);

class BoundaryWatch : public QObject
{
    Q_OBJECT
public:
    // `clock` must outlive the watch.
    explicit BoundaryWatch(const SchoolClock &clock, QObject *parent = nullptr);

    // Tells every boundary the tick reached.
    void look(const BoundaryTick &tick);

Q_SIGNALS:
    // The clock reached a boundary, or passed it without ringing: once per boundary.
    void reached(const kk::BoundaryReached &boundary);

private:
    const SchoolClock &m_clock;
};

} // namespace kk
