#pragma once
// Bell scheme files: ten lines of 42 fields, each field closed by ":", six fields per weekday.
// The clock reader makes the clock table the bell day runs on, the editor reader the fields
// the scheme editor edits; the writer normalises the fields first.
//
// Malformed input never stops a reader and never loops:
// - text after the last ":" of a line is not a field (it has no closing ":") and is ignored;
// - the clock reader stops after 7 weekday groups, the editor reader after 42 fields, so a
//   longer line has its tail ignored;
// - lines may end in CR LF or a bare LF; lines after the tenth are ignored.

#include <QString>

#include <array>
#include <cassert>

namespace kk {

// A table indexed from 1, the way the scheme files and the clock talk about rows and fields.
template <int Rows, int Cols>
class Table
{
public:
    static constexpr int rows = Rows;
    static constexpr int cols = Cols;

    QString &operator()(int row, int col)
    {
        assert(row >= 1 && row <= Rows && col >= 1 && col <= Cols);
        return m_cells[static_cast<size_t>((row - 1) * Cols + (col - 1))];
    }
    const QString &operator()(int row, int col) const
    {
        assert(row >= 1 && row <= Rows && col >= 1 && col <= Cols);
        return m_cells[static_cast<size_t>((row - 1) * Cols + (col - 1))];
    }
    void fill(const QString &value) { m_cells.fill(value); }
    bool operator==(const Table &) const = default;

private:
    std::array<QString, static_cast<size_t>(Rows * Cols)> m_cells{};
};

constexpr int kLessonRows = 10;
constexpr int kSchemeFields = 42;  // 6 fields x 7 weekdays
constexpr int kClockEntries = 21;  // start, end, break x 7 weekdays

// The scheme as the editor works on it: the file's fields exactly as written, a lone space where
// a field has no value.
using SchemeFields = Table<kLessonRows, kSchemeFields>;
// The scheme as the bell day runs on it: for each row and weekday d, entry 3d - 2 is the start
// "H:MM", 3d - 1 the end "H:MM", 3d the break in minutes; "" where absent.
using ClockTable = Table<kLessonRows, kClockEntries>;

// The six fields of a weekday page, in file order.
enum SchemeColumn : int {
    ColStartHour = 1,
    ColStartMinute,
    ColEndHour,
    ColEndMinute,
    ColLength,
    ColBreak,
};
constexpr int kFieldsPerDay = 6;

// Index (1..42) of column `column` of weekday `day` (1 = Monday) in a line of the file.
constexpr int schemeField(int day, int column)
{
    return kFieldsPerDay * (day - 1) + column;
}

// Clock reader. A start or end is "H:MM", or "" when the hour is empty; a break as written.
// Rows and weekday groups the text does not reach are empty: a scheme's table comes from its
// own file alone, never from the scheme loaded before it.
ClockTable readClockTable(const QString &text);

// Editor reader: every field exactly as written; fields and lines the text lacks read as "".
SchemeFields readSchemeFields(const QString &text);

// Brings the fields into the saved form: lessons after the last one blank, the last lesson
// without a break, days without a first lesson blank, lesson 10 without a break.
void normaliseForSave(SchemeFields &fields);

// The file text of the fields: 10 lines of 42 fields each followed by ":", CR LF after each.
QString formatSchemeFields(const SchemeFields &fields);

// The file text of a new, empty scheme: 10 lines of " :" written 42 times.
QString newSchemeText();

// schemeFolder + "/" + name + ".ini"
QString schemeFilePath(const QString &schemeFolder, const QString &name);

// Return false, leaving `out` as it was, when the file does not exist.
// Throw FileError when it exists but cannot be read; `out` is then untouched as well.
bool loadClockFile(const QString &path, ClockTable &out);
bool loadClockFile(const QByteArray &nativePath, ClockTable &out);
// The scheme's file as named in Windows-1251 bytes, as files copied from a Windows machine often
// are; empty when the name has no such spelling or it is the same as the ordinary one.
QByteArray schemeFilePath1251(const QString &schemeFolder, const QString &name);
bool loadSchemeFields(const QString &path, SchemeFields &out);

// Writers: Windows-1251, replaced atomically; throw FileError and leave the old file whole
// when the write fails.
void writeSchemeFile(const QString &path, const SchemeFields &fields);
void createNewSchemeFile(const QString &path);
// A scheme as the content server sent it, followed by one CR LF.
void writeDownloadedScheme(const QString &path, const QString &body);

} // namespace kk
