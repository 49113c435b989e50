// Колокорд: rings the school's bells and shows the school day.

#include "core/clock.h"
#include "core/watchdog.h"
#include "windows/forms.h"
#include "windows/startup.h"
#include "windows/tform6.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Qt 6.4's FFmpeg media backend crashes without an audio server; GStreamer does not.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("kolokord"));
    app.setApplicationDisplayName(QStringLiteral("Колокорд"));
    // Hidden windows must not end the program; closing the status window does.
    app.setQuitOnLastWindowClosed(false);

    kk::SystemClock clock;
    kk::createWindows(clock);

    // The message window's guard timer ticks every second for as long as the program lives.
    std::unique_ptr<kk::Watchdog> watchdog;
    if (kk::Form6->isFirstCopy()) {
        const QString lock = kk::Form6->lockPath();
        watchdog = std::make_unique<kk::Watchdog>(std::chrono::seconds(15), [lock] { kk::restartProgram(lock); });
        QObject::connect(&kk::Form6->Timer1, &kk::SecondTicker::timeout, &app, [&watchdog] { watchdog->beat(); });
    }
    return app.exec();
}
