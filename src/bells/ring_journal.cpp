// The ring journal's line format, its month files and the reasons in words.

#include "bells/ring_journal.h"
#include "core/system_error.h"

#include "bells/bell_clock.h"
#include "core/text_file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kk {

namespace {

// A month of a school's bells is a few thousand lines; anything far bigger is not a journal.
constexpr qint64 kMaxMonthBytes = 16 << 20;
// The count includes the current month, which is why prune subtracts one less than this.
constexpr int kMonthsKept = 12;

// These words are what the files store. Their positions are cast to and from the enum values, here
// and in the three lists below, so each list must keep the order of its enum and grow with it.
// Changing a word makes lines already written unreadable.
const char *const kEvents[] = {"boundary", "step", "start", "stop"};
const char *const kDues[] = {"-", "begin", "break", "end"};
const char *const kOutcomes[] = {"rang", "off", "no-output", "file", "no-bells", "stepped", "not-running"};
const char *const kClocks[] = {"school", "computer"};

// Returns the position of the word, or -1 for a word that is not in the list, which parseLine
// takes as a line of unknown form. The array size is deduced, so a longer list needs no change
// here.
template <size_t N>
int indexOf(const char *const (&names)[N], QByteArrayView word)
{
    for (size_t i = 0; i < N; ++i) {
        if (word == names[i])
            return static_cast<int>(i);
    }
    return -1;
}

// A tab or a line break inside a file's name would split the line.
QByteArray field(const QString &text)
{
    // Replacing single bytes is sound in UTF-8: every byte of a multibyte character is 0x80 or
    // above, so none can equal a tab or a line break.
    QByteArray out = text.toUtf8();
    for (char &c : out) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return out;
}

// A 16-bit CRC as exactly four lower-case hex digits: 0x2f becomes "002f". The padding matters
// because parseLine compares the text, not the number.
QByteArray checksum(QByteArrayView body)
{
    return QByteArray::number(qChecksum(body), 16).rightJustified(4, '0');
}

// Reads back what formatJournalLine wrote; the line comes without its line break. One bad field
// rejects the whole line, so no half-filled entry gets out.
std::optional<JournalEntry> parseLine(QByteArrayView line)
{
    // The checksum stands after the last tab and covers all that comes before that tab, the tab
    // itself excluded.
    const qsizetype lastTab = line.lastIndexOf('\t');
    if (lastTab < 0 || checksum(line.first(lastTab)) != line.sliced(lastTab + 1))
        return std::nullopt;
    const QList<QByteArray> f = line.first(lastTab).toByteArray().split('\t');
    // Ten fields in lines of earlier versions, which did not say which clock dated them.
    if (f.size() != 10 && f.size() != 11)
        return std::nullopt;
    JournalEntry e;
    e.date = QDate::fromString(QString::fromLatin1(f[0]), Qt::ISODate);
    const QTime time = QTime::fromString(QString::fromLatin1(f[1]), QStringLiteral("HH:mm:ss"));
    const int event = indexOf(kEvents, f[2]);
    const int due = indexOf(kDues, f[3]);
    const int outcome = indexOf(kOutcomes, f[5]);
    bool lessonOk = false, lateOk = false, stepOk = false;
    e.lesson = f[4].toInt(&lessonOk);
    e.lateMs = f[6].toInt(&lateOk);
    e.stepSecs = f[7].toLongLong(&stepOk);
    // The flags are needed because toInt and toLongLong return 0 on failure, which is also a valid
    // lesson, lateness or step.
    if (!e.date.isValid() || !time.isValid() || event < 0 || due < 0 || outcome < 0 || !lessonOk || !lateOk
        || !stepOk)
        return std::nullopt;
    e.secs = time.msecsSinceStartOfDay() / 1000;
    e.event = static_cast<JournalEvent>(event);
    e.due = static_cast<RingKind>(due);
    e.outcome = static_cast<RingOutcome>(outcome);
    e.file = QString::fromUtf8(f[8]);
    e.detail = QString::fromUtf8(f[9]);
    if (f.size() == 11) {
        const int clock = indexOf(kClocks, f[10]);
        // An unknown clock word rejects the line, since without it the entry could not be placed
        // in time.
        if (clock < 0)
            return std::nullopt;
        e.dated = static_cast<JournalTime>(clock);
    } else {
        e.dated = e.event == JournalEvent::Boundary ? JournalTime::School : JournalTime::Computer;
    }
    return e;
}

// One write may take only part of the bytes, so it loops over the rest. A call interrupted by a
// signal is repeated; a result of 0 counts as failure, or the loop might never end. On an error
// errno is left for the caller to read.
bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), static_cast<size_t>(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

const QRegularExpression &monthFilePattern()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})\\.log$"));
    return re;
}

// Numbers months without a gap at the new year, so they can be compared and subtracted: December
// 2026 is 24323 and January 2027 is 24324.
int monthIndex(int year, int month)
{
    return year * 12 + month - 1;
}

// «37 с», «25 мин», «1 ч 5 мин 3 с»: a step of the clock as a person reads it.
QString durationText(qint64 secs)
{
    QStringList parts;
    if (secs >= 3600)
        parts << QStringLiteral("%1 ч").arg(secs / 3600);
    if (secs % 3600 >= 60)
        parts << QStringLiteral("%1 мин").arg(secs % 3600 / 60);
    // Zero parts are left out, so 3600 reads «1 ч»; but 0 itself still gives «0 с» instead of an
    // empty text.
    if (secs % 60 != 0 || parts.isEmpty())
        parts << QStringLiteral("%1 с").arg(secs % 60);
    return parts.join(u' ');
}

// A moment of a step, to the second; with its date when it is not the line's day.
QString momentText(const QDateTime &at, QDate day)
{
    const QString time = at.time().toString(QStringLiteral("H:mm:ss"));
    return at.date() == day ? time : at.date().toString(QStringLiteral("dd.MM.yyyy ")) + time;
}

} // namespace

// The order of the fields here is the order parseLine reads by index, so the two must change
// together. The enum values index the word lists unchecked and must lie within them.
QByteArray formatJournalLine(const JournalEntry &e)
{
    QByteArray body = e.date.toString(Qt::ISODate).toLatin1();
    // The seconds must lie within one day, 0 to 86399; anything else is no valid time, and
    // parseLine would drop the line.
    body += '\t' + QTime::fromMSecsSinceStartOfDay(e.secs * 1000).toString(QStringLiteral("HH:mm:ss")).toLatin1();
    body += '\t';
    body += kEvents[static_cast<int>(e.event)];
    body += '\t';
    body += kDues[static_cast<int>(e.due)];
    body += '\t' + QByteArray::number(e.lesson);
    body += '\t';
    body += kOutcomes[static_cast<int>(e.outcome)];
    body += '\t' + QByteArray::number(e.lateMs);
    body += '\t' + QByteArray::number(e.stepSecs);
    body += '\t' + field(e.file);
    body += '\t' + field(e.detail);
    body += '\t';
    body += kClocks[static_cast<int>(e.dated)];
    // The checksum is taken over the body as it stands, with the clock mark already in it, and
    // before its own tab.
    return body + '\t' + checksum(body) + '\n';
}

QDateTime schoolMoment(const JournalEntry &e, qint64 offsetSecs)
{
    const QDateTime at(e.date, QTime::fromMSecsSinceStartOfDay(e.secs * 1000));
    // The offset is how far the computer's clock is ahead of the school's, so it is subtracted.
    // With 120, a computer's 8:32:00 becomes 8:30:00, and 0:01:00 becomes 23:59:00 of the day
    // before.
    return e.dated == JournalTime::Computer ? at.addSecs(-offsetSecs) : at;
}

// Each line is judged by itself, so a damaged one costs only itself and reading goes on after its
// line break. Empty lines have no tab and are dropped the same way.
QList<JournalEntry> parseJournal(const QByteArray &bytes)
{
    QList<JournalEntry> out;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            break;  // a last line without its end was cut short
        if (auto entry = parseLine(QByteArrayView(bytes).sliced(from, end - from)))
            out.append(*entry);
        from = end + 1;
    }
    return out;
}

// Only a boundary has something due, so the other events are answered first. A boundary with
// nothing due gives an empty text.
QString describeDue(const JournalEntry &e)
{
    switch (e.event) {
    case JournalEvent::ClockStep:
        return QStringLiteral("Часы переведены");
    case JournalEvent::Started:
        return QStringLiteral("Программа запущена");
    case JournalEvent::Stopped:
        return QStringLiteral("Программа закрыта");
    case JournalEvent::Boundary:
        break;
    }
    switch (e.due) {
    case RingKind::Begin:
        return QStringLiteral("Начало %1 урока").arg(e.lesson);
    case RingKind::Break:
        return QStringLiteral("Перемена перед %1 уроком").arg(e.lesson);
    case RingKind::End:
        return QStringLiteral("Окончание уроков");
    case RingKind::None:
        break;
    }
    return {};
}

QString describeOutcome(const JournalEntry &e)
{
    if (e.event == JournalEvent::ClockStep) {
        // The line is dated where the clock landed; where it came from is that less the step.
        const QDateTime to(e.date, QTime::fromMSecsSinceStartOfDay(e.secs * 1000), Qt::UTC);
        // Both moments are in UTC so that the subtraction never crosses a summer-time change. A
        // line at 9:30:00 with a step of 1500 came from 9:05:00.
        const QDateTime from = to.addSecs(-e.stepSecs);
        // The direction is told by the word, so the length is passed without its sign. A step that
        // crossed midnight shows the date at its starting moment, which is not on the line's day.
        return QStringLiteral("%1 на %2: %3 → %4")
            .arg(e.stepSecs < 0 ? QStringLiteral("назад") : QStringLiteral("вперед"),
                 durationText(e.stepSecs < 0 ? -e.stepSecs : e.stepSecs), momentText(from, e.date), momentText(to, e.date));
    }
    if (e.event != JournalEvent::Boundary)
        return {};
    switch (e.outcome) {
    case RingOutcome::Rang:
        // A negative lateness means it was not measured, so none is claimed.
        return e.lateMs < 0 ? QStringLiteral("прозвенел") : QStringLiteral("прозвенел, опоздание %1 мс").arg(e.lateMs);
    case RingOutcome::NotRunning:
        return QStringLiteral("пропущено: ") + e.detail;
    default:
        return QStringLiteral("не прозвенел: ") + notRungReason(e);
    }
}

QString notRungReason(const JournalEntry &e)
{
    if (e.event != JournalEvent::Boundary)
        return {};
    QString why;
    switch (e.outcome) {
    case RingOutcome::Rang:
        return {};
    case RingOutcome::SwitchedOff:
        why = QStringLiteral("оповещение выключено");
        break;
    case RingOutcome::NoOutput:
        why = QStringLiteral("нет вывода звука");
        break;
    case RingOutcome::FileUnreadable:
        why = QStringLiteral("файл не читается");
        break;
    case RingOutcome::NoBells:
        why = QStringLiteral("по календарю звонков нет");
        break;
    case RingOutcome::ClockStepped:
        why = QStringLiteral("часы переведены через это время");
        break;
    case RingOutcome::NotRunning:
        // The detail of such an entry is already a full sentence from missedWhileStopped, so it is
        // not put in brackets after a reason.
        return e.detail;
    }
    return why + (e.detail.isEmpty() ? QString() : QStringLiteral(" (") + e.detail + u')');
}

// Works by exclusion: a new outcome counts as a miss until it is named here. Besides the bold
// cells of the table, the recorder's count of missed bells and its messages to the user depend on
// this.
bool isMiss(const JournalEntry &e)
{
    // Switched off or a day without bells is what the school asked for, not a miss.
    return e.event == JournalEvent::Boundary && e.outcome != RingOutcome::Rang
        && e.outcome != RingOutcome::SwitchedOff && e.outcome != RingOutcome::NoBells;
}

QString journalTableHtml(QDate date, const QList<JournalEntry> &entries)
{
    QString html = QStringLiteral("<p>Журнал звонков за %1</p><table border=\"1\" style=\"border-collapse: collapse;\">"
                                  "<tr><td>Время</td><td>Что</td><td>Файл</td><td>Итог</td></tr>")
                       .arg(date.toString(QStringLiteral("dd.MM.yyyy")));
    for (const JournalEntry &e : entries) {
        // Escaped before the bold tags are put around it, or the tags themselves would show as
        // text.
        const QString outcome = describeOutcome(e).toHtmlEscaped();
        // All four texts go in with one arg call, which fills the places in a single pass. With
        // chained calls, a file name containing "%4" would be taken for a place to fill.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(clockText(e.secs), describeDue(e).toHtmlEscaped(), e.file.toHtmlEscaped(),
                         isMiss(e) ? QStringLiteral("<b>") + outcome + QStringLiteral("</b>") : outcome);
    }
    return html + QStringLiteral("</table>");
}

QString journalTableText(QDate date, const QList<JournalEntry> &entries)
{
    // A tab or a line break inside a cell would move the columns of whatever it is pasted into.
    const auto cell = [](QString text) {
        for (QChar &c : text) {
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        }
        return text;
    };
    QString text = QStringLiteral("Журнал звонков за %1\nВремя\tЧто\tФайл\tИтог\n")
                       .arg(date.toString(QStringLiteral("dd.MM.yyyy")));
    for (const JournalEntry &e : entries) {
        text += QStringList{clockText(e.secs), cell(describeDue(e)), cell(e.file), cell(describeOutcome(e))}.join(u'\t');
        text += u'\n';
    }
    return text;
}

// Works on its own copy, so the caller's list keeps the written order.
QList<JournalEntry> inTimeOrder(QList<JournalEntry> entries, qint64 offsetSecs)
{
    // This must come before the sort, which compares dates and seconds without looking at the
    // clock they belong to. Marking the entry as the school's also keeps a second pass from moving
    // it again.
    for (JournalEntry &e : entries) {
        if (e.dated != JournalTime::Computer)
            continue;
        const QDateTime at = schoolMoment(e, offsetSecs);
        e.date = at.date();
        e.secs = at.time().msecsSinceStartOfDay() / 1000;
        e.dated = JournalTime::School;
    }
    // Lines are written as things are settled, not as they happened: the misses a start or a step
    // finds follow its own line, an answer that comes late follows the next boundary.
    std::stable_sort(entries.begin(), entries.end(), [](const JournalEntry &a, const JournalEntry &b) {
        // Entries of the same second compare as equal, and the stable sort then leaves them as
        // written.
        return a.date != b.date ? a.date < b.date : a.secs < b.secs;
    });
    return entries;
}

// With the last sign of life at 9:10:00 and now at 10:00:00, boundaries at 9:05, 9:50 and 10:00
// give entries for the last two.
QList<JournalEntry> missedWhileStopped(const QList<DayBoundary> &boundaries, QDate date,
                                       const QDateTime &lastSeen, const QDateTime &now)
{
    QList<JournalEntry> out;
    // The date is added only when the program was last seen on another day, where a bare time
    // would mislead.
    const QString from = lastSeen.date() == date
        ? clockText(lastSeen.time().msecsSinceStartOfDay() / 1000)
        : lastSeen.toString(QStringLiteral("dd.MM.yyyy H:mm"));
    const QString detail = QStringLiteral("программа не работала с %1 до %2")
                               .arg(from, clockText(now.time().msecsSinceStartOfDay() / 1000));
    for (const DayBoundary &b : boundaries) {
        const QDateTime at(date, QTime::fromMSecsSinceStartOfDay(b.secs * 1000));
        // The start is excluded and the end included: a boundary at the very moment of lastSeen is
        // not reported, one at the very moment of now is.
        if (at <= lastSeen || at > now)
            continue;
        // The fields not set below keep their defaults, which already say a boundary dated by the
        // school's clock with no measured lateness. The file stays empty.
        JournalEntry e;
        e.date = date;
        e.secs = b.secs;
        e.due = b.ring;
        e.lesson = b.lesson;
        e.outcome = RingOutcome::NotRunning;
        e.detail = detail;
        out.append(e);
    }
    return out;
}

RingJournal::RingJournal(QString folder)
    : m_folder(std::move(folder))
{
}

// prune recognises the files by this form through monthFilePattern, so a change here needs the
// same change there.
QString RingJournal::monthFileName(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".log");
}

// The file is opened and closed on every call, so nothing has to be switched when a new month
// begins.
bool RingJournal::append(const JournalEntry &entry, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Журнал звонков не записан: %1").arg(why);
        return false;
    };
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("не удалось создать папку %1").arg(m_folder));
    // The month comes from the entry's own date, not from today, so a late entry for the last day
    // of a month still goes to that month's file.
    const QByteArray path = QFile::encodeName(m_folder + u'/' + monthFileName(entry.date));
    const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(systemErrorText(errno));
    QByteArray line = formatJournalLine(entry);
    // A line cut short by a kill must not swallow the next one: end it first (read-write: the
    // last byte is read back).
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        // Starts as a line break so that a failed read adds nothing; the entry is then written
        // without the extra break.
        char lastByte = '\n';
        if (::pread(fd, &lastByte, 1, info.st_size - 1) == 1 && lastByte != '\n')
            line.prepend('\n');
    }
    // Success needs both the write and the sync. A write that fails midway leaves a fragment,
    // which the next append closes with a line break and the reader skips by its checksum.
    const bool written = writeAll(fd, line) && ::fdatasync(fd) == 0;
    // Saved at once because close may overwrite errno.
    const int savedErrno = errno;
    ::close(fd);
    if (!written)
        return fail(systemErrorText(savedErrno));
    return true;
}

QList<JournalEntry> RingJournal::month(QDate date) const
{
    QByteArray bytes;
    try {
        // The newest lines are at the end: of a month grown past the bound, today's are read.
        if (!readFileTail(m_folder + u'/' + monthFileName(date), bytes, kMaxMonthBytes))
            return {};
    } catch (const FileError &) {
        return {};  // an unreadable month shows as an empty one; the next append says why
    }
    return parseJournal(bytes);
}

// Reads the whole month on each call and compares the date as written, whichever clock it came
// from.
QList<JournalEntry> RingJournal::day(QDate date) const
{
    QList<JournalEntry> out;
    for (const JournalEntry &e : month(date)) {
        if (e.date == date)
            out.append(e);
    }
    return out;
}

// Empty when neither month has a fitting entry. The recorder calls this before it writes its own
// start line, which would otherwise be the latest entry and hide the gap.
std::optional<JournalEntry> RingJournal::latestUpTo(const QDateTime &schoolNow, qint64 offsetSecs) const
{
    std::optional<JournalEntry> latest;
    QDateTime latestAt;
    // The month before is needed early in a month, when the last line may still be in the previous
    // file. Only the month of the date matters, so it does no harm that addMonths shortens the
    // 31st.
    for (const QDate date : {schoolNow.date(), schoolNow.date().addMonths(-1)}) {
        for (const JournalEntry &e : month(date)) {
            const QDateTime at = schoolMoment(e, offsetSecs);
            // Files are not in time order, so every entry is compared. Among equal moments in one
            // file the one written later wins.
            if (at <= schoolNow && (!latest || at >= latestAt)) {
                latest = e;
                latestAt = at;
            }
        }
    }
    return latest;
}

int RingJournal::prune(QDate today) const
{
    // For December 2026 this is 24323 less 11, or 24312, which is January 2026; December 2025, at
    // 24311, goes.
    const int oldestKept = monthIndex(today.year(), today.month()) - (kMonthsKept - 1);
    int removed = 0;
    const QStringList names = QDir(m_folder).entryList(QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = monthFilePattern().match(name);
        // Files whose names do not have the month form are left alone, and so are months later
        // than today's.
        if (!m.hasMatch() || monthIndex(m.captured(1).toInt(), m.captured(2).toInt()) >= oldestKept)
            continue;
        // A file that cannot be removed is not counted and stays for the next call to try.
        if (QFile::remove(m_folder + u'/' + name))
            ++removed;
    }
    return removed;
}

} // namespace kk
