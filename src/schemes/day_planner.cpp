// The calendar's rule applied with what the scheme folder can really ring.

#include "schemes/day_planner.h"

#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"

namespace kk {

DayPlanner::DayPlanner(const SchoolCalendar &calendar, SchemeList &schemes, QObject *parent)
    : QObject(parent)
    , m_calendar(calendar)
    , m_schemes(schemes)
{
    // No plan is cached here, so passing the signal on is enough: whoever listens has to ask for
    // the plan again.
    connect(&calendar, &SchoolCalendar::changed, this, &DayPlanner::changed);
    connect(&schemes, &SchemeList::listChanged, this, &DayPlanner::changed);
    connect(&schemes, &SchemeList::activated, this, &DayPlanner::changed);
}

PlannedDay DayPlanner::plan(QDate date, const QString &activeScheme) const
{
    const QList<CalendarEntry> &entries = m_calendar.entries();
    const QStringList &names = m_schemes.names();
    // Only the scheme the date's entry names is read: the rule needs to know of no other.
    std::optional<ClockTable> table;
    QSet<QString> unreadable;
    const CalendarEntry *entry = deciding(entries, date);
    // The active scheme needs no table of its own, and planDay reports an unlisted name without
    // consulting `unreadable`, so neither case costs a file read.
    if (entry && entry->kind == CalendarKind::Scheme && entry->scheme != activeScheme && names.contains(entry->scheme)) {
        table = m_schemes.readClockTable(entry->scheme, false);
        if (!table)
            unreadable.insert(entry->scheme);
    }
    PlannedDay day;
    day.plan = planDay(entries, date, activeScheme, names, unreadable);
    // This kind means planDay followed the entry, so the read above succeeded; after a fallback
    // the table stays empty.
    if (day.plan.kind == DayPlan::Kind::Scheme && day.plan.scheme != activeScheme)
        day.table = table;
    return day;
}

PlannedDay DayPlanner::planToRing(QDate date, const QString &activeScheme)
{
    PlannedDay day = plan(date, activeScheme);
    // An empty problem is remembered too, so a fault that goes away and comes back is told again.
    // It is stored before the signal, so a slot that plans again does not repeat it.
    if (day.plan.problem != m_toldProblem) {
        m_toldProblem = day.plan.problem;
        if (!m_toldProblem.isEmpty())
            Q_EMIT userMessage(m_toldProblem, MessageKind::Info);
    }
    return day;
}

} // namespace kk
