#include "bells/bell_day.h"

#include "bells/sound_port.h"
#include "core/clock.h"
#include "core/program_folder.h"
#include "core/settings.h"
#include "core/trace.h"
#include "schemes/scheme_list.h"
#include "schemes/school_calendar.h"
#include "server/server_link.h"

#include <chrono>
#include <cmath>
#include <tuple>
#include <utility>

namespace kk {

namespace {
const QString kNoSchemes = QStringLiteral("Список звонков пуст");

// A lesson bell or the end of the day silences the break music at its moment.
bool stopsMusic(RingKind kind)
{
    return kind == RingKind::Begin || kind == RingKind::End;
}
} // namespace

BellDay::BellDay(const Clock &clock, Settings &settings, SoundPort &sound, const ProgramFolder &folder, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_settings(settings)
    , m_sound(sound)
    , m_folder(folder)
    , m_music(sound)
{
    setMonotonicClock({});
    connect(&m_ticker, &SecondTicker::timeout, this, [this] {
        Q_EMIT second();
        if (m_running)
            tick();
    });
    m_ticker.start();

    m_music.setOn(m_settings.values().breakMusicOn);
    m_music.setVolume(m_settings.values().musicVolume);
    connect(&m_settings, &Settings::changed, this, [this](SettingKey key) {
        switch (key) {
        case SettingKey::BreakMusicOn:
            m_music.setOn(m_settings.values().breakMusicOn);
            break;
        case SettingKey::MusicVolume:
            m_music.setVolume(m_settings.values().musicVolume);
            break;
        case SettingKey::AnnouncementsOn:
        case SettingKey::VoiceMode:
        case SettingKey::AnnouncementVolume:
        case SettingKey::BeginSound:
        case SettingKey::BreakSound:
        case SettingKey::EndSound:
        case SettingKey::BreakInsteadOfEnd:
        case SettingKey::RingOffset:
            // The armed bell was chosen under the old settings; the next tick arms it anew.
            disarm();
            break;
        default:
            break;
        }
    });
}

void BellDay::setLibrary(const SoundLibrary &library)
{
    m_library = library;
    m_music.setFiles(library.music);
}

void BellDay::loadScheme(const QString &name, const std::optional<ClockTable> &table, int position, int count)
{
    m_name = name;
    m_position = position;
    m_count = count;
    if (table) {
        m_table = *table;
        m_hasTable = true;
        m_adoptSilently = true;
    }
    disarm();
    m_planDate = QDate();  // the plan may name the scheme just loaded, or follow it
}

void BellDay::follow(SchemeList &schemes, ServerLink &link)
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
    connect(&link, &ServerLink::bellsStopped, this, &BellDay::stop);
    connect(&link, &ServerLink::statusText, this, &BellDay::showNoScheme);
    connect(&link, &ServerLink::listLoaded, this, [this](int count) {
        if (count > 0)
            runWithArrows();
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
    disarm();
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

qint64 BellDay::boundaryMs(const QDateTime &now, int secsSinceMidnight) const
{
    if (secsSinceMidnight < 0)
        return -1;
    return now.date().startOfDay().addSecs(secsSinceMidnight + offsetSecs()).toMSecsSinceEpoch();
}

qint64 BellDay::offsetSecs() const
{
    return m_settings.values().ringOffsetSecs;
}

void BellDay::setMonotonicClock(std::function<qint64()> elapsedMs)
{
    if (!elapsedMs) {
        elapsedMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
    m_elapsedMs = std::move(elapsedMs);
    m_stepWallMs = -1;
}

QList<DayBoundary> BellDay::todaysBoundaries() const
{
    if (!m_hasTable)
        return {};
    return boundariesOf(m_clock.now().addSecs(-offsetSecs()).date());
}

QList<DayBoundary> BellDay::boundariesOf(QDate date) const
{
    // The calendar's plan once it is known for the date: a day without bells has none that ring,
    // another weekday's column or a named scheme's table has its own.
    if (m_planDate != date)
        return dayBoundaries(m_table, date.dayOfWeek(), m_settings.values().lessonZero);
    if (!m_plan.rings())
        return {};
    return dayBoundaries(m_planTable ? *m_planTable : m_table, m_plan.weekday, m_settings.values().lessonZero);
}

void BellDay::noteClockStep(const QDateTime &wallNow)
{
    // The wall clock moved this much more (or less) than the time that really passed.
    const qint64 wallMs = wallNow.toMSecsSinceEpoch();
    const qint64 elapsedMs = m_elapsedMs();
    if (m_stepWallMs >= 0) {
        const qint64 stepMs = (wallMs - m_stepWallMs) - (elapsedMs - m_stepElapsedMs);
        if (std::abs(stepMs) > kStepThresholdMs)
            Q_EMIT clockStepped(std::llround(static_cast<double>(stepMs) / 1000.0), wallNow);
    }
    m_stepWallMs = wallMs;
    m_stepElapsedMs = elapsedMs;
}

void BellDay::reportBoundaries(const QDateTime &now, std::optional<qint64> previousTickSecs, bool adopting,
                               const TickOutcome &out, const std::optional<QByteArray> &rung,
                               const RungBoundary &rungBefore)
{
    const bool rang = rung.has_value();
    if (out.faulty)
        return;
    const int nowSecs = now.time().msecsSinceStartOfDay() / 1000;
    // A day without bells passes the weekday's boundaries: each is reached, unrung by the calendar.
    const bool noBells = m_planDate == now.date() && !m_plan.rings();
    const QList<DayBoundary> boundaries =
        noBells ? dayBoundaries(m_table, m_plan.weekday, m_settings.values().lessonZero) : boundariesOf(now.date());
    auto event = [&](const DayBoundary &b) {
        BoundaryReached e;
        e.date = now.date();
        e.secs = b.secs;
        e.atMs = boundaryMs(now, b.secs);
        e.due = b.ring;
        e.lesson = b.lesson;
        return e;
    };
    if (rang) {
        for (const DayBoundary &b : boundaries) {
            if (b.secs != out.stateSinceSecs)
                continue;
            BoundaryReached e = event(b);
            e.file = *rung;
            if (e.file.isEmpty()) {
                const bool on = m_settings.values().announcementsOn;
                e.notRung = on ? RingOutcome::FileUnreadable : RingOutcome::SwitchedOff;
                if (on)
                    e.detail = QStringLiteral("нет звукового файла");
            }
            Q_EMIT boundaryReached(e);
        }
    }
    // A boundary crossed since the tick before that did not ring: the clock stepped past it (or
    // the calendar silenced it). One rung before (a step back, then forward again) is not reached
    // a second time.
    if (!previousTickSecs || adopting)
        return;
    for (const DayBoundary &b : boundaries) {
        if (b.secs <= *previousTickSecs || b.secs > nowSecs || (rang && b.secs == out.stateSinceSecs))
            continue;
        BoundaryReached e = event(b);
        if (e.atMs == rungBefore.atMs && !rungBefore.reached) {
            // The armed bell rang it while this thread was held up past it: it rang, with that file.
            e.file = rungBefore.path;
            Q_EMIT boundaryReached(e);
            continue;
        }
        if (rungBefore.atMs >= 0 && e.atMs <= rungBefore.atMs)
            continue;
        if (noBells) {
            e.notRung = RingOutcome::NoBells;
            e.detail = m_plan.note;
            Q_EMIT boundaryReached(e);
            continue;
        }
        e.notRung = RingOutcome::ClockStepped;
        if (*previousTickSecs >= 0)
            e.detail = QStringLiteral("с %1 до %2").arg(clockText(static_cast<int>(*previousTickSecs)), clockText(nowSecs));
        Q_EMIT boundaryReached(e);
    }
}

QByteArray BellDay::chooseFile(RingKind kind)
{
    RingContext context;
    context.settings = &m_settings.values();
    context.library = &m_library;
    context.folder = &m_folder;
    context.lastScheme = m_count == m_position;
    return chooseRingFile(kind, context, uniformRandomIndex);
}

void BellDay::tick()
{
    const QDateTime wallNow = m_clock.now();
    noteClockStep(wallNow);
    // The day runs on the school's time: the offset later than the computer's clock.
    const QDateTime now = wallNow.addSecs(-offsetSecs());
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
    if (!m_plan.rings()) {
        tickWithoutBells(out);
        reportBoundaries(now, in.previousTickSecs, in.adoptSilently, out, std::nullopt, m_sound.lastRung());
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
        m_music.stop();
    const RungBoundary rungBefore = m_sound.lastRung();
    const std::optional<QByteArray> rung =
        out.ring != RingKind::None ? ring(out.ring, boundaryMs(now, out.stateSinceSecs)) : std::nullopt;
    reportBoundaries(now, in.previousTickSecs, in.adoptSilently, out, rung, rungBefore);
    if (out.music == MusicRequest::StartIfIdle)
        m_music.startIfIdle();
    if (out.nextScheme)
        Q_EMIT nextSchemeWanted();
    armNext(now, out);
}

std::optional<QByteArray> BellDay::ring(RingKind kind, qint64 atMs)
{
    // The engine may take the armed bell at any moment until the port claims the boundary: read
    // the armed bell before the boundary rung last, so that a bell taken in between is still
    // seen, in one or the other, and its file is the one that rings and is journaled.
    const std::optional<ArmedBell> armed = m_sound.armedBell();
    const RungBoundary last = m_sound.lastRung();
    const bool rungByArm = atMs >= 0 && last.atMs == atMs;
    if (rungByArm && last.reached)
        return std::nullopt;  // a step back of the clock: reached before
    Q_EMIT ringRequested(kind);
    trace(QStringLiteral("ring ") + (kind == RingKind::Begin ? QStringLiteral("begin") : kind == RingKind::Break ? QStringLiteral("break") : QStringLiteral("end")));
    // The file armed for this very boundary rings: a random choice is made once.
    QByteArray file;
    if (rungByArm)
        file = last.path;
    else if (armed && armed->atMs == atMs && atMs >= 0)
        file = armed->path;
    else
        file = chooseFile(kind);
    m_sound.ringForBoundary(file, m_settings.values().announcementVolume, atMs, stopsMusic(kind));
    return file;
}

void BellDay::armNext(const QDateTime &now, const TickOutcome &out)
{
    if (out.nextRing == RingKind::None || out.secondsToNextBell < 0 || out.secondsToNextBell > kPrepareAheadSecs)
        return;
    const qint64 atMs = boundaryMs(now, now.time().msecsSinceStartOfDay() / 1000 + out.secondsToNextBell);
    const std::optional<ArmedBell> armed = m_sound.armedBell();
    if ((armed && armed->atMs == atMs) || atMs == m_sound.lastRung().atMs)
        return;
    const QByteArray file = chooseFile(out.nextRing);
    if (file.isEmpty()) {
        disarm();  // nothing to ring there: the bell armed for another moment must not ring either
        return;
    }
    m_sound.prepareRing(file);
    m_sound.armRing(file, m_settings.values().announcementVolume, atMs, stopsMusic(out.nextRing));
}

void BellDay::disarm()
{
    if (!m_sound.armedBell())
        return;
    m_sound.disarmRing();
}

void BellDay::followCalendar(const SchoolCalendar &calendar)
{
    m_calendar = &calendar;
    connect(&calendar, &SchoolCalendar::changed, this, &BellDay::replanNow);
    if (m_schemes)
        connect(m_schemes, &SchemeList::listChanged, this, &BellDay::replanNow);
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
    DayPlan plan;
    if (m_calendar) {
        plan = m_calendar->plan(date, m_name, m_schemes ? m_schemes->names() : QStringList{m_name});
    } else {
        plan.scheme = m_name;
        plan.weekday = date.dayOfWeek();
    }
    m_planTable.reset();
    if (plan.kind == DayPlan::Kind::Scheme && plan.scheme != m_name) {
        m_planTable = m_schemes ? m_schemes->readClockTable(plan.scheme, false) : std::nullopt;
        if (!m_planTable) {
            plan.problem = QStringLiteral("Не удалось прочитать файл схемы «%1», назначенной календарём на %2: "
                                          "звонки идут по схеме «%3»")
                               .arg(plan.scheme, date.toString(QStringLiteral("dd.MM.yyyy")), m_name);
            plan.kind = DayPlan::Kind::Weekday;
            plan.scheme = m_name;
        }
    }
    // What rings today, apart from the weekday a plain day takes from its date and the active
    // scheme (a loaded scheme is adopted by itself): a change of it is adopted silently, so that
    // crossing midnight into or out of a special day, or changing the calendar during the day,
    // never rings a boundary of the other table.
    const auto source = [](const DayPlan &p) {
        return std::tuple(p.kind, p.kind == DayPlan::Kind::Scheme ? p.scheme : QString(),
                          p.kind == DayPlan::Kind::AsWeekday ? p.weekday : 0, p.note);
    };
    if (source(plan) != source(m_plan)) {
        m_adoptSilently = true;
        m_announced = ClockState::NoState;
        m_planEntered = true;
        disarm();
        if (!plan.rings())
            m_music.stop();
    }
    m_plan = plan;
    if (m_plan.problem != m_toldProblem) {
        m_toldProblem = m_plan.problem;
        if (!m_toldProblem.isEmpty())
            Q_EMIT userMessage(m_toldProblem, MessageKind::Info);
    }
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
