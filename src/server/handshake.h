#pragma once
// The handshake with the school's content server: the request line the client sends, the reply
// that tells it the HTTP port and credentials, and the checks on the server's address and port.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kk {

// "ftmtsMlsy" and CR LF, 7-bit ASCII: eleven bytes.
QByteArray handshakeRequest();

// A reply longer than this is a broken or hostile server, not a reply.
constexpr qint64 kMaxHandshakeReplyBytes = 64 * 1024;

// What the client uses of a reply; every value is taken unchanged.
struct HandshakeReply
{
    QString httpPort;
    QString user;
    QString password;

    bool operator==(const HandshakeReply &) const = default;
};

// A reply is "conec" followed by eleven fields, each closed by "$"; field 1 is the HTTP port,
// 8 the user, 9 the password. The first field without its closing "$" reads as empty, and so
// does every field after it. Text without the leading "conec" is no reply (nullopt).
std::optional<HandshakeReply> parseHandshakeReply(const QByteArray &text);

// A dotted IPv4 address: exactly four parts, each an integer 0..255 in decimal digits (leading
// zeros pass). Host names are not accepted.
bool isServerAddress(const QString &text);

// The port as typed: decimal digits making 0..65535; nullopt for anything else.
std::optional<quint16> parsePort(const QString &text);

// The server's address and handshake port as the settings hold them.
struct ServerAddress
{
    QString host;
    QString port;

    bool isGiven() const { return !host.isEmpty() && !port.isEmpty(); }

    // What the settings load keeps: an address that is not a dotted IPv4 address, and a port
    // that is not a number, become empty (the link then reports missing server data). A value
    // typed while the program runs is used as typed, without this check.
    static ServerAddress checkedAtLoad(const QString &host, const QString &port);
};

} // namespace kk
