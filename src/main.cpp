// Колокорд: rings the school's bells and shows the school day.

#include "bells/bell_day.h"
#include "core/clock.h"
#include "core/watchdog.h"
#include "windows/program.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kolokord"));
    app.setApplicationDisplayName(QStringLiteral("Колокорд"));
    // Hidden windows must not end the program; closing the status strip does.
    app.setQuitOnLastWindowClosed(false);

    kk::SystemClock clock;
    kk::Program program(clock, QDir::currentPath());
    QObject::connect(&program, &kk::Program::exitRequested, &app, [](int status) { QApplication::exit(status); });
    program.start();

    // If the GUI thread ever stops, the program starts itself again so that the bells go on. The
    // bell day's second is its heartbeat.
    std::unique_ptr<kk::Watchdog> watchdog;
    if (program.isFirstCopy()) {
        const QString lock = program.lockPath();
        watchdog = std::make_unique<kk::Watchdog>(std::chrono::seconds(15), [lock] { kk::restartProgram(lock); });
        QObject::connect(&program.bellDay(), &kk::BellDay::second, &app, [&watchdog] { watchdog->beat(); });
    }
    return app.exec();
}
