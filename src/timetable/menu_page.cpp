// The canteen menu page's address and the rule that tells a missing menu.
#include "timetable/menu_page.h"

namespace kk {

bool menuMissing(const QString &page)
{
    return page.contains(QStringLiteral("На всех экранах смартфонов"));
}

} // namespace kk
