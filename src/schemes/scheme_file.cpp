#include "schemes/scheme_file.h"

#include "core/text_file.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QStringView>

namespace kk {

namespace {

constexpr int kWeekdayCount = kSchemeFields / kFieldsPerDay;
// Ten lines of 42 short fields; anything past this much is text no reader looks at.
constexpr qint64 kMaxSchemeFileBytes = 64 * 1024;
const QString kBlankField = QStringLiteral(" ");

// Cuts the field before the first ":" off the unread rest of a line. Text without a closing
// ":" is not a field: it is dropped and reads as empty, so a reader always makes progress.
QStringView takeField(QStringView &rest)
{
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0) {
        rest = {};
        return {};
    }
    const QStringView field = rest.first(colon);
    rest = rest.sliced(colon + 1);
    return field;
}

// Line `row` (1-based) of the text; a line past the end reads as empty.
QStringView lineAt(const QStringList &lines, int row)
{
    return row <= lines.size() ? QStringView(lines.at(row - 1)) : QStringView();
}

// The clock reader takes a single space as "no value".
QStringView clockValue(QStringView field)
{
    return field == u" " ? QStringView() : field;
}

// "H:MM" from the hour and minute fields, "" without an hour. An hour without a minute gives
// "H:", which the bell clock rejects as a time.
QString clockTime(QStringView hour, QStringView minute)
{
    hour = clockValue(hour);
    if (hour.isEmpty())
        return QString();
    QString time = hour.toString();
    time += u':';
    time += clockValue(minute);
    return time;
}

// Normalisation treats an empty field like the blank item: both mean "no value" to the clock
// reader, and cells are empty text after a list load or a delete.
bool isBlank(const QString &field)
{
    return field.isEmpty() || field == kBlankField;
}

void blankLesson(SchemeFields &table, int lesson, int day)
{
    for (int column = ColStartHour; column <= ColBreak; ++column)
        table(lesson, schemeField(day, column)) = kBlankField;
}

void writeText(const QString &path, const QString &text)
{
    writeFileAtomic(path, encode1251(text));
}

} // namespace

ClockTable readClockTable(const QString &text)
{
    ClockTable table;
    const QStringList lines = splitLines(text);
    for (int row = 1; row <= kLessonRows; ++row) {
        QStringView rest = lineAt(lines, row);
        // One weekday group per pass, while a closed field is left and the row has room.
        for (int entry = 1; entry <= kClockEntries && rest.contains(u':'); entry += 3) {
            const QStringView startHour = takeField(rest);
            const QStringView startMinute = takeField(rest);
            const QStringView endHour = takeField(rest);
            const QStringView endMinute = takeField(rest);
            takeField(rest);  // length: the clock needs only start and end
            const QStringView breakMinutes = takeField(rest);
            table(row, entry) = clockTime(startHour, startMinute);
            table(row, entry + 1) = clockTime(endHour, endMinute);
            table(row, entry + 2) = clockValue(breakMinutes).toString();
        }
    }
    return table;
}

SchemeFields readSchemeFields(const QString &text)
{
    SchemeFields table;
    const QStringList lines = splitLines(text);
    for (int row = 1; row <= kLessonRows; ++row) {
        QStringView rest = lineAt(lines, row);
        for (int field = 1; field <= kSchemeFields; ++field)
            table(row, field) = takeField(rest).toString();
    }
    return table;
}

void normaliseForSave(SchemeFields &table)
{
    for (int day = 1; day <= kWeekdayCount; ++day) {
        // A lesson without an end is no lesson, and the one before it ends the day.
        for (int lesson = 2; lesson <= kLessonRows; ++lesson) {
            if (isBlank(table(lesson, schemeField(day, ColEndHour)))) {
                blankLesson(table, lesson, day);
                table(lesson - 1, schemeField(day, ColBreak)) = kBlankField;
            }
        }
    }
    for (int day = 1; day <= kWeekdayCount; ++day) {
        // A day whose first lesson lacks its start or end has no lessons at all. The end hour
        // is checked too: without it the first lesson would reach the clock with no end.
        const bool noFirstLesson = isBlank(table(1, schemeField(day, ColStartHour)))
            || isBlank(table(1, schemeField(day, ColStartMinute)))
            || isBlank(table(1, schemeField(day, ColEndHour)))
            || isBlank(table(1, schemeField(day, ColEndMinute)));
        if (noFirstLesson) {
            for (int lesson = 1; lesson <= kLessonRows; ++lesson)
                blankLesson(table, lesson, day);
        }
    }
    // Lesson 10 is never followed by another lesson.
    for (int day = 1; day <= kWeekdayCount; ++day)
        table(kLessonRows, schemeField(day, ColBreak)) = QString();
}

QString formatSchemeFields(const SchemeFields &table)
{
    QString text;
    for (int row = 1; row <= kLessonRows; ++row) {
        for (int field = 1; field <= kSchemeFields; ++field) {
            text += table(row, field);
            text += u':';
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString newSchemeText()
{
    SchemeFields blank;
    blank.fill(kBlankField);
    return formatSchemeFields(blank);
}

QString schemeFilePath(const QString &schemeFolder, const QString &name)
{
    return schemeFolder + u'/' + name + QStringLiteral(".ini");
}

bool loadClockFile(const QString &path, ClockTable &out)
{
    return loadClockFile(QFile::encodeName(path), out);
}

bool loadClockFile(const QByteArray &nativePath, ClockTable &out)
{
    QByteArray bytes;
    if (!readFileBytes(nativePath, bytes, kMaxSchemeFileBytes))
        return false;
    out = readClockTable(decode1251(bytes));
    return true;
}

QByteArray schemeFilePath1251(const QString &schemeFolder, const QString &name)
{
    if (!fitsIn1251(name))
        return {};
    const QByteArray spelled = encode1251(name);
    if (spelled == QFile::encodeName(name))
        return {};
    return QFile::encodeName(schemeFolder) + '/' + spelled + ".ini";
}

bool loadSchemeFields(const QString &path, SchemeFields &out)
{
    QByteArray bytes;
    if (!readFileBytes(path, bytes, kMaxSchemeFileBytes))
        return false;
    out = readSchemeFields(decode1251(bytes));
    return true;
}

void writeSchemeFile(const QString &path, const SchemeFields &table)
{
    writeText(path, formatSchemeFields(table));
}

void createNewSchemeFile(const QString &path)
{
    writeText(path, newSchemeText());
}

void writeDownloadedScheme(const QString &path, const QString &body)
{
    writeText(path, body + QStringLiteral("\r\n"));
}

} // namespace kk
