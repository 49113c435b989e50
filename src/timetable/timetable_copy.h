#pragma once
// The shown day as an HTML table for the clipboard, with grid lines when pasted.

#include "timetable/timetable.h"

#include <QString>

namespace kk {

// One row per lesson under a heading row, one cell per class after the lesson number; each cell
// holds two lines, subject and room; headings and numbers are bold. Texts are escaped, so what
// is pasted reads as the grid shows it.
QString timetableHtml(const Timetable &day);

} // namespace kk
