#pragma once
// The calendar of dated days: dates and date ranges on which the bells do not follow the plain
// weekday (holidays, a Saturday worked as a Monday, a shortened day), its file and the rule that
// decides which entry a date follows.
//
// The file "kalendar.ini" lies beside the scheme list, Windows-1251 with CR LF like the scheme
// files, one entry a line:
//
//   # Каникулы и праздники
//   28.12.2026-11.01.2027; нет звонков; Зимние каникулы
//   23.02.2027; нет звонков
//   27.02.2027; как понедельник
//   05.03.2027; схема; Сокращенные уроки
//
// A line is a date or an inclusive range "first-last", a kind, and for "нет звонков" an optional
// note the strip shows instead of the countdown, for "схема" the scheme's name; "как" takes the
// weekday in the same field ("как понедельник") or in the next one. Blank lines and lines starting
// with "#" are comments. A line that cannot be read is reported with its number and skipped; it
// never stops the rest of the file.
//
// Which entry decides a date: of the entries that cover it, the one spanning the fewest days;
// of those, the one read last. The district's file (server mode) is read before the school's own,
// so a school's entry of the same span wins over the district's, and a school's single day inside
// a district's range (an event of its own) wins over the range.

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kk {

inline const QString kCalendarFileName = QStringLiteral("kalendar.ini");

enum class CalendarKind { NoBells, AsWeekday, Scheme };

struct CalendarEntry
{
    QDate first;
    QDate last;  // == first for a single date
    CalendarKind kind = CalendarKind::NoBells;
    int weekday = 0;  // AsWeekday: 1 = Monday ... 7 = Sunday
    QString scheme;   // Scheme: the scheme that rings, by name
    QString note;     // NoBells: what the strip shows; empty for the default text
    bool district = false;  // read from the server's copy: read-only for the school

    qint64 days() const { return first.daysTo(last) + 1; }
    bool covers(QDate date) const { return date >= first && date <= last; }
    bool operator==(const CalendarEntry &) const = default;
};

struct CalendarProblem
{
    int line = 0;  // 1-based line of the file
    QString text;  // the line as written
    bool operator==(const CalendarProblem &) const = default;
};

// Of the lines skipped, this many are kept, each cut to this many characters: what the message
// names of them.
constexpr int kCalendarProblemsKept = 3;
constexpr int kCalendarProblemChars = 200;

struct CalendarFile
{
    QList<CalendarEntry> entries;     // in file order
    QList<CalendarProblem> problems;  // the first lines skipped (kCalendarProblemsKept at most)
    int problemCount = 0;             // how many were
    // The file is longer than the reader takes: only its first `linesRead` lines were read.
    bool cut = false;
    int linesRead = 0;
};

// The most of a calendar file the reader takes: the most a download can bring.
constexpr qint64 kMaxCalendarBytes = 8 << 20;

// Reads the file's text; `district` marks every entry read.
CalendarFile parseCalendar(const QString &text, bool district = false);

// One line of the file for an entry, without its line end; the reader gives the entry back.
QString formatCalendarEntry(const CalendarEntry &entry);
// The school's file: a heading comment, then one line an entry, CR LF after each.
QString formatCalendar(const QList<CalendarEntry> &entries);

// One sentence for the message window on what of one file was not read: a single skipped line by
// its number and text; several by their count and the first few, each text cut short; and where
// the file was cut. A file of any size says one bounded thing; empty when all of it was read.
QString calendarProblemsMessage(const QString &fileName, const CalendarFile &file);

// Why a calendar is not one the reader takes whole, to tell whoever keeps the file: its skipped
// lines, by count and the first few; empty when every line reads.
QString calendarFault(const QString &text);

// Lower-case weekday as the file writes it: 1 -> "понедельник"; "" outside 1..7.
QString calendarWeekdayName(int weekday);
// "понедельник" (any case, also "пн") -> 1; nothing otherwise.
std::optional<int> parseCalendarWeekday(const QString &word);

// The entry that decides `date`, by the rule above; null when the date follows its weekday.
// `entries` are the district's followed by the school's.
const CalendarEntry *deciding(const QList<CalendarEntry> &entries, QDate date);

// The positions of `entries` in the order a person looks for a date in: by first day (a range by
// its first), then by last day, then as read. The entries themselves keep the order the rule reads
// them in, which decides between entries of the same span.
QList<qsizetype> inDateOrder(const QList<CalendarEntry> &entries);

// What a date rings and why, for the bell day and the day preview.
struct DayPlan
{
    enum class Kind { Weekday, NoBells, AsWeekday, Scheme };
    Kind kind = Kind::Weekday;
    QDate date;         // the date planned
    QString scheme;     // the scheme that rings (empty with NoBells)
    int weekday = 1;    // whose column of that scheme rings
    QString note;       // NoBells: the strip's text in place of the countdown
    QString problem;    // a sentence for the message window when the entry could not be followed
    std::optional<CalendarEntry> entry;  // the deciding entry, if any
    bool rings() const { return kind != Kind::NoBells; }
    bool operator==(const DayPlan &) const = default;
};

inline const QString kNoBellsDefaultNote = QStringLiteral("Сегодня звонков нет");

// The plan for `date`: `activeScheme` is what the weekday would ring, `schemes` the names the
// scheme list holds, `unreadable` those of them whose files cannot be read (only the one the
// date's entry names need be looked at). A named scheme the list lacks or whose file cannot be
// read is a problem: the active scheme rings instead, by the weekday.
DayPlan planDay(const QList<CalendarEntry> &entries, QDate date, const QString &activeScheme,
                const QStringList &schemes, const QSet<QString> &unreadable = {});

// Why the day rings as it does: «по схеме «Основное»», «как понедельник, по схеме «Основное»» (only
// when the weekday rung is not the date's own), «нет звонков (Каникулы)», «нет звонков».
QString describePlan(const DayPlan &plan);
// The same after the date and its own weekday, for the day preview:
// «суббота 19.12.2026: как понедельник, по схеме «Основное»».
QString describeDay(const DayPlan &plan);

// The file in `schemeFolder`; an absent file is an empty calendar. Of a file over
// kMaxCalendarBytes the whole lines within them are read, and `cut` says so. Throws
// FileError when it exists but cannot be read.
QString calendarPath(const QString &schemeFolder);
CalendarFile readCalendarFile(const QString &path, bool district = false);
// Replaces the school's file atomically; throws FileError and leaves the old file whole on failure.
void writeCalendarFile(const QString &path, const QList<CalendarEntry> &entries);

} // namespace kk
