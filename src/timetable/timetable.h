#pragma once
// A school day's timetable as the content server publishes it, and the reader of its file.

#include <QString>
#include <QStringList>

#include <vector>

namespace kk {

struct TimetableCell
{
    QString subject;       // empty or " " for a free period
    QString room;          // one room, several joined by "/", or two joined by a backslash
    QString teachers;      // the teachers field as written; empty for a free period
    QString teacherKey;    // ",name," or ",first,second,"; empty for a free period

    bool isFree() const { return subject.isEmpty() || subject == QLatin1String(" "); }
    bool operator==(const TimetableCell &) const = default;
};

struct Timetable
{
    int lessonCount = 0;
    int classCount = 0;
    QStringList classNames;                      // classCount names, in column order
    std::vector<std::vector<TimetableCell>> lessons;  // lessonCount rows of classCount cells
    QStringList teachers;                        // every name once, in code-unit order

    const TimetableCell &cell(int lesson, int classIndex) const { return lessons[lesson - 1][classIndex - 1]; }
    bool operator==(const Timetable &) const = default;
};

// Counts beyond these are refused: no school has such a day, and a grid that large would
// exhaust memory.
inline constexpr int kMaxTimetableLessons = 30;
inline constexpr int kMaxTimetableClasses = 200;

struct TimetableReading
{
    enum class Outcome {
        Read,          // `timetable` holds the day
        NoTimetable,   // the text is not a timetable: the server has none for that date
        Damaged,       // a count cannot be used; `error` says why, in Russian
    };
    Outcome outcome = Outcome::NoTimetable;
    Timetable timetable;
    QString error;
};

// Reads a timetable file. The text has no lines: "rasp||", an ignored field, "||", the lesson
// count, "||", the class count, "||", the class names each ending in "$", "||", then one row per
// lesson ending in "|", each holding per class the subject, room and teachers fields, each
// ending in "$". A missing separator leaves its piece empty; counts larger than the data give
// empty cells, smaller ones leave the rest unread.
TimetableReading readTimetable(const QString &text);

// True when the cell is taught by `teacher`, as its first or second teacher.
bool taughtBy(const TimetableCell &cell, const QString &teacher);

} // namespace kk
