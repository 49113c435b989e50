// The floor for the program's memory and idle work: a minimal tray program that links the same
// non-decoder libraries as the program (Qt Widgets, Network and Sql, libpulse, ALSA, libsndfile,
// libsamplerate, libcurl) and does the least comparable work: a tray icon, one small window, a
// timer once a second, an open SQLite database and one connection to the sound server.

#include <QApplication>
#include <QHostAddress>
#include <QLabel>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTimer>

#include <alsa/asoundlib.h>
#include <curl/curl.h>
#include <pulse/pulseaudio.h>
#include <samplerate.h>
#include <sndfile.h>

#include <cstdio>

namespace {

// One sound server connection on its own thread, as a sound client keeps it; no retry when the
// server is not there.
struct PulseConnection {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;

    PulseConnection()
    {
        loop = pa_threaded_mainloop_new();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "minimal tray");
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        pa_threaded_mainloop_start(loop);
    }
    ~PulseConnection()
    {
        pa_threaded_mainloop_stop(loop);
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_threaded_mainloop_free(loop);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Each library is used, so that it stays among the loaded ones whatever the linker does.
    std::fprintf(stderr, "%s %s %s %s %s\n", curl_version(), sf_version_string(), src_get_version(),
                 snd_asoundlib_version(), qPrintable(QHostAddress(QHostAddress::LocalHost).toString()));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
    PulseConnection pulse;

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkYellow);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    QLabel label(QStringLiteral("0"));
    label.show();
    int n = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label, [&] { label.setText(QString::number(++n)); });
    timer.start(1000);
    const int status = app.exec();
    curl_global_cleanup();
    return status;
}
