#pragma once
// The handshake side of the content server: every request line "ftmtsMlsy" CR LF is answered
// with the reply that names the HTTP port and credentials. Clients are bounded in number, in
// what they may send without a request, and in how long they may stay quiet.

#include "server_config.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

namespace kks {

// "conec", then eleven fields each closed by "$": F1 the HTTP port, F8 the user, F9 the password.
QByteArray handshakeReply(int httpPort, const QString &user, const QString &password);

class HandshakeListener : public QObject
{
    Q_OBJECT
public:
    explicit HandshakeListener(const ServerConfig &config, int httpPort, QObject *parent = nullptr);

    bool listen(QString *error);
    quint16 port() const { return m_server.serverPort(); }
    int clientCount() const { return m_clients; }

private:
    void accept();

    ServerConfig m_config;
    QByteArray m_reply;
    QTcpServer m_server;
    int m_clients = 0;
};

} // namespace kks
