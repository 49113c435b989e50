// Decides the window system from the session the program was started in.
#include "desktop/session_platform.h"

#include <QtGlobal>

namespace kk {

// Weighs the gathered environment: a platform the user chose wins, then either sign of Wayland
// counts, and DISPLAY tells whether XWayland is there. Unset and empty variables are treated
// alike. The arguments must be gathered before QApplication is made, since it removes the options
// it recognizes, -platform among them.
PlatformChoice choosePlatform(const SessionEnvironment &env)
{
    const bool userChose = !env.qpaPlatform.isEmpty()
        || env.arguments.contains(QStringLiteral("-platform")) || env.arguments.contains(QStringLiteral("--platform"));
    const bool wayland = !env.waylandDisplay.isEmpty() || env.sessionType == "wayland";
    if (userChose || !wayland)
        return PlatformChoice::AsGiven;
    return env.x11Display.isEmpty() ? PlatformChoice::WaylandOnly : PlatformChoice::XWayland;
}

SessionEnvironment currentSessionEnvironment(int argc, char **argv)
{
    SessionEnvironment env;
    env.qpaPlatform = qgetenv("QT_QPA_PLATFORM");
    env.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    env.sessionType = qgetenv("XDG_SESSION_TYPE");
    env.x11Display = qgetenv("DISPLAY");
    for (int i = 0; i < argc; ++i)
        env.arguments << QString::fromLocal8Bit(argv[i]);
    return env;
}

} // namespace kk
