// The room a window has on its screen.
#include "windows/screen_room.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kk {

QSize screenRoom(const QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // The window manager's frame is known once the window is shown (on X11 a little later), and
    // not at all where there is none: a title bar of two lines of text and borders of half a
    // line are assumed wherever less is known, so that the first show fits too.
    const int line = window->fontMetrics().height();
    const QSize frame = (window->frameGeometry().size() - window->size()).expandedTo(QSize(line, 3 * line));
    return area - frame;
}

} // namespace kk
