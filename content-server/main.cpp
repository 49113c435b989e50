// kolokord-server: the school's content server. Usage: kolokord-server [config file]
// (default /etc/kolokord-server.conf); kolokord-server --add-admin NAME [--school N] [config file]
// adds a control room administrator.

#include "admin_command.h"
#include "file_service.h"
#include "handshake_listener.h"
#include "password_hash.h"
#include "server_config.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Started as root, the server switches to `runAs` once its ports are bound; it never serves as
// root unless told so by "run_as = root". Started as anyone else, it stays who it is.
bool leaveRoot(const QString &runAs, QString *error)
{
    if (::geteuid() != 0)
        return true;
    if (runAs.isEmpty()) {
        *error = QStringLiteral("will not run as root: start it as its own user (as the systemd unit does), or set "
                                "run_as = <user> to switch to that user once the ports are bound");
        return false;
    }
    if (runAs == QLatin1String("root")) {
        std::fprintf(stderr, "kolokord-server: running as root (run_as = root)\n");
        return true;
    }
    const passwd *user = ::getpwnam(runAs.toLocal8Bit().constData());
    if (!user) {
        *error = QStringLiteral("run_as: there is no user %1").arg(runAs);
        return false;
    }
    if (::initgroups(user->pw_name, user->pw_gid) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0
        || ::setuid(0) == 0) {
        *error = QStringLiteral("cannot switch to user %1").arg(runAs);
        return false;
    }
    return true;
}

// Every HTTP connection is a descriptor; the soft limit (often 1024) is raised to the hard one,
// and the connections are bounded below what is left.
void fitDescriptorLimit(kks::ServerConfig &config)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t spare = 64 + static_cast<rlim_t>(config.maxClients);
    const int room = limit.rlim_cur > spare ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur - spare, 100000)) : 1;
    if (config.httpMaxConnections > room) {
        std::fprintf(stderr, "kolokord-server: http_max_connections lowered to %d (open files limit %llu)\n", room,
                     static_cast<unsigned long long>(limit.rlim_cur));
        config.httpMaxConnections = room;
    }
}

struct Command
{
    QString configPath = QStringLiteral("/etc/kolokord-server.conf");
    bool addAdmin = false;
    QString adminName;
    std::optional<int> school;
};

std::optional<Command> parseCommand(const QStringList &args, QString *error)
{
    Command command;
    bool configGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--add-admin") && hasValue) {
            command.addAdmin = true;
            command.adminName = args.at(++i);
        } else if (arg == QLatin1String("--school") && hasValue) {
            command.school = kks::schoolNumber(args.at(++i));
            if (!command.school) {
                *error = QStringLiteral("--school needs a school number (1, 2, ...), not %1").arg(args.at(i));
                return std::nullopt;
            }
        } else if (arg.startsWith(QLatin1String("--")) || configGiven) {
            *error = QStringLiteral("usage: kolokord-server [config file]\n"
                                    "       kolokord-server --add-admin NAME [--school N] [config file]");
            return std::nullopt;
        } else {
            command.configPath = arg;
            configGiven = true;
        }
    }
    if (command.school && !command.addAdmin) {
        *error = QStringLiteral("--school belongs to --add-admin");
        return std::nullopt;
    }
    return command;
}

// --add-admin started as root works as the user who owns the state: as run_as names it, else as
// the state folder's owner, so that the database is never left to root.
QString stateOwner(const kks::ServerConfig &config)
{
    if (!config.runAs.isEmpty())
        return config.runAs;
    struct stat info{};
    if (::stat(config.stateFolder.toLocal8Bit().constData(), &info) != 0 || info.st_uid == 0)
        return QStringLiteral("root");
    const passwd *owner = ::getpwuid(info.st_uid);
    return owner ? QString::fromLocal8Bit(owner->pw_name) : QStringLiteral("root");
}

int runAddAdmin(const Command &command)
{
    QString error;
    std::optional<kks::ServerConfig> config = kks::readServerConfig(command.configPath, &error);
    if (!config) {
        std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(error));
        return 2;
    }
    if (!config->stateFolder.isEmpty() && !leaveRoot(stateOwner(*config), &error)) {
        std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(error));
        return 2;
    }
    return kks::addAdmin(*config, command.adminName, command.school, stderr);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString commandError;
    const std::optional<Command> command = parseCommand(args, &commandError);
    if (!command) {
        std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(commandError));
        return 2;
    }
    if (command->addAdmin)
        return runAddAdmin(*command);

    // SIGTERM and SIGINT are taken by one thread that ends the event loop, so the HTTP side
    // stops cleanly; every other thread inherits the block.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    // Taken from the start: until the server serves there is nothing to finish, so a stop then
    // ends the process at once (a start held up on a file must still obey TERM); after that it
    // ends the event loop and the reports are written. The lock keeps the two from crossing.
    static std::mutex startLock;
    static bool serving = false;
    std::thread([stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::lock_guard lock(startLock);
        if (!serving)
            std::_Exit(0);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();

    const QString &path = command->configPath;
    QString error;
    std::optional<kks::ServerConfig> config = kks::readServerConfig(path, &error);
    if (!config) {
        std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(error));
        return 2;
    }
    if (!kks::startSodium()) {
        std::fprintf(stderr, "kolokord-server: libsodium cannot start (no source of randomness)\n");
        return 2;
    }
    fitDescriptorLimit(*config);
    if (!config->stateFolder.isEmpty() && !QFileInfo(config->stateFolder).isDir()) {
        std::fprintf(stderr, "kolokord-server: the state folder %s does not exist\n", qPrintable(config->stateFolder));
        return 2;
    }

    kks::FileService files(*config);
    int advertised = config->advertisedHttpPort;
    if (config->httpPort != 0) {
        if (!files.bind(&error)) {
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
    if (!leaveRoot(config->runAs, &error)) {
        std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(error));
        return 2;
    }
    if (config->httpPort != 0 && !files.serve(&error)) {
        std::fprintf(stderr, "kolokord-server: %s\n", qPrintable(error));
        return 2;
    }
    {
        std::lock_guard lock(startLock);
        serving = true;
    }
    std::printf("kolokord-server: handshake port %d, http port %d%s, content %s\n", handshake.port(), advertised,
                config->httpPort == 0 ? " (served elsewhere)" : "", qPrintable(config->contentFolder));
    std::fflush(stdout);

    const int status = app.exec();
    files.stop();
    return status;
}
