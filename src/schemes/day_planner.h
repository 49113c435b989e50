#pragma once
// What each date rings, for everyone who asks: the bell day, the calendar page's preview, the count
// of a day's bells. One rule (planDay) over the calendar, the scheme list, the schemes whose files
// can be read and the active scheme, so that what the page previews is what rings.

#include "core/user_message.h"
#include "schemes/calendar.h"
#include "schemes/scheme_file.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kk {

class SchemeList;
class SchoolCalendar;
struct DayBoundary;

// A date's plan, with the table of the scheme it names when that is not the active one.
struct PlannedDay
{
    DayPlan plan;
    std::optional<ClockTable> table;
};

class DayPlanner : public QObject
{
    Q_OBJECT
public:
    // Both must outlive the planner.
    DayPlanner(const SchoolCalendar &calendar, SchemeList &schemes, QObject *parent = nullptr);

    // The plan of `date` when `activeScheme` is what the weekday rings. The file of a scheme the
    // calendar names is read here: one that cannot be read gives the active scheme's weekday.
    PlannedDay plan(QDate date, const QString &activeScheme) const;
    // The same for the day that rings: a problem of the plan is said once, not at every plan.
    PlannedDay planToRing(QDate date, const QString &activeScheme);

Q_SIGNALS:
    // A plan may have changed: the calendar, the list or the active scheme changed.
    void changed();
    // A sentence for the message window: the calendar names a scheme that cannot ring.
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    const SchoolCalendar &m_calendar;
    SchemeList &m_schemes;
    QString m_toldProblem;
};

} // namespace kk
