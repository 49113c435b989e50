// Колокорд: rings the school's bells and shows the school day.

#include "core/clock.h"
#include "windows/startup.h"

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
    return app.exec();
}
