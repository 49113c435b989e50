#pragma once
// Where the status strip lies on the primary screen.

#include "core/settings.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kk {

// The strip's top-left corner on a desktop of `desktop` size: at the top edge or lying on the
// taskbar at the bottom (the whole desktop, not its work area); at the left edge or centred, the
// halves rounded to whole pixels.
QPoint stripPosition(StripPlacement placement, QSize desktop, QSize strip);
// The same on `screen`, one screen of a desktop that may span several.
QPoint stripPosition(StripPlacement placement, const QRect &screen, QSize strip);

} // namespace kk
