#pragma once
// Where the status strip lies on the primary screen, and whether it shows.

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

// What decides whether the strip shows.
struct StripConditions
{
    bool running = false;          // the copy that runs: a second copy shows no strip
    bool switchedOn = true;        // «Информация на панели задач»
    bool trayMenuOpen = false;     // nothing moves or shows over the open tray menu
    bool otherWindowOpen = false;  // the settings or the timetable window is open
};

enum class StripAction { Leave, Show, Hide };

// The one rule for the strip's visibility, whoever asks (the second's placement, a bell that
// enters a state of its own): left as it is while the menu is open or in a second copy, hidden
// while another window is open or it is switched off, shown otherwise.
StripAction stripAction(const StripConditions &conditions);

} // namespace kk
