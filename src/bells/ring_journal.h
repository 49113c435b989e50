#pragma once
// The ring journal: one line for every boundary the day reached and what became of it (rang, and
// how late; or not rung, and why), and for the clock's steps and the program's starts and stops,
// appended to one file per month in the program folder's "journal" folder.
//
// A line is written whole with one append and synced before the call returns, and carries a
// checksum; the reader skips a line that is cut short or does not match its checksum. So a kill
// or a power cut loses at most the line being written and never an earlier one.

#include "core/ring_kind.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kk {

struct DayBoundary;

enum class JournalEvent {
    Boundary,   // a boundary of the day was reached (or passed unrung)
    ClockStep,  // the clock jumped by stepSecs
    Started,    // the program started
    Stopped,    // the program ended by «Выход» or the session's end
};

enum class RingOutcome {
    Rang,             // the sound left for the output lateMs after the boundary
    SwitchedOff,      // announcements are switched off
    NoOutput,         // no sound output could be opened
    FileUnreadable,   // the sound file is missing or cannot be decoded
    NoBells,          // the calendar says no bells today
    ClockStepped,     // the clock stepped past the boundary
    NotRunning,       // the program was not running at the time
};

// Which clock a line is dated by. The program dates every line by the school's clock (the
// computer's moved by the school's offset); earlier versions dated starts, stops and steps by the
// computer's and only boundaries by the school's, which their lines still say by having no mark.
enum class JournalTime {
    School,
    Computer,
};

struct JournalEntry
{
    QDate date;
    int secs = 0;  // the boundary's time (or the event's), seconds since midnight
    JournalTime dated = JournalTime::School;
    JournalEvent event = JournalEvent::Boundary;
    RingKind due = RingKind::None;  // Boundary: what was due
    int lesson = 0;                 // Boundary: the lesson that begins, or begins after the break
    RingOutcome outcome = RingOutcome::Rang;
    int lateMs = -1;        // Rang: measured at the sound server; -1 when not measured
    qint64 stepSecs = 0;    // ClockStep: positive forward
    QString file;           // Boundary: the sound file due, as named in its folder
    QString detail;         // a reason in words where the outcome needs more (a read error, a gap)

    bool operator==(const JournalEntry &) const = default;
};

// The moment of an entry by the school's clock; a line dated by the computer's is moved by
// `offsetSecs`, the school's offset.
QDateTime schoolMoment(const JournalEntry &entry, qint64 offsetSecs);

// The line of an entry, with its checksum and the line end.
QByteArray formatJournalLine(const JournalEntry &entry);
// The entries of a file's bytes, in order; lines cut short, damaged or of an unknown form are
// skipped.
QList<JournalEntry> parseJournal(const QByteArray &bytes);

// What the journal window's table shows in words.
QString describeDue(const JournalEntry &entry);      // «Начало 3 урока», «Перемена перед 4 уроком», «Окончание уроков»
// «прозвенел, опоздание 4 мс», «не прозвенел: …»; a step of the clock says how far and where the
// clock went: «вперед на 25 мин: 9:05:00 → 9:30:00».
QString describeOutcome(const JournalEntry &entry);
// Why a boundary did not ring, as «не прозвенел: » goes on: «файл не читается (нет файла)»;
// empty for a bell that rang and for any other line.
QString notRungReason(const JournalEntry &entry);
bool isMiss(const JournalEntry &entry);               // a boundary that did not ring while bells were due

// A day's entries as the journal window and its copies show them: in time order by the school's
// clock, entries of equal time in the order written. Lines an earlier version dated by the
// computer's clock are moved onto the school's by `offsetSecs` (and dated so), so that a start
// written by one clock does not land among boundaries written by the other.
QList<JournalEntry> inTimeOrder(QList<JournalEntry> entries, qint64 offsetSecs = 0);

// A day's entries as an HTML table for the clipboard, like the bell table: time, what was due,
// the file, the outcome; misses in bold.
QString journalTableHtml(QDate date, const QList<JournalEntry> &entries);
// The same table as plain text for a chat or a text editor: a title line, then a header and one
// line per entry, the columns separated by tabs.
QString journalTableText(QDate date, const QList<JournalEntry> &entries);

// The boundaries of `boundaries` (today's, in order) that fell after `lastSeen` and up to `now`
// on `date`: they passed while the program was not running and are journaled as such.
QList<JournalEntry> missedWhileStopped(const QList<DayBoundary> &boundaries, QDate date,
                                       const QDateTime &lastSeen, const QDateTime &now);

class RingJournal
{
public:
    // `folder` is the journal folder, made when the first line is written.
    explicit RingJournal(QString folder);

    QString folder() const { return m_folder; }
    // "2026-12.log" for December 2026.
    static QString monthFileName(QDate date);

    // Appends the entry to its month's file. Returns false (and leaves every earlier line as it
    // was) when the folder or the file cannot be written; `error` says why.
    bool append(const JournalEntry &entry, QString *error = nullptr);
    // The entries of one day, in the order written.
    QList<JournalEntry> day(QDate date) const;
    // The latest entry not after `schoolNow`, in its month or the month before: the program's
    // last sign of life. Not the last line written: a clock that was wrong for a while leaves
    // lines dated in the past or the future, and the misses found at a start follow the start.
    // Lines dated by the computer's clock are compared as `offsetSecs` (the school's offset now)
    // would have moved them.
    std::optional<JournalEntry> latestUpTo(const QDateTime &schoolNow, qint64 offsetSecs = 0) const;
    // Removes month files older than the twelve months that end with `today`'s. Returns how many.
    int prune(QDate today) const;

private:
    // The entries of `date`'s month file, in the order written.
    QList<JournalEntry> month(QDate date) const;

    QString m_folder;
};

} // namespace kk
