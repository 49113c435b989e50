#pragma once
// The bell day: once a second it works out where the school day stands on the active scheme and
// the date's plan, says so in one view of the day that the windows only show, and tells the ones
// who act on it: the ringer (ring and arm), the break music, the boundary watch (the journal). It
// owns the tick's bookkeeping and the ticker, and follows the scheme list and the day planner.

#include "bells/bell_clock.h"
#include "bells/bell_ringer.h"
#include "bells/boundary_watch.h"
#include "bells/second_ticker.h"
#include "schemes/calendar.h"
#include "schemes/scheme_file.h"
#include "schemes/scheme_list_file.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kk {

class DayPlanner;
class ProgramFolder;
class SchemeList;
class SchoolClock;
class Settings;
class SoundPort;

// What the windows show of the day: the strip's text and arrows, the timetable window's plate.
struct DayView
{
    QString status;               // the strip's text
    bool arrows = false;          // a scheme runs: the strip offers the previous and next ones
    QString plate;                // the text of the last real state
    bool plateAvailable = false;  // the plate may be shown: a scheme runs
    // This tick entered a state with a text of its own: the strip should show, if it may. Set on
    // that one emission only.
    bool stripWanted = false;

    bool operator==(const DayView &) const = default;
};

class BellDay : public QObject
{
    Q_OBJECT
public:
    // The ring file is chosen, decoded and armed this long before its bell.
    static constexpr int kPrepareAheadSecs = 30;

    // All references must outlive the bell day.
    BellDay(const SchoolClock &clock, Settings &settings, SoundPort &sound, const ProgramFolder &folder,
            QObject *parent = nullptr);

    // Makes a scheme the active one: its name heads every status text, and the next tick adopts
    // its state without ringing. Without a table (its file is missing) the times of the scheme
    // before stay in use and nothing is adopted. `position` and `count` place it in the list:
    // the end-of-lessons ring depends on whether it is the last.
    void loadScheme(const QString &name, const std::optional<ClockTable> &table, int position, int count);
    void setDayTexts(const DayTexts &texts) { m_texts = texts; }

    // Follows the list: its active scheme, and an empty list. It must outlive the bell day.
    void follow(SchemeList &schemes);
    // Follows the plans of the dates: each date rings by its plan, asked at the first tick of the
    // date and again when a plan may have changed. A day without bells shows its note and rings,
    // arms and plays nothing (the weekday's boundaries are still worked out, and pass unrung); a
    // day of another weekday rings that column of the active scheme; a day of a named scheme
    // rings that scheme's table. A change of plan is adopted silently, like a loaded scheme. The
    // planner must outlive the bell day. Without one, every date rings its weekday.
    void follow(DayPlanner &planner);
    // What the date of the last tick rings and why (its weekday, without a planner).
    const DayPlan &dayPlan() const { return m_plan; }
    QDate dayPlanDate() const { return m_planDate; }

    // The schemes were edited, or a list with schemes was loaded: with any left, the day starts
    // again on the active one, with the arrows.
    void resume();
    void runWithArrows();

    // Starts ticking on the active scheme; the first tick adopts the state it finds, silently.
    void restart();
    // No scheme runs: nothing is computed, rung or armed. The second goes on beating.
    void stop();
    bool isRunning() const { return m_running; }

    // Shows a text of the program's own (no scheme runs, the server cannot be reached).
    void showText(const QString &text);
    // A text of the program's own while no scheme can run; with `schemesGone` the arrows go too.
    void showNoScheme(const QString &text, bool schemesGone);
    QString statusText() const { return m_view.status; }
    const DayView &view() const { return m_view; }
    QString schemeName() const { return m_name; }

    // Less than two minutes to the next bell: a refresh from the server waits.
    bool bellSoon() const { return m_bellSoon; }

    // One tick; the ticker calls it a few milliseconds after every wall-clock second.
    void tick();

    // The boundaries the school's today is due to ring, by the clock now and the plan once known
    // (none without a scheme, with a faulty column or on a day without bells).
    QList<DayBoundary> todaysBoundaries() const;

    // The one wake-up a second of the whole program.
    SecondTicker &ticker() { return m_ticker; }
    // Who rings the bells the day asks for.
    BellRinger &ringer() { return m_ringer; }
    // Who tells the journal of the boundaries the day reaches.
    BoundaryWatch &boundaries() { return m_boundaries; }

Q_SIGNALS:
    // Every second, whether or not a scheme runs: the watchdog's heartbeat and the placement's pace.
    void second();
    // Every tick that computed a state, with its text (also the faulty and empty ones).
    void ticked(const QString &text);
    // On every tick and every text of the program's own.
    void viewChanged(const kk::DayView &view);
    // What the break music should do: at every tick that computed a state, and Stop when a day
    // without bells begins.
    void musicWanted(kk::MusicRequest request);
    // "Play in order": the lessons of the active scheme are over; the next one should load.
    void nextSchemeWanted();
    // The plan of a date was worked out anew (a new date, or the calendar or the schemes changed).
    void dayPlanned(QDate date, const kk::DayPlan &plan);

private:
    void armNext(const QDateTime &now, const TickOutcome &out);
    QList<DayBoundary> boundariesOf(QDate date) const;
    void setStatus(const QString &text);
    void planDayIfDue(QDate date);
    void replanNow();
    void tickWithoutBells(const TickOutcome &out);

    const SchoolClock &m_clock;
    Settings &m_settings;
    SecondTicker m_ticker;
    BellRinger m_ringer;
    BoundaryWatch m_boundaries;

    ClockTable m_table;
    bool m_hasTable = false;  // a scheme's file has been read
    QString m_name;
    int m_position = 0;
    int m_count = 0;
    DayTexts m_texts;
    bool m_running = false;

    // The bookkeeping between ticks.
    bool m_adoptSilently = true;
    ClockState m_announced = ClockState::NoState;
    bool m_bellSoon = false;
    qint64 m_lastTickMs = -1;
    DayView m_view;
    SchemeList *m_schemes = nullptr;

    // The plan of the date ticked last; an invalid date plans again at the next tick.
    DayPlanner *m_planner = nullptr;
    DayPlan m_plan;
    QDate m_planDate;
    std::optional<ClockTable> m_planTable;  // a named scheme's table, when another than the active
    bool m_planEntered = false;  // the next tick is the first of this plan
};

} // namespace kk
