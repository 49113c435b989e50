/*
 * Chooses window flags for the platform in use, switches the on-top flag on a live window, and
 * funnels several screen signals into one callback; nothing is stored between calls.
 */
#include "windows/window_flags.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kk {

Qt::WindowFlags desktopPieceFlags()
{
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool;
    // Either variable is enough: xcb in a Wayland session means XWayland, while native Wayland
    // fails the platform name test.
    const bool xwayland = QGuiApplication::platformName() == QLatin1String("xcb")
                          && (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                              || qgetenv("XDG_SESSION_TYPE") == "wayland");
    if (xwayland)
        flags |= Qt::X11BypassWindowManagerHint;
    return flags;
}

void setStaysOnTop(QWidget *window, bool onTop)
{
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Read before the flag changes, since afterwards it would be false even for a window that was
    // showing.
    const bool visible = window->isVisible();
    // Changing the flags re-creates the native window and hides it.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        window->show();
}

} // namespace kk

namespace kk {

void onScreensChanged(QObject *context, const std::function<void()> &changed)
{
    // Each connection holds its own copy of `changed`, so the caller's function object may be
    // temporary.
    auto watch = [context, changed](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, [changed] { changed(); });
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    auto *app = qGuiApp;
    // The loop above reaches only the screens present now, so later ones are watched here.
    QObject::connect(app, &QGuiApplication::screenAdded, context, [watch, changed](QScreen *screen) {
        watch(screen);
        changed();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context, [changed] { changed(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, context, [changed] { changed(); });
}

} // namespace kk
