// kolokord-server: the school's content server. Usage: kolokord-server [config file]
// (default /etc/kolokord-server.conf).

#include "file_service.h"
#include "handshake_listener.h"
#include "server_config.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <csignal>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    // SIGTERM and SIGINT are taken by one thread that ends the event loop, so the HTTP side
    // stops cleanly; every other thread inherits the block.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/etc/kolokord-server.conf");
    QString error;
    const std::optional<kks::ServerConfig> config = kks::readServerConfig(path, &error);
    if (!config) {
        std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(error));
        return 2;
    }

    kks::FileService files(*config);
    int advertised = config->advertisedHttpPort;
    if (config->httpPort != 0) {
        if (!files.start(&error)) {
            std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(error));
            return 1;
        }
        if (advertised < 0)
            advertised = files.port();
    }
    kks::HandshakeListener handshake(*config, advertised);
    if (!handshake.listen(&error)) {
        std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("kolokord-server: handshake port %d, http port %d%s, content %s\n", handshake.port(), advertised,
                config->httpPort == 0 ? " (served elsewhere)" : "", qPrintable(config->contentFolder));
    std::fflush(stdout);

    std::thread([stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    const int status = app.exec();
    files.stop();
    return status;
}
