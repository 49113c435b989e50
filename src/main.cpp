// Колокорд: rings the school's bells and shows the school day.

#include "bells/bell_day.h"
#include "core/clock.h"
#include "core/quit_on_signal.h"
#include "core/trace.h"
#include "core/watchdog.h"
#include "desktop/session_platform.h"
#include "windows/program.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

int main(int argc, char *argv[])
{
    // Chosen before the application opens its display.
    const kk::PlatformChoice platform = kk::choosePlatform(kk::currentSessionEnvironment(argc, argv));
    if (platform == kk::PlatformChoice::XWayland)
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (platform == kk::PlatformChoice::XWayland)
        kk::trace(QStringLiteral("wayland session: running on XWayland"));
    else if (platform == kk::PlatformChoice::WaylandOnly)
        kk::trace(QStringLiteral("wayland session without XWayland: the strip cannot keep its place"));
    app.setApplicationName(QStringLiteral("kolokord"));
    app.setApplicationDisplayName(QStringLiteral("Колокорд"));
    // Hidden windows must not end the program; closing the status strip does.
    app.setQuitOnLastWindowClosed(false);
    // Qt's own texts (a line's context menu, a date picker's months) in Russian like every other,
    // whatever language the computer is set to.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    else
        kk::trace(QStringLiteral("Qt's Russian texts (qtbase_ru.qm) are not installed"));

    kk::SystemClock clock;
    kk::Program program(clock, QDir::currentPath());
    QObject::connect(&program, &kk::Program::exitRequested, &app, [](int status) { QApplication::exit(status); });

    // If the GUI thread ever stops, the program starts itself again so that the bells go on. The
    // bell day's second is its heartbeat. It watches from before the first file is read: a file
    // that blocks its reader at start must not stop the program for good.
    const QString lock = program.lockPath();
    auto watchdog = std::make_unique<kk::Watchdog>(std::chrono::seconds(15), [lock] { kk::restartProgram(lock); });
    QObject::connect(&program.bellDay(), &kk::BellDay::second, &app, [&watchdog] {
        if (watchdog)
            watchdog->beat();
    });
    program.start();
    kk::quitOnTerminationSignals();
    // A second copy only shows its message and waits for the user: nothing to watch.
    if (!program.isFirstCopy())
        watchdog.reset();
    return app.exec();
}
