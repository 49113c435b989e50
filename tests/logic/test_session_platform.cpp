// In a Wayland session the program runs on XWayland, where its windows keep their places,
// unless the user chose a platform; elsewhere nothing changes.

#include "desktop/session_platform.h"

#include <gtest/gtest.h>

using namespace kk;

// Passes choosePlatform one made-up session per row, built from environment texts and program
// arguments, and compares the answer with the choice that row expects; a failure prints the row's
// label.
TEST(SessionPlatform, WaylandSessionsRunOnXWaylandUnlessTheUserChose)
{
    struct Case {
        const char *what;
        SessionEnvironment env;
        PlatformChoice choice;
    };
    const QStringList bare{"kolokord"};
    // The texts of a row are, in order, QT_QPA_PLATFORM, the Wayland display, the session type,
    // the X display and the program's arguments. Either Wayland sign is enough, but XWayland also
    // needs an X display.
    const Case cases[] = {
        {"X11 session", {"", "", "x11", ":0", bare}, PlatformChoice::AsGiven},
        {"no session type, X display", {"", "", "", ":0", bare}, PlatformChoice::AsGiven},
        {"Wayland display and XWayland", {"", "wayland-0", "wayland", ":0", bare}, PlatformChoice::XWayland},
        {"session type alone", {"", "", "wayland", ":1", bare}, PlatformChoice::XWayland},
        {"Wayland display alone", {"", "wayland-1", "", ":1", bare}, PlatformChoice::XWayland},
        {"user set QT_QPA_PLATFORM", {"wayland", "wayland-0", "wayland", ":0", bare}, PlatformChoice::AsGiven},
        {"user passed -platform", {"", "wayland-0", "wayland", ":0", {"kolokord", "-platform", "wayland"}},
         PlatformChoice::AsGiven},
        {"Wayland without XWayland", {"", "wayland-0", "wayland", "", bare}, PlatformChoice::WaylandOnly},
    };
    for (const Case &c : cases)
        EXPECT_EQ(choosePlatform(c.env), c.choice) << c.what;
}
