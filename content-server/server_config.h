#pragma once
// The content server's configuration file: "key = value" lines, "#" starts a comment.

#include <QString>

#include <optional>

namespace kks {

// The sample configuration's password: a server holding it is refused, since every copy of the
// sample would share it.
inline constexpr char kPlaceholderPassword[] = "change-me";

struct ServerConfig
{
    static constexpr int kAnyPort = -1;  // written "auto": a free port is picked (tests)

    // Loopback until the administrator names the school network's address.
    QString listen = QStringLiteral("127.0.0.1");
    int handshakePort = 7001;           // or kAnyPort
    int httpPort = 7080;                // or kAnyPort; 0 switches the HTTP side off (nginx serves the files)
    int advertisedHttpPort = -1;        // the port the handshake names; -1: the HTTP side's own
    QString user;
    QString password;                   // told to every client in the handshake, never logged
    QString contentFolder;
    QString charset = QStringLiteral("windows-1251");  // of the files, named in every reply
    int maxClients = 512;               // handshake connections at once
    int idleSeconds = 30;               // a handshake connection without a request this long is closed
    int httpMaxConnections = 1000;      // HTTP connections at once
    int maxPerAddress = 32;             // connections of one client address at once, on each side
    QString runAs;                      // started as root: the user to switch to; "root" keeps root
    QString stateFolder;                // the clients' last reports are kept here; empty: in memory only
    int maxReports = 2000;              // computers the status page keeps at most
};

// Reads and checks the file; nullopt with `error` set when it cannot be used.
std::optional<ServerConfig> readServerConfig(const QString &path, QString *error);
// The same from text (`origin` names it in errors).
std::optional<ServerConfig> parseServerConfig(const QString &text, const QString &origin, QString *error);

} // namespace kks
