/*
 * Works out the strip's corner from sizes alone, and its visibility from a few conditions.
 */
#include "desktop/strip_placement.h"

#include <cmath>

namespace kk {

QPoint stripPosition(StripPlacement placement, QSize desktop, QSize strip)
{
    const int y = placement.top ? 0 : desktop.height() - strip.height();
    // Each half is rounded by itself: a desktop 1367 wide and a strip 300 wide give 684 - 150 =
    // 534.
    const int x = placement.left ? 0
                                 : static_cast<int>(std::lround(desktop.width() / 2.0))
                                       - static_cast<int>(std::lround(strip.width() / 2.0));
    return {x, y};
}

QPoint stripPosition(StripPlacement placement, const QRect &screen, QSize strip)
{
    return screen.topLeft() + stripPosition(placement, screen.size(), strip);
}

StripAction stripAction(const StripConditions &c)
{
    // Tested first, so an open tray menu leaves even a strip due to be hidden as it is.
    if (!c.running || c.trayMenuOpen)
        return StripAction::Leave;
    if (c.otherWindowOpen || !c.switchedOn)
        return StripAction::Hide;
    return StripAction::Show;
}

} // namespace kk
