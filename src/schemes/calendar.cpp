// The calendar file's reader and writer and the rule that picks a date's entry.

#include "schemes/calendar.h"

#include "core/text_file.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

namespace kk {

namespace {

const QString kNoBellsWord = QStringLiteral("нет звонков");
const QString kAsWord = QStringLiteral("как");
const QString kSchemeWord = QStringLiteral("схема");

const std::array<QString, 7> kWeekdays = {
    QStringLiteral("понедельник"), QStringLiteral("вторник"), QStringLiteral("среда"),
    QStringLiteral("четверг"),     QStringLiteral("пятница"), QStringLiteral("суббота"),
    QStringLiteral("воскресенье"),
};
// "как в среду" reads as naturally as "как среда"; short forms as calendars print them.
const std::array<QStringList, 7> kWeekdayAliases = {
    QStringList{QStringLiteral("пн")},
    QStringList{QStringLiteral("вт")},
    QStringList{QStringLiteral("ср"), QStringLiteral("среду")},
    QStringList{QStringLiteral("чт")},
    QStringList{QStringLiteral("пт"), QStringLiteral("пятницу")},
    QStringList{QStringLiteral("сб"), QStringLiteral("субботу")},
    QStringList{QStringLiteral("вс")},
};

// "d.m.yyyy" with one or two digits for the day and month. Read by hand: it runs for every line
// at every midnight and reload, and a regular expression costs several times as much.
std::optional<QDate> parseDate(QStringView text)
{
    text = text.trimmed();
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (const QChar c : text) {
        if (c == u'.') {
            if (++part > 2)
                return std::nullopt;
        } else if (c >= u'0' && c <= u'9') {
            parts[part] = parts[part] * 10 + (c.unicode() - u'0');
            if (++digits[part] > (part == 2 ? 4 : 2))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (part != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] != 4)
        return std::nullopt;
    const QDate date(parts[2], parts[1], parts[0]);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString formatDate(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// Spaces collapsed and lower case, so that "Нет  Звонков" is the same kind.
QString normalised(const QString &word)
{
    return word.simplified().toLower();
}

// A line break inside a note or a name would split the entry in two when it is written back.
QString oneLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
}

std::optional<CalendarEntry> parseLine(const QString &line)
{
    const QStringList fields = line.split(u';');
    if (fields.size() < 2)
        return std::nullopt;
    // The value is the rest of the line: a note or a scheme's name may itself hold ";". A stray
    // CR inside a line (an editor's mix of line ends) reads as the space the writer would make of it.
    const QString value = fields.size() > 2 ? oneLine(fields.mid(2).join(u';')) : QString();

    CalendarEntry entry;
    const QStringView dates = fields[0];
    const qsizetype dash = dates.indexOf(u'-');
    const auto first = parseDate(dash < 0 ? dates : dates.left(dash));
    const auto last = dash < 0 ? first : parseDate(dates.mid(dash + 1));
    if (!first || !last || *last < *first)
        return std::nullopt;
    entry.first = *first;
    entry.last = *last;

    const QString kind = normalised(fields[1]);
    if (kind == kNoBellsWord) {
        entry.kind = CalendarKind::NoBells;
        entry.note = value;
        return entry;
    }
    if (kind == kSchemeWord) {
        if (value.isEmpty())
            return std::nullopt;
        entry.kind = CalendarKind::Scheme;
        entry.scheme = value;
        return entry;
    }
    QString day;
    if (kind == kAsWord)
        day = value;
    else if (kind.startsWith(kAsWord + u' ') && value.isEmpty())
        day = kind.mid(kAsWord.size() + 1);
    else
        return std::nullopt;
    if (day.startsWith(QStringLiteral("в ")))
        day = day.mid(2);
    const auto weekday = parseCalendarWeekday(day);
    if (!weekday)
        return std::nullopt;
    entry.kind = CalendarKind::AsWeekday;
    entry.weekday = *weekday;
    return entry;
}

} // namespace

QString calendarWeekdayName(int weekday)
{
    if (weekday < 1 || weekday > 7)
        return {};
    return kWeekdays[static_cast<size_t>(weekday - 1)];
}

std::optional<int> parseCalendarWeekday(const QString &word)
{
    const QString w = normalised(word);
    for (int i = 0; i < 7; ++i) {
        if (w == kWeekdays[static_cast<size_t>(i)] || kWeekdayAliases[static_cast<size_t>(i)].contains(w))
            return i + 1;
    }
    return std::nullopt;
}

CalendarFile parseCalendar(const QString &text, bool district)
{
    // Line by line in place: a file of millions of broken lines must cost neither a list of them
    // nor a note of each.
    CalendarFile out;
    int number = 0;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QString line = QStringView(text).sliced(from, end - from).trimmed().toString();
        from = end + 1;
        ++number;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        auto entry = parseLine(line);
        if (!entry) {
            if (out.problems.size() < kCalendarProblemsKept)
                out.problems.append({number, line.left(kCalendarProblemChars)});
            ++out.problemCount;
            continue;
        }
        entry->district = district;
        out.entries.append(*entry);
    }
    return out;
}

QString formatCalendarEntry(const CalendarEntry &entry)
{
    QString line = formatDate(entry.first);
    if (entry.last != entry.first)
        line += u'-' + formatDate(entry.last);
    switch (entry.kind) {
    case CalendarKind::NoBells:
        line += QStringLiteral("; ") + kNoBellsWord;
        if (const QString note = oneLine(entry.note); !note.isEmpty())
            line += QStringLiteral("; ") + note;
        break;
    case CalendarKind::AsWeekday:
        line += QStringLiteral("; ") + kAsWord + u' ' + calendarWeekdayName(entry.weekday);
        break;
    case CalendarKind::Scheme:
        line += QStringLiteral("; ") + kSchemeWord + QStringLiteral("; ") + oneLine(entry.scheme);
        break;
    }
    return line;
}

QString formatCalendar(const QList<CalendarEntry> &entries)
{
    QString text = QStringLiteral("# Календарь звонков: дата или промежуток; нет звонков; заметка | как понедельник | схема; название\r\n");
    for (const CalendarEntry &entry : entries)
        text += formatCalendarEntry(entry) + QStringLiteral("\r\n");
    return text;
}

namespace {
// A line may be of any length (a page of HTML served as the calendar): each is cut, and only the
// first few are named.
constexpr qsizetype kQuotedChars = 60;

QString quotedProblem(const CalendarProblem &p)
{
    const QString text = p.text.size() > kQuotedChars ? p.text.left(kQuotedChars) + u'…' : p.text;
    return QStringLiteral("«%1»").arg(text);
}

// "строка 1 «x»; строка 3 «y»; …": the first few of `count` problems.
QString firstProblems(const QList<CalendarProblem> &problems, int count)
{
    QStringList first;
    for (const CalendarProblem &p : problems)
        first << QStringLiteral("строка %1 %2").arg(p.line).arg(quotedProblem(p));
    return first.join(QStringLiteral("; ")) + (count > problems.size() ? QStringLiteral("; …") : QString());
}
} // namespace

QString calendarProblemsMessage(const QString &fileName, const CalendarFile &file)
{
    const QList<CalendarProblem> &problems = file.problems;
    const int count = file.problemCount;
    QString cut;
    if (file.cut) {
        cut = QStringLiteral("Календарь %1 больше %2 МБ: ").arg(fileName).arg(kMaxCalendarBytes >> 20)
            + (file.linesRead > 0 ? QStringLiteral("прочитаны строки 1–%1, остальные не прочитаны").arg(file.linesRead)
                                  : QStringLiteral("в нем нет ни одной целой строки, он не прочитан"));
    }
    const auto withCut = [&cut](const QString &said) { return cut.isEmpty() ? said : said + QStringLiteral(". ") + cut; };
    if (count == 0)
        return cut;
    if (count == 1) {
        return withCut(QStringLiteral("В календаре %1 строка %2 не прочитана и пропущена: %3")
                           .arg(fileName)
                           .arg(problems[0].line)
                           .arg(quotedProblem(problems[0])));
    }
    return withCut(QStringLiteral("В календаре %1 не прочитаны и пропущены строки (всего %2), первые: %3")
                       .arg(fileName)
                       .arg(count)
                       .arg(firstProblems(problems, count)));
}

QString calendarFault(const QString &text)
{
    const CalendarFile file = parseCalendar(text);
    if (file.problemCount == 0)
        return {};
    if (file.problemCount == 1)
        return QStringLiteral("не читается строка %1 %2").arg(file.problems[0].line).arg(quotedProblem(file.problems[0]));
    return QStringLiteral("не читаются строки (всего %1), первые: %2")
        .arg(file.problemCount)
        .arg(firstProblems(file.problems, file.problemCount));
}

const CalendarEntry *deciding(const QList<CalendarEntry> &entries, QDate date)
{
    const CalendarEntry *best = nullptr;
    for (const CalendarEntry &entry : entries) {
        // "<=": of entries of the same span the one read last wins.
        if (entry.covers(date) && (!best || entry.days() <= best->days()))
            best = &entry;
    }
    return best;
}

QList<qsizetype> inDateOrder(const QList<CalendarEntry> &entries)
{
    QList<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable: entries of the same days stay in the order read.
    std::stable_sort(order.begin(), order.end(), [&entries](qsizetype a, qsizetype b) {
        const CalendarEntry &x = entries[a];
        const CalendarEntry &y = entries[b];
        return std::tie(x.first, x.last) < std::tie(y.first, y.last);
    });
    return order;
}

DayPlan planDay(const QList<CalendarEntry> &entries, QDate date, const QString &activeScheme,
                const QStringList &schemes, const QSet<QString> &unreadable)
{
    DayPlan plan;
    plan.date = date;
    plan.scheme = activeScheme;
    plan.weekday = date.dayOfWeek();
    const CalendarEntry *entry = deciding(entries, date);
    if (!entry)
        return plan;
    plan.entry = *entry;
    switch (entry->kind) {
    case CalendarKind::NoBells:
        plan.kind = DayPlan::Kind::NoBells;
        plan.scheme.clear();
        plan.note = entry->note.isEmpty() ? kNoBellsDefaultNote : entry->note;
        break;
    case CalendarKind::AsWeekday:
        plan.kind = DayPlan::Kind::AsWeekday;
        plan.weekday = entry->weekday;
        break;
    case CalendarKind::Scheme:
        if (schemes.contains(entry->scheme) && entry->scheme != activeScheme && unreadable.contains(entry->scheme)) {
            // The same fallback as a name the list lacks: the weekday rings rather than nothing.
            plan.problem = QStringLiteral("Не удалось прочитать файл схемы «%1», назначенной календарем на %2: "
                                          "звонки идут по схеме «%3»")
                               .arg(entry->scheme, formatDate(date), activeScheme);
        } else if (schemes.contains(entry->scheme)) {
            plan.kind = DayPlan::Kind::Scheme;
            plan.scheme = entry->scheme;
        } else {
            // A bell that rings by the weekday beats a silent day over a misspelt name.
            plan.problem = QStringLiteral("Схемы «%1», назначенной календарем на %2, нет в списке: звонки идут по схеме «%3»")
                               .arg(entry->scheme, formatDate(date), activeScheme);
        }
        break;
    }
    return plan;
}

QString describePlan(const DayPlan &plan)
{
    if (plan.kind == DayPlan::Kind::NoBells) {
        // The strip's default text says nothing the preview does not.
        return plan.note.isEmpty() || plan.note == kNoBellsDefaultNote ? QStringLiteral("нет звонков")
                                                                        : QStringLiteral("нет звонков (%1)").arg(plan.note);
    }
    if (plan.scheme.isEmpty())
        return QStringLiteral("нет звонков (список схем пуст)");
    const QString scheme = QStringLiteral("по схеме «%1»").arg(plan.scheme);
    // A Saturday worked as a Monday must not read as a plain Monday.
    if (plan.date.isValid() && plan.weekday == plan.date.dayOfWeek())
        return scheme;
    return QStringLiteral("как %1, %2").arg(calendarWeekdayName(plan.weekday), scheme);
}

QString describeDay(const DayPlan &plan)
{
    return QStringLiteral("%1 %2: %3")
        .arg(calendarWeekdayName(plan.date.dayOfWeek()), formatDate(plan.date), describePlan(plan));
}

QString calendarPath(const QString &schemeFolder)
{
    return schemeFolder + u'/' + kCalendarFileName;
}

CalendarFile readCalendarFile(const QString &path, bool district)
{
    // One byte over the bound tells a file that is longer from one that just fills it.
    QByteArray bytes;
    if (!readFileBytes(path, bytes, kMaxCalendarBytes + 1))
        return {};
    const bool cut = bytes.size() > kMaxCalendarBytes;
    if (cut)
        bytes.truncate(bytes.lastIndexOf('\n', kMaxCalendarBytes - 1) + 1);  // whole lines only
    CalendarFile file = parseCalendar(decode1251(bytes), district);
    file.cut = cut;
    file.linesRead = cut ? static_cast<int>(bytes.count('\n')) : 0;
    return file;
}

void writeCalendarFile(const QString &path, const QList<CalendarEntry> &entries)
{
    QList<CalendarEntry> own;
    for (const CalendarEntry &entry : entries) {
        if (!entry.district)
            own.append(entry);
    }
    writeFileAtomic(path, encode1251(formatCalendar(own)));
}

} // namespace kk
