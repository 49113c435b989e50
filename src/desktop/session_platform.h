#pragma once
// Which window system the program runs on in the desktop session it was started in.

#include <QByteArray>
#include <QStringList>

namespace kk {

struct SessionEnvironment
{
    QByteArray qpaPlatform;     // QT_QPA_PLATFORM
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
    QByteArray sessionType;     // XDG_SESSION_TYPE
    QByteArray x11Display;      // DISPLAY
    QStringList arguments;      // the command line, program name first
};

enum class PlatformChoice {
    AsGiven,          // not a Wayland session, or the user chose a platform
    XWayland,         // a Wayland session with XWayland: run as an X11 client
    WaylandOnly,      // a Wayland session without XWayland: the windows cannot keep their places
};

// On Wayland a window can neither keep itself above the others nor choose where it lies, so the
// strip and the side panel would float anywhere: in a Wayland session the program runs on
// XWayland, unless the user set the platform (QT_QPA_PLATFORM or -platform).
PlatformChoice choosePlatform(const SessionEnvironment &env);

// The current process's environment and command line.
SessionEnvironment currentSessionEnvironment(int argc, char **argv);

} // namespace kk
