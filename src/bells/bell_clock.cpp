#include "bells/bell_clock.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kk {

namespace {

constexpr int kSecsPerDay = 24 * 60 * 60;
// Far longer than any day; caps the break so that end + break cannot overflow.
constexpr qint64 kMaxBreakMinutes = 1000000;

struct Lesson {
    bool present = false;            // the row has a start time
    int start = 0;                   // seconds since midnight
    int end = 0;
    std::optional<qint64> breakEnd;  // end of the break after it; none when it ends the day
    int nextRow = 0;                 // the lesson after the break
    QString startText;               // as stored, for the status texts
    QString endText;
};

// Rows 1..10 of today's column, so that row numbers read as in the table. Element 0 is no
// lesson: its nextRow is the day's first lesson (0 on a day without lessons).
using Day = std::array<Lesson, kLessonRows + 2>;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allAsciiDigits(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isAsciiDigit);
}

// The loader keeps an absent value as "", but a lone space is how the files spell it.
bool isAbsent(const QString &entry)
{
    return entry.trimmed().isEmpty();
}

std::optional<qint64> parseBreakMinutes(const QString &entry)
{
    if (!allAsciiDigits(entry))
        return std::nullopt;
    bool ok = false;
    const qint64 minutes = entry.toLongLong(&ok);
    if (!ok || minutes > kMaxBreakMinutes)
        return std::nullopt;
    return minutes;
}

// Reads and checks today's column; nullopt when the scheme cannot be computed.
std::optional<Day> readDay(const ClockTable &table, int weekday)
{
    Day day{};
    std::array<std::optional<qint64>, kLessonRows + 2> breaks{};

    for (int i = 1; i <= kLessonRows; ++i) {
        const QString &s = table(i, 3 * weekday - 2);
        const QString &e = table(i, 3 * weekday - 1);
        const QString &b = table(i, 3 * weekday);
        if (isAbsent(s))
            continue;  // not a lesson, whatever the row holds besides

        const auto start = parseClockTime(s);
        const auto end = parseClockTime(e);
        if (!start || !end)
            return std::nullopt;
        if (!isAbsent(b)) {
            breaks[static_cast<size_t>(i)] = parseBreakMinutes(b);
            if (!breaks[static_cast<size_t>(i)])
                return std::nullopt;
        }

        Lesson &lesson = day[static_cast<size_t>(i)];
        lesson.present = true;
        lesson.start = *start;
        lesson.end = *end;
        lesson.startText = s;
        lesson.endText = e;
    }

    // A break only counts when a lesson follows it, after any hole; otherwise the lesson ends
    // the day.
    int following = 0;
    for (int i = kLessonRows; i >= 1; --i) {
        Lesson &lesson = day[static_cast<size_t>(i)];
        if (!lesson.present)
            continue;
        const auto &minutes = breaks[static_cast<size_t>(i)];
        if (minutes && following != 0) {
            lesson.breakEnd = lesson.end + *minutes * 60;
            lesson.nextRow = following;
        }
        following = i;
    }
    day[0].nextRow = following;  // the day's first lesson
    return day;
}

const Lesson &firstLesson(const Day &day)
{
    return day[static_cast<size_t>(day[0].nextRow)];
}

struct Found {
    ClockState state = ClockState::NoState;
    int row = 0;
};

// The four tests, in this order, each overwriting the state; the first row with a state wins.
Found findState(const Day &day, qint64 now)
{
    const Lesson &first = firstLesson(day);
    Found found;
    for (int i = 1; i <= kLessonRows; ++i) {
        const Lesson &l = day[static_cast<size_t>(i)];
        if (l.present) {
            if (first.start > now)
                found.state = ClockState::BeforeLessons;
            if (now >= l.start && l.end > now)
                found.state = ClockState::Lesson;
            if (l.breakEnd && now >= l.end && now < *l.breakEnd)
                found.state = ClockState::Break;
            if (!l.breakEnd && now >= l.end)
                found.state = ClockState::AfterLessons;
        }
        if (found.state != ClockState::NoState) {
            found.row = i;
            break;
        }
    }
    return found;
}

RingKind ringFor(ClockState state)
{
    switch (state) {
    case ClockState::Lesson:
        return RingKind::Begin;
    case ClockState::Break:
        return RingKind::Break;
    case ClockState::AfterLessons:
        return RingKind::End;
    default:
        return RingKind::None;
    }
}

// The moments the state can change at: every start, end and end of a break, in order, once each.
std::vector<qint64> stateChanges(const Day &day)
{
    std::vector<qint64> moments;
    for (int i = 1; i <= kLessonRows; ++i) {
        const Lesson &l = day[static_cast<size_t>(i)];
        if (!l.present)
            continue;
        moments.push_back(l.start);
        moments.push_back(l.end);
        if (l.breakEnd)
            moments.push_back(*l.breakEnd);
    }
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    return moments;
}

// Walks the rest of the day from boundary to boundary, announcing the way the ticks would, and
// stops at the first boundary that rings. The state can change only at a start, an end or the
// end of a break, so these are the only moments to look at.
void findNextBell(const Day &day, int now, ClockState announced, bool adoptPending, TickOutcome &out)
{
    const std::vector<qint64> moments = stateChanges(day);

    for (const qint64 t : moments) {
        if (t <= now || t >= kSecsPerDay)
            continue;
        const ClockState state = findState(day, t).state;
        if (state == ClockState::NoState)
            continue;
        if (adoptPending) {  // a pending scheme load takes the first state silently
            adoptPending = false;
            announced = state;
            continue;
        }
        if (state == announced)
            continue;
        announced = state;
        if (state == ClockState::BeforeLessons)
            continue;
        out.secondsToNextBell = static_cast<int>(t - now);
        out.nextRing = ringFor(state);
        return;
    }
}

} // namespace

QList<DayBoundary> dayBoundaries(const ClockTable &table, int weekday, bool lessonZero)
{
    QList<DayBoundary> out;
    const auto day = readDay(table, weekday);
    if (!day)
        return out;
    // The same walk as the ticks take from midnight: each change of state that rings.
    ClockState announced = ClockState::NoState;
    const std::vector<qint64> moments = stateChanges(*day);
    const int shift = lessonZero ? 1 : 0;
    for (const qint64 t : moments) {
        if (t >= kSecsPerDay)
            break;
        const Found found = findState(*day, t);
        if (found.state == ClockState::NoState || found.state == announced)
            continue;
        announced = found.state;
        if (found.state == ClockState::BeforeLessons)
            continue;
        DayBoundary b;
        b.secs = static_cast<int>(t);
        b.ring = ringFor(found.state);
        if (found.state == ClockState::Lesson)
            b.lesson = found.row - shift;
        else if (found.state == ClockState::Break)
            b.lesson = (*day)[static_cast<size_t>(found.row)].nextRow - shift;
        out.append(b);
    }
    return out;
}

QString schemeFault(const ClockTable &table)
{
    for (int weekday = 1; weekday <= 7; ++weekday) {
        if (readDay(table, weekday))
            continue;
        // The same checks as readDay's, to name the field that failed them.
        for (int i = 1; i <= kLessonRows; ++i) {
            const QString &s = table(i, 3 * weekday - 2);
            const QString &e = table(i, 3 * weekday - 1);
            const QString &b = table(i, 3 * weekday);
            if (isAbsent(s))
                continue;
            const auto fault = [&](const QString &what, const QString &value, const QString &isNot) {
                return QStringLiteral("%1, строка %2: %3 «%4» — %5")
                    .arg(weekdayName(weekday).toLower())
                    .arg(i)
                    .arg(what, value.left(20), isNot);
            };
            if (!parseClockTime(s))
                return fault(QStringLiteral("начало"), s, QStringLiteral("не время"));
            if (!parseClockTime(e))
                return fault(QStringLiteral("конец"), e, QStringLiteral("не время"));
            if (!isAbsent(b) && !parseBreakMinutes(b))
                return fault(QStringLiteral("перемена"), b, QStringLiteral("не число минут"));
        }
    }
    return {};
}

QString clockText(int secs)
{
    return QStringLiteral("%1:%2").arg(secs / 3600).arg(secs / 60 % 60, 2, 10, QLatin1Char('0'));
}

std::optional<int> parseClockTime(const QString &hhmm)
{
    const qsizetype colon = hhmm.indexOf(QLatin1Char(':'));
    const qsizetype minuteDigits = hhmm.size() - colon - 1;
    if (colon < 1 || colon > 2 || minuteDigits < 1 || minuteDigits > 2)
        return std::nullopt;
    const QStringView hour = QStringView(hhmm).left(colon);
    const QStringView minute = QStringView(hhmm).mid(colon + 1);
    if (!allAsciiDigits(hour) || !allAsciiDigits(minute))
        return std::nullopt;
    const int h = hour.toInt();
    const int m = minute.toInt();
    if (h > 23 || m > 59)
        return std::nullopt;
    return h * 3600 + m * 60;
}

QString weekdayName(int i)
{
    switch (i) {
    case 1:
        return QStringLiteral("Понедельник");
    case 2:
        return QStringLiteral("Вторник");
    case 3:
        return QStringLiteral("Среда");
    case 4:
        return QStringLiteral("Четверг");
    case 5:
        return QStringLiteral("Пятница");
    case 6:
        return QStringLiteral("Суббота");
    case 7:
        return QStringLiteral("Воскресенье");
    default:
        return QString();
    }
}

TickOutcome computeTick(const TickInput &in)
{
    TickOutcome out;
    out.announcedState = in.announcedState;
    out.adoptSilently = in.adoptSilently;
    out.bellSoon = in.bellSoon;
    const QString head = in.schemeName + QStringLiteral("\r\n");

    std::optional<Day> day;
    if (in.table && in.weekday >= 1 && in.weekday <= 7)
        day = readDay(*in.table, in.weekday);
    if (!day) {
        out.faulty = true;
        out.text = head + QStringLiteral("Ошибка в схеме звонков");
        return out;
    }

    const Found found = findState(*day, in.nowSecs);
    out.state = found.state;

    if (found.state == ClockState::NoState) {
        // Not recorded as announced: the next state is compared with the last one announced.
        out.text = head + QStringLiteral("Список звонков пуст");
        findNextBell(*day, in.nowSecs, out.announcedState, out.adoptSilently, out);
        return out;
    }

    if (out.adoptSilently) {  // first tick after a scheme load: adopt silently
        out.announcedState = found.state;
        out.adoptSilently = false;
    }

    const Lesson &lesson = (*day)[static_cast<size_t>(found.row)];
    const Lesson &first = firstLesson(*day);
    QString countdown;
    QString unit;
    qint64 n = 0;
    if (found.state != ClockState::AfterLessons) {
        qint64 target = 0;
        if (found.state == ClockState::BeforeLessons)
            target = first.start;
        else if (found.state == ClockState::Lesson)
            target = lesson.end;
        else
            target = *lesson.breakEnd;
        const qint64 remaining = target - in.nowSecs;
        const qint64 m = remaining / 60;
        const qint64 s = remaining % 60;
        n = m + 1;
        out.bellSoon = n <= 2;
        if (m == 0) {
            countdown = QString::number(s + 1);
            unit = QStringLiteral("с.");
        } else {
            countdown = QString::number(n);
            unit = QStringLiteral("мин.");
        }
    }

    qint64 since = -1;
    if (found.state == ClockState::Lesson)
        since = lesson.start;
    else if (found.state == ClockState::Break || found.state == ClockState::AfterLessons)
        since = lesson.end;
    const bool justCrossed = since >= 0 && since <= in.nowSecs && in.nowSecs - since < 60
                             && (!in.previousTickSecs || since > *in.previousTickSecs);
    // A clock step can land in another state of the same kind (a jump from one lesson over the
    // break into the next): it is still a new state when it began after the tick before.
    const bool stepped = in.previousTickSecs
                         && (in.nowSecs - *in.previousTickSecs > 2 || in.nowSecs < *in.previousTickSecs);
    const bool transition = found.state != out.announcedState
                            || (stepped && since >= 0 && since > *in.previousTickSecs && since <= in.nowSecs);
    out.showStrip = true;
    const int lessonZero = in.lessonZero ? 1 : 0;

    switch (found.state) {
    case ClockState::Lesson:
        out.text = head + QStringLiteral("Идет ") + QString::number(found.row - lessonZero)
                   + QStringLiteral(" урок до ") + lesson.endText + QStringLiteral(". До конца ")
                   + countdown + QLatin1Char(' ') + unit;
        out.music = MusicRequest::Stop;
        out.stateSinceSecs = lesson.start;
        if (transition) {
            out.announcedState = ClockState::Lesson;
            out.ring = justCrossed ? RingKind::Begin : RingKind::None;
        }
        break;
    case ClockState::Break: {
        const Lesson &next = (*day)[static_cast<size_t>(lesson.nextRow)];
        out.text = head + QStringLiteral("Перемена. ") + QString::number(lesson.nextRow - lessonZero)
                   + QStringLiteral(" урок через ") + countdown + QLatin1Char(' ') + unit
                   + QStringLiteral(" в ") + next.startText;
        out.music = MusicRequest::StartIfIdle;
        out.stateSinceSecs = lesson.end;
        if (transition) {
            out.announcedState = ClockState::Break;
            out.ring = justCrossed ? RingKind::Break : RingKind::None;
        }
        break;
    }
    case ClockState::BeforeLessons:
        if (transition) {
            out.announcedState = ClockState::BeforeLessons;
            out.bellSoon = false;
        }
        if (n <= 20)
            out.text = head + QStringLiteral("Уроки начнутся через ") + countdown
                       + QLatin1Char(' ') + unit + QStringLiteral(" в ") + first.startText;
        else
            out.text = head + in.beforeLessonsText;
        out.music = MusicRequest::Stop;
        break;
    case ClockState::AfterLessons:
        out.text = head + in.afterLessonsText;
        out.music = MusicRequest::Stop;
        out.stateSinceSecs = lesson.end;
        if (transition) {
            out.bellSoon = false;
            out.announcedState = ClockState::AfterLessons;
            out.ring = justCrossed ? RingKind::End : RingKind::None;
            // The schemes take turns by the day, whether or not its end was heard.
            out.nextScheme = in.playInOrder;
        }
        break;
    case ClockState::NoState:
        break;
    }

    findNextBell(*day, in.nowSecs, out.announcedState, false, out);
    return out;
}

} // namespace kk
