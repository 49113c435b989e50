// The ring journal: its lines, what survives a cut or damaged file, the month files, and the
// boundaries that passed while the program was not running.
#include "bells/ring_journal.h"
#include "bells/bell_clock.h"
#include "support/journal_entries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kk {

void PrintTo(const JournalEntry &e, std::ostream *os)
{
    *os << e.date.toString(Qt::ISODate).toStdString() << ' ' << e.secs << ' ' << int(e.event) << ' ' << int(e.due)
        << ' ' << e.lesson << ' ' << int(e.outcome) << ' ' << e.lateMs << ' ' << e.stepSecs << " [" << e.file.toStdString()
        << "] [" << e.detail.toStdString() << ']';
}

namespace {

const QDate kDay(2026, 12, 16);

JournalEntry boundary(int secs, RingKind due, int lesson, RingOutcome outcome, int lateMs = -1, QString detail = {})
{
    return kk::testing::boundaryEntry(kDay, secs, due, lesson, outcome, lateMs, QStringLiteral("begin.mp3"), detail);
}

JournalEntry event(int secs, JournalEvent kind, qint64 step = 0)
{
    JournalEntry e;
    e.date = kDay;
    e.secs = secs;
    e.event = kind;
    e.stepSecs = step;
    return e;
}

constexpr int at(int h, int m)
{
    return h * 3600 + m * 60;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void appendRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
}

// Every kind of line reads back as written, and says in words what it was.
TEST(RingJournalLine, ReadsBackAndReadsAloud)
{
    JournalEntry oddName = boundary(at(9, 15), RingKind::Break, 2, RingOutcome::FileUnreadable, -1,
                                    QStringLiteral("нет такого файла"));
    oddName.file = QStringLiteral("звонок\tс\nтабуляцией.mp3");
    const struct {
        JournalEntry entry;
        QString due;
        QString outcome;
        bool miss;
    } cases[] = {
        {boundary(at(8, 30), RingKind::Begin, 1, RingOutcome::Rang, 4), "Начало 1 урока", "прозвенел, опоздание 4 мс", false},
        {boundary(at(8, 30), RingKind::Begin, 1, RingOutcome::Rang), "Начало 1 урока", "прозвенел", false},
        {oddName, "Перемена перед 2 уроком", "не прозвенел: файл не читается (нет такого файла)", true},
        {boundary(at(13, 0), RingKind::End, 0, RingOutcome::SwitchedOff), "Окончание уроков", "не прозвенел: оповещение выключено", false},
        {boundary(at(8, 30), RingKind::Begin, 1, RingOutcome::NoOutput), "Начало 1 урока", "не прозвенел: нет вывода звука", true},
        {boundary(at(8, 30), RingKind::Begin, 1, RingOutcome::NoBells), "Начало 1 урока", "не прозвенел: по календарю звонков нет", false},
        {boundary(at(8, 30), RingKind::Begin, 1, RingOutcome::ClockStepped), "Начало 1 урока", "не прозвенел: часы переведены через это время", true},
        {boundary(at(9, 25), RingKind::Begin, 2, RingOutcome::NotRunning, -1, "программа не работала с 8:02 до 9:40"),
         "Начало 2 урока", "пропущено: программа не работала с 8:02 до 9:40", true},
        {event(at(10, 0), JournalEvent::ClockStep, -37), "Часы переведены", "назад на 37 с: 10:00:37 → 10:00:00", false},
        {event(at(9, 26), JournalEvent::ClockStep, 360), "Часы переведены", "вперед на 6 мин: 9:20:00 → 9:26:00", false},
        {event(at(0, 1), JournalEvent::ClockStep, 3725), "Часы переведены",
         "вперед на 1 ч 2 мин 5 с: 15.12.2026 22:58:55 → 0:01:00", false},
        {event(at(7, 55), JournalEvent::Started), "Программа запущена", "", false},
        {event(at(15, 0), JournalEvent::Stopped), "Программа закрыта", "", false},
    };
    for (const auto &c : cases) {
        const QByteArray line = formatJournalLine(c.entry);
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(line.count('\n'), 1);
        const QList<JournalEntry> read = parseJournal(line);
        ASSERT_EQ(read.size(), 1);
        JournalEntry expected = c.entry;
        expected.file.replace(u'\t', u' ').replace(u'\n', u' ');
        EXPECT_EQ(read[0], expected);
        EXPECT_EQ(describeDue(read[0]), c.due);
        EXPECT_EQ(describeOutcome(read[0]), c.outcome);
        EXPECT_EQ(isMiss(read[0]), c.miss);
    }
}

// A kill or a power cut leaves at most a cut or damaged last line: it is skipped, every earlier
// line is read, and the next line appended after it is read too.
TEST(RingJournalFile, ACutOrDamagedLineCostsOnlyItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RingJournal journal(dir.filePath(QStringLiteral("journal")));
    const JournalEntry first = boundary(at(8, 30), RingKind::Begin, 1, RingOutcome::Rang, 3);
    const JournalEntry second = boundary(at(9, 15), RingKind::Break, 2, RingOutcome::Rang, 5);
    const JournalEntry third = boundary(at(9, 25), RingKind::Begin, 2, RingOutcome::Rang, 2);
    ASSERT_TRUE(journal.append(first));
    const QString path = journal.folder() + u'/' + RingJournal::monthFileName(kDay);

    QByteArray damaged = formatJournalLine(second);
    damaged[12] = damaged[12] == '1' ? '2' : '1';  // one byte changed under the checksum
    appendRaw(path, damaged);
    appendRaw(path, QByteArray(40, '\0') + '\n');                // a block of zeros after a power cut
    appendRaw(path, formatJournalLine(second).first(20));        // a line cut short by a kill
    ASSERT_TRUE(journal.append(third));

    EXPECT_EQ(journal.day(kDay), (QList<JournalEntry>{first, third}));
    EXPECT_EQ(journal.latestUpTo(QDateTime(kDay, QTime(23, 0))), third);
    EXPECT_EQ(journal.day(kDay.addDays(1)), QList<JournalEntry>{});
    EXPECT_TRUE(readAll(path).endsWith(formatJournalLine(third)));
}

// Lines of an earlier version have no mark of their clock: its boundaries were dated by the
// school's clock, its starts, stops and steps by the computer's. They are read so, and the latest
// sign of life compares them as the school's offset moves them.
TEST(RingJournalFile, LinesOfAnEarlierVersionKeepTheirClock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RingJournal journal(dir.filePath(QStringLiteral("journal")));
    ASSERT_TRUE(journal.append(boundary(at(9, 15), RingKind::Break, 2, RingOutcome::Rang, 3)));
    const QString path = journal.folder() + u'/' + RingJournal::monthFileName(kDay);
    // An earlier version's stop at 9:13:30 of the computer: ten fields and their checksum.
    const QByteArray body = QByteArrayLiteral("2026-12-16\t09:13:30\tstop\t-\t0\trang\t-1\t0\t\t");
    appendRaw(path, body + '\t' + QByteArray::number(qChecksum(body), 16).rightJustified(4, '0') + '\n');

    JournalEntry stop = event(at(9, 13) + 30, JournalEvent::Stopped);
    stop.dated = JournalTime::Computer;
    const QList<JournalEntry> read = journal.day(kDay);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].dated, JournalTime::School);
    EXPECT_EQ(read[1], stop);
    // At 9:16 of the school, two minutes behind the computer: the stop was at 9:15:30 of the school.
    EXPECT_EQ(journal.latestUpTo(QDateTime(kDay, QTime(9, 16)), -120), stop);
    EXPECT_EQ(schoolMoment(stop, -120), QDateTime(kDay, QTime(9, 15, 30)));
    // Without an offset the stop is the earlier line.
    EXPECT_EQ(journal.latestUpTo(QDateTime(kDay, QTime(9, 16)), 0), read[0]);
    // Every line written now says its clock, and reads back whole.
    EXPECT_TRUE(formatJournalLine(stop).contains("\tcomputer\t"));
    EXPECT_EQ(parseJournal(formatJournalLine(stop)), QList<JournalEntry>{stop});
}

// A month's file grown past the bound it is read within (a journal written every second by a
// broken clock, a file copied together) still gives today's lines: they are its newest, at its end.
TEST(RingJournalFile, TodaysLinesAreReadHoweverLongTheMonth)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RingJournal journal(dir.filePath(QStringLiteral("journal")));
    JournalEntry earlier = boundary(at(8, 30), RingKind::Begin, 1, RingOutcome::Rang, 3);
    earlier.date = kDay.addDays(-10);
    ASSERT_TRUE(journal.append(earlier));
    const QString path = journal.folder() + u'/' + RingJournal::monthFileName(kDay);
    const QByteArray line = formatJournalLine(earlier);
    appendRaw(path, line.repeated((17 << 20) / line.size()));  // 17 MiB of an earlier day
    const JournalEntry today = boundary(at(9, 15), RingKind::Break, 2, RingOutcome::Rang, 5);
    ASSERT_TRUE(journal.append(today));

    EXPECT_EQ(journal.day(kDay), QList<JournalEntry>{today});
    EXPECT_EQ(journal.latestUpTo(QDateTime(kDay, QTime(23, 0))), today);
}

TEST(RingJournalFile, AppendsToTheEntrysMonthAndFindsTheLastAcrossTheTurn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RingJournal journal(dir.filePath(QStringLiteral("journal")));
    JournalEntry november = boundary(at(14, 0), RingKind::End, 0, RingOutcome::Rang, 1);
    november.date = QDate(2026, 11, 30);
    ASSERT_TRUE(journal.append(november));
    EXPECT_TRUE(QFile::exists(journal.folder() + QStringLiteral("/2026-11.log")));
    EXPECT_EQ(journal.latestUpTo(QDateTime(QDate(2026, 12, 1), QTime(8, 0))), november);  // nothing yet in December
    EXPECT_FALSE(journal.latestUpTo(QDateTime(QDate(2027, 1, 1), QTime(8, 0))).has_value());  // two months back is not searched

    // A journal folder that cannot be made: the append says so and nothing is lost elsewhere.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RingJournal blocked(dir.filePath(QStringLiteral("blocked/journal")));
    QString error;
    EXPECT_FALSE(blocked.append(november, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Журнал звонков не записан: "))) << error.toStdString();
}

// Twelve months are kept: the month of today and the eleven before it. Other files are left alone.
TEST(RingJournalFile, KeepsTwelveMonths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("journal"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList made;
    for (int back = 0; back < 15; ++back)
        made << RingJournal::monthFileName(kDay.addMonths(-back));
    made << QStringLiteral("notes.txt") << QStringLiteral("2024-1.log");
    for (const QString &name : made) {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(RingJournal(folder).prune(kDay), 3);
    const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left.size(), 14);
    EXPECT_TRUE(left.contains(QStringLiteral("2026-01.log")));
    EXPECT_FALSE(left.contains(QStringLiteral("2025-12.log")));
    EXPECT_TRUE(left.contains(QStringLiteral("notes.txt")));
}

// The boundaries that passed while the program was not running: after the last line it wrote,
// up to its start; none when it ran through them.
TEST(RingJournalGap, BoundariesPassedWhileNotRunning)
{
    const QList<DayBoundary> day = {
        {at(8, 0), RingKind::Begin, 1},  {at(8, 45), RingKind::Break, 2}, {at(8, 55), RingKind::Begin, 2},
        {at(9, 40), RingKind::Break, 3}, {at(9, 50), RingKind::Begin, 3}, {at(10, 35), RingKind::End, 0},
    };
    const struct {
        const char *what;
        QDateTime lastSeen;
        QDateTime now;
        QList<int> missed;  // the boundaries' times
        QString detail;
    } cases[] = {
        {"killed at 8:02, back at 9:40", QDateTime(kDay, QTime(8, 2)), QDateTime(kDay, QTime(9, 40)),
         {at(8, 45), at(8, 55), at(9, 40)}, "программа не работала с 8:02 до 9:40"},
        {"ran all along", QDateTime(kDay, QTime(9, 39)), QDateTime(kDay, QTime(9, 39, 30)), {}, {}},
        {"last seen yesterday", QDateTime(kDay.addDays(-1), QTime(15, 0)), QDateTime(kDay, QTime(8, 50)),
         {at(8, 0), at(8, 45)}, "программа не работала с 15.12.2026 15:00 до 8:50"},
        {"after the lessons", QDateTime(kDay, QTime(10, 40)), QDateTime(kDay, QTime(16, 0)), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<JournalEntry> missed = missedWhileStopped(day, kDay, c.lastSeen, c.now);
        QList<int> times;
        for (const JournalEntry &e : missed) {
            times << e.secs;
            EXPECT_EQ(e.outcome, RingOutcome::NotRunning);
            EXPECT_EQ(e.detail, c.detail);
        }
        EXPECT_EQ(times, c.missed);
    }
}

} // namespace
} // namespace kk
