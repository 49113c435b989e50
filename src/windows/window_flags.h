#pragma once
// Platform details of window styles, kept in one place.

#include <Qt>

#include <functional>

class QObject;
class QWidget;

namespace kk {

// The flags of the windows that lie on the desktop itself, the strip and the side panel:
// borderless, always on top, without a taskbar button. On XWayland the compositor's window
// manager would place them where it likes, so there they bypass it and keep their places.
Qt::WindowFlags desktopPieceFlags();

// Turns the always-on-top style on or off, keeping the window's visibility.
void setStaysOnTop(QWidget *window, bool onTop);

// Calls `changed` while `context` lives whenever the screens change: one added or removed,
// another made the primary, or one's size or place changed.
void onScreensChanged(QObject *context, const std::function<void()> &changed);

} // namespace kk
