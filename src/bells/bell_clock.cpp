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
    QString startText;               // as stored, for the status texts
    QString endText;
};

// Rows 1..10 of today's column; index 0 is unused so that row numbers read as in the table.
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
std::optional<Day> readDay(const ClockTable &zvon, int weekday)
{
    Day day{};
    std::array<std::optional<qint64>, kLessonRows + 2> breaks{};
    bool seenEmptyRow = false;

    for (int i = 1; i <= kLessonRows; ++i) {
        const QString &s = zvon(i, 3 * weekday - 2);
        const QString &e = zvon(i, 3 * weekday - 1);
        const QString &b = zvon(i, 3 * weekday);

        if (isAbsent(s)) {
            if (!isAbsent(e) || !isAbsent(b))
                return std::nullopt;  // an end or a break without a start
            seenEmptyRow = true;
            continue;
        }
        if (seenEmptyRow)
            return std::nullopt;  // a lesson after a hole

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

    // A break only counts when a lesson follows it; otherwise the lesson ends the day.
    for (int i = 1; i <= kLessonRows; ++i) {
        Lesson &lesson = day[static_cast<size_t>(i)];
        const auto &minutes = breaks[static_cast<size_t>(i)];
        if (lesson.present && minutes && day[static_cast<size_t>(i + 1)].present)
            lesson.breakEnd = lesson.end + *minutes * 60;
    }
    return day;
}

struct Found {
    int status = kNoState;
    int row = 0;
};

// The four tests, in this order, each overwriting the state; the first row with a state wins.
Found findState(const Day &day, qint64 now)
{
    const Lesson &first = day[1];
    Found found;
    for (int i = 1; i <= kLessonRows; ++i) {
        const Lesson &l = day[static_cast<size_t>(i)];
        if (l.present) {
            if (first.start > now)
                found.status = kBeforeLessons;
            if (now >= l.start && l.end > now)
                found.status = kLesson;
            if (l.breakEnd && now >= l.end && now < *l.breakEnd)
                found.status = kBreak;
            if (!l.breakEnd && now >= l.end)
                found.status = kAfterLessons;
        }
        if (found.status != kNoState) {
            found.row = i;
            break;
        }
    }
    return found;
}

RingKind ringFor(int status)
{
    switch (status) {
    case kLesson:
        return RingKind::Begin;
    case kBreak:
        return RingKind::Peremena;
    case kAfterLessons:
        return RingKind::End;
    default:
        return RingKind::None;
    }
}

// Walks the rest of the day from boundary to boundary, announcing the way the ticks would, and
// stops at the first boundary that rings. The state can change only at a start, an end or the
// end of a break, so these are the only moments to look at.
void findNextBell(const Day &day, int now, int announced, bool adoptPending, TickOutcome &out)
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

    for (const qint64 t : moments) {
        if (t <= now || t >= kSecsPerDay)
            continue;
        const int status = findState(day, t).status;
        if (status == kNoState)
            continue;
        if (adoptPending) {  // a pending scheme load takes the first state silently
            adoptPending = false;
            announced = status;
            continue;
        }
        if (status == announced)
            continue;
        announced = status;
        if (status == kBeforeLessons)
            continue;
        out.secondsToNextBell = static_cast<int>(t - now);
        out.nextRing = ringFor(status);
        return;
    }
}

} // namespace

std::optional<int> parseClockTime(const QString &hhmm)
{
    const qsizetype colon = hhmm.indexOf(QLatin1Char(':'));
    if (colon < 1 || colon > 2 || hhmm.size() != colon + 3)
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

QString DenNed(int i)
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
    out.star_status = in.star_status;
    out.start_prog = in.start_prog;
    out.stop_obnov_spis = in.stop_obnov_spis;
    const QString head = in.name + QStringLiteral("\r\n");

    std::optional<Day> day;
    if (in.zvon && in.weekday >= 1 && in.weekday <= 7)
        day = readDay(*in.zvon, in.weekday);
    if (!day) {
        out.faulty = true;
        out.text = head + QStringLiteral("Ошибка в схеме звонков");
        return out;
    }

    const Found found = findState(*day, in.nowSecs);
    out.status = found.status;

    if (found.status == kNoState) {
        // Not recorded as announced: the next state is compared with the last one announced.
        out.text = head + QStringLiteral("Список звонков пуст");
        findNextBell(*day, in.nowSecs, out.star_status, out.start_prog == 1, out);
        return out;
    }

    if (out.start_prog == 1) {  // first tick after a scheme load: adopt silently
        out.star_status = found.status;
        out.start_prog = 0;
    }

    const Lesson &lesson = (*day)[static_cast<size_t>(found.row)];
    QString countdown;
    QString unit;
    qint64 n = 0;
    if (found.status != kAfterLessons) {
        qint64 target = 0;
        if (found.status == kBeforeLessons)
            target = (*day)[1].start;
        else if (found.status == kLesson)
            target = lesson.end;
        else
            target = *lesson.breakEnd;
        const qint64 remaining = target - in.nowSecs;
        const qint64 m = remaining / 60;
        const qint64 s = remaining % 60;
        n = m + 1;
        out.stop_obnov_spis = n <= 2 ? 1 : 0;
        if (m == 0) {
            countdown = QString::number(s + 1);
            unit = QStringLiteral("с.");
        } else {
            countdown = QString::number(n);
            unit = QStringLiteral("мин.");
        }
    }

    const bool transition = found.status != out.star_status;
    out.showCheck = true;
    const int lessonNumber = found.row - in.nul_ur;

    switch (found.status) {
    case kLesson:
        out.text = head + QStringLiteral("Идет ") + QString::number(lessonNumber)
                   + QStringLiteral(" урок до ") + lesson.endText + QStringLiteral(". До конца ")
                   + countdown + QLatin1Char(' ') + unit;
        out.music = MusicRequest::Stop;
        if (transition) {
            out.star_status = kLesson;
            out.ring = RingKind::Begin;
        }
        break;
    case kBreak:
        out.text = head + QStringLiteral("Перемена. ") + QString::number(lessonNumber + 1)
                   + QStringLiteral(" урок через ") + countdown + QLatin1Char(' ') + unit
                   + QStringLiteral(" в ") + (*day)[static_cast<size_t>(found.row + 1)].startText;
        out.music = MusicRequest::StartIfIdle;
        if (transition) {
            out.star_status = kBreak;
            out.ring = RingKind::Peremena;
        }
        break;
    case kBeforeLessons:
        if (transition) {
            out.star_status = kBeforeLessons;
            out.stop_obnov_spis = 0;
        }
        if (n <= 20)
            out.text = head + QStringLiteral("Уроки начнутся через ") + countdown
                       + QLatin1Char(' ') + unit + QStringLiteral(" в ") + (*day)[1].startText;
        else
            out.text = head + in.zakonch3;
        out.music = MusicRequest::Stop;
        break;
    case kAfterLessons:
        out.text = head + in.zakonch1;
        out.music = MusicRequest::Stop;
        if (transition) {
            out.stop_obnov_spis = 0;
            out.star_status = kAfterLessons;
            out.ring = RingKind::End;
            out.nextScheme = in.playInOrder;
        }
        break;
    default:
        break;
    }

    findNextBell(*day, in.nowSecs, out.star_status, false, out);
    return out;
}

} // namespace kk
