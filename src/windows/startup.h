#pragma once
// Program start: the six windows, created once in their fixed order.

namespace kk {

class Clock;

// Creates the status, timetable, settings, side panel, message and free rooms windows in this
// order, each finishing its creation before the next; the message window brings the system up.
// `clock` tells the bell clock the time and must outlive the windows.
void createWindows(Clock &clock);

// Deletes the windows again (tests create them more than once in one process).
void destroyWindows();

} // namespace kk
