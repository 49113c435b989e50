#pragma once
// The content server's address and handshake port: what the settings window accepts, what the
// load keeps and what the link connects to are decided here, once.

#include <QString>

#include <optional>

namespace kk {

// A dotted IPv4 address: exactly four parts, each an integer 0..255 in decimal digits (leading
// zeros pass). Host names are not accepted.
bool isServerAddress(const QString &text);

// A port as typed: decimal digits making 0..65535; nullopt for anything else.
std::optional<quint16> parsePort(const QString &text);

// A port a server can listen on: parsePort's, without 0.
bool isUsablePort(const QString &text);

// The handshake address of the content server.
struct ServerAddress
{
    QString host;  // a dotted IPv4 address
    quint16 port = 0;

    // Both parts usable, or nullopt: the link then says the server data is missing.
    static std::optional<ServerAddress> parse(const QString &host, const QString &port);

    bool operator==(const ServerAddress &) const = default;
};

} // namespace kk
