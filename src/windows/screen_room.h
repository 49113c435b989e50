#pragma once
// What of its screen's free area a window's inside may take: the free area less the window
// manager's frame, which is assumed until the window has been shown with one.

#include <QSize>

class QWidget;

namespace kk {

QSize screenRoom(const QWidget *window);

} // namespace kk
