#pragma once
// Platform details of window styles, kept in one place.

class QWidget;

namespace kk {

// Turns the always-on-top style on or off, keeping the window's visibility.
void setStaysOnTop(QWidget *window, bool onTop);

} // namespace kk
