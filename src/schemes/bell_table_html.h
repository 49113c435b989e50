#pragma once
// The bell table of one weekday as an HTML table, the text that the clipboard copy carries.

#include "schemes/scheme_editing.h"

#include <QString>

namespace kk {

// One line: a bordered table with the heading row "№, Начало, Окончание, Длительность,
// Перемена" and all ten lessons, numbered 1 to 10 whatever the editor's numbering. A time whose
// two boxes are both blank, and an empty or blank length or break, is a cell holding one space.
QString bellTableHtml(const DayPage &page);

} // namespace kk
