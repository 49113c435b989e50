#pragma once
// What the scheme editor computes on one weekday page: the grid's items, the derived end and
// start times, the lesson numbering and the copy of one day onto another. Pure functions, so the
// editor's arithmetic is tested without a window and agrees with what the bell day reads.

#include "schemes/scheme_file.h"

#include <QString>
#include <QStringList>

namespace kk {

// One weekday as the editor's grid shows it: 10 lessons x the 6 columns of SchemeColumn. Each
// cell is the text of the item its box shows; the blank item is a single space.
using DayPage = Table<kLessonRows, kFieldsPerDay>;

inline const QString kBlankItem = QStringLiteral(" ");

// The items of a column's box, the blank item first: hours "0".."23", minutes "00".."55" in
// steps of 5, lengths "15".."55", breaks "5".."55".
const QStringList &gridItems(int column);

// The page of weekday `day` (1 = Monday) of a scheme, as its boxes would show it: a field that
// is not one of its column's items (a foreign value, the empty break of lesson 10) leaves
// `shownBefore`'s cell in place.
DayPage pageOfDay(const SchemeFields &fields, int day, const DayPage &shownBefore);
// Stores a page into weekday `day` of the scheme.
void storePage(SchemeFields &fields, int day, const DayPage &page);
// Copies weekday `from` over weekday `to`, all ten lessons.
void copyDay(SchemeFields &fields, int from, int to);

// A page with every box blank.
DayPage blankPage();

// Works out the derived boxes from the first start, the lengths and the breaks:
// - lessons before the first one with a start hour are blank;
// - each lesson's end is its start plus its length; a lesson without a start or length loses
//   its end, length and break;
// - the next lesson starts at this end plus the break; without an end or break it has no start;
// - a lesson without a start keeps nothing.
// A derived time that has no item in its box (24:00 and later) leaves the box as it was.
void recomputePage(DayPage &page);

// The text of row `row`'s (1..10) number: the rows count from 0 when there is a lesson zero.
QString lessonNumberText(int row, bool lessonZero);

} // namespace kk
