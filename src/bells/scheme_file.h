#pragma once
// Bell scheme files: ten lines of 42 fields, each field closed by ":", six fields per weekday.
// The clock reader fills the clock table the bell clock runs on, the editor reader the field
// table the settings window edits; the writer normalises the field table first.
//
// Malformed input never stops a reader and never loops:
// - text after the last ":" of a line is not a field (it has no closing ":") and is ignored;
// - the clock reader stops after 7 weekday groups, the editor reader after 42 fields, so a
//   longer line has its tail ignored;
// - lines may end in CR LF or a bare LF; lines after the tenth are ignored.

#include "core/shared_state.h"

#include <QString>

namespace kk {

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

// Clock reader. Rows the text does not reach, and groups a line does not reach, keep their
// previous entries; a start or end is "H:MM" or "" when the hour is empty, a break as written.
void readClockTable(const QString &text, ClockTable &table);

// Editor reader: every field exactly as written; fields and lines the text lacks read as "".
FieldTable readFieldTable(const QString &text);

// Brings the field table into the saved form: lessons after the last one blank, the last
// lesson without a break, days without a first lesson blank, lesson 10 without a break.
void normaliseForSave(FieldTable &table);

// The file text of a field table: 10 lines of 42 fields each followed by ":", CR LF after each.
QString formatFieldTable(const FieldTable &table);

// The file text of a new, empty scheme: 10 lines of " :" written 42 times.
QString newSchemeText();

// programDir + "/" + dirSpis + "/" + name + ".ini"
QString schemeFilePath(const QString &programDir, const QString &dirSpis, const QString &name);

// Return false, leaving the table as it was, when the file does not exist.
// Throw FileError when it exists but cannot be read; the table is then untouched as well.
bool loadClockFile(const QString &path, ClockTable &table);
bool loadFieldFile(const QString &path, FieldTable &table);

// Writers: Windows-1251, replaced atomically; throw FileError and leave the old file whole
// when the write fails.
void writeSchemeFile(const QString &path, const FieldTable &table);
void createNewSchemeFile(const QString &path);
// A scheme as the content server sent it, followed by one CR LF.
void writeDownloadedScheme(const QString &path, const QString &body);

} // namespace kk
