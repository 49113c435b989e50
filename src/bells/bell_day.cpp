// The tick of the bell day: the state of the school day, its view, and what it asks of the others.

#include "bells/bell_day.h"

#include "core/school_clock.h"
#include "core/settings.h"
#include "core/trace.h"
#include "schemes/day_planner.h"
#include "schemes/scheme_list.h"

#include <tuple>
#include <utility>

namespace kk {

namespace {
const QString kNoSchemes = QStringLiteral("Список звонков пуст");
} // namespace

BellDay::BellDay(const SchoolClock &clock, Settings &settings, SoundPort &sound, const ProgramFolder &folder, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_settings(settings)
    , m_ringer(settings, sound, folder)
    , m_boundaries(clock)
{
    connect(&m_ticker, &SecondTicker::timeout, this, [this] {
        Q_EMIT second();
        if (m_running)
            tick();
    });
    m_ticker.start();
}

void BellDay::loadScheme(const QString &name, const std::optional<ClockTable> &table, int position, int count)
{
    m_name = name;
    m_position = position;
    m_count = count;
    m_ringer.setLastScheme(count == position);
    if (table) {
        m_table = *table;
        m_hasTable = true;
        m_adoptSilently = true;
    }
    m_ringer.disarm();
    m_planDate = QDate();  // the plan may name the scheme just loaded, or follow it
}

void BellDay::follow(SchemeList &schemes)
{
    m_schemes = &schemes;
    connect(&schemes, &SchemeList::activated, this,
            [this](const QString &name, const std::optional<ClockTable> &table, int position, int count) {
                setDayTexts(m_schemes->dayTexts());
                loadScheme(name, table, position, count);
            });
    connect(&schemes, &SchemeList::emptied, this, [this] {
        stop();
        showNoScheme(kNoSchemes, true);
    });
}

void BellDay::resume()
{
    if (m_schemes && m_schemes->count() > 0)
        runWithArrows();
}

void BellDay::runWithArrows()
{
    // The arrows are offered at once, not at the first tick.
    m_view.arrows = true;
    Q_EMIT viewChanged(m_view);
    restart();
}

void BellDay::showNoScheme(const QString &text, bool schemesGone)
{
    // The plate has no state to show either way; the arrows go only with the schemes.
    if (schemesGone)
        m_view.arrows = false;
    m_view.plateAvailable = false;
    showText(text);
}

void BellDay::restart()
{
    m_planDate = QDate();  // the schemes may have been edited
    m_adoptSilently = true;
    m_announced = ClockState::NoState;
    m_running = true;
}

void BellDay::stop()
{
    m_running = false;
    m_ringer.disarm();
}

void BellDay::setStatus(const QString &text)
{
    if (text != m_view.status)
        trace(QStringLiteral("status: ") + text);
    m_view.status = text;
}

void BellDay::showText(const QString &text)
{
    setStatus(text);
    Q_EMIT viewChanged(m_view);
}

QList<DayBoundary> BellDay::todaysBoundaries() const
{
    if (!m_hasTable)
        return {};
    return boundariesOf(m_clock.now().date());
}

QList<DayBoundary> BellDay::boundariesOf(QDate date) const
{
    // The plan once it is known for the date: a day without bells has none that ring, another
    // weekday's column or a named scheme's table has its own.
    if (m_planDate != date)
        return dayBoundaries(m_table, date.dayOfWeek(), m_settings.values().lessonZero);
    if (!m_plan.rings())
        return {};
    return dayBoundaries(m_planTable ? *m_planTable : m_table, m_plan.weekday, m_settings.values().lessonZero);
}

void BellDay::tick()
{
    // The day runs on the school's time.
    const QDateTime now = m_clock.now();
    if (!m_hasTable) {
        // No scheme has been read since the start: nothing to ring, and the strip says why.
        m_lastTickMs = now.toMSecsSinceEpoch();
        showText(m_name + QStringLiteral("\r\nНе найден файл схемы звонков"));
        return;
    }
    planDayIfDue(now.date());
    const SettingValues &settings = m_settings.values();
    TickInput in;
    in.table = m_planTable ? &*m_planTable : &m_table;
    in.weekday = m_plan.weekday;
    in.nowSecs = now.time().msecsSinceStartOfDay() / 1000;
    in.lessonZero = settings.lessonZero;
    in.adoptSilently = m_adoptSilently;
    in.announcedState = m_announced;
    if (m_lastTickMs >= 0)
        in.previousTickSecs = (m_lastTickMs - now.date().startOfDay().toMSecsSinceEpoch()) / 1000;
    m_lastTickMs = now.toMSecsSinceEpoch();
    in.bellSoon = m_bellSoon;
    in.schemeName = m_planTable ? m_plan.scheme : m_name;
    in.afterLessonsText = m_texts.afterLessons;
    in.beforeLessonsText = m_texts.beforeLessons;
    in.playInOrder = settings.playInOrder;

    const TickOutcome out = computeTick(in);
    m_announced = out.announcedState;
    m_adoptSilently = out.adoptSilently;
    m_bellSoon = out.bellSoon;

    BoundaryTick seen;
    seen.date = now.date();
    seen.nowSecs = in.nowSecs;
    seen.previousTickSecs = in.previousTickSecs;
    seen.adopting = in.adoptSilently;
    seen.faulty = out.faulty;
    seen.stateSinceSecs = out.stateSinceSecs;
    seen.announcementsOn = settings.announcementsOn;
    seen.rungBefore = m_ringer.lastRung();
    if (!m_plan.rings()) {
        // A day without bells passes the weekday's boundaries: each is reached, unrung.
        tickWithoutBells(out);
        seen.boundaries = dayBoundaries(m_table, m_plan.weekday, settings.lessonZero);
        seen.noBells = true;
        seen.noBellsNote = m_plan.note;
        m_boundaries.look(seen);
        return;
    }

    Q_EMIT ticked(out.text);
    setStatus(out.text);
    m_view.plateAvailable = true;
    if (out.state != ClockState::NoState)
        m_view.plate = out.text;
    DayView shown = m_view;
    shown.stripWanted = out.showStrip || std::exchange(m_planEntered, false);
    Q_EMIT viewChanged(shown);

    if (out.music == MusicRequest::Stop)
        Q_EMIT musicWanted(MusicRequest::Stop);
    if (out.ring != RingKind::None)
        seen.rung = m_ringer.ring(out.ring, m_clock.computerMsAt(now.date(), out.stateSinceSecs));
    seen.boundaries = boundariesOf(now.date());
    m_boundaries.look(seen);
    if (out.music == MusicRequest::StartIfIdle)
        Q_EMIT musicWanted(MusicRequest::StartIfIdle);
    if (out.nextScheme)
        Q_EMIT nextSchemeWanted();
    armNext(now, out);
}

void BellDay::armNext(const QDateTime &now, const TickOutcome &out)
{
    if (out.nextRing == RingKind::None || out.secondsToNextBell < 0 || out.secondsToNextBell > kPrepareAheadSecs)
        return;
    m_ringer.arm(out.nextRing,
                 m_clock.computerMsAt(now.date(), now.time().msecsSinceStartOfDay() / 1000 + out.secondsToNextBell));
}

void BellDay::follow(DayPlanner &planner)
{
    m_planner = &planner;
    connect(&planner, &DayPlanner::changed, this, &BellDay::replanNow);
    replanNow();
}

void BellDay::replanNow()
{
    // Planned at once, not at the next tick: a bell armed under the old plan must not ring.
    m_planDate = QDate();
    if (m_running && m_hasTable)
        planDayIfDue(m_clock.now().date());
}

void BellDay::planDayIfDue(QDate date)
{
    if (date == m_planDate)
        return;
    m_planDate = date;
    PlannedDay planned;
    if (m_planner) {
        planned = m_planner->planToRing(date, m_name);
    } else {
        planned.plan.scheme = m_name;
        planned.plan.weekday = date.dayOfWeek();
    }
    // What rings today, apart from the weekday a plain day takes from its date and the active
    // scheme (a loaded scheme is adopted by itself): a change of it is adopted silently, so that
    // crossing midnight into or out of a special day, or changing the calendar during the day,
    // never rings a boundary of the other table.
    const auto source = [](const DayPlan &p) {
        return std::tuple(p.kind, p.kind == DayPlan::Kind::Scheme ? p.scheme : QString(),
                          p.kind == DayPlan::Kind::AsWeekday ? p.weekday : 0, p.note);
    };
    if (source(planned.plan) != source(m_plan)) {
        m_adoptSilently = true;
        m_announced = ClockState::NoState;
        m_planEntered = true;
        m_ringer.disarm();
        if (!planned.plan.rings())
            Q_EMIT musicWanted(MusicRequest::Stop);
    }
    m_plan = planned.plan;
    m_planTable = planned.table;
    trace(QStringLiteral("day %1: %2").arg(date.toString(QStringLiteral("dd.MM.yyyy")), describePlan(m_plan)));
    Q_EMIT dayPlanned(date, m_plan);
}

void BellDay::tickWithoutBells(const TickOutcome &out)
{
    // The weekday's boundaries pass unrung: nothing is rung, armed or played, and the strip says
    // why instead of the countdown. Each is traced, so that a day's silence can be told from a
    // program that stopped ticking.
    if (out.ring != RingKind::None)
        trace(QStringLiteral("not rung, no bells by the calendar: %1 at %2")
                  .arg(out.ring == RingKind::Begin ? QStringLiteral("begin")
                           : out.ring == RingKind::Break ? QStringLiteral("break") : QStringLiteral("end"),
                       clockText(out.stateSinceSecs)));
    m_bellSoon = false;  // a refresh from the server need not wait for a bell that does not ring
    const QString text = m_name + QStringLiteral("\r\n") + m_plan.note;
    Q_EMIT ticked(text);
    setStatus(text);
    m_view.plateAvailable = true;
    m_view.plate = text;
    DayView shown = m_view;
    shown.stripWanted = std::exchange(m_planEntered, false);
    Q_EMIT viewChanged(shown);
}

} // namespace kk
