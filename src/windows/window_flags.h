#pragma once
// Platform details of window styles, kept in one place.

#include <functional>

class QObject;
class QWidget;

namespace kk {

// Turns the always-on-top style on or off, keeping the window's visibility.
void setStaysOnTop(QWidget *window, bool onTop);

// Calls `changed` while `context` lives whenever the screens change: one added or removed,
// another made the primary, or one's size or place changed.
void onScreensChanged(QObject *context, const std::function<void()> &changed);

} // namespace kk
