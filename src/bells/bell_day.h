#pragma once
// The bell day: once a second it works out where the school day stands on the active scheme,
// says so, rings on every change of state, runs the break music and, with "play in order", asks
// for the next scheme when the lessons end. It owns the clock bookkeeping and the ticker, follows
// the scheme list and the server link, and emits one view of the day; the windows only show it.
//
// The coming bell is armed on the sound side ahead of its boundary, so the sound rings at its
// second even when the GUI thread is busy; the tick that enters the new state then confirms that
// ring (the sound side never rings one boundary twice). What is armed and which boundary rang
// last, with its file, the day asks of the sound port: it keeps no copy that could drift.

#include "bells/armed_ring.h"
#include "bells/bell_clock.h"
#include "bells/break_music.h"
#include "bells/ring_journal.h"
#include "core/ring_kind.h"
#include "core/user_message.h"
#include "bells/second_ticker.h"
#include "bells/sound_library.h"
#include "schemes/calendar.h"
#include "schemes/scheme_file.h"
#include "schemes/scheme_list_file.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kk {

class Clock;
class ProgramFolder;
class SchoolCalendar;
class SchemeList;
class ServerLink;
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

// A boundary of the day that the clock reached or passed, for the ring journal.
struct BoundaryReached
{
    QDate date;                     // the school's date of the boundary
    int secs = 0;                   // the boundary as the scheme writes it, seconds since midnight
    qint64 atMs = -1;               // the moment it rings (the school's offset included)
    RingKind due = RingKind::None;
    int lesson = 0;                 // the lesson that begins, or begins after the break
    QByteArray file;                // the file asked to ring; empty when none
    // Set when it is already known that the boundary does not ring; otherwise the sound side's
    // answer for `atMs` decides.
    std::optional<RingOutcome> notRung;
    QString detail;
};

class BellDay : public QObject
{
    Q_OBJECT
public:
    // The ring file is chosen, decoded and armed this long before its bell.
    static constexpr int kPrepareAheadSecs = 30;

    // All references must outlive the bell day.
    BellDay(const Clock &clock, Settings &settings, SoundPort &sound, const ProgramFolder &folder,
            QObject *parent = nullptr);

    // The installation's sound files; the music list starts over.
    void setLibrary(const SoundLibrary &library);
    const SoundLibrary &library() const { return m_library; }

    // Makes a scheme the active one: its name heads every status text, and the next tick adopts
    // its state without ringing. Without a table (its file is missing) the times of the scheme
    // before stay in use and nothing is adopted. `position` and `count` place it in the list:
    // the end-of-lessons ring depends on whether it is the last.
    void loadScheme(const QString &name, const std::optional<ClockTable> &table, int position, int count);
    void setDayTexts(const DayTexts &texts) { m_texts = texts; }

    // Follows the list (the active scheme, an empty list) and the link (its texts, the bells
    // stopped, a list loaded). Both must outlive the bell day.
    void follow(SchemeList &schemes, ServerLink &link);
    // Follows the calendar of dated days (after follow(), whose list names the schemes it may
    // ring): each date rings by its plan, worked out at the first tick of the date and again when
    // the calendar, the list or the active scheme changes. A day without bells shows its note and
    // rings, arms and plays nothing (the weekday's boundaries are still worked out, and pass
    // unrung); a day of another weekday rings that column of the active
    // scheme; a day of a named scheme rings that scheme's table. A change of plan is adopted
    // silently, like a loaded scheme. The calendar must outlive the bell day.
    void followCalendar(const SchoolCalendar &calendar);
    // What the date of the last tick rings and why (its weekday, without a calendar).
    const DayPlan &dayPlan() const { return m_plan; }
    QDate dayPlanDate() const { return m_planDate; }

    // The schemes were edited: with any left, the day starts again on the active one.
    void resume();

    // Starts ticking on the active scheme; the first tick adopts the state it finds, silently.
    void restart();
    // No scheme runs: nothing is computed, rung or armed. The second goes on beating.
    void stop();
    bool isRunning() const { return m_running; }

    // Shows a text of the program's own (no scheme runs, the server cannot be reached).
    void showText(const QString &text);
    QString statusText() const { return m_view.status; }
    const DayView &view() const { return m_view; }
    QString schemeName() const { return m_name; }

    // Less than two minutes to the next bell: a refresh from the server waits.
    bool bellSoon() const { return m_bellSoon; }

    // One tick; the ticker calls it a few milliseconds after every wall-clock second.
    void tick();

    // The boundaries the school's today is due to ring, by the clock now and the calendar's plan
    // once known (none without a scheme, with a faulty column or on a day without bells).
    QList<DayBoundary> todaysBoundaries() const;
    // The school's offset: every boundary rings this many seconds later (earlier when negative).
    qint64 offsetSecs() const;
    // A clock of elapsed milliseconds that no step of the wall clock moves, to tell a step of the
    // clock from a busy or sleeping second. A steady clock unless a test gives its own.
    void setMonotonicClock(std::function<qint64()> elapsedMs);
    // A step of the wall clock larger than this, either way, is told through clockStepped().
    static constexpr qint64 kStepThresholdMs = 5000;

    // The one wake-up a second of the whole program.
    SecondTicker &ticker() { return m_ticker; }
    BreakMusic &music() { return m_music; }

Q_SIGNALS:
    // Every second, whether or not a scheme runs: the watchdog's heartbeat and the placement's pace.
    void second();
    // Every tick that computed a state, with its text (also the faulty and empty ones).
    void ticked(const QString &text);
    // On every tick and every text of the program's own.
    void viewChanged(const kk::DayView &view);
    // Each ring the day asks for, whether or not a file then plays.
    void ringRequested(kk::RingKind kind);
    // "Play in order": the lessons of the active scheme are over; the next one should load.
    void nextSchemeWanted();
    // The plan of a date was worked out anew (a new date, or the calendar or the schemes changed).
    void dayPlanned(QDate date, const kk::DayPlan &plan);
    // The calendar names a scheme that cannot ring: a Russian sentence for the message window.
    void userMessage(const QString &text, kk::MessageKind kind);
    // The clock reached a boundary, or passed it without ringing: once per boundary.
    void boundaryReached(const kk::BoundaryReached &boundary);
    // The wall clock jumped by `stepSecs` (positive forward) between two ticks; `at` is the new time.
    void clockStepped(qint64 stepSecs, const QDateTime &at);

private:
    QByteArray chooseFile(RingKind kind);
    qint64 boundaryMs(const QDateTime &now, int secsSinceMidnight) const;
    // The file rung for the boundary (empty: none to ring); nothing when it has rung already.
    std::optional<QByteArray> ring(RingKind kind, qint64 atMs);
    void armNext(const QDateTime &now, const TickOutcome &out);
    void disarm();
    void noteClockStep(const QDateTime &wallNow);
    QList<DayBoundary> boundariesOf(QDate date) const;
    // `rung`: the file this tick rang for its state's boundary, if it rang; `rungBefore`: the
    // boundary rung last before this tick.
    void reportBoundaries(const QDateTime &now, std::optional<qint64> previousTickSecs, bool adopting,
                          const TickOutcome &out, const std::optional<QByteArray> &rung,
                          const RungBoundary &rungBefore);
    void setStatus(const QString &text);
    void showNoScheme(const QString &text, bool schemesGone);
    void runWithArrows();
    void planDayIfDue(QDate date);
    void replanNow();
    void tickWithoutBells(const TickOutcome &out);

    const Clock &m_clock;
    Settings &m_settings;
    SoundPort &m_sound;
    const ProgramFolder &m_folder;
    SecondTicker m_ticker;
    SoundLibrary m_library;
    BreakMusic m_music;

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

    // The calendar's plan of the date ticked last; an invalid date plans again at the next tick.
    const SchoolCalendar *m_calendar = nullptr;
    DayPlan m_plan;
    QDate m_planDate;
    std::optional<ClockTable> m_planTable;  // a named scheme's table, when another than the active
    bool m_planEntered = false;  // the next tick is the first of this plan
    QString m_toldProblem;       // the plan's problem told last: said once, not every replan

    // The last tick's wall and elapsed time, to tell a step of the clock.
    std::function<qint64()> m_elapsedMs;
    qint64 m_stepWallMs = -1;
    qint64 m_stepElapsedMs = -1;
};

} // namespace kk
