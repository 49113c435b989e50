// Which boundaries a tick reached, and how each went as far as the tick can tell.

#include "bells/boundary_watch.h"

#include "core/school_clock.h"

namespace kk {

QList<BoundaryReached> boundariesReached(const BoundaryTick &t, const SchoolClock &clock)
{
    QList<BoundaryReached> out;
    if (t.faulty)
        return out;
    const bool rang = t.rung.has_value();
    auto event = [&](const DayBoundary &b) {
        BoundaryReached e;
        e.date = t.date;
        e.secs = b.secs;
        e.atMs = clock.computerMsAt(t.date, b.secs);
        e.due = b.ring;
        e.lesson = b.lesson;
        return e;
    };
    if (rang) {
        for (const DayBoundary &b : t.boundaries) {
            if (b.secs != t.stateSinceSecs)
                continue;
            BoundaryReached e = event(b);
            e.file = *t.rung;
            if (e.file.isEmpty()) {
                e.notRung = t.announcementsOn ? RingOutcome::FileUnreadable : RingOutcome::SwitchedOff;
                if (t.announcementsOn)
                    e.detail = QStringLiteral("нет звукового файла");
            }
            out.append(e);
        }
    }
    // A boundary crossed since the tick before that did not ring: the clock stepped past it (or
    // the calendar silenced it). One rung before (a step back, then forward again) is not reached
    // a second time.
    if (!t.previousTickSecs || t.adopting)
        return out;
    for (const DayBoundary &b : t.boundaries) {
        if (b.secs <= *t.previousTickSecs || b.secs > t.nowSecs || (rang && b.secs == t.stateSinceSecs))
            continue;
        BoundaryReached e = event(b);
        if (e.atMs == t.rungBefore.atMs && !t.rungBefore.reached) {
            // The armed bell rang it while the tick was held up past it: it rang, with that file.
            e.file = t.rungBefore.path;
            out.append(e);
            continue;
        }
        if (t.rungBefore.atMs >= 0 && e.atMs <= t.rungBefore.atMs)
            continue;
        if (t.noBells) {
            e.notRung = RingOutcome::NoBells;
            e.detail = t.noBellsNote;
            out.append(e);
            continue;
        }
        e.notRung = RingOutcome::ClockStepped;
        if (*t.previousTickSecs >= 0)
            e.detail = QStringLiteral("с %1 до %2").arg(clockText(static_cast<int>(*t.previousTickSecs)), clockText(t.nowSecs));
        out.append(e);
    }
    return out;
}

BoundaryWatch::BoundaryWatch(const SchoolClock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void BoundaryWatch::look(const BoundaryTick &tick)
{
    for (const BoundaryReached &b : boundariesReached(tick, m_clock))
        Q_EMIT reached(b);
}

} // namespace kk
